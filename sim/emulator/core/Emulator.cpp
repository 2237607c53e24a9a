/*
 * Every address space lives in plain containers sized at construction, and each byte access goes
 * through RawRead or Write by space number; Read then lays stuck bits over whatever RawRead
 * returns. The data space is redirected to the four I/O board windows and the resource options
 * only while the configuration bit of the core control register is set, and SetConfigMode changes
 * that bit through the same Write path. Code-space accesses go to two byte lanes, directly for
 * SRAM or through a per-lane flash state machine that tracks unlock cycles, ID mode, programming
 * and an erase counted in polls. The driver-face cycles (SetAddress, SetControl, then SetData or
 * ReadNibble) reuse Read and Write with the latched space, lane and address.
 */
#include "sim/emulator/core/Emulator.h"

#include "sim/common/Keys.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

// The trace space holds this many records; trace addresses wrap modulo this count, so record 8192
// reads and writes the same bytes as record 0.
constexpr int kTraceRecords = 8192;
constexpr WORD kCoreControl = 3;
constexpr BYTE kConfigBit = 4;
// The program counter is split across two spaces: its high byte is a system register and its low
// byte sits in the data space; Pc and SetPc join and split it.
constexpr WORD kPcHigh = 4;
constexpr WORD kPcLow = 6; // data space
// A position-0 write to this register is never stored: it sets kRunningBit in the control port
// register, and the stop-emulation long command clears that bit again.
constexpr WORD kStartEmulation = 97;
constexpr WORD kControlPort = 2562;
constexpr BYTE kRunningBit = 4;
constexpr std::size_t kEepromSize = 256;

// System registers whose bits are not all kept.
struct RegisterBits {
    WORD address;
    BYTE keep;
};
// A position-0 system write to one of these addresses is ANDed with its keep mask before it is
// stored, so writing 0xFF to kCoreControl stores 0x07.
constexpr RegisterBits kRegisterBits[] = {
    {kCoreControl, 0x07}, {5, 0x1F}, {10, 0x01}, {353, 0x0F}, {2576, 0x37}, {2579, 0x3F}, {2588, 0x1F},
};

// Packs address and byte position into one m_system key: address 5 with position 2 gives 0x0502.
// Only the low eight bits of position are kept, so positions 2 and 258 share a key.
DWORD SystemKey(WORD address, int position) {
    return static_cast<DWORD>(address) << 8 | static_cast<DWORD>(position & 0xFF);
}

} // namespace

// Both code lanes and the data space have 0x10000 bytes, so any WORD address indexes them; lanes
// start at 0xFF like blank flash, while data and trace start zeroed.
Emulator::Emulator(EmulatorConfig config) : m_config(config) {
    for (auto& lane : m_lanes)
        lane.assign(0x10000, 0xFF);
    m_data.assign(0x10000, 0);
    m_trace.assign(std::size_t{kTraceRecords} * emulator::kTraceUnit, 0);
    m_eeprom.assign(kEepromSize, 0xFF);
}

// Reads m_system directly instead of going through Read, so stuck bits on the core control
// register never change whether configuration mode is on; a register never written counts as off.
bool Emulator::ConfigMode() const {
    auto it = m_system.find(SystemKey(kCoreControl, 0));
    return it != m_system.end() && (it->second & kConfigBit);
}

// Read-modify-write keeps the other control bits; because it goes through Write, the register's
// keep mask (0x07) applies, and the configuration bit (4) lies inside it.
void Emulator::SetConfigMode(bool on) {
    const BYTE control = Read(emulator::kSystem, kCoreControl, 0);
    Write(emulator::kSystem, kCoreControl, 0,
          static_cast<BYTE>(on ? control | kConfigBit : control & ~kConfigBit));
}

// Sets offset relative to the window base of the first slot, checked 0 to 3, whose window covers
// the address and returns that slot; returns -1 and leaves offset untouched when no window covers
// it.
int Emulator::BoardSlot(WORD address, WORD& offset) const {
    for (int slot = 0; slot < 4; ++slot) {
        const WORD base = static_cast<WORD>(emulator::kIoBase + emulator::kIoStride * slot);
        if (address >= base && address < base + emulator::kIoWindow) {
            offset = static_cast<WORD>(address - base);
            return slot;
        }
    }
    return -1;
}

