/*
 * Simulates the application side of a Fennick adapter. Command decodes each 8-byte block: it hands
 * the block to the board behind the adapter, starts a data-area phase, or queues an
 * acknowledgement; Ack, Write and Read then consume that state. m_phase, m_offset and m_left carry
 * a data phase across calls, and m_ack holds one pending reply until Ack reads it. Faults are
 * parsed from key lists, armed on the adapter and looked up per call by FireFault. Call-sequence
 * problems are appended to m_violations instead of stopping the simulation.
 */
#include "sim/fennick/core/FennickAdapter.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace sim {

namespace {

// These name tables serve both parsing and describing, so a described fault uses the same words
// that ParseAdapterFault accepts.
constexpr common::Named<AdapterCall> kCalls[] = {
    {"any", AdapterCall::Any},         {"open", AdapterCall::Open},       {"close", AdapterCall::Close},
    {"cmd", AdapterCall::Cmd},         {"ack", AdapterCall::Ack},         {"write", AdapterCall::Write},
    {"read", AdapterCall::Read},       {"feature", AdapterCall::Feature}, {"report", AdapterCall::Report},
    {"control", AdapterCall::Control}, {"bulk", AdapterCall::Bulk},
};

// The kind names listed in the missing-kind error in ParseAdapterFault must match these names.
constexpr common::Named<AdapterFaultKind> kKinds[] = {
    {"usb-fail", AdapterFaultKind::UsbFail},
    {"no-reply", AdapterFaultKind::NoReply},
    {"wrong-ack", AdapterFaultKind::WrongAck},
    {"busy-forever", AdapterFaultKind::BusyForever},
    {"corrupt-read", AdapterFaultKind::CorruptRead},
    {"vanish", AdapterFaultKind::Vanish},
    {"short", AdapterFaultKind::Short},
    {"stall", AdapterFaultKind::Stall},
};

// What each kind makes of the call it hits.
FennickAdapter::Fire FireOf(AdapterFaultKind kind) {
    using F = FennickAdapter::Fire;
    // Each fault kind maps to the Fire of the same meaning; UsbFail becomes Fail and NoReply
    // becomes Silent.
    switch (kind) {
    case AdapterFaultKind::UsbFail:
        return F::Fail;
    case AdapterFaultKind::NoReply:
        return F::Silent;
    case AdapterFaultKind::WrongAck:
        return F::WrongAck;
    case AdapterFaultKind::BusyForever:
        return F::BusyForever;
    case AdapterFaultKind::CorruptRead:
        return F::CorruptRead;
    case AdapterFaultKind::Vanish:
        return F::Vanish;
    case AdapterFaultKind::Short:
        return F::Short;
    case AdapterFaultKind::Stall:
        return F::Stall;
    }
    // Reached only for a value outside the enumeration, which then fires nothing.
    return F::None;
}

// Accepts exactly "0" or "1"; anything else leaves the field untouched and reports failure.
bool SetFlag(bool& field, const std::string& value) {
    if (value != "0" && value != "1")
        return false;
    field = value == "1";
    return true;
}

// The range is inclusive at both ends, and on failure the field keeps its old value.
bool SetInt(int& field, const std::string& value, long low, long high) {
    const auto n = common::Number(value);
    if (!n || *n < low || *n > high)
        return false;
    field = static_cast<int>(*n);
    return true;
}

bool SetWord(WORD& field, const std::string& value) {
    const auto n = common::Number(value);
    if (!n || *n < 0 || *n > 0xFFFF)
        return false;
    field = static_cast<WORD>(*n);
    return true;
}

} // namespace

