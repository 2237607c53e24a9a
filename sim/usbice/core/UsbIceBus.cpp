/*
 * Simulates one emulator device at a fixed vendor and product id. HandleFrame decodes a frame, and
 * Handle answers control text directly, logs commands and checks armed faults before Dispatch
 * serves enumeration, open, close and status. For an open handle on a plugged device, Dispatch
 * also serves the command protocol. Command sets a phase of Read, Write or Ack with a target
 * buffer, address and length. The next Read, Write or Ack call consumes that phase and fails on a
 * mismatch in kind or length. The memory spaces, info flash, two status bytes, per-area capture
 * queues and the program counter in the option space are shared by the commands and the control
 * verbs.
 */
#include "sim/usbice/core/UsbIceBus.h"

#include "common/ByteOrder.h"

#include <algorithm>
#include <sstream>

namespace sim {

using pindle::frame::Op;
using pindle::frame::Reply;
using pindle::frame::Request;
namespace ui = usbice;

namespace {

// Sizes of the spaces: code memory of 64 K words, 8192 trace records, 64 KB of
// data RAM, 256 option bytes, one break bit per code word, 4 area registers.
constexpr std::array<std::size_t, 6> kSpaceSizes = {0x20000, 0x4000, 0x10000, 0x100, 0x2000, 0x10};
// The info flash is 64 KB and starts erased to 0xFF.
constexpr std::size_t kInfoFlashSize = 0x10000;

// Names a fault may give for call=. An unknown name gives nothing, and the fault verb then accepts
// only "any".
std::optional<Op> CallByName(std::string_view name) {
    static const std::map<std::string_view, Op> kCalls = {
        {"open", Op::Open}, {"cmd", Op::Cmd}, {"read", Op::Read}, {"write", Op::Write}, {"ack", Op::Ack}};
    const auto it = kCalls.find(name);
    return it == kCalls.end() ? std::nullopt : std::optional<Op>(it->second);
}

} // namespace

// Sizes each space from kSpaceSizes by position, so both hold the spaces in the same order.
UsbIceBus::UsbIceBus() : m_infoFlash(kInfoFlashSize, 0xFF) {
    for (std::size_t i = 0; i < m_spaces.size(); ++i)
        m_spaces[i].assign(kSpaceSizes[i], 0);
}

// Writes consecutive option bytes from index; the caller keeps index plus the count within the
// option space.
void UsbIceBus::SetOption(DWORD index, std::initializer_list<BYTE> bytes) {
    std::copy(bytes.begin(), bytes.end(), m_spaces[ui::kSpaceOption].begin() + index);
}

// The program counter is the little-endian word at kOptProgramCounter in the option space, so
// single step, reset, execute and option writes all act on the same bytes.
WORD UsbIceBus::ProgramCounter() const {
    return quillon::Le16(m_spaces[ui::kSpaceOption].data() + ui::kOptProgramCounter);
}

void UsbIceBus::SetProgramCounter(WORD pc) {
    quillon::PutLe16(m_spaces[ui::kSpaceOption].data() + ui::kOptProgramCounter, pc);
}

// Faults are tried in arm order, and the first one that matches and whose trigger fires wins. A
// non-command call passes cmd -1, so faults tied to a command code fire only on Cmd calls.
std::optional<UsbIceFault::Kind> UsbIceBus::Fire(Op op, int cmd) {
    for (auto& f : m_faults) {
        if (!f.anyCall && f.call != op)
            continue;
        if (f.cmd >= 0 && f.cmd != cmd)
            continue;
        if (f.trigger.Trigger())
            return f.kind;
    }
    return std::nullopt;
}

std::optional<std::vector<BYTE>> UsbIceBus::HandleFrame(std::span<const BYTE> frame,
                                                        ConnectionId connection) {
    const auto request = pindle::frame::DecodeRequest(frame);
    // An undecodable frame still gets an encoded empty Reply.
    if (!request)
        return pindle::frame::Encode(Reply{});
    auto reply = Handle(*request, connection);
    if (!reply)
        return std::nullopt;
    return pindle::frame::Encode(*reply);
}

void UsbIceBus::Disconnected(ConnectionId connection) {
    std::erase_if(m_handles, [&](const auto& h) { return h.second == connection; });
}

// Control text bypasses faults and the command log. A command is logged before the fault check, so
// failed or silenced commands still appear in the trace. Enumeration is never faulted.
std::optional<Reply> UsbIceBus::Handle(const Request& r, ConnectionId connection) {
    if (r.op == Op::Control) {
        Reply reply;
        bool ok = false;
        const std::string text =
            Control(std::string_view(reinterpret_cast<const char*>(r.payload.data()), r.payload.size()), ok);
        reply.ok = ok;
        reply.payload.assign(text.begin(), text.end());
        return reply;
    }
    if (r.op == Op::Cmd)
        m_commands.push_back(r.payload);
    const int cmd = r.op == Op::Cmd && !r.payload.empty() ? r.payload[0] : -1;
    if (r.op != Op::Enum)
        if (const auto fire = Fire(r.op, cmd)) {
            // A fault on a protocol call also drops any pending phase, so the host must reissue
            // the command.
            if (r.op == Op::Cmd || r.op == Op::Read || r.op == Op::Write || r.op == Op::Ack)
                m_phase = Phase::None;
            return *fire == UsbIceFault::Kind::Silent ? std::nullopt : std::optional<Reply>(Reply{});
        }
    return Dispatch(r, connection);
}

std::optional<Reply> UsbIceBus::Dispatch(const Request& r, ConnectionId connection) {
    Reply reply;
    switch (r.op) {
    case Op::Enum:
        reply.ok = true;
        // Only the USB face (flags 0) with the exact ids lists the device, always as number 1.
        if (m_plugged && r.flags == 0 && r.a == ui::kVendorId && r.b == ui::kProductId)
            pindle::frame::PutU32(reply.payload, 1);
        return reply;
    case Op::Open:
        if (!m_plugged || r.a != 1)
            return reply;
        // Handles come from an increasing counter and map to the connection that opened them.
        reply.value = m_nextHandle++;
        m_handles[reply.value] = connection;
        reply.ok = true;
        return reply;
    case Op::Close:
        reply.ok = m_handles.erase(r.handle) != 0;
        return reply;
    case Op::ConnectStatus:
        // ok is always set; value says whether the handle is open, regardless of plug state.
        reply.ok = true;
        reply.value = m_handles.count(r.handle) ? 1 : 0;
        return reply;
    default:
        break;
    }
    // Every remaining op needs the device plugged and the handle open; otherwise the reply stays
    // unset.
    if (!m_plugged || !m_handles.count(r.handle))
        return reply;
    switch (r.op) {
    case Op::DeviceInfo:
        reply.ok = true;
        // Packs the vendor id into the low 16 bits and the product id into the high 16 bits; the
        // payload carries the release word.
        reply.value = ui::kVendorId | static_cast<DWORD>(ui::kProductId) << 16;
        pindle::frame::PutU16(reply.payload, m_release);
        break;
    case Op::Cmd:
        reply.ok = Command(r.payload);
        break;
    case Op::Read:
        reply.ok = ReadPhase(r.a, reply.payload);
        break;
    case Op::Write:
        reply.ok = WritePhase(r.payload);
        break;
    case Op::Ack:
        // The ack must follow an ack-producing command and ask for exactly m_ack's size. The phase
        // is consumed either way.
        reply.ok = m_phase == Phase::Ack && r.a == m_ack.size();
        if (reply.ok)
            reply.payload = m_ack;
        m_phase = Phase::None;
        break;
    default:
        break;
    }
    return reply;
}

// Each command first clears the phase, so an earlier pending read or write is lost even if this
// command fails. arg reads past the end as 0, and word is little-endian.
bool UsbIceBus::Command(std::span<const BYTE> b) {
    m_phase = Phase::None;
    if (b.empty())
        return false;
    auto arg = [&](std::size_t i) -> BYTE { return i < b.size() ? b[i] : 0; };
    auto word = [&](std::size_t i) { return static_cast<WORD>(arg(i) | arg(i + 1) << 8); };
    switch (b[0]) {
    case ui::kReadSpace:
    case ui::kWriteSpace: {
        if (b.size() != ui::kCommandSize || arg(1) >= m_spaces.size())
            return false;
        m_target = &m_spaces[arg(1)];
        // The address is a 32-bit value from bytes 2 to 5 and the length comes from bytes 6 and 7.
        m_address = word(2) | static_cast<DWORD>(word(4)) << 16;
        m_length = word(6);
        // Checks the address first and compares the length with the room left, which avoids adding
        // address and length. In 64 KB of RAM, address 0xFFF0 with length 0x20 fails, since only
        // 0x10 bytes remain.
        if (m_address > m_target->size() || m_length > m_target->size() - m_address)
            return false;
        m_phase = b[0] == ui::kReadSpace ? Phase::Read : Phase::Write;
        return true;
    }
    case ui::kReadInfoFlash:
    case ui::kWriteInfoFlash:
        if (b.size() != ui::kCommandSize)
            return false;
        m_target = &m_infoFlash;
        // The address is a 16-bit word, at most 0xFFFF, so the subtraction below cannot go under
        // zero in the 0x10000-byte flash.
        m_address = word(1);
        m_length = word(3);
        if (m_length > m_infoFlash.size() - m_address)
            return false;
        m_phase = b[0] == ui::kReadInfoFlash ? Phase::Read : Phase::Write;
        return true;
    case ui::kStatus:
        if (b.size() != ui::kStatusCommandSize || arg(1) > 1)
            return false;
        // Selector 0 or 1 picks the status byte, which the next Ack returns as its one byte.
        m_ack = {m_status[arg(1)]};
        m_phase = Phase::Ack;
        return true;
    case ui::kAreaBuffer: {
        if (arg(1) >= ui::kAreas)
            return false;
        // Hands out queued captures first, then the area's forever capture, and otherwise an empty
        // status with value and index 0. The ack is three bytes: status, value, index.
        auto& queue = m_captures[arg(1)];
        UsbIceCapture c{ui::kAreaEmpty, 0, 0};
        if (!queue.empty()) {
            c = queue.front();
            queue.pop_front();
        } else if (m_forever[arg(1)]) {
            c = *m_forever[arg(1)];
        }
        m_ack = {c.status, c.value, c.index};
        m_phase = Phase::Ack;
        return true;
    }
    case ui::kAreaBlock:
        if (arg(1) >= ui::kAreas)
            return false;
        m_target = &m_spaces[ui::kSpaceRam];
        // Each area owns one kAreaBlockSize block of RAM, so area 2 reads from 2 * kAreaBlockSize.
        m_address = ui::kAreaBlockSize * arg(1);
        m_length = ui::kAreaBlockSize;
        m_phase = Phase::Read;
        return true;
    case ui::kSingleStep: {
        if (b.size() != ui::kSingleStepCommandSize)
            return false;
        // Wraps at 16 bits. 0x12FF becomes 0x1300 and is acked as {0x00, 0x13}.
        const WORD pc = static_cast<WORD>(ProgramCounter() + 1);
        SetProgramCounter(pc);
        m_ack = {static_cast<BYTE>(pc), static_cast<BYTE>(pc >> 8)};
        m_phase = Phase::Ack;
        return true;
    }
    case ui::kRunControl:
        if (b.size() != ui::kRunControlCommandSize)
            return false;
        // Every run code is logged, including ones rejected below.
        m_runLog.push_back(arg(1));
        if (arg(1) == ui::kRunEmulation) {
            // Emulation on sets the emulating bit and clears halted; off does the reverse.
            m_status[0] =
                static_cast<BYTE>(arg(2) ? (m_status[0] | 1 << ui::kStEmulating) & ~(1 << ui::kStHalted)
                                         : (m_status[0] & ~(1 << ui::kStEmulating)) | 1 << ui::kStHalted);
        } else if (arg(1) == ui::kRunClearStatus) {
            // Clearing status keeps only the halted and emulating bits.
            m_status[0] &= (1 << ui::kStHalted) | (1 << ui::kStEmulating);
        } else if (arg(1) == ui::kRunReset || arg(1) == ui::kRunPowerOnReset ||
                   arg(1) == ui::kRunSystemReset) {
            SetProgramCounter(0);
        } else {
            return false;
        }
        return true;
    case ui::kExecute:
        if (b.size() != ui::kCommandSize)
            return false;
        // Only a jump opcode moves the program counter; any other opcode is accepted with no
        // effect.
        if (ui::IsJump(word(1)))
            SetProgramCounter(ui::JumpTarget(word(1)));
        return true;
    case ui::kSetDate:
        if (b.size() != ui::kCommandSize)
            return false;
        // Copies bytes 1 to 4 of the command into the date, which StateText shows.
        std::copy(b.begin() + 1, b.begin() + 5, m_date.begin());
        return true;
    default:
        return false;
    }
}

// The read must follow a read command and ask for exactly its length. The range was already
// checked when the command was given.
bool UsbIceBus::ReadPhase(DWORD length, std::vector<BYTE>& out) {
    const bool ok = m_phase == Phase::Read && length == m_length;
    m_phase = Phase::None;
    if (!ok)
        return false;
    out.assign(m_target->begin() + m_address, m_target->begin() + m_address + m_length);
    return true;
}

bool UsbIceBus::WritePhase(std::span<const BYTE> data) {
    const bool ok = m_phase == Phase::Write && data.size() == m_length;
    m_phase = Phase::None;
    if (!ok)
        return false;
    std::copy(data.begin(), data.end(), m_target->begin() + m_address);
    return true;
}

std::string UsbIceBus::StateText() const {
    std::ostringstream out;
    out << "usbice " << (m_plugged ? "plugged" : "unplugged") << " release=0x" << std::hex << m_release
        << std::dec << " opens=" << m_handles.size() << " status0=" << int(m_status[0])
        << " status1=" << int(m_status[1]) << " pc=" << ProgramCounter() << " date=" << common::ToHex(m_date)
        << "\n";
    return out.str();
}

// ok starts true and only the fall-through path resets it, so any verb that rejects its arguments
// answers with "bad request". num gives the default when a key is missing or not a number.
std::string UsbIceBus::Control(std::string_view line, bool& ok) {
    ok = false;
    const auto words = common::SplitKeys(line);
    if (words.empty())
        return "empty request";
    const std::string verb = words.front().first;
    const common::KeyList keys(words.begin() + 1, words.end());
    auto num = [&](std::string_view key, long def) {
        const auto v = common::Number(common::Value(keys, key, ""));
        return v ? *v : def;
    };
    ok = true;
    if (verb == "state")
        return StateText();
    if (verb == "stop") {
        m_stop = true;
        return "stopping";
    }
    if (verb == "unplug" || verb == "plug") {
        verb == "unplug" ? Unplug() : Plug();
        return verb;
    }
    if (verb == "trace-clear") {
        m_commands.clear();
        return "cleared";
    }
    if (verb == "trace") {
        const auto last = static_cast<std::size_t>(num("last", 0));
        std::string text;
        // last = 0, or a value at or above the count, prints every command; with 10 commands and
        // last = 3 the output starts at index 7.
        const std::size_t from = last && last < m_commands.size() ? m_commands.size() - last : 0;
        for (std::size_t i = from; i < m_commands.size(); ++i)
            text += "cmd " + common::ToHex(m_commands[i]) + "\n";
        return text;
    }
    if (verb == "release") {
        m_release = static_cast<WORD>(num("value", m_release));
        return "release set";
    }
    if (verb == "status") {
        const long sel = num("sel", -1);
        if (sel == 0 || sel == 1) {
            m_status[static_cast<std::size_t>(sel)] = static_cast<BYTE>(num("value", 0));
            return "status set";
        }
    } else if (verb == "space") {
        const long id = num("id", -1);
        const long addr = num("addr", 0);
        if (id >= 0 && id < static_cast<long>(m_spaces.size()) && addr >= 0) {
            auto& s = m_spaces[static_cast<std::size_t>(id)];
            if (const auto hex = common::Value(keys, "hex"); !hex.empty()) {
                const auto bytes = common::FromHex(hex);
                if (bytes && static_cast<std::size_t>(addr) + bytes->size() <= s.size()) {
                    std::copy(bytes->begin(), bytes->end(), s.begin() + addr);
                    return "written";
                }
            } else {
                // A read without hex dumps 16 bytes by default; a range past the space's end falls
                // through to bad request.
                const auto length = static_cast<std::size_t>(num("length", 16));
                if (static_cast<std::size_t>(addr) + length <= s.size())
                    return common::ToHex(std::span<const BYTE>(s.data() + addr, length)) + "\n";
            }
        }
    } else if (verb == "capture") {
        const long area = num("area", -1);
        if (area >= 0 && area < ui::kAreas) {
            // The status defaults to kAreaCaptured. forever replaces the area's fallback capture;
            // otherwise `repeat` copies are queued, at least one.
            const UsbIceCapture c{static_cast<BYTE>(num("status", ui::kAreaCaptured)),
                                  static_cast<BYTE>(num("value", 0)), static_cast<BYTE>(num("index", 0))};
            if (num("forever", 0) != 0) {
                m_forever[static_cast<std::size_t>(area)] = c;
            } else {
                for (long i = 0; i < std::max(1L, num("repeat", 1)); ++i)
                    m_captures[static_cast<std::size_t>(area)].push_back(c);
            }
            return "queued";
        }
    } else if (verb == "clear") {
        m_faults.clear();
        return "cleared";
    } else if (verb == "fault") {
        UsbIceFault f;
        const std::string kind = common::Value(keys, "kind", "fail");
        const std::string call = common::Value(keys, "call", "any");
        std::vector<std::string> errors;
        // Only fail and silent kinds are accepted, and the trigger keys must apply without error.
        if ((kind == "fail" || kind == "silent") && f.trigger.Apply(keys, errors)) {
            f.kind = kind == "fail" ? UsbIceFault::Kind::Fail : UsbIceFault::Kind::Silent;
            f.cmd = static_cast<int>(num("cmd", -1));
            const auto op = CallByName(call);
            if (call == "any" || op) {
                f.anyCall = call == "any";
                // When anyCall is set the stored op is never compared, so the default Op there has
                // no effect.
                f.call = op.value_or(Op{});
                m_faults.push_back(f);
                return "armed";
            }
        }
    }
    ok = false;
    return "bad request: " + std::string(line);
}

} // namespace sim