BYTE Emulator::RawRead(int space, WORD address, int position) {
    switch (space) {
    case emulator::kCode:
        return FlashRead(position & 1, address);
    case emulator::kData: {
        // The byte addressed is address plus position, wrapped to 16 bits by the WORD cast:
        // address 0xFFFF with position 1 reads byte 0.
        const WORD at = static_cast<WORD>(address + position);
        // In configuration mode a board window is checked before the resource options, and either
        // hides the plain data byte at that address; outside configuration mode every data address
        // reads m_data.
        if (ConfigMode()) {
            WORD offset = 0;
            if (const int slot = BoardSlot(at, offset); slot >= 0) {
                const IoBoard& board = m_config.boards[static_cast<std::size_t>(slot)];
                // Offsets 0 and 1 report the configured board type and version and the bank
                // register reads back the selected bank; every other offset reads the window of
                // the current bank, whose low bit alone picks it.
                if (offset == 0)
                    return board.type;
                if (offset == 1)
                    return board.version;
                if (offset == emulator::kIoBankRegister)
                    return m_bank[static_cast<std::size_t>(slot)];
                return m_window[slot][m_bank[static_cast<std::size_t>(slot)] & 1][offset];
            }
            if (at >= emulator::kResourceOptions && at < emulator::kResourceOptions + m_resource.size())
                return m_resource[at - emulator::kResourceOptions];
        }
        return m_data[at];
    }
    // The address picks the record modulo kTraceRecords and the position picks the byte within it
    // modulo kTraceUnit.
    case emulator::kTrace:
        return m_trace[(std::size_t{address} % kTraceRecords) * emulator::kTraceUnit +
                       static_cast<std::size_t>(position % emulator::kTraceUnit)];
    default:
        // The identity registers at position 0 come from the configuration, so writes cannot
        // change them; any other system byte reads 0 until it is written.
        if (position == 0) {
            switch (address) {
            case 0:
                return m_config.coreType;
            case 1:
                return m_config.coreVersion;
            case 2560:
                return m_config.traceType;
            case 2561:
                return m_config.traceVersion;
            default:
                break;
            }
        }
        auto it = m_system.find(SystemKey(address, position));
        return it == m_system.end() ? 0 : it->second;
    }
}

// Stuck entries are applied in order over the raw byte, each replacing its masked bits: raw 0x5A
// with mask 0x0F and value 0x03 reads 0x53. A later matching entry overrides earlier ones on
// shared bits, and the stored byte itself is left as written.
BYTE Emulator::Read(int space, WORD address, int position) {
    BYTE v = RawRead(space, address, position);
    for (const StuckBits& s : m_stuck)
        if (s.space == space && s.address == address && s.position == position)
            v = static_cast<BYTE>((v & ~s.mask) | (s.value & s.mask));
    return v;
}

void Emulator::Write(int space, WORD address, int position, BYTE value) {
    switch (space) {
    // The low bit of position picks the lane; an SRAM lane stores the byte, while a flash lane
    // treats it as a command cycle.
    case emulator::kCode:
        if (m_config.flash)
            FlashWrite(position & 1, address, value);
        else
            m_lanes[static_cast<std::size_t>(position & 1)][address] = value;
        return;
    case emulator::kData: {
        const WORD at = static_cast<WORD>(address + position);
        if (ConfigMode()) {
            WORD offset = 0;
            if (const int slot = BoardSlot(at, offset); slot >= 0) {
                const auto s = static_cast<std::size_t>(slot);
                if (offset == emulator::kIoBankRegister) {
                    // The bank register keeps only bit 0. A reset-register write with bit 0 set
                    // only records a reset request; with bit 0 clear it falls through and is
                    // stored in the window like any other offset, and each stored byte is marked
                    // as written.
                    m_bank[s] = value & 1;
                } else if (offset == emulator::kIoResetRegister && (value & 1)) {
                    m_resetRequested[s] = true;
                } else {
                    m_window[slot][m_bank[s]][offset] = value;
                    m_written[slot][m_bank[s]][offset] = true;
                }
                return;
            }
            if (at >= emulator::kResourceOptions && at < emulator::kResourceOptions + m_resource.size()) {
                m_resource[at - emulator::kResourceOptions] = value;
                return;
            }
        }
        m_data[at] = value;
        return;
    }
    case emulator::kTrace:
        m_trace[(std::size_t{address} % kTraceRecords) * emulator::kTraceUnit +
                static_cast<std::size_t>(position % emulator::kTraceUnit)] = value;
        return;
    default:
        // The write-ignoring identity addresses, the start command and the keep masks all apply
        // only at position 0; other positions are stored as given.
        if (position == 0) {
            if (address == 0 || address == 1 || address == 2560 || address == 2561)
                return; // read-only identity
            if (address == kStartEmulation) {
                m_system[SystemKey(kControlPort, 0)] |= kRunningBit;
                return;
            }
            for (const RegisterBits& r : kRegisterBits)
                if (r.address == address)
                    value &= r.keep;
        }
        m_system[SystemKey(address, position)] = value;
        return;
    }
}

