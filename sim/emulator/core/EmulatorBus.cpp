#include "sim/emulator/core/EmulatorBus.h"

#include "common/ByteOrder.h"
#include "sim/common/BusFrames.h"
#include "sim/common/BusVerbs.h"
#include "sim/common/Keys.h"

#include <algorithm>
#include <sstream>

namespace sim {

using pindle::frame::Reply;
using pindle::frame::Request;
namespace cmd = emulator::cmd;
namespace rep = emulator::reply;
namespace ctl = emulator::ioctl;

namespace {

constexpr std::size_t kDataBytesReply = 16; // the per-byte data read answers this many
constexpr int kBreakBlock = 10;

WORD U16(std::span<const BYTE> d, std::size_t at) {
    return at + 2 <= d.size() ? quillon::Le16(d.data() + at) : 0;
}
DWORD U32(std::span<const BYTE> d, std::size_t at) {
    return at + 4 <= d.size() ? quillon::Le32(d.data() + at) : 0;
}

const std::map<std::string, EmulatorFaultKind>& FaultNames() {
    static const std::map<std::string, EmulatorFaultKind> names = {
        {"wrong-code", EmulatorFaultKind::WrongCode},
        {"short-reply", EmulatorFaultKind::ShortReply},
        {"open-fail", EmulatorFaultKind::OpenFail},
        {"write-fail", EmulatorFaultKind::WriteFail},
        {"one-byte", EmulatorFaultKind::OneByte},
        {"control-fail", EmulatorFaultKind::ControlFail}};
    return names;
}

} // namespace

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
    reply = {static_cast<BYTE>(length), static_cast<BYTE>(length >> 8), code};
    reply.insert(reply.end(), payload.begin(), payload.end());
    if (Fires(EmulatorFaultKind::WrongCode, m_command, 0))
        reply[2] = static_cast<BYTE>(code ^ 0x40);
    if (Fires(EmulatorFaultKind::ShortReply, m_command, 0))
        reply.pop_back();
    cable.pending.assign(reply.begin(), reply.end());
}

