// One simulated Fennick adapter running its application: 8-byte commands and
// acknowledgements, the data phases of its 1024-byte data area, the presence
// answer and the info command by feature report, and the faults tests arm on it.
// Nothing here waits or reads the clock.
#pragma once

#include "caddis/FennickProtocol.h"
#include "caddis/bootloader/BootProtocol.h"
#include "sim/common/FaultTrigger.h"
#include "sim/common/Keys.h"
#include "sim/fennick/core/FennickBoard.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct AdapterConfig {
    WORD vid = fennick::kVendorId;
    WORD pid = fennick::kProductId;
    WORD firstWord = 0x0102; // info reply, passed to callers unchanged
    WORD secondWord = 0x0300;
    BYTE lastByte = 0x00;
    // The boot loader: the model's layout, its ids (0: the application's), whether
    // the adapter starts in it, and how it answers.
    int type = 0;
    bool bootloader = false;
    WORD blVid = 0;
    WORD blPid = 0;
    WORD reportLength = fennick::boot::kReportSize; // 64 makes the HID face unmatchable
    int busyPolls = 0;                              // busy answers before ready, per command
    bool hidFace = true;
    bool usbFace = false;
    bool ignoreSignatureErase = false; // an application that stays when its signature page is erased
    BYTE hardwareId = 0x5A;
    BoardConfig board;
};

// The transport calls a fault can be tied to.
enum class AdapterCall { Any, Open, Close, Cmd, Ack, Write, Read, Feature, Report, Control, Bulk };

enum class AdapterFaultKind {
    UsbFail, // the call fails
    NoReply, // the call is never answered (the host runs into its time limit)
    // The boot loader's misbehaviours:
    WrongAck,    // the acknowledgement of the command is not the one due
    BusyForever, // the ready poll never answers ready
    CorruptRead, // a byte read back from flash is changed
    Vanish,      // the adapter leaves the bus (inside a data phase: mid-transfer)
    Short,       // a data report or bulk transfer moves fewer bytes than asked
    Stall,       // a data report is not moved within the host's wait
};

struct AdapterFault {
    AdapterFaultKind kind = AdapterFaultKind::UsbFail;
    AdapterCall call = AdapterCall::Any;
    int cmd = -1; // only for this command code (call=cmd)
    common::FaultTrigger trigger;
};

std::optional<AdapterFault> ParseAdapterFault(const common::KeyList& keys, std::vector<std::string>& errors);
std::string DescribeAdapterFault(const AdapterFault& fault);
// Applies "vid", "pid" and the info words; unknown keys go to `errors`.
void ApplyAdapterKeys(AdapterConfig& config, const common::KeyList& keys, std::vector<std::string>& errors);

class FennickAdapter {
public:
    explicit FennickAdapter(AdapterConfig config = {});

    const AdapterConfig& Config() const { return m_config; }

    bool Command(std::span<const BYTE> block);
    bool Ack(DWORD length, std::vector<BYTE>& out);
    bool Write(std::span<const BYTE> data);
    bool Read(DWORD length, std::vector<BYTE>& out);
    // What a fault makes of a call: nothing, a failure, no answer at all, or a
    // misbehaviour of the boot loader.
    enum class Fire { None, Fail, Silent, WrongAck, BusyForever, CorruptRead, Vanish, Short, Stall };

    bool SetFeature(std::span<const BYTE> report, Fire fire);
    bool GetFeature(std::span<const BYTE> request, std::vector<BYTE>& out, Fire fire);

    Fire FireFault(AdapterCall call, int cmd = -1);
    void Arm(const AdapterFault& fault) { m_faults.push_back(fault); }
    void ClearFaults() { m_faults.clear(); }
    const std::vector<AdapterFault>& Faults() const { return m_faults; }

    // Unplugging ends every handle; plugging it back gives it a new epoch.
    bool Plugged() const { return m_plugged; }
    void Unplug() { m_plugged = false; }
    void Plug() {
        if (!m_plugged)
            ++m_epoch;
        m_plugged = true;
    }
    unsigned Epoch() const { return m_epoch; }

    // The boot loader's faces. A command (feature report or control request 1),
    // its replies (feature report or control request 2), data (65-byte reports with
    // the report id, or bulk pieces of up to 64 bytes). `fire` is the fault that
    // hit the call. Writes return the bytes taken, 0 for "not yet", -1 on failure.
    bool BootCommand(std::span<const BYTE> block, Fire fire);
    bool BootReply(std::vector<BYTE>& out, Fire fire);
    int DataIn(std::span<const BYTE> data, Fire fire);
    // 1 with the data in `out`, 0 for "not yet", -1 on failure.
    int DataOut(std::size_t length, std::vector<BYTE>& out, Fire fire);
    // The report id comes first in the reports of the HID face.
    int ReportIn(std::span<const BYTE> report, Fire fire);
    int ReportOut(std::size_t length, std::vector<BYTE>& out, Fire fire);

    bool InBootLoader() const { return m_boot; }
    WORD Vid() const { return m_boot && m_config.blVid ? m_config.blVid : m_config.vid; }
    WORD Pid() const { return m_boot && m_config.blPid ? m_config.blPid : m_config.pid; }
    const fennick::boot::ModelLayout& Layout() const;
    std::vector<BYTE>& Flash() { return m_flash; }
    // What the boot loader did ("erase 124", "download 1200 E7FE 16", ...), in order.
    std::vector<std::string>& BootLog() { return m_bootLog; }
    // Data bytes of each report or bulk piece of the last download.
    const std::vector<DWORD>& DownloadPieces() const { return m_pieces; }
    int LastCommand() const { return m_lastCommand; }

    std::array<BYTE, fennick::kDataAreaSize>& Area() { return m_area; }
    // The board behind the adapter (when the configuration asks for one).
    FennickBoard& Board() { return m_board; }
    std::vector<std::string>& Violations() { return m_violations; }
    std::string Dump() const;

private:
    enum class Phase { None, ReadArea, WriteArea, Download, Upload };

    // Leaves the bus and comes back with the other face (new handles needed).
    void Switch(bool toBootLoader);
    void Reply(const fennick::boot::Block& block);

    AdapterConfig m_config;
    FennickBoard m_board;
    std::array<BYTE, fennick::kDataAreaSize> m_area{};
    Phase m_phase = Phase::None;
    DWORD m_offset = 0;
    DWORD m_left = 0;
    std::optional<std::array<BYTE, fennick::kReplySize>> m_ack;
    std::optional<std::array<BYTE, fennick::kReplySize>> m_featureReply;
    std::vector<AdapterFault> m_faults;
    std::vector<std::string> m_violations;
    bool m_plugged = true;
    unsigned m_epoch = 0;

    bool m_boot = false;
    std::vector<BYTE> m_flash;
    std::optional<fennick::boot::Block> m_bootReply;
    int m_busyLeft = 0;
    bool m_busyForever = false;
    std::optional<bool> m_switchWhenReady; // the face to come back as once the poll says ready
    DWORD m_address = 0;
    std::vector<BYTE> m_downloaded;
    std::vector<std::string> m_bootLog;
    std::vector<DWORD> m_pieces;
    int m_lastCommand = -1;
};

} // namespace sim