// Every long command number is recorded in arrival order before it acts; single step adds one to
// the program counter, so 0xFFFF becomes 0.
void Emulator::LongCommand(int number) {
    m_longCommands.push_back(number);
    if (number == emulator::longcmd::kStopEmulation)
        m_system[SystemKey(kControlPort, 0)] &= static_cast<BYTE>(~kRunningBit);
    if (number == emulator::longcmd::kSingleStep)
        SetPc(static_cast<WORD>(Pc() + 1));
}

WORD Emulator::Pc() {
    // Both halves go through Read, so stuck bits on either register show in the result.
    return static_cast<WORD>(Read(emulator::kSystem, kPcHigh, 0) << 8 | Read(emulator::kData, kPcLow, 0));
}

void Emulator::SetPc(WORD pc) {
    // Stores the low byte into the data space and then the high byte into the system register,
    // where any keep mask of that address applies.
    Write(emulator::kData, kPcLow, 0, static_cast<BYTE>(pc));
    Write(emulator::kSystem, kPcHigh, 0, static_cast<BYTE>(pc >> 8));
}

void Emulator::ProgramWord(WORD address, WORD word) {
    // For SRAM the low byte of the word goes to lane 0 and the high byte to lane 1, replacing what
    // was there.
    if (!m_config.flash) {
        m_lanes[0][address] = static_cast<BYTE>(word);
        m_lanes[1][address] = static_cast<BYTE>(word >> 8);
        return;
    }
    // Programming only clears bits, as on flash.
    m_lanes[0][address] &= static_cast<BYTE>(word);
    m_lanes[1][address] &= static_cast<BYTE>(word >> 8);
}

BYTE Emulator::FlashRead(int lane, WORD address) {
    const auto l = static_cast<std::size_t>(lane);
    if (!m_config.flash)
        return m_lanes[l][address];
    Lane& f = m_flash[l];
    // Each read of an erasing lane uses up one poll: with erasePolls 3 the first two reads return
    // 0 and the third ends the erase, fills the lane with 0xFF and returns the erased byte; with 0
    // or 1 the first read ends it, and a negative count keeps it erasing.
    if (f.erasing) {
        if (m_config.erasePolls >= 0 && --f.erasePollsLeft <= 0) {
            f.erasing = false;
            std::fill(m_lanes[l].begin(), m_lanes[l].end(), BYTE{0xFF});
        } else {
            return 0x00; // data polling: bit 7 low until the erase ends
        }
    }
    // In ID mode, address 0 reads the maker code, address 1 this lane's device code and any other
    // address 0.
    if (f.id)
        return address == 0 ? m_config.flashMaker : address == 1 ? m_config.flashDevice[l] : 0;
    return m_lanes[l][address];
}

