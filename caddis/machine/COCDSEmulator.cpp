/*
 * Drives the on-chip-debug adapter for the emulator slots. Most public methods take a Hold, send a
 * protocol command with Send, then either read a fixed-size reply or wait for the adapter with
 * WaitReady. RAM, code, stack, option and flash slots all come down to ReadMemory, WriteMemory,
 * ReadRegister or WriteRegister, using a space or register number. Bulk writes cut data into
 * non-blank blocks with Blocks and verify each block by reading it back. Methods often call one
 * another, and each takes its own Hold inside its caller's.
 */
#include "caddis/machine/COCDSEmulator.h"

#include "caddis/CaddisOcd.h"
#include "caddis/FennickProtocol.h"
#include "caddis/ocd/Ocd.h"
#include "caddis/ocd/OcdProtocol.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace caddis::machine {

namespace {

namespace proto = fennick::ocd;
using ocd::Hold;
using ocd::ReadReply;
using ocd::Reply;
using ocd::Send;
using ocd::WaitReady;

constexpr int kCoreReadyReadings = 3;
// Power-on reset polls the core at most ten times, 10 ms apart, so it gives up after about 100 ms
// of sleeping.
constexpr int kResetReadings = 10;
constexpr DWORD kResetReadingMs = 10;
constexpr int kVerifyAttempts = 3;
// Code memory is read and written in aligned groups of four words (eight bytes); see READ_CODE and
// WRITE_CODE.
constexpr int kCodeGroupWords = 4;
constexpr DWORD kMaxUploadWords = 0xFFFF;
// The transport moves at most this much in one read of a data phase.
constexpr DWORD kReadChunk = 0x8000;
constexpr BYTE kEraseWhole = 1;
constexpr BYTE kErasePartialLock = 2;
constexpr int kBreakRecord = 10;
constexpr DWORD kMaxCountField = 0xFFFF;
// The largest block one memory command can carry, rounded down to whole 64-byte pieces. In word
// mode the field counts words, so 2*0xFFFF = 131070 bytes rounds to 131008; the byte-mode limit
// 0xFFFF rounds to 65472.
constexpr std::size_t kMaxWordBlock = (2 * kMaxCountField) / proto::kMemoryPiece * proto::kMemoryPiece;
constexpr std::size_t kMaxByteBlock = kMaxCountField / proto::kMemoryPiece * proto::kMemoryPiece;

// The count field of a memory command for `count` bytes; nothing when it does not fit.
std::optional<DWORD> CountField(int count, int wordFlag) {
    // A negative count, or one whose field passes 16 bits, is refused. In word mode the bytes are
    // halved into words, so 8 bytes give field 4 and 0x20000 bytes give 0x10000, which is refused.
    if (count < 0)
        return std::nullopt;
    const DWORD field = wordFlag ? static_cast<DWORD>(count) / 2 : static_cast<DWORD>(count);
    return field <= kMaxCountField ? std::optional<DWORD>(field) : std::nullopt;
}

// Takes the byte of v that starts at bit shift, so B(0x12345678, 8) is 0x56.
BYTE B(DWORD v, int shift = 0) {
    return static_cast<BYTE>(v >> shift);
}

// The blocks {start, length} worth writing: 64-byte pieces that are not all
// `blank` join into blocks; an all-blank piece ends the current block.
struct Block {
    std::size_t start;
    std::size_t length;
};
// A block never outgrows the 16-bit count field of the memory commands: a longer
// run of data goes as several blocks, each a whole number of pieces.
std::vector<Block> Blocks(const BYTE* data, std::size_t bytes, BYTE blank, std::size_t maxBlock) {
    std::vector<Block> blocks;
    auto isBlank = [&](std::size_t at, std::size_t n) {
        return std::all_of(data + at, data + at + n, [&](BYTE b) { return b == blank; });
    };
    // Data of at most one piece is a single block or none; maxBlock cannot be reached here.
    if (bytes <= proto::kMemoryPiece) {
        if (bytes > 0 && !isBlank(0, bytes))
            blocks.push_back({0, bytes});
        return blocks;
    }
    bool open = false;
    // For 200 bytes with blank 0xFF where only bytes 64-127 are all 0xFF: the piece at 0 opens
    // {0,64}, the piece at 64 closes it, the piece at 128 opens {128,64}, and the 8-byte piece at
    // 192 extends it to {128,72}.
    for (std::size_t at = 0; at < bytes; at += proto::kMemoryPiece) {
        const std::size_t n = std::min<std::size_t>(proto::kMemoryPiece, bytes - at);
        if (isBlank(at, n)) {
            open = false;
        } else if (open && blocks.back().length + n <= maxBlock) {
            blocks.back().length += n;
        } else {
            blocks.push_back({at, n});
            open = true;
        }
    }
    return blocks;
}

} // namespace

