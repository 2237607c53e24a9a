// fennick-simctl: the control client of fennick-sim.
//   fennick-simctl [--socket PATH] REQUEST [key=value ...]
// The socket defaults to $PINDLE_SIM. Requests: state, trace [last=N], trace-clear,
// stop, data adapter=N [offset= length= | offset= hex=], add <keys>,
// unplug|plug adapter=N, flash adapter=N addr=A length=L, fault adapter=N kind=...,
// clear adapter=N.
#include "sim/common/ControlClient.h"

int main(int argc, char** argv) {
    return sim::common::RunControlClient("fennick-simctl", argc, argv);
}
