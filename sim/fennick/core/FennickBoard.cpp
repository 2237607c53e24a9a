/*
 * Simulates the board and target chip behind the adapter. Command first lets DebugCommand handle
 * the debug-unit codes, then handles presence, voltage, version, hardware id, attach, supply,
 * attach settings, the ready poll, mode select and option writes. Any command other than the ready
 * poll ends a running poll and any pending memory data phase. Memory commands set up a data phase
 * that Write and Read then feed; memory is kept per space, grown on write and blank-filled on
 * read. Volts prefers the board's own supply, and TargetAnswers, which uses it, gates both attach
 * and the presence answer.
 */
#include "sim/fennick/core/FennickBoard.h"

#include "caddis/FennickProtocol.h"
#include "caddis/ocd/OcdProtocol.h"
#include "common/ByteOrder.h"

#include <cmath>
#include <tuple>

namespace sim {

namespace proto = fennick::ocd;

// Returns true for every board key, even one with a bad value; ok alone says whether the value was
// valid. The voltage keys take decimals such as 3.3.
bool ApplyBoardKey(BoardConfig& c, const std::string& key, const std::string& value, bool& ok) {
    // std::stod throws on text without a leading number; that becomes ok=false and leaves the
    // field unchanged.
    auto number = [&](double& out) {
        try {
            out = std::stod(value);
            ok = true;
        } catch (...) {
            ok = false;
        }
    };
    if (key == "board") {
        // Only "1" enables the board and any other value disables it, but only 0 and 1 count as
        // valid.
        c.enabled = value == "1";
        ok = value == "0" || value == "1";
    } else if (key == "ext") {
        number(c.externalVolts);
    } else if (key == "attach-min") {
        number(c.attachMin);
    } else if (key == "attach-max") {
        number(c.attachMax);
    } else if (key == "never") {
        // never accepts any value; anything but "1" clears it.
        c.targetNever = value == "1";
        ok = true;
    } else if (key == "ready-after") {
        const auto n = common::Number(value);
        // ready-after takes 0..999, and a bad value resets it to 0.
        ok = n && *n >= 0 && *n < 1000;
        c.notReadyPolls = ok ? static_cast<int>(*n) : 0;
    } else if (key == "core-ready-after") {
        const auto n = common::Number(value);
        // core-ready-after also allows -1, a core that never reports ready; a bad value resets it
        // to 0.
        ok = n && *n >= -1 && *n < 1000;
        c.coreReadyAfter = ok ? static_cast<int>(*n) : 0;
    } else if (key == "version") {
        const auto n = common::Number(value);
        ok = n && *n >= 0 && *n <= 0xFFFF;
        c.version = ok ? static_cast<WORD>(*n) : 0;
    } else {
        return false;
    }
    return true;
}

bool FennickBoard::TargetAnswers() const {
    // With the default range of 1.6..5.5, a supply of 3.3 V answers, while 0 V (no supply driven
    // and none of the board's own) does not.
    const double v = Volts();
    return !m_config.targetNever && v >= m_config.attachMin && v <= m_config.attachMax;
}

std::optional<FennickBoard::Reply> FennickBoard::NextPoll() {
    // -1 means no ready poll is running, so the adapter's Ack falls back to its own pending reply.
    if (m_pollsLeft < 0)
        return std::nullopt;
    Reply r{};
    // With ready-after 2 the poll replies zero, zero, then the ready answer, and it keeps
    // answering ready until another command ends the poll.
    if (m_pollsLeft == 0)
        r[0] = proto::kReadyAnswer;
    else
        --m_pollsLeft;
    return r;
}

namespace {

// The largest memory of each space, in bytes.
constexpr DWORD kSpaceBytes[DebugChip::kSpaces] = {0x40000, 0x10000, 0x800, 0x10000, 0x100};
// Spaces of 16-bit words: their addresses and count fields are in words.
bool WordSpace(int space) {
    // These spaces count in 16-bit words, so DebugCommand doubles their addresses and counts into
    // bytes.
    return space == proto::kSpaceProgram || space == proto::kSpaceOption || space == proto::kSpaceStack;
}
BYTE Blank(int space) {
    // Unwritten data flash reads as erased 0xFF; every other space reads as 0.
    return space == proto::kSpaceDataFlash ? 0xFF : 0x00;
}
DWORD WidthMask(int width) {
    // Width 16 gives 0xFFFF, and widths of 32 or more give all bits, because shifting 1u by 32 is
    // undefined.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

} // namespace

std::vector<BYTE> FennickBoard::Memory(int space, DWORD at, DWORD length) const {
    // An unknown space reads as zeros, and a known one is pre-filled with its blank byte, so bytes
    // beyond what was written read blank.
    std::vector<BYTE> out(length, space >= 0 && space < DebugChip::kSpaces ? Blank(space) : 0);
    if (space < 0 || space >= DebugChip::kSpaces)
        return out;
    const auto& m = m_chip.memory[static_cast<std::size_t>(space)];
    for (DWORD i = 0; i < length && at + i < m.size(); ++i)
        out[i] = m[at + i];
    return out;
}

void FennickBoard::SetMemory(int space, DWORD at, std::span<const BYTE> bytes) {
    if (space < 0 || space >= DebugChip::kSpaces)
        return;
    auto& m = m_chip.memory[static_cast<std::size_t>(space)];
    // Growth stops at the space's largest size from kSpaceBytes, and bytes past it are dropped.
    const DWORD end = std::min<DWORD>(at + static_cast<DWORD>(bytes.size()), kSpaceBytes[space]);
    // A gap between the old end and at is filled with blank bytes; writing 4 bytes at 10 into an
    // empty space grows it to 14.
    if (m.size() < end)
        m.resize(end, Blank(space));
    for (DWORD i = at; i < end; ++i)
        m[i] = bytes[i - at];
}

bool FennickBoard::Write(std::span<const BYTE> data) {
    // Only a write phase takes data, in pieces no larger than what is still due, and each piece
    // advances the address.
    if (!m_dataIn || data.size() > m_dataLeft)
        return false;
    SetMemory(m_dataSpace, m_dataAt, data);
    m_dataAt += static_cast<DWORD>(data.size());
    m_dataLeft -= static_cast<DWORD>(data.size());
    return true;
}

bool FennickBoard::Read(DWORD length, std::vector<BYTE>& out) {
    // A read phase serves pieces from the current memory, blank where nothing was written.
    if (m_dataIn || length > m_dataLeft)
        return false;
    out = Memory(m_dataSpace, m_dataAt, length);
    m_dataAt += length;
    m_dataLeft -= length;
    return true;
}

DWORD FennickBoard::ReadRegister(int reg) {
    DWORD value = m_chip.registers.count(reg) ? m_chip.registers[reg] : 0;
    // The core register reports the ready bit unless not-ready readings remain; a positive count
    // drops by one per reading, while -1 never drops. For example, core-ready-after 2 gives two
    // not-ready readings after a power-on reset, then ready.
    if (reg == proto::kRegCore) {
        value |= proto::kCoreReady;
        if (m_chip.notReadyLeft != 0) {
            value &= ~proto::kCoreReady;
            if (m_chip.notReadyLeft > 0)
                --m_chip.notReadyLeft;
        }
    }
    return value;
}

std::optional<bool> FennickBoard::DebugCommand(std::span<const BYTE> b, std::optional<Reply>& reply) {
    // Bytes beyond the block read as 0, so short blocks decode without reading past the end; u32
    // assembles four such bytes little-endian.
    auto arg = [&](std::size_t i) -> BYTE { return i < b.size() ? b[i] : 0; };
    auto u32 = [&](std::size_t i) {
        return static_cast<DWORD>(arg(i) | arg(i + 1) << 8 | arg(i + 2) << 16 |
                                  static_cast<DWORD>(arg(i + 3)) << 24);
    };
    Reply r{};
    // The result says whether the block had the size the command expects; nullopt leaves the code
    // to Command.
    switch (b[0]) {
    case proto::kBreakPoint:
        // The break point is recorded whatever the block size; only the result reports a wrong
        // size.
        m_chip.breaks.push_back({arg(1), arg(2), {arg(3), arg(4), arg(5), arg(6)}});
        return b.size() == 8;
    case proto::kWriteMemory:
    case proto::kReadMemory: {
        const int space = arg(1);
        // A space beyond the five known ones is refused before any data phase is set up.
        if (space >= DebugChip::kSpaces)
            return false;
        const DWORD unit = WordSpace(space) ? 2 : 1;
        m_dataIn = b[0] == proto::kWriteMemory;
        m_dataSpace = space;
        // The address at bytes 2-5 and the count at bytes 6-7 are in words for word spaces;
        // program address 0x100 with count 8 gives byte offset 0x200 and 16 bytes.
        m_dataAt = u32(2) * unit;
        m_dataLeft = static_cast<DWORD>(arg(6) | arg(7) << 8) * unit;
        return b.size() == 8;
    }
    case proto::kErase: {
        const int space = arg(1);
        // The count is kept only from a full 8-byte block with a nonzero byte 7; otherwise it is
        // -1.
        m_chip.erases.push_back({space, arg(2), u32(3), b.size() == 8 && arg(7) ? arg(7) : -1});
        // Erasing data flash empties its memory, so it reads back as 0xFF.
        if (space == proto::kSpaceDataFlash)
            m_chip.memory[proto::kSpaceDataFlash].clear();
        return true;
    }
    case proto::kSettings:
        // Only the 3-byte form sets the adapter word; other sizes fall through to Command's
        // attach-settings case.
        if (b.size() != 3)
            return std::nullopt; // the attach settings
        m_chip.adapterWord = static_cast<WORD>(arg(1) | arg(2) << 8);
        return true;
    case proto::kCommand0B:
    case proto::kCommand11:
        return b.size() == 8;
    case proto::kWriteRegister:
        // The value at bytes 3-6 is cut to the bit width given in byte 2.
        m_chip.registers[arg(1)] = u32(3) & WidthMask(arg(2));
        return b.size() == 8;
    case proto::kReadRegister:
        quillon::PutLe32(r.data(), ReadRegister(arg(1)) & WidthMask(arg(2)));
        reply = r;
        return b.size() == 3;
    case proto::kReadAdapterWord:
        quillon::PutLe16(r.data(), m_chip.adapterWord);
        reply = r;
        return b.size() == 1;
    case proto::kReset:
        // kResetTarget is accepted at any block size.
        switch (arg(1)) {
        case proto::kResetTarget:
            return true;
        case proto::kRunReset:
        case proto::kRunPowerOnReset:
            m_chip.registers[proto::kRegPc] = 0;
            ++m_chip.resets;
            if (arg(1) == proto::kRunPowerOnReset)
                m_chip.notReadyLeft = m_config.coreReadyAfter;
            return b.size() == 3;
        case proto::kRunEmulation:
            m_chip.running = arg(2) == 1;
            return b.size() == 3;
        case proto::kRunStep:
            // A step advances PC by one, wrapping within 16 bits.
            m_chip.registers[proto::kRegPc] = (m_chip.registers[proto::kRegPc] + 1) & 0xFFFF;
            return b.size() == 2;
        default:
            return false;
        }
    default:
        return std::nullopt;
    }
}

std::optional<bool> FennickBoard::Command(std::span<const BYTE> b, std::optional<Reply>& reply) {
    // An empty block is not a board command and goes on to the adapter's own size check.
    if (b.empty())
        return std::nullopt;
    auto arg = [&](std::size_t i) -> BYTE { return i < b.size() ? b[i] : 0; };
    // Every command except the ready poll ends a running poll and any pending debug data phase; a
    // repeated ready command restarts the poll count.
    if (b[0] != proto::kReady) {
        m_pollsLeft = -1;
        m_dataLeft = 0; // a data phase ends with the next command
    }
    // Debug-unit codes are tried first, so kSettings reaches the switch below only when
    // DebugCommand returned nullopt for it.
    if (const auto taken = DebugCommand(b, reply))
        return taken;
    Reply r{};
    switch (b[0]) {
    case fennick::kPresence:
        r[0] = fennick::kPresence;
        // Without an attached target that still answers, the reply carries only the echoed code.
        if (m_attached && TargetAnswers())
            std::copy(fennick::kPresenceAnswer.begin(), fennick::kPresenceAnswer.end(), r.begin() + 4);
        reply = r;
        return true;
    case proto::kVoltage: {
        WORD raw = 0;
        BYTE flag = 0;
        // A raw answer overrides everything; otherwise queued readings are used once each, then
        // the live voltage, with flag 1 when the board has its own supply.
        if (m_raw) {
            std::tie(raw, flag) = *m_raw;
        } else if (!m_readings.empty()) {
            raw = static_cast<WORD>(std::lround(m_readings.front() * proto::RawPerVolt(m_pid)));
            m_readings.pop_front();
        } else {
            raw = static_cast<WORD>(std::lround(Volts() * proto::RawPerVolt(m_pid)));
            flag = m_config.externalVolts > 0 ? 1 : 0;
        }
        quillon::PutLe16(r.data(), raw);
        r[2] = flag;
        reply = r;
        return true;
    }
    case proto::kVersion:
        quillon::PutLe16(r.data(), m_config.version);
        reply = r;
        return b.size() == 1;
    case proto::kHardwareId:
        r[0] = m_hardwareId;
        reply = r;
        return true;
    case proto::kAttach:
        // Any argument other than 1, or a target that does not answer, leaves the target detached.
        m_attached = arg(1) == 1 && TargetAnswers();
        return b.size() == 2;
    case proto::kSupply:
        // Other supply forms are reported as accepted without changing anything.
        if (b.size() == 2 && arg(1) == proto::kSupplyOff) {
            m_supply = 0;
            m_attached = false;
        } else if (b.size() == 8 && arg(1) == proto::kSupplySet) {
            const WORD dac = static_cast<WORD>(arg(4) | arg(5) << 8);
            // The DAC word from bytes 4-5 is scaled back to volts for this adapter's product id.
            m_supply = dac / (proto::kDacPerVolt * proto::DacScale(m_pid));
        } else if (b.size() == 8 && arg(1) == proto::kSupplyZero) {
            m_supply = 0;
            m_attached = false;
        }
        return true;
    case proto::kSettings:
        // The attach settings start the debug link with a target that answers.
        m_attached = TargetAnswers();
        // The target is attached whatever the block size; only the result marks a block that is
        // not 7 bytes.
        return b.size() == 7;
    case proto::kResync:
        return true;
    case proto::kReady:
        m_pollsLeft = m_config.notReadyPolls;
        return true;
    case proto::kModeSelect:
        m_mode = arg(1);
        return true;
    case proto::kWriteOption:
        // The option address is little-endian at bytes 2-5, and the option word is at bytes 6-7.
        m_options.emplace_back(quillon::Le32(b.data() + 2), static_cast<WORD>(arg(6) | arg(7) << 8));
        return b.size() == 8;
    default:
        return std::nullopt;
    }
}

} // namespace sim