// Keeps address bits 0-10 in place and shifts the 0x1D00 bits, with 0x500 added, up by three,
// dropping anything past bit 15; address 0x123 gives 0x2923.
WORD JumpInstruction(DWORD address) {
    return static_cast<WORD>(((((address & 0x1D00) | 0x500) * 8) & 0xFFFF) | (address & 0x7FF));
}

// Slots 122-135.

int COCDSEmulator::ReadAdapterWord() {
    Hold hold;
    Reply r;
    // The two reply bytes form a little-endian word. Any failure answers 0, the same as a word of
    // 0.
    if (!hold || !Send({proto::kReadAdapterWord}, 1) || !ReadReply(r, 2))
        return 0;
    return r[0] | r[1] << 8;
}

int COCDSEmulator::WriteAdapterWord(int value) {
    Hold hold;
    return hold && Send({proto::kAdapterWord, B(value), B(value, 8)}, 3) ? 1 : 0;
}

int COCDSEmulator::SendCommand0B(int a, int b, int c, int d) {
    Hold hold;
    return hold && Send({proto::kCommand0B, B(a), B(b), B(b, 8), B(c), B(d)}) ? 1 : 0;
}

int COCDSEmulator::WriteRegister(int reg, int width, int value, int flag) {
    Hold hold;
    const DWORD v = static_cast<DWORD>(value);
    // The value goes low byte first over four bytes. After the send, WaitReady decides the result,
    // so the write counts only once the adapter reports ready.
    if (!hold || !Send({proto::kWriteRegister, B(reg), B(width), B(v), B(v, 8), B(v, 16), B(v, 24), B(flag)}))
        return 0;
    return WaitReady() ? 1 : 0;
}

int COCDSEmulator::ReadRegister(int reg, int width, int* ok) {
    Hold hold;
    Reply r;
    // Callers that must tell a failure from a zero register pass ok; with ok null, both read as 0.
    const bool read = hold && Send({proto::kReadRegister, B(reg), B(width)}, 3) && ReadReply(r, 4);
    if (ok)
        *ok = read ? 1 : 0;
    // The top byte is widened to DWORD before the 24-bit shift, so a byte of 0x80 or more is not
    // shifted into an int's sign bit.
    return read ? static_cast<int>(r[0] | r[1] << 8 | r[2] << 16 | static_cast<DWORD>(r[3]) << 24) : 0;
}