std::optional<AdapterFault> ParseAdapterFault(const common::KeyList& keys, std::vector<std::string>& errors) {
    AdapterFault fault;
    // Only errors added by this call count, so a caller may collect the errors of several parses
    // in one vector.
    const auto before = errors.size();
    fault.trigger.Apply(keys, errors);
    for (const auto& [k, v] : keys) {
        // Trigger keys were consumed by Apply above and "adapter" is ignored here; neither is
        // reported as unknown.
        if (common::FaultTrigger::IsKey(k) || k == "adapter")
            continue;
        if (k == "kind") {
            if (!common::SetByName<AdapterFaultKind>(fault.kind, v, kKinds))
                errors.push_back("unknown fault kind " + v);
        } else if (k == "call") {
            if (!common::SetByName<AdapterCall>(fault.call, v, kCalls))
                errors.push_back("unknown call " + v);
        } else if (k == "cmd") {
            // cmd is limited to one byte, 0..255; left at -1 it matches any command code.
            if (!common::SetNumber(fault.cmd, v, 0, 0xFF))
                errors.push_back("bad cmd=" + v);
        } else {
            errors.push_back("unknown fault key " + k);
        }
    }
    // kind must be given even though AdapterFault defaults to UsbFail, so a fault without an
    // explicit kind is rejected.
    if (common::Value(keys, "kind").empty())
        errors.push_back(
            "a fault needs kind=usb-fail|no-reply|wrong-ack|busy-forever|corrupt-read|vanish|short|stall");
    // Any error, even an unknown key next to a valid kind, rejects the whole fault.
    if (errors.size() != before)
        return std::nullopt;
    return fault;
}

std::string DescribeAdapterFault(const AdapterFault& f) {
    std::string out = "kind=" + std::string(common::NameOf<AdapterFaultKind>(f.kind, kKinds)) +
                      " call=" + std::string(common::NameOf<AdapterCall>(f.call, kCalls));
    // A cmd of -1 means any command and is left out of the description.
    if (f.cmd >= 0)
        out += " cmd=" + std::to_string(f.cmd);
    return out + " " + f.trigger.Describe();
}

void ApplyAdapterKeys(AdapterConfig& c, const common::KeyList& keys, std::vector<std::string>& errors) {
    for (const auto& [k, v] : keys) {
        // Keys are applied in order, so a later duplicate overrides an earlier one. ok starts
        // true, so a key that ApplyBoardKey does not know yields only the unknown-key error and
        // not a second bad-value error.
        bool ok = true;
        if (k == "vid")
            ok = common::SetNumber(c.vid, v, 0, 0xFFFF);
        else if (k == "pid")
            ok = common::SetNumber(c.pid, v, 0, 0xFFFF);
        else if (k == "first")
            ok = common::SetNumber(c.firstWord, v, 0, 0xFFFF);
        else if (k == "second")
            ok = SetWord(c.secondWord, v);
        else if (k == "type")
            ok = SetInt(c.type, v, 0, 2);
        else if (k == "mode")
            ok = (v == "application" || v == "bootloader") && (c.bootloader = v == "bootloader", true);
        else if (k == "blvid")
            ok = SetWord(c.blVid, v);
        else if (k == "blpid")
            ok = SetWord(c.blPid, v);
        else if (k == "report") {
            int n = 0;
            // report accepts 2..1024 bytes.
            ok = SetInt(n, v, 2, 1024);
            c.reportLength = static_cast<WORD>(n);
        } else if (k == "busy")
            ok = SetInt(c.busyPolls, v, 0, 1000);
        else if (k == "face") {
            // hid gives only the HID face, winusb only the USB face, and both gives both.
            ok = v == "hid" || v == "winusb" || v == "both";
            c.hidFace = v != "winusb";
            c.usbFace = v != "hid";
        } else if (k == "ignore-signature-erase")
            ok = SetFlag(c.ignoreSignatureErase, v);
        else if (k == "hwid") {
            WORD w = 0;
            // hwid is parsed as a word but must fit in a byte, 0..0xFF.
            ok = SetWord(w, v) && w <= 0xFF;
            c.hardwareId = static_cast<BYTE>(w);
        } else if (!ApplyBoardKey(c.board, k, v, ok))
            errors.push_back("unknown adapter key " + k);
        if (!ok)
            errors.push_back("bad " + k + "=" + v);
    }
}

