// writer-simctl: the control client of writer-sim.
//   writer-simctl [--socket PATH] REQUEST [key=value ...]
// The socket defaults to $PINDLE_SIM. Requests: state, trace [last=N], trace-clear,
// violations, counters-reset, stop, add <keys>, remove|unplug|plug writer=N,
// fault writer=N kind=..., clear writer=N, romflag, load, store, chip, flash, lock.
#include "sim/common/ControlClient.h"

int main(int argc, char** argv) {
    return sim::common::RunControlClient("writer-simctl", argc, argv);
}