int COCDSEmulator::ReadMemory(BYTE* buffer, int space, int address, int count, int wordFlag) {
    Hold hold;
    const auto countField = CountField(count, wordFlag);
    // Refuses counts the 16-bit field cannot hold, and a null buffer for a non-empty read. Count 0
    // is allowed with a null buffer; the command is still sent and the call answers 1.
    if (!hold || !countField || (count > 0 && !buffer))
        return 0;
    const DWORD bytes = static_cast<DWORD>(count);
    const DWORD field = *countField;
    const DWORD a = static_cast<DWORD>(address);
    if (!Send({proto::kReadMemory, B(space), B(a), B(a, 8), B(a, 16), B(a, 24), B(field), B(field, 8)}))
        return 0;
    // Read into a scratch buffer: a failed read leaves the caller's as it was.
    std::vector<BYTE> scratch(bytes);
    // Data arrives in reads of at most kReadChunk; 0x9000 bytes take one read of 0x8000 and one of
    // 0x1000.
    for (DWORD at = 0; at < bytes; at += kReadChunk)
        if (!QZ_ReadUSB(ocd::Handle(), scratch.data() + at, std::min(kReadChunk, bytes - at)))
            return 0;
    std::copy(scratch.begin(), scratch.end(), buffer);
    return 1;
}

int COCDSEmulator::WriteMemory(const BYTE* data, int space, int address, int count, int wordFlag) {
    Hold hold;
    const auto countField = CountField(count, wordFlag);
    if (!hold || !countField || (count > 0 && !data))
        return 0;
    const DWORD bytes = static_cast<DWORD>(count);
    const DWORD field = *countField;
    const DWORD a = static_cast<DWORD>(address);
    if (!Send({proto::kWriteMemory, B(space), B(a), B(a, 8), B(a, 16), B(a, 24), B(field), B(field, 8)}))
        return 0;
    int result = 1;
    // Data goes out one kMemoryPiece at a time, and the adapter must report ready after each piece
    // before the next is sent; 130 bytes go as 64, 64 and 2.
    for (DWORD at = 0; at < bytes; at += proto::kMemoryPiece) {
        if (!QZ_WriteUSB(ocd::Handle(), data + at, std::min(proto::kMemoryPiece, bytes - at)))
            return 0;
        result = WaitReady() ? 1 : 0;
        if (!result)
            return 0;
    }
    return result;
}

// Reads one two-byte word from the option space in word mode; the second parameter is ignored.
int COCDSEmulator::ReadOptionWord(BYTE* buffer, int, int address) {
    return ReadMemory(buffer, proto::kSpaceOption, address, 2, 1);
}

int COCDSEmulator::SendCommand11(int a, int b, int c) {
    Hold hold;
    const DWORD v = static_cast<DWORD>(c);
    // Wire order after the opcode: b, then c as four bytes low first, then a as two bytes low
    // first.
    if (!hold || !Send({proto::kCommand11, B(b), B(v), B(v, 8), B(v, 16), B(v, 24), B(a), B(a, 8)}))
        return 0;
    return WaitReady() ? 1 : 0;
}

bool COCDSEmulator::CoreReady() {
    // Makes up to three reads of the core register. The link is resynchronised between failed
    // readings but not after the last, so the caller gets false with no extra resync.
    for (int i = 0; i < kCoreReadyReadings; ++i) {
        int ok = 0;
        const int core = ReadRegister(proto::kRegCore, 11, &ok);
        if (ok && (core & proto::kCoreReady))
            return true;
        if (i + 1 < kCoreReadyReadings)
            ocd::Resync();
    }
    return false;
}

int COCDSEmulator::Erase(int space, int mode, int address) {
    Hold hold;
    const DWORD a = static_cast<DWORD>(address);
    // The core must read ready before the erase is sent, and the erase counts only when WaitReady
    // succeeds.
    if (!hold || !CoreReady() || !Send({proto::kErase, B(space), B(mode), B(a), B(a, 8), B(a, 16), B(a, 24)}))
        return 0;
    return WaitReady() ? 1 : 0;
}

int COCDSEmulator::EraseBlock(const OcdEraseRecord* record) {
    Hold hold;
    if (!hold || !record || !CoreReady())
        return 0;
    const DWORD a = record->address;
    // Erases the whole data-flash block from the record's address, with the record's count as the
    // command's last byte.
    if (!Send({proto::kErase, proto::kSpaceDataFlash, kEraseWhole, B(a), B(a, 8), B(a, 16), B(a, 24),
               record->count}))
        return 0;
    return WaitReady() ? 1 : 0;
}

