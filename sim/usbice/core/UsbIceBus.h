// The simulated USB emulator on its bus: one HID device (ids 0x3A51:0x8002 and a
// release number) with its numbered spaces, option area, status bytes, run
// control, single step, the executed jump word, the information flash, the date
// record, and per area a queue of captured LCD-RAM writes. Control requests:
//   state | trace [last=N] | trace-clear | stop | unplug | plug
//   space id=S addr=A [length=L | hex=...]     read or change a space
//   status sel=0|1 value=V                     the status bytes
//   capture area=A status=S value=V index=I [repeat=N|forever=1]
//   release value=R                            the release number
//   fault kind=fail|silent call=any|open|cmd|read|write|ack [cmd=C] [at=N] [count=N] | clear
// A handle belongs to the connection that opened it and ends with it.
#pragma once

#include "caddis/usbice/UsbIceProtocol.h"
#include "pindle/SimFrame.h"
#include "sim/common/FaultTrigger.h"
#include "sim/common/Keys.h"
#include "sim/common/Server.h"

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct UsbIceCapture {
    BYTE status = usbice::kAreaCaptured;
    BYTE value = 0;
    BYTE index = 0;
};

struct UsbIceFault {
    enum class Kind { Fail, Silent } kind = Kind::Fail;
    pindle::frame::Op call{}; // Op{} matches every call
    bool anyCall = true;
    int cmd = -1;
    common::FaultTrigger trigger;
};

class UsbIceBus final : public FrameService {
public:
    UsbIceBus();

    std::optional<pindle::frame::Reply> Handle(const pindle::frame::Request& request,
                                               ConnectionId connection = 0);
    std::optional<std::vector<BYTE>> HandleFrame(std::span<const BYTE> frame,
                                                 ConnectionId connection) override;
    void Disconnected(ConnectionId connection) override;
    bool StopRequested() const override { return m_stop; }
    std::string Control(std::string_view line, bool& ok);

    // The emulator's memories and registers, for tests.
    std::vector<BYTE>& Space(int space) { return m_spaces.at(static_cast<std::size_t>(space)); }
    void SetOption(DWORD index, std::initializer_list<BYTE> bytes);
    std::array<BYTE, 2>& Status() { return m_status; }
    std::deque<UsbIceCapture>& Captures(int area) { return m_captures.at(static_cast<std::size_t>(area)); }
    // A capture that comes back for ever once the queue runs dry (-1: none).
    void CaptureForever(int area, UsbIceCapture c) { m_forever.at(static_cast<std::size_t>(area)) = c; }
    std::vector<BYTE>& InfoFlash() { return m_infoFlash; }
    const std::array<BYTE, 4>& DateRecord() const { return m_date; }
    std::vector<BYTE>& RunLog() { return m_runLog; }
    WORD& Release() { return m_release; }
    void Arm(const UsbIceFault& f) { m_faults.push_back(f); }
    void Unplug() {
        m_plugged = false;
        m_handles.clear();
    }
    void Plug() { m_plugged = true; }
    // Live handles.
    int Opens() const { return static_cast<int>(m_handles.size()); }
    // Every command block the host sent, in order.
    const std::vector<std::vector<BYTE>>& Commands() const { return m_commands; }
    void ClearTrace() { m_commands.clear(); }

private:
    enum class Phase { None, Read, Write, Ack };
    std::optional<pindle::frame::Reply> Dispatch(const pindle::frame::Request& r, ConnectionId connection);
    bool Command(std::span<const BYTE> block);
    bool ReadPhase(DWORD length, std::vector<BYTE>& out);
    bool WritePhase(std::span<const BYTE> data);
    std::optional<UsbIceFault::Kind> Fire(pindle::frame::Op op, int cmd);
    WORD ProgramCounter() const;
    void SetProgramCounter(WORD pc);
    std::string StateText() const;

    std::array<std::vector<BYTE>, 6> m_spaces;
    std::vector<BYTE> m_infoFlash;
    std::array<BYTE, 2> m_status{};
    std::array<std::deque<UsbIceCapture>, usbice::kAreas> m_captures;
    std::array<std::optional<UsbIceCapture>, usbice::kAreas> m_forever;
    std::array<BYTE, 4> m_date{};
    std::vector<BYTE> m_runLog; // action bytes of run control
    WORD m_release = 0x0105;
    bool m_plugged = true;
    bool m_stop = false;
    std::map<DWORD, ConnectionId> m_handles;
    DWORD m_nextHandle = 1;
    std::vector<UsbIceFault> m_faults;
    std::vector<std::vector<BYTE>> m_commands;

    Phase m_phase = Phase::None;
    std::vector<BYTE>* m_target = nullptr; // the memory of the pending data phase
    DWORD m_address = 0;
    DWORD m_length = 0;
    std::vector<BYTE> m_ack;
};

} // namespace sim