void Emulator::FlashWrite(int lane, WORD address, BYTE value) {
    Lane& f = m_flash[static_cast<std::size_t>(lane)];
    // The reset byte 0xF0 returns to Read and leaves ID mode from any state except Program, where
    // it is data to program, and Unlock2, where the command step below handles it.
    if (f.erasing)
        return; // a chip busy erasing takes no command
    if (value == 0xF0 && f.state != FlashState::Program && f.state != FlashState::Unlock2) {
        f.state = FlashState::Read;
        f.id = false;
        return;
    }
    // A cycle that breaks a sequence ends it, and may itself begin a new one.
    auto restart = [&] {
        f.state = FlashState::Read;
        if (address == 0x5555 && value == 0xAA)
            f.state = FlashState::Unlock1;
    };
    switch (f.state) {
    case FlashState::Read:
    case FlashState::Id:
        restart();
        return;
    case FlashState::Unlock1:
        if (address == 0x2AAA && value == 0x55)
            f.state = FlashState::Unlock2;
        else
            restart();
        return;
    case FlashState::Unlock2:
        // State returns to Read first, so only the program and erase-setup commands leave it
        // elsewhere; 0x90 enters ID mode, which then lasts through Read until a reset command.
        f.state = FlashState::Read;
        if (address != 0x5555) {
            restart();
            return;
        }
        if (value == 0xF0)
            f.id = false;
        else if (value == 0x90)
            f.id = true;
        else if (value == 0xA0)
            f.state = FlashState::Program;
        else if (value == 0x80)
            f.state = FlashState::EraseSetup;
        else
            restart();
        return;
    case FlashState::Program:
        // The cycle after the program command ANDs its value into the lane at whatever address it
        // names, then returns to Read.
        m_lanes[static_cast<std::size_t>(lane)][address] &= value;
        f.state = FlashState::Read;
        return;
    case FlashState::EraseSetup:
        if (address == 0x5555 && value == 0xAA)
            f.state = FlashState::EraseUnlock1;
        else
            restart();
        return;
    case FlashState::EraseUnlock1:
        if (address == 0x2AAA && value == 0x55)
            f.state = FlashState::EraseUnlock2;
        else
            restart();
        return;
    case FlashState::EraseUnlock2:
        // Only the last cycle of the six-cycle erase sequence starts the erase; it leaves ID mode
        // and loads the poll count that FlashRead counts down.
        if (address == 0x5555 && value == 0x10) {
            f.state = FlashState::Read;
            f.erasing = true;
            f.id = false;
            f.erasePollsLeft = m_config.erasePolls;
        } else {
            restart();
        }
        return;
    }
}

void Emulator::SetControl(BYTE space, BYTE lane, BYTE nibble) {
    // Lane and nibble keep only their low bit; space is stored as given and selects the space for
    // later SetData and ReadNibble calls.
    m_controlSpace = space;
    m_controlLane = lane & 1;
    m_controlNibble = nibble & 1;
}

void Emulator::SetData(BYTE value) {
    Write(m_controlSpace, m_address, m_controlLane, value);
    // Auto-increment: the address moves on once the high byte of a word is in.
    if (Read(emulator::kSystem, emulator::kAutoIncrement, 0) == 2 && m_controlLane == 1)
        ++m_address;
}

BYTE Emulator::ReadNibble() {
    const BYTE v = Read(m_controlSpace, m_address, m_controlLane);
    // A nibble bit of 1 returns the high nibble, 0 the low; reading never moves the address.
    return m_controlNibble ? v >> 4 : v & 0x0F;
}

// One text line: core and trace types in hex, each long command and board followed by a comma, and
// one digit per slot for reset requests.
std::string Emulator::Dump() const {
    std::ostringstream out;
    out << "core=" << std::hex << int(m_config.coreType) << " trace=" << int(m_config.traceType)
        << " code=" << (m_config.flash ? "flash" : "sram") << std::dec << " speed=" << m_speed
        << " slowest=" << m_config.slowestSpeed << " config=" << (ConfigMode() ? 1 : 0) << " long=";
    for (int n : m_longCommands)
        out << n << ",";
    out << " boards=";
    for (const auto& b : m_config.boards)
        out << std::hex << int(b.type) << "/" << int(b.version) << std::dec << ",";
    out << " resets=";
    for (bool r : m_resetRequested)
        out << (r ? 1 : 0);
    out << "\n";
    return out.str();
}

} // namespace sim