int COCDSEmulator::WriteDataFlash(const BYTE* data, int length, const OcdEraseRecord* record) {
    Hold hold;
    if (!hold)
        return kOcdFlashWrite;
    // A failed erase must not read as success: the flash was not written.
    const int erased = record ? EraseBlock(record) : erase_flash_rom();
    if (!erased)
        return kOcdFlashWrite;
    // Only the low 16 bits of length count, so 0x10010 writes 0x10 bytes. The blank value here is
    // 0xFF, so all-erased 64-byte pieces are not written.
    const std::size_t bytes = static_cast<WORD>(length);
    if (bytes > 0 && !data)
        return kOcdFlashWrite;
    // Each block is written, read back into its own buffer and compared. The first failing step
    // picks the error code and stops, and later blocks are left unwritten.
    for (const Block& b : Blocks(data, bytes, 0xFF, kMaxByteBlock)) {
        const int n = static_cast<int>(b.length);
        if (!WriteMemory(data + b.start, proto::kSpaceDataFlash, static_cast<int>(b.start), n, 0))
            return kOcdFlashWrite;
        std::vector<BYTE> back(b.length);
        if (!ReadMemory(back.data(), proto::kSpaceDataFlash, static_cast<int>(b.start), n, 0))
            return kOcdFlashReadBack;
        if (!std::equal(back.begin(), back.end(), data + b.start))
            return kOcdFlashVerify;
    }
    return kOcdFlashOk;
}

int COCDSEmulator::ReadDataFlash(BYTE* buffer, int count) {
    return ReadMemory(buffer, proto::kSpaceDataFlash, 0, count, 0) ? kOcdFlashOk : kOcdFlashReadBack;
}

// The inherited slots.

int COCDSEmulator::Connect(int) {
    Hold hold;
    if (!hold)
        return 0;
    // An adapter that is already connected answers 1 without a new connection; otherwise the
    // result of ConnectAdapter(false) is returned as it is.
    return OCDI_IsConnected() ? 1 : ocd::ConnectAdapter(false);
}

int COCDSEmulator::Read_id_ver(BYTE* idVer12) {
    Hold hold;
    Reply r;
    if (!hold || !idVer12 || !Send({proto::kReadId}, 1) || !ReadReply(r))
        return 0;
    // Bytes 0-1 come from the id reply, then the whole presence reply is copied from byte 2 on. A
    // failure at the second step leaves bytes 0-1 already written.
    idVer12[0] = r[0];
    idVer12[1] = r[1];
    if (!Send({fennick::kPresence}, 1) || !ReadReply(r))
        return 0;
    std::copy(r.begin(), r.end(), idVer12 + 2);
    return 1;
}

int COCDSEmulator::SW_RESET() {
    Hold hold;
    return hold && Send({proto::kReset, proto::kRunReset, 0}, 3) ? 1 : 0;
}

int COCDSEmulator::POWER_ON_RESET() {
    Hold hold;
    if (!hold || !Send({proto::kReset, proto::kRunPowerOnReset, 0}, 3))
        return 0;
    // WaitReady's result is not used. Readiness is judged only by polling the core register up to
    // kResetReadings times, kResetReadingMs apart.
    WaitReady();
    for (int i = 0; i < kResetReadings; ++i) {
        int ok = 0;
        const int core = ReadRegister(proto::kRegCore, 11, &ok);
        if (ok && (core & proto::kCoreReady))
            return 1;
        Sleep(kResetReadingMs);
    }
    return 0;
}

int COCDSEmulator::EMU_START() {
    Hold hold;
    // Start and stop use the same kReset command with run mode kRunEmulation; the last byte is 1
    // to start and 0 to stop.
    return hold && Send({proto::kReset, proto::kRunEmulation, 1}, 3) ? 1 : 0;
}

int COCDSEmulator::EMU_STOP() {
    Hold hold;
    return hold && Send({proto::kReset, proto::kRunEmulation, 0}, 3) ? 1 : 0;
}