bool EmulatorBus::Packet(Cable& cable, std::span<const BYTE> p, std::vector<BYTE>& reply) {
    cable.pending.clear();
    reply.clear();
    if (p.size() < emulator::kShortPacket || U16(p, 0) != p.size()) {
        m_violations.push_back("packet length field " + std::to_string(U16(p, 0)) + " for " +
                               std::to_string(p.size()) + " bytes");
        return false;
    }
    Emulator& e = m_emulator;
    const BYTE c = p[2];
    m_command = c;
    const WORD a = U16(p, 3);
    const std::span<const BYTE> d =
        p.size() > emulator::kPacketHeader ? p.subspan(emulator::kPacketHeader) : std::span<const BYTE>();
    std::vector<BYTE> out;
    auto unitsOf = [&](int space, WORD first, DWORD count, int unit) {
        for (DWORD i = 0; i < count; ++i)
            for (int b = 0; b < unit; ++b)
                out.push_back(e.Read(space, static_cast<WORD>(first + i), b));
    };
    auto writeUnits = [&](int space, WORD first, std::span<const BYTE> bytes, int unit) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            e.Write(space, static_cast<WORD>(first + i / static_cast<std::size_t>(unit)),
                    static_cast<int>(i % static_cast<std::size_t>(unit)), bytes[i]);
    };
    auto writePositions = [&](int space, WORD at, std::span<const BYTE> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            e.Write(space, at, static_cast<int>(i), bytes[i]);
    };
    switch (c) {
    case cmd::kReadCodeBytes:
        unitsOf(emulator::kCode, a, 1, emulator::kCodeUnit);
        Answer(cable, rep::kCodeBytes, out, reply);
        return true;
    case cmd::kReadCodeLane0:
    case cmd::kReadCodeLane0 + 1:
        out.push_back(e.Read(emulator::kCode, a, c - cmd::kReadCodeLane0));
        Answer(cable, static_cast<BYTE>(rep::kCodeLane0 + (c - cmd::kReadCodeLane0)), out, reply);
        return true;
    case cmd::kReadCodeBlock:
        unitsOf(emulator::kCode, a, U16(d, 0), emulator::kCodeUnit);
        Answer(cable, rep::kCodeBlock, out, reply);
        return true;
    case cmd::kReadDataBytes:
        for (std::size_t i = 0; i < kDataBytesReply; ++i)
            out.push_back(e.Read(emulator::kData, a, static_cast<int>(i)));
        Answer(cable, rep::kDataBytes, out, reply);
        return true;
    case cmd::kReadDataBlock:
        unitsOf(emulator::kData, a, U16(d, 0), 1);
        Answer(cable, rep::kDataBlock, out, reply);
        return true;
    case cmd::kReadTraceBytes:
        unitsOf(emulator::kTrace, a, 1, emulator::kTraceUnit);
        Answer(cable, rep::kTraceBytes, out, reply);
        return true;
    case cmd::kReadTraceBlock:
        unitsOf(emulator::kTrace, a, U16(d, 0), emulator::kTraceUnit);
        Answer(cable, rep::kTraceBlock, out, reply);
        return true;
    case cmd::kReadSystemBytes:
        for (int i = 0; i < (d.empty() ? 0 : d[0]); ++i)
            out.push_back(e.Read(emulator::kSystem, a, i));
        Answer(cable, rep::kSystemBytes, out, reply);
        return true;
    case cmd::kReadSystemBlock:
        unitsOf(emulator::kSystem, a, U16(d, 1), d.empty() ? 0 : d[0]);
        Answer(cable, rep::kSystemBlock, out, reply);
        return true;
    case cmd::kWriteCodeBytes:
        writePositions(emulator::kCode, a, d);
        return true;
    case cmd::kWriteCodeLane0:
    case cmd::kWriteCodeLane0 + 1:
        if (!d.empty())
            e.Write(emulator::kCode, a, c - cmd::kWriteCodeLane0, d[0]);
        return true;
    case cmd::kWriteCodeBlock:
        writeUnits(emulator::kCode, a, d, emulator::kCodeUnit);
        return true;
    case cmd::kWriteFlashWord:
        e.ProgramWord(a, U16(d, 0));
        return true;
    case cmd::kProgramFlashBlock:
        for (std::size_t i = 0; i + 1 < d.size(); i += 2)
            e.ProgramWord(static_cast<WORD>(a + i / 2), U16(d, i));
        return true;
    case cmd::kWriteDataBytes:
        writePositions(emulator::kData, a, d);
        return true;
    case cmd::kWriteDataBlock:
        writeUnits(emulator::kData, a, d, 1);
        return true;
    case cmd::kWriteTraceBytes:
        writePositions(emulator::kTrace, a, d);
        return true;
    case cmd::kWriteTraceBlock:
        writeUnits(emulator::kTrace, a, d, emulator::kTraceUnit);
        return true;
    case cmd::kWriteSystemBytes:
        if (d.empty() || d.size() != std::size_t{d[0]} + 1u) {
            m_violations.push_back("system write whose count byte does not match its data");
            return false;
        }
        writePositions(emulator::kSystem, a, d.subspan(1));
        return true;
    case cmd::kLongCommand:
        e.LongCommand(a);
        return true;
    case cmd::kWriteSystemBlock:
        if (d.empty() || d[0] == 0 || (d.size() - 1) % d[0] != 0) {
            m_violations.push_back("system block whose data is not whole units");
            return false;
        }
        writeUnits(emulator::kSystem, a, d.subspan(1), d[0]);
        return true;
    case cmd::kConnectStatus:
        out = {e.Read(emulator::kSystem, 0, 0),    e.Read(emulator::kSystem, 1, 0),
               e.Read(emulator::kSystem, 2, 0),    e.Read(emulator::kSystem, 2560, 0),
               e.Read(emulator::kSystem, 2561, 0), e.Read(emulator::kSystem, 2562, 0),
               e.Read(emulator::kSystem, 2581, 0)};
        Answer(cable, rep::kConnectStatus, out, reply);
        return true;
    case cmd::kReadPc:
    case cmd::kStep: {
        if (c == cmd::kStep)
            e.LongCommand(emulator::longcmd::kSingleStep);
        const WORD pc = e.Pc();
        out = {static_cast<BYTE>(pc), static_cast<BYTE>(pc >> 8)};
        Answer(cable, c == cmd::kStep ? rep::kStep : rep::kPc, out, reply);
        return true;
    }
    case cmd::kReadResource:
        for (WORD i = 0; i < a; ++i)
            out.push_back(i < e.ResourceOptions().size() ? e.ResourceOptions()[i] : 0);
        Answer(cable, rep::kResource, out, reply);
        return true;
    case cmd::kReadIdVer: {
        const auto& cfg = e.Config();
        out = {cfg.coreType, cfg.coreVersion, cfg.traceType, cfg.traceVersion};
        for (const auto& b : cfg.boards) {
            out.push_back(b.type);
            out.push_back(b.version);
        }
        Answer(cable, rep::kIdVer, out, reply);
        return true;
    }
    case cmd::kReadSerial:
        for (WORD i = 0; i < U16(d, 0); ++i)
            out.push_back(e.Read(emulator::kData, a, 0));
        Answer(cable, rep::kSerial, out, reply);
        return true;
    case cmd::kSetBreak: {
        const int index = a & 0xFF, mode = a >> 8;
        if (d.size() != 1 + kBreakBlock)
            return false;
        writeUnits(emulator::kSystem, static_cast<WORD>(0x100 + 16 * index), d.subspan(1), 1);
        if (index < 4) {
            const BYTE brc = e.Read(emulator::kSystem, 352, 0);
            e.Write(emulator::kSystem, 352, 0,
                    static_cast<BYTE>((brc & ~(3 << 2 * index)) | (mode & 3) << 2 * index));
            const BYTE brs = e.Read(emulator::kSystem, 353, 0);
            e.Write(emulator::kSystem, 353, 0,
                    static_cast<BYTE>(d[0] ? brs | 1 << index : brs & ~(1 << index)));
        }
        return true;
    }
    case cmd::kBeginConfig:
    case cmd::kEndConfig: {
        const BYTE control = e.Read(emulator::kSystem, 3, 0);
        e.Write(emulator::kSystem, 3, 0,
                static_cast<BYTE>(c == cmd::kBeginConfig ? control | 4 : control & 0xFB));
        return true;
    }
    case cmd::kWriteResource: {
        auto& r = e.ResourceOptions();
        r[0] = static_cast<BYTE>(a);
        r[1] = static_cast<BYTE>(a >> 8);
        std::copy_n(d.begin(), std::min(d.size(), r.size() - 2), r.begin() + 2);
        return true;
    }
    case cmd::kWriteSerial:
        for (BYTE b : d)
            e.Write(emulator::kData, a, 0, b);
        return true;
    case cmd::kEepromInit: {
        auto& rom = e.Eeprom();
        rom[0] = static_cast<BYTE>(a);
        rom[1] = static_cast<BYTE>(a >> 8);
        std::copy_n(d.begin(), std::min(d.size(), rom.size() - 2), rom.begin() + 2);
        return true;
    }
    case cmd::kEepromWrite: {
        auto& rom = e.Eeprom();
        for (std::size_t i = 1; i < d.size(); ++i)
            rom[(a + i - 1) % rom.size()] = d[i];
        out = {static_cast<BYTE>(d.empty() ? 0 : d.size() - 1)};
        Answer(cable, rep::kEepromWrite, out, reply);
        return true;
    }
    case cmd::kEepromRead: {
        const auto& rom = e.Eeprom();
        BYTE sum = 0;
        for (WORD i = 0; i < U16(d, 0); ++i) {
            out.push_back(rom[(a + i) % rom.size()]);
            sum = static_cast<BYTE>(sum + out.back());
        }
        out.push_back(sum); // the block's checksum closes the reply
        Answer(cable, rep::kEepromRead, out, reply);
        return true;
    }
    case cmd::kCableVersion:
        out.assign(e.Config().cableVersion.begin(), e.Config().cableVersion.end());
        Answer(cable, rep::kCableVersion, out, reply);
        return true;
    case caddis::lcd::kCmdComNumber:
        out.push_back(m_lcd.comNumber);
        Answer(cable, caddis::lcd::kReplyComNumber, out, reply);
        return true;
    case caddis::lcd::kCmdReadRam: {
        if (a < 8 || d.empty())
            return false;
        const auto header = m_lcd.Header();
        out.assign(header.begin(), header.end());
        const DWORD n = std::min<DWORD>(a - 8u, static_cast<DWORD>(m_lcd.ram.size()));
        out.insert(out.end(), m_lcd.ram.begin(), m_lcd.ram.begin() + n);
        out.resize(a, 0);
        if (a == 8)
            ++m_lcd.headerReads;
        else
            m_lcd.ramReads.push_back(a - 8u);
        m_lcd.lastTypes.push_back(d[0]);
        Answer(cable, caddis::lcd::kReplyReadRam, out, reply);
        return true;
    }
    case caddis::lcd::kCmdChangeCom:
        out.push_back(m_lcd.changeComReply);
        Answer(cable, caddis::lcd::kReplyChangeCom, out, reply);
        return true;
    default:
        m_violations.push_back("unknown packet command " + std::to_string(c));
        return false;
    }
}

