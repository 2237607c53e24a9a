// The emulator simulator's bus: one emulator behind its two faces, the FTDI
// cable (packets in, replies out, opened by description) and the kernel
// driver's I/O controls; a trace of every packet and control; faults; and the
// control requests:
//   state | trace [last=N] | trace-clear | stop
//   fault kind=wrong-code|short-reply|open-fail|write-fail|one-byte|control-fail [cmd=C] [code=IOCTL] [at=N]
//   [count=N] clear                                   (faults and stuck bits) set [flash=0|1] [erase-polls=N]
//   [slowest=N] [core=0x80] [trace=0xA0] board slot=N type=T ver=V stuck space=S address=A [position=P]
//   mask=M value=V dump space=code|lane0|lane1|data|window slot=N bank=B [address=A] [length=L] no-driver
//   (the driver face is not there) lcd [answers=0|1] [coms=N] [segments=N] [mode=N] [com-number=N] [addr=A
//   hex=...]   the LCD
#pragma once

#include "pindle/SimFrame.h"
#include "sim/common/FaultTrigger.h"
#include "sim/common/Server.h"
#include "sim/common/TraceRing.h"
#include "sim/emulator/core/Emulator.h"
#include "sim/emulator/core/EmulatorLcd.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class EmulatorFaultKind {
    WrongCode,   // the reply carries another reply code
    ShortReply,  // the reply stops one byte short
    OpenFail,    // the cable does not open
    WriteFail,   // the packet does not go out
    OneByte,     // the driver answers a control with exactly 1 byte
    ControlFail, // the driver fails a control
};

struct EmulatorFault {
    EmulatorFaultKind kind = EmulatorFaultKind::WrongCode;
    int command = -1;  // FTDI command code, -1 any
    DWORD control = 0; // driver control code, 0 any
    common::FaultTrigger trigger;
};

struct EmulatorTraceEntry {
    std::uint64_t seq = 0;
    bool driver = false;   // a driver control, else an FTDI packet
    DWORD control = 0;     // the control code
    std::vector<BYTE> out; // host to emulator
    std::vector<BYTE> in;  // emulator to host (the reply made for a packet)
    bool ok = true;
};

class EmulatorBus final : public FrameService {
public:
    explicit EmulatorBus(EmulatorConfig config = {}) : m_emulator(config) {}

    Emulator& Device() { return m_emulator; }
    EmulatorLcd& Lcd() { return m_lcd; }
    void Arm(const EmulatorFault& fault) { m_faults.push_back(fault); }
    void SetDriverPresent(bool present) { m_driverPresent = present; }
    int OpenCables() const { return static_cast<int>(m_cables.size()); }

    std::optional<pindle::frame::Reply> Handle(const pindle::frame::Request& request,
                                               ConnectionId connection = 0);
    std::optional<std::vector<BYTE>> HandleFrame(std::span<const BYTE> frame,
                                                 ConnectionId connection) override;
    void Disconnected(ConnectionId connection) override;
    bool StopRequested() const override { return m_stop; }
    bool IsBusTraffic(std::span<const BYTE>) const override { return false; }

    std::string Control(std::string_view line, bool& ok);
    const common::TraceRing<EmulatorTraceEntry>& Trace() const { return m_trace; }
    void ClearTrace() { m_trace.Clear(); }
    std::string TraceText(std::size_t last = 0) const;
    // Problems in what the host sent (a bad length field, an unknown command).
    const std::vector<std::string>& Violations() const { return m_violations; }

private:
    struct Cable {
        ConnectionId connection;
        std::deque<BYTE> pending;
    };

    bool Fires(EmulatorFaultKind kind, int command, DWORD control);
    bool Packet(Cable& cable, std::span<const BYTE> packet, std::vector<BYTE>& reply);
    void Answer(Cable& cable, BYTE code, const std::vector<BYTE>& payload, std::vector<BYTE>& reply);
    bool DriverControl(DWORD code, std::span<const BYTE> in, DWORD capacity, std::vector<BYTE>& out,
                       DWORD& returned);
    std::string ControlDump(const common::KeyList& keys, bool& ok);

    Emulator m_emulator;
    EmulatorLcd m_lcd;
    std::map<DWORD, Cable> m_cables;
    DWORD m_nextHandle = 1;
    std::vector<EmulatorFault> m_faults;
    common::TraceRing<EmulatorTraceEntry> m_trace;
    std::uint64_t m_seq = 0;
    int m_command = -1; // the packet being answered
    std::vector<std::string> m_violations;
    bool m_driverPresent = true;
    bool m_stop = false;
};

} // namespace sim