int COCDSEmulator::STEP() {
    Hold hold;
    if (!hold || !Send({proto::kReset, proto::kRunStep}, 2))
        return 0;
    // After the step, the answer is the new program counter rather than a status; a failed send
    // answers 0.
    WaitReady();
    return Read_pc();
}

int COCDSEmulator::READ_RAM(int address) {
    BYTE b = 0;
    // A failed read answers 0, because b starts at 0 and ReadMemory copies nothing into it on
    // failure.
    ReadMemory(&b, proto::kSpaceData, address, 1, 0);
    return b;
}

int COCDSEmulator::MODIFY_RAM(int address, int value) {
    const BYTE b = static_cast<BYTE>(value);
    return WriteMemory(&b, proto::kSpaceData, address, 1, 0);
}

int COCDSEmulator::ReadDataBlock(int address, int count, BYTE* buffer) {
    return ReadMemory(buffer, proto::kSpaceData, address, count, 0);
}

int COCDSEmulator::WriteDataBlock(int address, int count, const BYTE* data) {
    return WriteMemory(data, proto::kSpaceData, address, count, 0);
}

int COCDSEmulator::READ_CODE(int address) {
    BYTE group[2 * kCodeGroupWords] = {};
    // Reads the aligned four-word group that holds address and picks the word out of it; address
    // 0x13 reads the group at 0x10 and takes bytes 6-7.
    const int base = address & ~(kCodeGroupWords - 1);
    ReadMemory(group, proto::kSpaceProgram, base, sizeof group, 1);
    const int i = address - base;
    return group[2 * i] | group[2 * i + 1] << 8;
}

int COCDSEmulator::WRITE_CODE(int address, int word) {
    Hold hold;
    // The whole group is written: read it first so the neighbours keep their code.
    BYTE group[2 * kCodeGroupWords] = {};
    const int base = address & ~(kCodeGroupWords - 1);
    // If this read fails nothing is written, so the neighbouring words are never overwritten with
    // zeros.
    if (!ReadMemory(group, proto::kSpaceProgram, base, sizeof group, 1))
        return 0;
    const int i = address - base;
    group[2 * i] = B(word);
    group[2 * i + 1] = B(word, 8);
    return WriteMemory(group, proto::kSpaceProgram, base, sizeof group, 1);
}

int COCDSEmulator::UP_LOAD(int words, BYTE* buffer) {
    Hold hold;
    if (words < 0)
        return 0;
    const DWORD total = static_cast<DWORD>(words);
    if (total <= kMaxUploadWords)
        return ReadMemory(buffer, proto::kSpaceProgram, 0, static_cast<int>(2 * total), 1);
    // The count field holds 16 bits: even reads of at most 0xFFFF words, the last one taking the rest.
    const DWORD reads = (total + kMaxUploadWords - 1) / kMaxUploadWords;
    const DWORD piece = total / reads;
    DWORD at = 0;
    for (DWORD i = 0; i < reads; ++i) {
        const DWORD n = i + 1 == reads ? total - at : piece;
        if (!ReadMemory(buffer + 2 * at, proto::kSpaceProgram, static_cast<int>(at), static_cast<int>(2 * n),
                        1))
            return 0;
        at += n;
    }
    return 1;
}

