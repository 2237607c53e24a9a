/*
 * Maps each packet code to a handler that acts on the Emulator or its EmulatorLcd through a
 * PacketCall, which carries the packet's address, its data after the header, the lane and the
 * reply being built. FindPacketCommand scans kPacketCommands for the row whose code range covers a
 * byte and reports the lane within it. Handlers that read fill c.reply, and the row's reply code
 * says whether it is sent. A row may carry a DataRule whose check looks only at the call's address
 * and data. Several handlers index c.data directly and rely on their row's rule having passed.
 */
#include "sim/emulator/core/EmulatorPackets.h"

#include <algorithm>

namespace sim {

namespace {

namespace cmd = emulator::cmd;
namespace rep = emulator::reply;
namespace lcd = caddis::lcd;

using Bytes = std::span<const BYTE>;

// ReadDataBytes reads one data address with this as its unit, so each packet returns positions 0
// to 15 of that address.
constexpr int kDataBytesReply = 16; // the per-byte data read answers this many
// SetBreak's data is one enable byte followed by this many block bytes, which BreakData checks
// for.
constexpr std::size_t kBreakBlock = 10;
// Break point n's block starts at 0x100 + 16 * n in system space, so index 2 starts at 0x120; only
// kBreakBlock of its 16 bytes are written.
constexpr WORD kBreakRegisters = 0x100; // a break point's block, 16 bytes apart
// Break point n owns bits 2n and 2n+1 here.
constexpr WORD kBreakControl = 352;     // two mode bits a break point
constexpr WORD kBreakEnable = 353;      // one bit a break point
// Only indexes 0 to 3 get mode and enable bits; higher indexes get their block alone.
constexpr int kControlledBreaks = 4;
// ConnectStatus answers with position 0 of each register, in this order, so its reply is always
// seven bytes.
constexpr WORD kConnectStatusRegisters[] = {0, 1, 2, 2560, 2561, 2562, 2581};

// The data's first byte, 0 when there is none.
int FirstByte(Bytes d) {
    return d.empty() ? 0 : d[0];
}

// Reads `count` units of `unit` bytes from `first` on into the reply.
void ReadUnits(PacketCall& c, emulator::Space space, WORD first, DWORD count, int unit) {
    // The address is cast to WORD, so it wraps: first 0xFFFF with i = 1 reads address 0. Each
    // address's positions are appended in order.
    for (DWORD i = 0; i < count; ++i)
        for (int b = 0; b < unit; ++b)
            c.reply.push_back(c.emulator.Read(space, static_cast<WORD>(first + i), b));
}

// Writes `bytes` as whole units of `unit` bytes from `first` on.
void WriteUnits(Emulator& e, emulator::Space space, WORD first, Bytes bytes, int unit) {
    // Byte i lands at unit first + i / unit, position i % unit; with unit 2, bytes {a, b, c} go to
    // (first, 0), (first, 1), (first + 1, 0), so a trailing partial unit is written as far as it
    // goes.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        e.Write(space, static_cast<WORD>(first + i / static_cast<std::size_t>(unit)),
                static_cast<int>(i % static_cast<std::size_t>(unit)), bytes[i]);
}

// Writes `bytes` as the byte positions of the one unit at `at`.
void WritePositions(Emulator& e, emulator::Space space, WORD at, Bytes bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        e.Write(space, at, static_cast<int>(i), bytes[i]);
}

// Reads, by the row's space and unit.
void ReadOneUnit(PacketCall& c) {
    ReadUnits(c, c.command.space, c.address, 1, c.command.unit);
}
void ReadBlock(PacketCall& c) {
    // The count is data bytes 0 and 1, little-endian; short data reads as 0 and gives an empty
    // reply.
    ReadUnits(c, c.command.space, c.address, U16(c.data, 0), c.command.unit);
}
void ReadCodeLane(PacketCall& c) {
    c.reply.push_back(c.emulator.Read(emulator::kCode, c.address, c.lane));
}
// The system space's unit is as long as the packet says.
void ReadSystemBytes(PacketCall& c) {
    // Data byte 0 is the unit length; empty data means unit 0 and an empty reply.
    ReadUnits(c, emulator::kSystem, c.address, 1, FirstByte(c.data));
}
void ReadSystemBlock(PacketCall& c) {
    // Data byte 0 is the unit length and bytes 1 and 2 the unit count.
    ReadUnits(c, emulator::kSystem, c.address, U16(c.data, 1), FirstByte(c.data));
}

// Writes, by the row's space and unit.
void WriteOneUnit(PacketCall& c) {
    // The row's unit is not used here: whatever data came is written as positions 0, 1, 2 and so
    // on of the one address.
    WritePositions(c.emulator, c.command.space, c.address, c.data);
}
void WriteBlock(PacketCall& c) {
    WriteUnits(c.emulator, c.command.space, c.address, c.data, c.command.unit);
}
void WriteCodeLane(PacketCall& c) {
    if (!c.data.empty())
        c.emulator.Write(emulator::kCode, c.address, c.lane, c.data[0]);
}
void WriteSystemBytes(PacketCall& c) {
    // The count byte is skipped; kCountedBytes has already matched it to the bytes that follow.
    WritePositions(c.emulator, emulator::kSystem, c.address, c.data.subspan(1));
}
void WriteSystemBlock(PacketCall& c) {
    // Data byte 0 is the unit, which kWholeUnits requires to be nonzero and to divide the rest.
    WriteUnits(c.emulator, emulator::kSystem, c.address, c.data.subspan(1), c.data[0]);
}

void WriteFlashWord(PacketCall& c) {
    c.emulator.ProgramWord(c.address, U16(c.data, 0));
}
void ProgramFlashBlock(PacketCall& c) {
    // Consecutive byte pairs go to consecutive word addresses; an odd trailing byte is dropped, so
    // 5 data bytes program 2 words.
    for (std::size_t i = 0; i + 1 < c.data.size(); i += 2)
        c.emulator.ProgramWord(static_cast<WORD>(c.address + i / 2), U16(c.data, i));
}
void LongCommand(PacketCall& c) {
    // The packet's address field carries the long command's code.
    c.emulator.LongCommand(c.address);
}

void ConnectStatus(PacketCall& c) {
    for (WORD at : kConnectStatusRegisters)
        c.reply.push_back(c.emulator.Read(emulator::kSystem, at, 0));
}
void ReadPc(PacketCall& c) {
    const WORD pc = c.emulator.Pc();
    // Low byte first.
    c.reply = {static_cast<BYTE>(pc), static_cast<BYTE>(pc >> 8)};
}
void Step(PacketCall& c) {
    // The step runs first, so the reply holds the PC after it.
    c.emulator.LongCommand(emulator::longcmd::kSingleStep);
    ReadPc(c);
}
void ReadResource(PacketCall& c) {
    const auto& options = c.emulator.ResourceOptions();
    // The address is the number of bytes asked; past the end of the options the reply is padded
    // with zeros, so asking 6 of 4 options gives 4 bytes and two zeros.
    for (WORD i = 0; i < c.address; ++i)
        c.reply.push_back(i < options.size() ? options[i] : 0);
}
void ReadIdVer(PacketCall& c) {
    const auto& cfg = c.emulator.Config();
    // Four identity bytes, then a type and version pair per board in the config's order.
    c.reply = {cfg.coreType, cfg.coreVersion, cfg.traceType, cfg.traceVersion};
    for (const auto& b : cfg.boards) {
        c.reply.push_back(b.type);
        c.reply.push_back(b.version);
    }
}
// The serial port is one data address read or written again and again.
void ReadSerial(PacketCall& c) {
    // Each read takes position 0 of the same address, so the reply holds whatever the Emulator
    // yields on that many successive reads.
    for (WORD i = 0; i < U16(c.data, 0); ++i)
        c.reply.push_back(c.emulator.Read(emulator::kData, c.address, 0));
}
void WriteSerial(PacketCall& c) {
    for (BYTE b : c.data)
        c.emulator.Write(emulator::kData, c.address, 0, b);
}

// Address: the break point's index, its mode above; data: enabled, then its block.
void SetBreak(PacketCall& c) {
    Emulator& e = c.emulator;
    // For example address 0x0302 gives index 2 and mode 3.
    const int index = c.address & 0xFF, mode = c.address >> 8;
    // Data byte 0 is the enable flag; the remaining bytes fill the block one per address.
    WriteUnits(e, emulator::kSystem, static_cast<WORD>(kBreakRegisters + 16 * index), c.data.subspan(1), 1);
    if (index >= kControlledBreaks)
        return;
    const BYTE brc = e.Read(emulator::kSystem, kBreakControl, 0);
    // The break point's two bits are cleared, then set to the mode's low two bits; index 2 uses
    // mask 0x30.
    e.Write(emulator::kSystem, kBreakControl, 0,
            static_cast<BYTE>((brc & ~(3 << 2 * index)) | (mode & 3) << 2 * index));
    const BYTE brs = e.Read(emulator::kSystem, kBreakEnable, 0);
    // Sets or clears bit `index` according to the enable byte, leaving the other break points'
    // bits as they were.
    e.Write(emulator::kSystem, kBreakEnable, 0,
            static_cast<BYTE>(c.data[0] ? brs | 1 << index : brs & ~(1 << index)));
}

void BeginConfig(PacketCall& c) {
    c.emulator.SetConfigMode(true);
}
void EndConfig(PacketCall& c) {
    c.emulator.SetConfigMode(false);
}

// The address is the block's first two bytes, the data the rest.
template <typename Block> void FillFromPacket(Block& block, const PacketCall& c) {
    // Address low byte then high byte fill block[0] and block[1]; the data fills from block[2],
    // cut to fit, and bytes past the data keep their old values.
    block[0] = static_cast<BYTE>(c.address);
    block[1] = static_cast<BYTE>(c.address >> 8);
    std::copy_n(c.data.begin(), std::min(c.data.size(), block.size() - 2), block.begin() + 2);
}
void WriteResource(PacketCall& c) {
    FillFromPacket(c.emulator.ResourceOptions(), c);
}
void EepromInit(PacketCall& c) {
    FillFromPacket(c.emulator.Eeprom(), c);
}
// Data: a byte the cable does not use, then the bytes; answers how many it took.
void EepromWrite(PacketCall& c) {
    auto& rom = c.emulator.Eeprom();
    // Data byte i goes to address + i - 1, wrapping at the EEPROM's size: with 128 bytes, address
    // 127 and two data bytes write 127 and 0.
    for (std::size_t i = 1; i < c.data.size(); ++i)
        rom[(c.address + i - 1) % rom.size()] = c.data[i];
    // The count leaves out the skipped first byte; empty data answers 0.
    c.reply = {static_cast<BYTE>(c.data.empty() ? 0 : c.data.size() - 1)};
}
void EepromRead(PacketCall& c) {
    const auto& rom = c.emulator.Eeprom();
    BYTE sum = 0;
    // The count is data bytes 0 and 1; the sum wraps at 8 bits, so 0x80 and 0x90 give 0x10.
    for (WORD i = 0; i < U16(c.data, 0); ++i) {
        c.reply.push_back(rom[(c.address + i) % rom.size()]);
        sum = static_cast<BYTE>(sum + c.reply.back());
    }
    c.reply.push_back(sum); // the block's checksum closes the reply
}
void CableVersion(PacketCall& c) {
    const auto& version = c.emulator.Config().cableVersion;
    // The reply is the configured cable version's bytes as they are.
    c.reply.assign(version.begin(), version.end());
}

void LcdComNumber(PacketCall& c) {
    c.reply.push_back(c.lcd.comNumber);
}
// Address: 8 header bytes and the RAM bytes asked; data: the LCD's type.
void LcdReadRam(PacketCall& c) {
    EmulatorLcd& l = c.lcd;
    const auto header = l.Header();
    c.reply.assign(header.begin(), header.end());
    // The address counts header and RAM bytes together; RAM beyond its size is padded with zeros
    // by the resize, and LcdRead guarantees address >= 8 and a type byte.
    const DWORD n = std::min<DWORD>(c.address - 8u, static_cast<DWORD>(l.ram.size()));
    c.reply.insert(c.reply.end(), l.ram.begin(), l.ram.begin() + n);
    c.reply.resize(c.address, 0);
    // A read of exactly the 8 header bytes is counted apart from reads that ask for RAM.
    if (c.address == 8)
        ++l.headerReads;
    else
        l.ramReads.push_back(c.address - 8u);
    l.lastTypes.push_back(c.data[0]);
}
void LcdChangeCom(PacketCall& c) {
    c.reply.push_back(c.lcd.changeComReply);
}

// The system space's bytes: a count, then that many bytes.
bool CountedBytes(const PacketCall& c) {
    // For example {2, a, b} fits; {2, a} does not.
    return !c.data.empty() && c.data.size() == std::size_t{c.data[0]} + 1u;
}
// The system space's block: the unit's length, then whole units.
bool WholeUnits(const PacketCall& c) {
    // For example {2, a, b, c, d} fits, {2, a, b, c} does not, and unit 0 never fits.
    return !c.data.empty() && c.data[0] != 0 && (c.data.size() - 1) % c.data[0] == 0;
}
bool BreakData(const PacketCall& c) {
    // One enable byte plus the block.
    return c.data.size() == 1 + kBreakBlock;
}
// At least the header, and the LCD's type.
bool LcdRead(const PacketCall& c) {
    return c.address >= 8 && !c.data.empty();
}
// Only these two rules name a violation; BreakData and LcdRead refuse without recording one.
constexpr DataRule kCountedBytes{.fits = CountedBytes,
                                 .violation = "system write whose count byte does not match its data"};
constexpr DataRule kWholeUnits{.fits = WholeUnits, .violation = "system block whose data is not whole units"};

// A row without .reply is not answered; rows without .space and .unit get the code space and unit
// 1, as kReadDataBlock does.
constexpr PacketCommand kPacketCommands[] = {
    // Reads.
    {.code = cmd::kReadCodeBytes,
     .reply = rep::kCodeBytes,
     .handle = ReadOneUnit,
     .space = emulator::kCode,
     .unit = emulator::kCodeUnit},
    {.code = cmd::kReadCodeLane0, .lanes = 2, .reply = rep::kCodeLane0, .handle = ReadCodeLane},
    {.code = cmd::kReadCodeBlock,
     .reply = rep::kCodeBlock,
     .handle = ReadBlock,
     .space = emulator::kCode,
     .unit = emulator::kCodeUnit},
    {.code = cmd::kReadDataBytes,
     .reply = rep::kDataBytes,
     .handle = ReadOneUnit,
     .space = emulator::kData,
     .unit = kDataBytesReply},
    {.code = cmd::kReadDataBlock, .reply = rep::kDataBlock, .handle = ReadBlock, .space = emulator::kData},
    {.code = cmd::kReadTraceBytes,
     .reply = rep::kTraceBytes,
     .handle = ReadOneUnit,
     .space = emulator::kTrace,
     .unit = emulator::kTraceUnit},
    {.code = cmd::kReadTraceBlock,
     .reply = rep::kTraceBlock,
     .handle = ReadBlock,
     .space = emulator::kTrace,
     .unit = emulator::kTraceUnit},
    {.code = cmd::kReadSystemBytes, .reply = rep::kSystemBytes, .handle = ReadSystemBytes},
    {.code = cmd::kReadSystemBlock, .reply = rep::kSystemBlock, .handle = ReadSystemBlock},
    // Writes.
    {.code = cmd::kWriteCodeBytes, .handle = WriteOneUnit, .space = emulator::kCode},
    {.code = cmd::kWriteCodeLane0, .lanes = 2, .handle = WriteCodeLane},
    {.code = cmd::kWriteCodeBlock,
     .handle = WriteBlock,
     .space = emulator::kCode,
     .unit = emulator::kCodeUnit},
    {.code = cmd::kWriteFlashWord, .handle = WriteFlashWord},
    {.code = cmd::kProgramFlashBlock, .handle = ProgramFlashBlock},
    {.code = cmd::kWriteDataBytes, .handle = WriteOneUnit, .space = emulator::kData},
    {.code = cmd::kWriteDataBlock, .handle = WriteBlock, .space = emulator::kData},
    {.code = cmd::kWriteTraceBytes, .handle = WriteOneUnit, .space = emulator::kTrace},
    {.code = cmd::kWriteTraceBlock,
     .handle = WriteBlock,
     .space = emulator::kTrace,
     .unit = emulator::kTraceUnit},
    {.code = cmd::kWriteSystemBytes, .handle = WriteSystemBytes, .data = kCountedBytes},
    {.code = cmd::kLongCommand, .handle = LongCommand},
    {.code = cmd::kWriteSystemBlock, .handle = WriteSystemBlock, .data = kWholeUnits},
    // The emulator as a whole.
    {.code = cmd::kConnectStatus, .reply = rep::kConnectStatus, .handle = ConnectStatus},
    {.code = cmd::kReadPc, .reply = rep::kPc, .handle = ReadPc},
    {.code = cmd::kStep, .reply = rep::kStep, .handle = Step},
    {.code = cmd::kReadResource, .reply = rep::kResource, .handle = ReadResource},
    {.code = cmd::kReadIdVer, .reply = rep::kIdVer, .handle = ReadIdVer},
    {.code = cmd::kReadSerial, .reply = rep::kSerial, .handle = ReadSerial},
    {.code = cmd::kSetBreak, .handle = SetBreak, .data = {.fits = BreakData}},
    {.code = cmd::kBeginConfig, .handle = BeginConfig},
    {.code = cmd::kEndConfig, .handle = EndConfig},
    {.code = cmd::kWriteResource, .handle = WriteResource},
    {.code = cmd::kWriteSerial, .handle = WriteSerial},
    // The cable's own EEPROM and version.
    {.code = cmd::kEepromInit, .handle = EepromInit},
    {.code = cmd::kEepromWrite, .reply = rep::kEepromWrite, .handle = EepromWrite},
    {.code = cmd::kEepromRead, .reply = rep::kEepromRead, .handle = EepromRead},
    {.code = cmd::kCableVersion, .reply = rep::kCableVersion, .handle = CableVersion},
    // The LCD.
    {.code = lcd::kCmdComNumber, .reply = lcd::kReplyComNumber, .handle = LcdComNumber},
    {.code = lcd::kCmdReadRam, .reply = lcd::kReplyReadRam, .handle = LcdReadRam, .data = {.fits = LcdRead}},
    {.code = lcd::kCmdChangeCom, .reply = lcd::kReplyChangeCom, .handle = LcdChangeCom},
};

} // namespace

// Linear scan returning the first row whose range [code, code + lanes) holds the byte;
// kReadCodeLane0 + 1 returns that row with lane 1.
const PacketCommand* FindPacketCommand(BYTE code, int& lane) {
    for (const PacketCommand& c : kPacketCommands) {
        if (code >= c.code && code < c.code + c.lanes) {
            lane = code - c.code;
            return &c;
        }
    }
    // `lane` is left untouched when no row matches.
    return nullptr;
}

} // namespace sim
