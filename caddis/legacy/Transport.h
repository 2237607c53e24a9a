// The two ways to a legacy emulator, as narrow interfaces with a test double
// behind each: the FTDI cable (open by description, write, time-outs, read,
// close) and the kernel driver's I/O controls. libftdi1 stands under the cable;
// the simulator (EMULATOR_SIM, or a handler bound in the process) stands under
// both faces. There is no kernel driver for these emulators on Linux.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace caddis::legacy {

// One open cable; closed when destroyed.
class FtdiDevice {
public:
    virtual ~FtdiDevice() = default;
    // True when every byte went out.
    virtual bool Write(std::span<const BYTE> packet) = 0;
    virtual void SetTimeouts(DWORD readMs, DWORD writeMs) = 0;
    // Fills `out` with what arrives within the read time-out; the count read.
    virtual std::size_t Read(std::span<BYTE> out) = 0;
};

class FtdiPort {
public:
    virtual ~FtdiPort() = default;
    // The cable whose product description is `description`; null (with the
    // library's reason in `why`) when none can be opened.
    virtual std::unique_ptr<FtdiDevice> Open(std::string_view description, std::string& why) = 0;
};

class DriverPort {
public:
    virtual ~DriverPort() = default;
    // One I/O control; false when the control failed. `returned` is the number
    // of output bytes the driver gave.
    virtual bool Control(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD& returned) = 0;
};

// libftdi1: the default FTDI ids, the description compared, the kernel's serial
// driver detached.
std::unique_ptr<FtdiPort> MakeLibFtdiPort();

// The simulator's faces; reached through EMULATOR_SIM or the bound handler.
std::unique_ptr<FtdiPort> MakeSimFtdiPort();
// Null when no simulator is named or it has no driver face.
std::unique_ptr<DriverPort> OpenSimDriver();
// True when a simulator is named or bound.
bool SimulatorNamed();

} // namespace caddis::legacy