int COCDSEmulator::DOWN_LOAD(int words, const BYTE* data) {
    Hold hold;
    if (!hold || words < 0)
        return 0;
    // With partial lock on, each step-sized unit from start to end is erased first and the erase
    // results are ignored. The overflow check ends the loop before a DWORD wrap would restart it
    // at a low address.
    const ocd::PartialLock lock = ocd::PartialLockSetting();
    if (lock.on && lock.step != 0)
        for (DWORD a = lock.start; a <= lock.end; a += lock.step) {
            Erase(proto::kSpaceProgram, kErasePartialLock, static_cast<int>(a));
            if (a > 0xFFFFFFFFu - lock.step)
                break;
        }
    const std::size_t bytes = 2 * static_cast<std::size_t>(static_cast<DWORD>(words));
    if (bytes > 0 && !data)
        return 0;
    // All-zero pieces are skipped, not erased: old code may stay where the image holds zeros.
    for (const Block& b : Blocks(data, bytes, 0, kMaxWordBlock)) {
        bool done = false;
        std::vector<BYTE> back(b.length);
        // Each block gets up to kVerifyAttempts rounds of write, read back and compare. Block
        // offsets are in bytes, so the word address is start/2; a block at byte 128 goes to word
        // 64.
        for (int attempt = 0; attempt < kVerifyAttempts && !done; ++attempt) {
            const int wordAddress = static_cast<int>(b.start / 2);
            const int n = static_cast<int>(b.length);
            done = WriteMemory(data + b.start, proto::kSpaceProgram, wordAddress, n, 1) &&
                   ReadMemory(back.data(), proto::kSpaceProgram, wordAddress, n, 1) &&
                   std::equal(back.begin(), back.end(), data + b.start);
        }
        if (!done)
            return 0;
    }
    return 1;
}

int COCDSEmulator::Read_connect_status(BYTE* status) {
    DWORD f = 0, g = 0;
    {
        Hold hold;
        if (!hold || !OCDI_IsConnected())
            return 0;
        int okF = 0, okG = 0;
        f = static_cast<DWORD>(ReadRegister(proto::kRegStatus, 12, &okF));
        g = static_cast<DWORD>(ReadRegister(proto::kRegCore, 11, &okG));
        if (!okF || !okG)
            return 0;
    }
    if (!status)
        return 1;
    // Byte 5 is set to 2 when status bit 0x02 is on and has 4 added when the core is not ready;
    // f=0x02 with the core ready gives 2.
    status[5] = static_cast<BYTE>((f & 0x02 ? 2 : 0) | (g & proto::kCoreReady ? 0 : 4));
    constexpr struct {
        DWORD flag;
        BYTE bit;
    } kStatusBits[] = {{0x20, 0x40}, {0x10, 0x10}, {0x400, 0x08}, {0x40, 0x40}, {0x0C, 0x20}};
    // Byte 2 is only ORed into, so bits the caller already set remain. Flags 0x20 and 0x40 both
    // map to 0x40, and 0x0C maps to 0x20 when either of its bits is on.
    for (const auto& m : kStatusBits)
        if (f & m.flag)
            status[2] |= m.bit;
    return 1;
}

int COCDSEmulator::Read_uc_status() {
    Hold hold;
    // Answers the library's connect status for the current handle, or 0 when the hold fails.
    return hold ? QZ_GetConnectStatus(ocd::Handle()) : 0;
}

int COCDSEmulator::Read_stack(int level) {
    BYTE w[2] = {};
    // The level is the address in the stack space, read in word mode as two bytes; a failed read
    // answers 0.
    ReadMemory(w, proto::kSpaceStack, level, 2, 1);
    return w[0] | w[1] << 8;
}

int COCDSEmulator::ReadStackLevels(int count, BYTE* buffer) {
    // Reads count two-byte levels from level 0 and, like the legacy slot, answers with the stack
    // pointer whether or not the read succeeded.
    ReadMemory(buffer, proto::kSpaceStack, 0, 2 * count, 1);
    return Read_stack_pt();
}

int COCDSEmulator::Write_stack(int level, int value) {
    const BYTE w[2] = {B(value), B(value, 8)};
    return WriteMemory(w, proto::kSpaceStack, level, 2, 1);
}

int COCDSEmulator::Read_stack_pt() {
    // Widths passed per register: stack pointer 5, PC and instruction 16, cycle count 32, core 11,
    // status and function 12.
    return ReadRegister(proto::kRegStack, 5, nullptr);
}