bool EmulatorBus::DriverControl(DWORD code, std::span<const BYTE> in, DWORD capacity, std::vector<BYTE>& out,
                                DWORD& returned) {
    Emulator& e = m_emulator;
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
        e.SetSpeed(in.empty() ? 0 : in[0]);
        break;
    case ctl::kReadByte:
        if (!out.empty())
            out[0] = e.Answers() ? e.Read(U16(in, 0), U16(in, 2), U16(in, 4)) : 0;
        break;
    case ctl::kWriteByte:
        if (e.Answers())
            e.Write(U16(in, 0), U16(in, 2), U16(in, 6), static_cast<BYTE>(U16(in, 4)));
        break;
    case ctl::kReadNibble:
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
        const auto data = bytesAfter(12);
        if (data.size() != U32(in, 4))
            return false;
        e.Bulk()[U32(in, 0)].assign(data.begin(), data.end());
        break;
    }
    case ctl::kUpload: {
        const DWORD address = U32(in, 0), length = U32(in, 4);
        out.assign(std::min(length, capacity), 0);
        for (DWORD i = 0; i < out.size(); ++i)
            out[i] = static_cast<BYTE>(address + i); // every byte says where it came from
        returned = static_cast<DWORD>(out.size());
        break;
    }
    case caddis::lcd::kIoctlLcdRead: {
        const DWORD units = U32(in, 0);
        m_lcd.driverReads.push_back(units);
        out.assign(std::min({capacity, units * 8, caddis::lcd::kDriverLcdMax}), 0);
        std::copy_n(m_lcd.ram.begin(), out.size(), out.begin());
        returned = static_cast<DWORD>(out.size());
        break;
    }
    case caddis::lcd::kIoctlLcdInit:
        std::copy_n(in.begin(), std::min<std::size_t>(in.size(), 4), m_lcd.initBlock.begin());
        out.assign(std::min<DWORD>(capacity, 4), 0);
        if (!out.empty())
            out[0] = m_lcd.comNumber;
        returned = static_cast<DWORD>(out.size());
        break;
    case caddis::lcd::kIoctlChangeCom:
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
    if (Fires(EmulatorFaultKind::OneByte, -1, code))
        returned = 1;
    return true;
}

