// emulator-simctl: the control client of emulator-sim.
//   emulator-simctl --socket PATH REQUEST [key=value ...]
// Requests: state, trace [last=N], trace-clear, stop, dump space=lane0|lane1|data|window ...,
// set ..., board slot=N type=T ver=V, stuck space=S address=A mask=M value=V,
// fault kind=..., clear, no-driver.
#include "sim/common/ControlClient.h"

int main(int argc, char** argv) {
    return sim::common::RunControlClient("emulator-simctl", argc, argv);
}