int COCDSEmulator::Read_cycle_count() {
    return ReadRegister(proto::kRegCycles, 32, nullptr);
}

int COCDSEmulator::Write_cycle_count(int value) {
    return WriteRegister(proto::kRegCycles, 32, value, 0);
}

// The argument is ignored. Each of the kBreakPoints break points is cleared with a zero record,
// and the result is 1 only when every clear returns 1.
int COCDSEmulator::Write_brs(int) {
    Hold hold;
    const BYTE zero[kBreakRecord] = {};
    int result = 1;
    for (int n = 0; n < proto::kBreakPoints; ++n)
        result &= SetBreakPoint(n, 0, 0, zero);
    return result;
}

int COCDSEmulator::Read_rsc_option(int count, BYTE* buffer) {
    return ReadMemory(buffer, proto::kSpaceOption, 0, count, 1);
}

int COCDSEmulator::Write_rsc_option(int count, const BYTE* data) {
    Hold hold;
    // Refused while partial lock is on. The option space is erased, then zeros are written and
    // read back with their results unused; data is written only after a successful erase.
    if (!hold || ocd::PartialLockSetting().on)
        return 0;
    const int erased = Erase(proto::kSpaceOption, kEraseWhole, 0);
    const std::vector<BYTE> zeros(static_cast<std::size_t>(std::max(count, 0)), 0);
    std::vector<BYTE> back(zeros.size());
    WriteMemory(zeros.data(), proto::kSpaceOption, 0, count, 1);
    ReadMemory(back.data(), proto::kSpaceOption, 0, count, 1);
    return erased ? WriteMemory(data, proto::kSpaceOption, 0, count, 1) : 0;
}

int COCDSEmulator::Read_pc() {
    return ReadRegister(proto::kRegPc, 16, nullptr);
}

int COCDSEmulator::JUMP(int address) {
    // Writes the instruction word built by JumpInstruction with flag 1, the same path
    // Write_exec_inst uses.
    return WriteRegister(proto::kRegInstruction, 16, JumpInstruction(static_cast<DWORD>(address)), 1);
}

int COCDSEmulator::Read_exec_inst() {
    return ReadRegister(proto::kRegInstruction, 16, nullptr);
}

int COCDSEmulator::Write_exec_inst(int value) {
    return WriteRegister(proto::kRegInstruction, 16, value, 1);
}

int COCDSEmulator::erase_flash_rom() {
    return Erase(proto::kSpaceDataFlash, kEraseWhole, 0);
}

int COCDSEmulator::download_flash_rom(int kind, int length, BYTE* data) {
    int result = -1;
    // The low 16 bits of kind choose the action: 0 erases and writes data flash, 1 reads it, and 3
    // erases only the block in the record after the data. Any other kind answers 0 without acting,
    // and every result other than kOcdFlashOk becomes 0.
    switch (kind & 0xFFFF) {
    case 0:
        result = WriteDataFlash(data, length, nullptr);
        break;
    case 1:
        result = ReadDataFlash(data, length);
        break;
    case 3: {
        // The erase record follows the data in the caller's buffer.
        OcdEraseRecord record{};
        if (data)
            std::memcpy(&record, data + static_cast<WORD>(length), sizeof record);
        result = WriteDataFlash(data, length, &record);
        break;
    }
    default:
        return 0;
    }
    return result == kOcdFlashOk ? 1 : 0;
}

int COCDSEmulator::download_sram_rom(int address, int words, const BYTE* data) {
    // The count is in words, as in the other machines and this machine's own DOWN_LOAD.
    return WriteMemory(data, proto::kSpaceProgram, address & 0xFFFF, 2 * words, 1);
}

int COCDSEmulator::Reserved96(int resync, const double* volts) {
    Hold hold;
    // Only the first double is read, and the resync argument is passed on as a bool.
    return hold && volts ? ocd::SetTargetVoltage(*volts, true, resync != 0) : 0;
}