// Checks the armed faults in arming order. Trigger() is evaluated on every fault whose call and
// cmd match before the result check, so each matching trigger sees this call even after an earlier
// fault has fired. The first fault to fire decides the result; for example, two cmd faults that
// both fire now give the first one's kind.
FennickAdapter::Fire FennickAdapter::FireFault(AdapterCall call, int cmd) {
    Fire result = Fire::None;
    for (auto& f : m_faults) {
        if (f.call != AdapterCall::Any && f.call != call)
            continue;
        if (f.cmd >= 0 && f.cmd != cmd)
            continue;
        if (f.trigger.Trigger() && result == Fire::None)
            result = FireOf(f.kind);
    }
    return result;
}

bool FennickAdapter::Command(std::span<const BYTE> block) {
    // The board gets the first look only between data-area phases. A nullopt from it means the
    // code is not the board's, and the block falls through to the adapter's own commands;
    // otherwise the board's reply, or none, replaces the pending acknowledgement.
    if (m_config.board.enabled && m_phase == Phase::None) {
        std::optional<FennickBoard::Reply> reply;
        if (const auto taken = m_board.Command(block, reply)) {
            m_ack = reply;
            return *taken;
        }
    }
    // Every adapter command is exactly kCommandSize bytes; any other size is refused outright.
    if (block.size() != fennick::kCommandSize) {
        m_violations.push_back("command of " + std::to_string(block.size()) + " bytes");
        return false;
    }
    // A new command abandons an unfinished data phase; this is recorded, but the command still
    // runs.
    if (m_phase != Phase::None)
        m_violations.push_back("command while " + std::to_string(m_left) + " data bytes were still due");
    m_phase = Phase::None;
    // An acknowledgement the host never read does not carry over to this command.
    m_ack.reset();
    // Offset and length are 16-bit little-endian values at bytes 1-2 and 3-4; for example, bytes
    // 00 01 10 00 give offset 256 and length 16.
    const DWORD offset = static_cast<DWORD>(block[1] | block[2] << 8);
    const DWORD length = static_cast<DWORD>(block[3] | block[4] << 8);
    switch (block[0]) {
    case fennick::kReadDataArea:
    case fennick::kWriteDataArea:
        // Write and Read index m_area from m_offset for up to m_left bytes, relying on this bound.
        if (offset + length > fennick::kDataAreaSize) {
            m_violations.push_back("data area command beyond the area");
            return true; // the adapter takes the command and moves nothing
        }
        m_phase = block[0] == fennick::kReadDataArea ? Phase::ReadArea : Phase::WriteArea;
        m_offset = offset;
        m_left = length;
        // A zero length opens no phase, so the next Write or Read counts as unexpected.
        if (m_left == 0)
            m_phase = Phase::None;
        return true;
    case fennick::kPresence: {
        // The presence answer sits from byte 4 onward in an otherwise zero reply that echoes the
        // command code.
        std::array<BYTE, fennick::kReplySize> reply{};
        reply[0] = fennick::kPresence;
        std::copy(fennick::kPresenceAnswer.begin(), fennick::kPresenceAnswer.end(), reply.begin() + 4);
        m_ack = reply;
        return true;
    }
    default:
        // An unknown code is reported as taken but is recorded, and it leaves no acknowledgement
        // to read.
        m_violations.push_back("unknown command " + common::ToHex(block.first(1)));
        return true;
    }
}

bool FennickAdapter::Ack(DWORD length, std::vector<BYTE>& out) {
    // The board's ready-poll replies are served only when no acknowledgement is pending and a full
    // reply is asked for.
    if (m_config.board.enabled && !m_ack && length == fennick::kReplySize)
        if (const auto poll = m_board.NextPoll()) {
            out.assign(poll->begin(), poll->end());
            return true;
        }
    // A few replies are shorter than 8 bytes (the debug unit's words and registers).
    if (!m_ack || length == 0 || length > fennick::kReplySize)
        return false;
    // Returns the first length bytes of the pending reply and consumes it, so a second Ack for the
    // same command fails; a 4-byte Ack after a register read gets its 32-bit value.
    out.assign(m_ack->begin(), m_ack->begin() + length);
    m_ack.reset();
    return true;
}

