// usbice-simctl: the control client of usbice-sim.
//   usbice-simctl [--socket PATH] REQUEST [key=value ...]
// The socket defaults to $PINDLE_SIM. Requests: state, trace [last=N], trace-clear,
// stop, unplug, plug, space, status, capture, release, fault, clear (see UsbIceBus.h).
#include "sim/common/ControlClient.h"

int main(int argc, char** argv) {
    return sim::common::RunControlClient("usbice-simctl", argc, argv);
}