int COCDSEmulator::Reserved100(int code, void* record) {
    Hold hold;
    if (!hold)
        return 0;
    auto* bytes = static_cast<BYTE*>(record);
    // Each record is copied into a typed local with memcpy, so the caller's buffer needs no
    // particular alignment. Unknown codes answer 1 without acting.
    switch (code) {
    case kOcdWriteStatus: {
        DWORD value = 0;
        if (!record)
            return 0;
        std::memcpy(&value, record, sizeof value);
        // Bit 0 is always set in the value written to the function register.
        return WriteRegister(proto::kRegFunction, 12, static_cast<int>(value | 1), 0);
    }
    case kOcdWriteMemory:
    case kOcdReadMemory: {
        if (!record)
            return 0;
        OcdMemoryRecord r;
        std::memcpy(&r, record, sizeof r);
        return code == kOcdWriteMemory ? WriteMemory(r.buffer, r.space, static_cast<int>(r.address), r.count,
                                                     static_cast<int>(r.wordFlag))
                                       : ReadMemory(r.buffer, r.space, static_cast<int>(r.address), r.count,
                                                    static_cast<int>(r.wordFlag));
    }
    case kOcdEraseSpace: {
        if (!record)
            return 0;
        OcdEraseSpaceRecord r;
        std::memcpy(&r, record, sizeof r);
        return Erase(r.space, r.mode, static_cast<int>(r.address));
    }
    case kOcdAttachSettings:
        return record && ocd::SendSettings(bytes) ? 1 : 0;
    case kOcdCommand0B: {
        if (!record)
            return 0;
        OcdCommand0BRecord r;
        std::memcpy(&r, record, sizeof r);
        return SendCommand0B(r.a, r.b, r.c, r.d);
    }
    case kOcdResync:
        return ocd::Resync() ? 1 : 0;
    case kOcdCommand11: {
        if (!record)
            return 0;
        OcdCommand11Record r;
        std::memcpy(&r, record, sizeof r);
        return SendCommand11(r.a, r.b, static_cast<int>(r.c));
    }
    case kOcdReadOptionWord: {
        if (!record)
            return 0;
        OcdOptionWordRecord r;
        std::memcpy(&r, record, sizeof r);
        // The word is read straight into the caller's record at the word field's offset, so it
        // lands where OcdOptionWordRecord expects it.
        return ReadOptionWord(bytes + offsetof(OcdOptionWordRecord, word), 0, static_cast<int>(r.address));
    }
    default:
        return 1;
    }
}

int COCDSEmulator::SetBreakPoint(int n, int enable, int kind, const BYTE* record10) {
    Hold hold;
    if (!hold)
        return 0;
    BYTE r[kBreakRecord] = {};
    if (record10)
        std::memcpy(r, record10, sizeof r);
    // kind indexes this table, and a disabled or out-of-range kind sends condition 0; kind 1 when
    // enabled gives 0x12.
    constexpr BYTE kConditions[] = {4, 0x12, 0x11, 0x13, 2, 1, 3};
    const BYTE condition =
        !enable || kind < 0 || kind >= static_cast<int>(sizeof kConditions) ? 0 : kConditions[kind];
    // Each break point owns kBreakStride registers from kRegBreakBase. The first two get words
    // with high bytes from record bytes 8 and 9 and low bytes from 6 and 7, so r[8]=0x12 and
    // r[6]=0x34 give 0x1234; these write results are ignored.
    const int first = proto::kRegBreakBase + proto::kBreakStride * n;
    WriteRegister(first, 16, r[8] * 256 + r[6], 0);
    WriteRegister(first + 1, 16, r[9] * 256 + r[7], 0);
    // The command carries record bytes 0, 2, 1 and 3 in that order, then a 0. WaitReady's result
    // does not change the answer of 1.
    if (!Send({proto::kBreakPoint, B(n), condition, r[0], r[2], r[1], r[3], 0}))
        return 0;
    WaitReady();
    return 1;
}

} // namespace caddis::machine