std::optional<Reply> EmulatorBus::Handle(const Request& r, ConnectionId connection) {
    Reply reply;
    const auto op = static_cast<WORD>(r.op);
    if (r.op == pindle::frame::Op::Control) {
        bool ok = false;
        const std::string text =
            Control(std::string_view(reinterpret_cast<const char*>(r.payload.data()), r.payload.size()), ok);
        reply.ok = ok;
        reply.payload.assign(text.begin(), text.end());
        if (reply.payload.size() > pindle::frame::kMaxPayload - 80)
            reply.payload.resize(pindle::frame::kMaxPayload - 80);
        return reply;
    }
    switch (op) {
    case emulator::op::kFtdiOpen: {
        const std::string description(r.payload.begin(), r.payload.end());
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
        const int command = r.payload.size() > 2 ? r.payload[2] : -1;
        if (Fires(EmulatorFaultKind::WriteFail, command, 0)) {
            t.ok = false;
            m_trace.Push(std::move(t));
            return reply;
        }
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
        const std::size_t n = std::min<std::size_t>(r.a, pending.size());
        reply.payload.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        reply.ok = true;
        return reply;
    }
    case emulator::op::kDriverOpen:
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
        if (Fires(EmulatorFaultKind::ControlFail, -1, r.a)) {
            t.ok = false;
            m_trace.Push(std::move(t));
            reply.payload.assign(emulator::kControlOutput, 0xEE); // what a failed control left behind
            return reply;
        }
        t.ok = DriverControl(r.a, r.payload, std::min<DWORD>(r.b, pindle::frame::kMaxPayload), reply.payload,
                             returned);
        reply.ok = t.ok;
        reply.value = returned;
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
    return common::AnswerFrame(frame, [&](const pindle::frame::Request& r) { return Handle(r, connection); });
}

void EmulatorBus::Disconnected(ConnectionId connection) {
    std::erase_if(m_cables, [&](const auto& c) { return c.second.connection == connection; });
}

std::string EmulatorBus::TraceText(std::size_t last) const {
    std::ostringstream out;
    const auto& entries = m_trace.Entries();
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
    const std::string space = common::Value(keys, "space", "data");
    const long address = common::Number(common::Value(keys, "address", "0")).value_or(-1);
    const long length = common::Number(common::Value(keys, "length", "16")).value_or(-1);
    if (address < 0 || length < 0 || address + length > 0x10000)
        return "bad address or length";
    std::vector<BYTE> bytes;
    Emulator& e = m_emulator;
    for (long i = 0; i < length; ++i) {
        const auto at = static_cast<std::size_t>(address + i);
        if (space == "lane0" || space == "lane1")
            bytes.push_back(e.Lanes()[space == "lane1" ? 1 : 0][at]);
        else if (space == "data")
            bytes.push_back(e.DataSpace()[at]);
        else if (space == "window") {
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
        m_faults.clear();
        e.ClearStuck();
        ok = true;
        return "ok";
    }
    if (verb == "set") {
        auto& c = e.Config();
        c.flash = number("flash", c.flash) != 0;
        c.erasePolls = static_cast<int>(number("erase-polls", c.erasePolls));
        c.slowestSpeed = static_cast<int>(number("slowest", c.slowestSpeed));
        c.coreType = static_cast<BYTE>(number("core", c.coreType));
        c.traceType = static_cast<BYTE>(number("trace", c.traceType));
        ok = true;
        return "ok";
    }
    if (verb == "board") {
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