bool FennickAdapter::Write(std::span<const BYTE> data) {
    // The data phase of a debug memory command goes to the board, but only while no data-area
    // phase is open.
    if (m_config.board.enabled && m_phase == Phase::None && m_board.WantsData()) {
        if (m_board.Write(data))
            return true;
        m_violations.push_back("debug data of " + std::to_string(data.size()) + " bytes not due");
        return false;
    }
    // Data may arrive in pieces, each no larger than what is still due; a 100-byte write can come
    // as 64 then 36 bytes, after which the phase closes.
    if (m_phase != Phase::WriteArea || data.size() > m_left) {
        m_violations.push_back("unexpected data of " + std::to_string(data.size()) + " bytes");
        return false;
    }
    std::memcpy(m_area.data() + m_offset, data.data(), data.size());
    m_offset += static_cast<DWORD>(data.size());
    m_left -= static_cast<DWORD>(data.size());
    if (m_left == 0)
        m_phase = Phase::None;
    return true;
}

bool FennickAdapter::Read(DWORD length, std::vector<BYTE>& out) {
    if (m_config.board.enabled && m_phase == Phase::None && m_board.WantsData()) {
        if (m_board.Read(length, out))
            return true;
        m_violations.push_back("debug read of " + std::to_string(length) + " bytes not due");
        return false;
    }
    // Reads follow the same rule as Write: pieces up to m_left, advancing m_offset and closing the
    // phase at zero.
    if (m_phase != Phase::ReadArea || length > m_left) {
        m_violations.push_back("unexpected read of " + std::to_string(length) + " bytes");
        return false;
    }
    out.assign(m_area.begin() + m_offset, m_area.begin() + m_offset + length);
    m_offset += length;
    m_left -= length;
    if (m_left == 0)
        m_phase = Phase::None;
    return true;
}

// The info command and the boot loader's commands come by feature report 0.
bool FennickAdapter::SetFeature(std::span<const BYTE> report, Fire fire) {
    // The report must be exactly kFeatureSize bytes with report id 0, and the id is stripped
    // before BootCommand sees the block.
    if (report.size() != fennick::kFeatureSize || report[0] != 0) {
        m_violations.push_back("feature report of " + std::to_string(report.size()) + " bytes");
        return false;
    }
    return BootCommand(report.subspan(1), fire);
}

bool FennickAdapter::GetFeature(std::span<const BYTE> request, std::vector<BYTE>& out, Fire fire) {
    // Unlike SetFeature, a malformed request is refused without recording a violation.
    if (request.size() != fennick::kFeatureSize || request[0] != 0)
        return false;
    if (!BootReply(out, fire))
        return false;
    // Report id 0 is put back in front of the reply, the same layout SetFeature expects.
    out.insert(out.begin(), BYTE{0});
    return true;
}

std::string FennickAdapter::Dump() const {
    // Writes one summary line, then one prefixed line for each boot log entry, each armed fault
    // and each violation, in that order.
    std::ostringstream out;
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid=0x%04X pid=0x%04X", Vid(), Pid());
    // In the boot loader, Vid and Pid report the boot loader's ids when those are nonzero. A
    // configuration without the HID face prints winusb.
    out << ids << " mode=" << (m_boot ? "bootloader" : "application") << " type=" << m_config.type
        << " face=" << (m_config.hidFace ? (m_config.usbFace ? "both" : "hid") : "winusb")
        << " report=" << m_config.reportLength << " plugged=" << (m_plugged ? 1 : 0) << "\n";
    for (const auto& line : m_bootLog)
        out << "boot " << line << "\n";
    for (const auto& f : m_faults)
        out << "fault " << DescribeAdapterFault(f) << "\n";
    for (const auto& v : m_violations)
        out << "violation " << v << "\n";
    return out.str();
}

} // namespace sim
