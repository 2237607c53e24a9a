/*
 * A simulated bus in front of the Emulator is answered through a cable face (open by description,
 * write a packet, read its reply), a driver face of numbered controls, and text control requests.
 * Handle dispatches each decoded request by op: cable writes go through Packet, which checks the
 * length field, finds the command in a table and queues the reply in that cable's pending bytes
 * for later reads, while driver controls go through DriverControl to Emulator methods. Each write
 * and control gets the next m_seq number and a trace entry; protocol errors are appended to
 * m_violations; faults armed by the fault request are checked by Fires where they can change a
 * result.
 */
#include "sim/emulator/core/EmulatorBus.h"

#include "sim/common/BusFrames.h"
#include "sim/common/BusVerbs.h"
#include "sim/common/Keys.h"
#include "sim/emulator/core/EmulatorPackets.h"

#include <algorithm>
#include <sstream>

namespace sim {

using pindle::frame::Reply;
using pindle::frame::Request;
namespace ctl = emulator::ioctl;

namespace {

// Maps the kind names the fault request accepts to the kinds Fires checks; the map is built once,
// on first use.
const std::map<std::string, EmulatorFaultKind>& FaultNames() {
    static const std::map<std::string, EmulatorFaultKind> names = {
        {"wrong-code", EmulatorFaultKind::WrongCode}, {"short-reply", EmulatorFaultKind::ShortReply},
        {"open-fail", EmulatorFaultKind::OpenFail},   {"write-fail", EmulatorFaultKind::WriteFail},
        {"one-byte", EmulatorFaultKind::OneByte},     {"control-fail", EmulatorFaultKind::ControlFail}};
    return names;
}

} // namespace

// A fault matches when its kind agrees, its trigger is not spent, and its command (negative for
// any) and control code (0 for any) agree. A match whose trigger does not fire lets the search go
// on; the first that fires ends it and later faults are not asked.
bool EmulatorBus::Fires(EmulatorFaultKind kind, int command, DWORD control) {
    for (EmulatorFault& f : m_faults) {
        if (f.kind != kind || f.trigger.Spent())
            continue;
        if (f.command >= 0 && f.command != command)
            continue;
        if (f.control != 0 && f.control != control)
            continue;
        if (f.trigger.Trigger())
            return true;
    }
    return false;
}

void EmulatorBus::Answer(Cable& cable, BYTE code, const std::vector<BYTE>& payload,
                         std::vector<BYTE>& reply) {
    reply.clear();
    const auto length = static_cast<WORD>(emulator::kReplyHeader + payload.size());
    // The first two bytes hold the total length, low byte first, counting header and payload.
    reply = {static_cast<BYTE>(length), static_cast<BYTE>(length >> 8), code};
    reply.insert(reply.end(), payload.begin(), payload.end());
    // WrongCode flips bit 0x40 of the code byte; ShortReply drops the last byte after the length
    // was set, so the length field then counts one byte more than is sent.
    if (Fires(EmulatorFaultKind::WrongCode, m_command, 0))
        reply[2] = static_cast<BYTE>(code ^ 0x40);
    if (Fires(EmulatorFaultKind::ShortReply, m_command, 0))
        reply.pop_back();
    // The queued reply replaces anything still unread on this cable.
    cable.pending.assign(reply.begin(), reply.end());
}

bool EmulatorBus::Packet(Cable& cable, std::span<const BYTE> p, std::vector<BYTE>& reply) {
    // Pending bytes are cleared before any check, so a rejected packet leaves nothing to read.
    cable.pending.clear();
    reply.clear();
    if (p.size() < emulator::kShortPacket || U16(p, 0) != p.size()) {
        m_violations.push_back("packet length field " + std::to_string(U16(p, 0)) + " for " +
                               std::to_string(p.size()) + " bytes");
        return false;
    }
    // The command byte is kept before the lookup so the fault filters in Answer see this packet's
    // command; the lookup also yields the lane.
    m_command = p[2];
    int lane = 0;
    const PacketCommand* command = FindPacketCommand(p[2], lane);
    if (!command) {
        m_violations.push_back("unknown packet command " + std::to_string(p[2]));
        return false;
    }
    PacketCall call{.emulator = m_emulator,
                    .lcd = m_lcd,
                    .command = *command,
                    .lane = lane,
                    .address = U16(p, 3),
                    .data = p.size() > emulator::kPacketHeader ? p.subspan(emulator::kPacketHeader)
                                                               : std::span<const BYTE>()};
    // A command with a fits check may refuse the data; its violation text, if it has one, is
    // recorded and nothing is queued.
    if (command->data.fits && !command->data.fits(call)) {
        if (command->data.violation)
            m_violations.push_back(command->data.violation);
        return false;
    }
    command->handle(call);
    // The reply code is the command's base code plus the lane, so lane 1 answers with base + 1; a
    // command with no reply code queues nothing.
    if (command->reply)
        Answer(cable, static_cast<BYTE>(*command->reply + lane), call.reply, reply);
    return true;
}

bool EmulatorBus::DriverControl(DWORD code, std::span<const BYTE> in, DWORD capacity, std::vector<BYTE>& out,
                                DWORD& returned) {
    Emulator& e = m_emulator;
    // By default the output is min(capacity, kControlOutput) zero bytes and returned counts all of
    // them; the controls that produce other sizes reassign both.
    out.assign(std::min<DWORD>(capacity, emulator::kControlOutput), 0);
    returned = static_cast<DWORD>(out.size());
    auto bytesAfter = [&](std::size_t at) {
        return in.size() > at ? in.subspan(at) : std::span<const BYTE>();
    };
    switch (code) {
    case ctl::kConnect:
    case ctl::kSetAddress:
        if (code == ctl::kSetAddress)
            e.SetAddress(static_cast<WORD>(U32(in, 0)));
        break;
    case ctl::kConnectionSpeed:
        // Speed is the first input byte; empty input sets 0, which answers only when slowestSpeed
        // is 0 or less.
        e.SetSpeed(in.empty() ? 0 : in[0]);
        break;
    case ctl::kReadByte:
        // Input holds space, address and position as WORDs; below the slowest speed the byte reads
        // 0 and the call still succeeds.
        if (!out.empty())
            out[0] = e.Answers() ? e.Read(U16(in, 0), U16(in, 2), U16(in, 4)) : 0;
        break;
    case ctl::kWriteByte:
        // Input order is space, address, value, position; below the slowest speed the write is
        // dropped but the call succeeds.
        if (e.Answers())
            e.Write(U16(in, 0), U16(in, 2), U16(in, 6), static_cast<BYTE>(U16(in, 4)));
        break;
    case ctl::kReadNibble:
        // Nibble reads ignore the connection speed.
        if (!out.empty())
            out[0] = e.ReadNibble();
        break;
    case ctl::kLongCommand:
        e.LongCommand(static_cast<int>(U32(in, 0)));
        break;
    case ctl::kSetData:
        e.SetData(static_cast<BYTE>(U32(in, 0)));
        break;
    case ctl::kSetControl:
        if (in.size() < 3)
            return false;
        e.SetControl(in[0], in[1], in[2]);
        break;
    case ctl::kSramDownload: {
        // Input: space at 2, start address at 4, word count at 6, data from 10, exactly two bytes
        // per word. Byte i goes to address start + i/2, lane i%2: four bytes at 0x100 fill lanes 0
        // and 1 of 0x100, then of 0x101. Each byte goes through Write, so in a flash code space it
        // is a command cycle.
        const WORD space = U16(in, 2), at = U16(in, 4);
        const auto data = bytesAfter(10);
        if (data.size() != std::size_t{U32(in, 6)} * 2)
            return false;
        for (std::size_t i = 0; i < data.size(); ++i)
            e.Write(space, static_cast<WORD>(at + i / 2), static_cast<int>(i % 2), data[i]);
        break;
    }
    case ctl::kWriteFlashWord:
        e.ProgramWord(U16(in, 0), U16(in, 2));
        break;
    case ctl::kProgramFlashBlock: {
        // Input: start address at 0, word count at 2, data from 6; word i, read low byte first, is
        // programmed at start + i, which only clears bits when the code space is flash.
        const auto data = bytesAfter(6);
        if (data.size() != std::size_t{U32(in, 2)} * 2)
            return false;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            e.ProgramWord(static_cast<WORD>(U16(in, 0) + i / 2), U16(data, i));
        break;
    }
    case ctl::kFlashDownload:
    case ctl::kFlashDownloadFlagged:
    case ctl::kVoiceRomDownload: {
        // Input: address at 0, byte count at 4, data from 12; the data is kept whole under its
        // address, replacing an earlier download there, and no lane is touched.
        const auto data = bytesAfter(12);
        if (data.size() != U32(in, 4))
            return false;
        e.Bulk()[U32(in, 0)].assign(data.begin(), data.end());
        break;
    }
    case ctl::kUpload: {
        const DWORD address = U32(in, 0), length = U32(in, 4);
        // Returns min(length, capacity) bytes, not capped by kControlOutput, each the low byte of
        // its own address: address 0x1FE with length 4 gives FE FF 00 01.
        out.assign(std::min(length, capacity), 0);
        for (DWORD i = 0; i < out.size(); ++i)
            out[i] = static_cast<BYTE>(address + i); // every byte says where it came from
        returned = static_cast<DWORD>(out.size());
        break;
    }
    case caddis::lcd::kIoctlLcdRead: {
        // Each requested unit is 8 bytes; the count is logged, and min(capacity, units × 8,
        // kDriverLcdMax) bytes are copied from the start of LCD RAM.
        const DWORD units = U32(in, 0);
        m_lcd.driverReads.push_back(units);
        out.assign(std::min({capacity, units * 8, caddis::lcd::kDriverLcdMax}), 0);
        std::copy_n(m_lcd.ram.begin(), out.size(), out.begin());
        returned = static_cast<DWORD>(out.size());
        break;
    }
    case caddis::lcd::kIoctlLcdInit:
        // Up to the first four input bytes go into the init block; the output is at most four
        // bytes, the COM number first.
        std::copy_n(in.begin(), std::min<std::size_t>(in.size(), 4), m_lcd.initBlock.begin());
        out.assign(std::min<DWORD>(capacity, 4), 0);
        if (!out.empty())
            out[0] = m_lcd.comNumber;
        returned = static_cast<DWORD>(out.size());
        break;
    case caddis::lcd::kIoctlChangeCom:
        // The input is logged before its size is checked, so rejected calls are still visible.
        m_lcd.driverChangeComs.emplace_back(in.begin(), in.end());
        if (in.size() != caddis::lcd::kChangeComInput)
            return false;
        out.assign(std::min<DWORD>(capacity, 4), 0);
        if (!out.empty())
            out[0] = m_lcd.changeComReply;
        returned = static_cast<DWORD>(out.size());
        break;
    default:
        m_violations.push_back("unknown driver control " + std::to_string(code));
        return false;
    }
    // Checked only after a successful control: it cuts the reported size to 1 and leaves the
    // output bytes as they are.
    if (Fires(EmulatorFaultKind::OneByte, -1, code))
        returned = 1;
    return true;
}

std::optional<Reply> EmulatorBus::Handle(const Request& r, ConnectionId connection) {
    // The reply starts not ok and empty, so every early return reports failure.
    Reply reply;
    const auto op = static_cast<WORD>(r.op);
    if (r.op == pindle::frame::Op::Control) {
        bool ok = false;
        const std::string text =
            Control(std::string_view(reinterpret_cast<const char*>(r.payload.data()), r.payload.size()), ok);
        reply.ok = ok;
        reply.payload.assign(text.begin(), text.end());
        // Control text is cut to kMaxPayload − 80 bytes at most.
        if (reply.payload.size() > pindle::frame::kMaxPayload - 80)
            reply.payload.resize(pindle::frame::kMaxPayload - 80);
        return reply;
    }
    switch (op) {
    case emulator::op::kFtdiOpen: {
        const std::string description(r.payload.begin(), r.payload.end());
        // Opening succeeds only for the expected description and when no open fault fires; the new
        // handle is bound to the connection that opened it.
        if (description != emulator::kCableDescription || Fires(EmulatorFaultKind::OpenFail, -1, 0))
            return reply;
        const DWORD h = m_nextHandle++;
        m_cables[h] = Cable{connection, {}};
        reply.ok = true;
        reply.value = h;
        return reply;
    }
    case emulator::op::kFtdiClose:
        reply.ok = m_cables.erase(r.handle) != 0;
        return reply;
    case emulator::op::kFtdiWrite: {
        auto it = m_cables.find(r.handle);
        if (it == m_cables.end())
            return reply;
        EmulatorTraceEntry t;
        t.seq = ++m_seq;
        t.out = r.payload;
        // The command for the fault filter is packet byte 2, or -1 for packets too short to have
        // one.
        const int command = r.payload.size() > 2 ? r.payload[2] : -1;
        // A write fault records a failed entry and fails the frame without running the packet.
        if (Fires(EmulatorFaultKind::WriteFail, command, 0)) {
            t.ok = false;
            m_trace.Push(std::move(t));
            return reply;
        }
        // The frame succeeds even when Packet rejects the packet; the rejection shows only in the
        // trace entry and the violations.
        t.ok = Packet(it->second, r.payload, t.in);
        m_trace.Push(std::move(t));
        reply.ok = true;
        return reply;
    }
    case emulator::op::kFtdiRead: {
        auto it = m_cables.find(r.handle);
        if (it == m_cables.end())
            return reply;
        auto& pending = it->second.pending;
        // Takes up to r.a pending bytes and removes them, so a reply can be read in pieces; with
        // nothing pending the read succeeds with no data.
        const std::size_t n = std::min<std::size_t>(r.a, pending.size());
        reply.payload.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        reply.ok = true;
        return reply;
    }
    case emulator::op::kDriverOpen:
        // Reports whether the driver face is present; the no-driver request turns it off.
        reply.ok = m_driverPresent;
        return reply;
    case emulator::op::kDriverControl: {
        if (!m_driverPresent)
            return reply;
        EmulatorTraceEntry t;
        t.seq = ++m_seq;
        t.driver = true;
        t.control = r.a;
        t.out = r.payload;
        DWORD returned = 0;
        // A control fault fails the call with kControlOutput bytes of 0xEE and does not reach the
        // emulator.
        if (Fires(EmulatorFaultKind::ControlFail, -1, r.a)) {
            t.ok = false;
            m_trace.Push(std::move(t));
            reply.payload.assign(emulator::kControlOutput, 0xEE); // what a failed control left behind
            return reply;
        }
        // Capacity is the caller's r.b, capped at kMaxPayload.
        t.ok = DriverControl(r.a, r.payload, std::min<DWORD>(r.b, pindle::frame::kMaxPayload), reply.payload,
                             returned);
        reply.ok = t.ok;
        reply.value = returned;
        // The output is traced before a failed control clears it, so the trace still shows what
        // was produced.
        t.in = reply.payload;
        if (!t.ok)
            reply.payload.clear();
        m_trace.Push(std::move(t));
        return reply;
    }
    default:
        m_violations.push_back("unknown frame op " + std::to_string(op));
        return reply;
    }
}

std::optional<std::vector<BYTE>> EmulatorBus::HandleFrame(std::span<const BYTE> frame,
                                                          ConnectionId connection) {
    // The connection is passed on so every cable opened by this frame is tied to it.
    return common::AnswerFrame(frame, [&](const pindle::frame::Request& r) { return Handle(r, connection); });
}

void EmulatorBus::Disconnected(ConnectionId connection) {
    // Removes every cable opened over this connection, so its handles stop working and unread
    // replies are lost.
    std::erase_if(m_cables, [&](const auto& c) { return c.second.connection == connection; });
}

std::string EmulatorBus::TraceText(std::size_t last) const {
    std::ostringstream out;
    const auto& entries = m_trace.Entries();
    // One line per entry, from the newest `last` entries (all when 0): number, face, control code
    // in hex for the driver, ok or FAIL, then byte count and hex of what was sent and, if any, of
    // what came back.
    for (std::size_t i = m_trace.FirstOfLast(last); i < entries.size(); ++i) {
        const auto& t = entries[i];
        out << "#" << t.seq << (t.driver ? " IOCTL " : " FTDI ");
        if (t.driver)
            out << std::hex << std::uppercase << t.control << std::dec << " ";
        out << (t.ok ? "ok" : "FAIL") << " > [" << t.out.size() << "] " << common::ToHex(t.out, 64);
        if (!t.in.empty())
            out << " < [" << t.in.size() << "] " << common::ToHex(t.in, 64);
        out << "\n";
    }
    return out.str();
}

std::string EmulatorBus::ControlDump(const common::KeyList& keys, bool& ok) {
    // Defaults are the data space, address 0 and 16 bytes; an unparsable number becomes -1 and is
    // refused, and the range must end at 0x10000 or below.
    const std::string space = common::Value(keys, "space", "data");
    const long address = common::Number(common::Value(keys, "address", "0")).value_or(-1);
    const long length = common::Number(common::Value(keys, "length", "16")).value_or(-1);
    if (address < 0 || length < 0 || address + length > 0x10000)
        return "bad address or length";
    std::vector<BYTE> bytes;
    Emulator& e = m_emulator;
    for (long i = 0; i < length; ++i) {
        const auto at = static_cast<std::size_t>(address + i);
        // Lanes are read raw, not through Read, so neither stuck bits nor flash ID or erase state
        // show; with length 0 any space name succeeds with an empty dump.
        if (space == "lane0" || space == "lane1")
            bytes.push_back(e.Lanes()[space == "lane1" ? 1 : 0][at]);
        else if (space == "data")
            bytes.push_back(e.DataSpace()[at]);
        else if (space == "window") {
            // In the window space the address is the window offset and must be below kIoWindow;
            // slot and bank default to 0.
            const long slot = common::Number(common::Value(keys, "slot", "0")).value_or(0);
            const long bank = common::Number(common::Value(keys, "bank", "0")).value_or(0);
            if (slot < 0 || slot > 3 || bank < 0 || bank > 1 || at >= emulator::kIoWindow)
                return "bad slot, bank or offset";
            bytes.push_back(e.Window(static_cast<int>(slot), static_cast<int>(bank), static_cast<int>(at)));
        } else
            return "unknown space " + space;
    }
    ok = true;
    return common::ToHex(bytes) + "\n";
}

std::string EmulatorBus::Control(std::string_view line, bool& ok) {
    // The first key is the verb and the rest are its options; number returns the default when a
    // key is absent or unparsable, and ok stays false unless a verb succeeds.
    ok = false;
    auto keys = common::SplitKeys(line);
    if (keys.empty())
        return "empty request";
    const std::string verb = keys.front().first;
    keys.erase(keys.begin());
    auto number = [&](const char* key, long def) {
        return common::Number(common::Value(keys, key, "")).value_or(def);
    };
    Emulator& e = m_emulator;
    if (verb == "state") {
        ok = true;
        return e.Dump() + "cables=" + std::to_string(m_cables.size()) + " frames=" + std::to_string(m_seq) +
               " violations=" + std::to_string(m_violations.size()) + "\n";
    }
    // When the shared helper recognizes the verb, its reply is returned as is.
    if (auto reply = common::AnswerTraceVerbs(
            verb, keys, m_trace, [this](std::size_t last) { return TraceText(last); }, m_stop, ok))
        return *reply;
    if (verb == "lcd") {
        // lcd [answers=0|1] [coms=N] [segments=N] [mode=N] [com-number=N] [addr=A hex=...]
        m_lcd.answers = number("answers", m_lcd.answers ? 1 : 0) != 0;
        m_lcd.coms = static_cast<BYTE>(number("coms", m_lcd.coms));
        m_lcd.segments = static_cast<BYTE>(number("segments", m_lcd.segments));
        m_lcd.mode = static_cast<BYTE>(number("mode", m_lcd.mode));
        m_lcd.comNumber = static_cast<BYTE>(number("com-number", m_lcd.comNumber));
        if (const auto hex = common::Value(keys, "hex"); !hex.empty()) {
            const auto bytes = common::FromHex(hex);
            const long at = number("addr", 0);
            if (!bytes || at < 0 || static_cast<std::size_t>(at) + bytes->size() > m_lcd.ram.size())
                return "bad lcd ram";
            std::copy(bytes->begin(), bytes->end(), m_lcd.ram.begin() + at);
        }
        ok = true;
        return "lcd header " + common::ToHex(m_lcd.Header()) + "\n";
    }
    if (verb == "dump")
        return ControlDump(keys, ok);
    if (verb == "no-driver") {
        m_driverPresent = false;
        ok = true;
        return "ok";
    }
    if (verb == "clear") {
        // Removes faults and stuck bits only; configuration, boards, LCD and the trace stay as
        // they are.
        m_faults.clear();
        e.ClearStuck();
        ok = true;
        return "ok";
    }
    if (verb == "set") {
        auto& c = e.Config();
        // Absent keys keep their values; any nonzero flash value turns flash on.
        c.flash = number("flash", c.flash) != 0;
        c.erasePolls = static_cast<int>(number("erase-polls", c.erasePolls));
        c.slowestSpeed = static_cast<int>(number("slowest", c.slowestSpeed));
        c.coreType = static_cast<BYTE>(number("core", c.coreType));
        c.traceType = static_cast<BYTE>(number("trace", c.traceType));
        ok = true;
        return "ok";
    }
    if (verb == "board") {
        // A slot from 0 to 3 is required; absent type or ver keeps the board's current value.
        const long slot = number("slot", -1);
        if (slot < 0 || slot > 3)
            return "bad slot";
        auto& b = e.Config().boards[static_cast<std::size_t>(slot)];
        b.type = static_cast<BYTE>(number("type", b.type));
        b.version = static_cast<BYTE>(number("ver", b.version));
        ok = true;
        return "ok";
    }
    if (verb == "stuck") {
        // Space must be 0 to 3; other options default to 0, and a mask of 0 leaves every read
        // unchanged.
        const long space = number("space", -1);
        if (space < 0 || space > 3)
            return "bad space";
        e.AddStuck({static_cast<int>(space), static_cast<WORD>(number("address", 0)),
                    static_cast<int>(number("position", 0)), static_cast<BYTE>(number("mask", 0)),
                    static_cast<BYTE>(number("value", 0))});
        ok = true;
        return "ok";
    }
    if (verb == "fault") {
        // Kind is required; cmd defaults to -1 (any command) and code to 0 (any control), and the
        // first trigger error, if any, is returned.
        EmulatorFault f;
        const auto kind = FaultNames().find(common::Value(keys, "kind"));
        if (kind == FaultNames().end())
            return "unknown fault kind";
        f.kind = kind->second;
        f.command = static_cast<int>(number("cmd", -1));
        f.control = static_cast<DWORD>(number("code", 0));
        std::vector<std::string> errors;
        if (!f.trigger.Apply(keys, errors))
            return errors.empty() ? "bad trigger" : errors.front();
        m_faults.push_back(f);
        ok = true;
        return "armed";
    }
    return "unknown request " + verb;
}

} // namespace sim
