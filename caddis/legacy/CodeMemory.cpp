// Code memory of the legacy emulators: static RAM, or two byte-wide flash chips
// (lane 0 the low bytes, lane 1 the high bytes) driven by the standard software
// command sequences; the SRAM download of the driver ports with its settings,
// and the driver's bulk transfers.
#include "caddis/CaddisLegacy.h"
#include "caddis/Library.h"
#include "caddis/legacy/Debug.h"
#include "caddis/legacy/Primitives.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/winmsg.h"

#include <algorithm>
#include <array>

namespace caddis::legacy {
namespace {

using emulator::kCode;

// One command cycle: a byte written to one address of a lane.
struct Cycle {
    WORD address;
    BYTE value;
};
// Flash command sequences, each written to one lane at a time: reset to read, chip erase, software
// ID entry, byte program, and the two unlock cycles alone.
constexpr std::array<Cycle, 3> kResetToRead = {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xF0}}};
constexpr std::array<Cycle, 6> kChipErase = {
    {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}}};
constexpr std::array<Cycle, 3> kSoftwareId = {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}}};
constexpr std::array<Cycle, 3> kByteProgram = {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}}};
constexpr std::array<Cycle, 2> kUnlock = {{{0x5555, 0xAA}, {0x2AAA, 0x55}}};

constexpr DWORD kEraseWaitMs = 3000;
// Largest program pieces, in words, for the cable and for the driver.
constexpr DWORD kFlashPieceFtdi = 2048;
constexpr DWORD kFlashPieceDriver = 2000;
// Largest SRAM piece, in words, over the cable.
constexpr DWORD kSramPieceFtdi = 32765;
// In the auto-increment path, progress is reported on the first word and on every 2000th word
// after it.
constexpr int kAutoIncrementEvery = 2000;
// The stand-alone area's 512 words run from 0xFE00 to 0xFFFF, the top of the 16-bit word address
// range.
constexpr WORD kStandAloneAt = 0xFE00;
constexpr DWORD kStandAloneWords = 512;
constexpr int kBulkPiece = 2048;
constexpr int kFlashBulkPiece = 256; // the NT driver's flash piece
constexpr DWORD kFlashPause = 15;
// Number of erase tries made by test_erase.
constexpr int kEraseAttempts = 6;

// One command cycle: a byte written to the lane.
int FlashCycle(int lane, WORD address, BYTE value) {
    if (OnFtdi()) {
        const BYTE data[] = {value};
        // Over the cable the lane selects the command, so lane 1 uses the code that follows
        // kWriteCodeLane0.
        return FtdiSend(Packet(static_cast<BYTE>(emulator::cmd::kWriteCodeLane0 + lane), address, data));
    }
    // The driver path sets the lane's control, then the address, then the data, stopping at the
    // first failure.
    return SetControl(kCode, static_cast<BYTE>(lane), 0) && SetAddress(address) && SetData(value) ? 1 : 0;
}

template <std::size_t N> int Sequence(int lane, const std::array<Cycle, N>& cycles) {
    int ok = 1;
    for (const Cycle& c : cycles)
        ok = FlashCycle(lane, c.address, c.value);
    return ok;
}

// Through the driver a byte arrives as two nibbles, the low one under control 0 and the high one
// under control 1: low 0x0A and high 0x03 give 0x3A.
BYTE FlashRead(int lane, WORD address) {
    if (OnFtdi())
        return ReadByte(kCode, address, lane);
    SetAddress(address);
    SetControl(kCode, static_cast<BYTE>(lane), 0);
    const BYTE low = ReadNibble() & 0x0F;
    SetControl(kCode, static_cast<BYTE>(lane), 1);
    const BYTE high = ReadNibble() & 0x0F;
    return static_cast<BYTE>(high * 16 + low);
}

void ResetBothLanes() {
    Sequence(0, kResetToRead);
    Sequence(1, kResetToRead);
}

// Starts the erase, then polls address 0x5555 with no pause until it reads 0xFF. After timeoutMs
// it logs the overrun and reports failure.
bool WaitForErase(int lane, DWORD timeoutMs) {
    Sequence(lane, kChipErase);
    const std::uint64_t start = GetTickCount64();
    for (;;) {
        if (FlashRead(lane, 0x5555) == 0xFF)
            return true;
        if (GetTickCount64() - start > timeoutMs) {
            DebugText("the flash erase of lane " + std::to_string(lane) + " did not end in time");
            return false;
        }
    }
}

bool EraseBothLanes() {
    // Lane 1 is erased only after lane 0 finishes, and each lane gets its own 3000 ms limit.
    return WaitForErase(0, kEraseWaitMs) && WaitForErase(1, kEraseWaitMs);
}

// Flash (1) keeps no word written as to RAM; SRAM (0) gets its word 0 back.
int RomType() {
    // Word 0 is saved so that an SRAM probe can put it back.
    BYTE saved[2] = {};
    ReadBlock(kCode, 0, saved, 2);
    // Each pattern is written low byte first (0x5555 as 55 55, 0xAAAA as AA AA) with up to two
    // tries to read it back. The first pattern that does not hold returns 1 at once, skipping the
    // restore.
    for (const WORD pattern : {WORD{0x5555}, WORD{0xAAAA}}) {
        const BYTE want[2] = {static_cast<BYTE>(pattern), static_cast<BYTE>(pattern >> 8)};
        bool held = false;
        for (int attempt = 0; attempt < 2 && !held; ++attempt) {
            BYTE back[2] = {};
            WriteBlock(kCode, 0, want, 2);
            ReadBlock(kCode, 0, back, 2);
            held = back[0] == want[0] && back[1] == want[1];
        }
        if (!held)
            return 1;
    }
    WriteBlock(kCode, 0, saved, 2);
    return 0;
}

// address and words count 16-bit words of two data bytes each, sent in pieces of at most 2048
// (cable) or 2000 (driver) words. For example, 5000 words through the driver go as 2000, 2000 and
// 1000 words at addresses 0, 2000 and 4000, and the final progress call shows the last word, 4999.
int ProgramFlash(WORD address, DWORD words, const BYTE* data) {
    const bool ftdi = OnFtdi();
    const DWORD most = ftdi ? kFlashPieceFtdi : kFlashPieceDriver;
    for (DWORD done = 0; done < words;) {
        const DWORD piece = std::min(most, words - done);
        const WORD at = static_cast<WORD>(address + done);
        const std::span<const BYTE> bytes(data + std::size_t{done} * 2, std::size_t{piece} * 2);
        int ok = 0;
        if (ftdi) {
            ok = FtdiSend(Packet(emulator::cmd::kProgramFlashBlock, at, bytes));
        } else {
            // Driver input: 16-bit start address, 32-bit word count, then the bytes.
            std::vector<BYTE> in;
            Put16(in, at);
            Put32(in, piece);
            in.insert(in.end(), bytes.begin(), bytes.end());
            ok = Ioctl(emulator::ioctl::kProgramFlashBlock, in) ? 1 : 0;
        }
        if (!ok)
            return 0;
        Progress(0, at, 0);
        done += piece;
    }
    Progress(0, words ? address + static_cast<int>(words) - 1 : address, 0);
    return 1;
}

// Tells the outside LCD simulator to close before a download takes the bus.
void CloseLcdSimulator() {
    ProcessState* s = Attached();
    if (!s)
        return;
    // The window is found by class and title, and the close message sent is the one held in the
    // process state. The second window is minimized without activation, and only when the first
    // was found.
    if (HWND lcd = FindWindow("AfxWnd42s", "Orvane LCD Simulator")) {
        SendMessage(lcd, s->closeLcdSimMessage, 0, 0);
        if (HWND shown = FindWindow("QZ-LCDS", nullptr))
            ShowWindow(shown, SW_SHOWMINNOACTIVE);
    }
}

// Driver only. Auto-increment mode is set with value 2 and the address is written once, so the
// loop writes just the low byte under control 0 and the high byte under control 1 for each word.
// The mode is cleared afterwards even after a failure.
int AutoIncrementDownload(int space, WORD address, const BYTE* data, DWORD words) {
    if (OnFtdi()) {
        InternalError("_autoIncDL");
        return 0;
    }
    if (!WriteByte(emulator::kSystem, emulator::kAutoIncrement, 2, 0))
        return 0;
    SetAddress(address);
    int ok = 1;
    for (DWORD i = 0; i < words && ok; ++i) {
        const BYTE low = data[2 * i], high = data[2 * i + 1];
        // Progress reports the word index together with the byte being written, once every 2000
        // words.
        const bool report = i % kAutoIncrementEvery == 0;
        if (report)
            Progress(0, static_cast<int>(i), low);
        ok = SetControl(static_cast<BYTE>(space), 0, 0) && SetData(low);
        ok = ok && SetControl(static_cast<BYTE>(space), 1, 0);
        if (report)
            Progress(1, static_cast<int>(i), high);
        ok = ok && SetData(high);
    }
    Progress(0, static_cast<int>(words), 0);
    WriteByte(emulator::kSystem, emulator::kAutoIncrement, 0, 0);
    return ok;
}

int SramDownload(int space, WORD address, const BYTE* data, DWORD words) {
    if (OnFtdi()) {
        for (DWORD done = 0; done < words;) {
            // Over the cable the pieces are up to 32765 words. Progress after each piece shows the
            // address reached, and the final call shows the word count.
            const DWORD piece = std::min(kSramPieceFtdi, words - done);
            if (!FtdiSend(
                    Packet(emulator::cmd::kWriteCodeBlock, static_cast<WORD>(address + done),
                           std::span<const BYTE>(data + std::size_t{done} * 2, std::size_t{piece} * 2))))
                return 0;
            done += piece;
            Progress(0, address + static_cast<int>(done), 0);
        }
        Progress(0, static_cast<int>(words), 0);
        return 1;
    }
    ProcessState* s = Attached();
    if (!s)
        return 0;
    // The driver path reads "auto" (default 1) and "level" (default -1) from the Download section
    // of the settings file.
    const INT autoIncrement = static_cast<INT>(GetPrivateProfileInt("Download", "auto", 1, s->settingsFile));
    const INT level = static_cast<INT>(GetPrivateProfileInt("Download", "level", -1, s->settingsFile));
    if (autoIncrement)
        CloseLcdSimulator();
    // Level 0 writes word by word from here, by auto-increment or HWriteAry, instead of through
    // the driver's download control.
    if (level == 0)
        return autoIncrement ? AutoIncrementDownload(space, address, data, words)
                             : HWriteAry(space, address, data, words, 2);
    // A negative level sends everything in one control, with a piece size of at least 1 word. A
    // positive level sends level * 1000 words per control, so level 3 with 7000 words gives 3000,
    // 3000 and 1000.
    const DWORD most = level < 0 ? std::max<DWORD>(words, 1) : static_cast<DWORD>(level) * 1000;
    for (DWORD done = 0; done < words;) {
        const DWORD piece = std::min(most, words - done);
        const WORD at = static_cast<WORD>(address + done);
        std::vector<BYTE> in;
        // Input: 16-bit auto flag, 16-bit space, 16-bit address, 32-bit word count, then the
        // bytes.
        Put16(in, autoIncrement ? 1 : 0);
        Put16(in, static_cast<DWORD>(space));
        Put16(in, at);
        Put32(in, piece);
        in.insert(in.end(), data + std::size_t{done} * 2, data + std::size_t{done + piece} * 2);
        if (!Ioctl(emulator::ioctl::kSramDownload, in))
            return 0;
        Progress(0, at, 0);
        done += piece;
    }
    Progress(0, static_cast<int>(words), 0);
    return 1;
}

// Three 32-bit fields in order: address, length and parameter.
std::vector<BYTE> BulkHeader(int address, int length, int parameter) {
    std::vector<BYTE> h;
    Put32(h, static_cast<DWORD>(address));
    Put32(h, static_cast<DWORD>(length));
    Put32(h, static_cast<DWORD>(parameter));
    return h;
}

} // namespace
} // namespace caddis::legacy

using namespace caddis::legacy;

QUILLON_EXPORT int get_rom_type() {
    // The probe writes to code word 0, so it runs only once the library is started.
    return Started() ? RomType() : 0;
}

QUILLON_EXPORT int READ_CODE(int address) {
    BYTE word[2] = {};
    if (RomType() == 0) {
        ReadBlock(kCode, static_cast<WORD>(address), word, 2);
    } else {
        // Flash is returned to read mode before the word is read.
        ResetBothLanes();
        HReadAry(kCode, static_cast<WORD>(address), word, 1, 2);
    }
    // Low byte first, so bytes 0x34 and 0x12 give 0x1234.
    return word[0] | word[1] << 8;
}

QUILLON_EXPORT int WRITE_CODE(int address, int word) {
    const BYTE bytes[2] = {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8)};
    if (RomType() == 0)
        return WriteBlock(kCode, static_cast<WORD>(address), bytes, 2);
    // A flash word goes as one packet over the cable, or to the driver as a 16-bit address and a
    // 16-bit word.
    if (OnFtdi())
        return FtdiSend(Packet(emulator::cmd::kWriteFlashWord, static_cast<WORD>(address), bytes));
    std::vector<BYTE> in;
    Put16(in, static_cast<WORD>(address));
    Put16(in, static_cast<WORD>(word));
    return Ioctl(emulator::ioctl::kWriteFlashWord, in) ? 1 : 0;
}

QUILLON_EXPORT void UP_LOAD(int words, BYTE* buffer) {
    if (!buffer || words <= 0)
        return;
    if (RomType() == 1)
        ResetBothLanes();
    HReadAry(kCode, 0, buffer, static_cast<DWORD>(words), 2);
}

QUILLON_EXPORT int DOWN_LOAD(int words, const BYTE* data) {
    if (!data || words < 0)
        return 0;
    // The emulator is stopped for the download and is not restarted here.
    EMU_STOP();
    if (RomType() == 0)
        return SramDownload(kCode, 0, data, static_cast<DWORD>(words));
    // Flash is erased whole before programming from address 0. Both lanes are put back into read
    // mode whether or not programming succeeded.
    if (!EraseBothLanes())
        return 0;
    const int ok = ProgramFlash(0, static_cast<DWORD>(words), data);
    ResetBothLanes();
    return ok;
}

QUILLON_EXPORT int STAND_ALONE(const BYTE* data) {
    if (!data)
        return 0;
    // Unlike DOWN_LOAD, this neither erases the flash nor stops the emulator first.
    if (RomType() == 1)
        return ProgramFlash(kStandAloneAt, kStandAloneWords, data);
    return SramDownload(kCode, kStandAloneAt, data, kStandAloneWords);
}

QUILLON_EXPORT int download_flash_rom(int address, int words, const BYTE* data) {
    if (!data || words < 0)
        return 0;
    return ProgramFlash(static_cast<WORD>(address), static_cast<DWORD>(words), data);
}

QUILLON_EXPORT int download_sram_rom(int address, int words, const BYTE* data) {
    if (!data || words < 0)
        return 0;
    return SramDownload(kCode, static_cast<WORD>(address), data, static_cast<DWORD>(words));
}

QUILLON_EXPORT int erase_flash_rom() {
    if (!EraseBothLanes())
        return 0;
    ResetBothLanes();
    return 1;
}

QUILLON_EXPORT int test_rom() {
    const BYTE word[2] = {0x56, 0x34};
    // Programs one word at 0x3FF from bytes 0x56 and 0x34, which is 0x3456 low byte first.
    return ProgramFlash(0x3FF, 1, word) ? 1 : 0;
}

QUILLON_EXPORT int test_read_id(int lane) {
    // Only bit 0 selects the lane, so any value maps to lane 0 or lane 1.
    lane &= 1;
    Sequence(lane, kSoftwareId);
    // In ID mode the byte at address 1 is read, then the two unlock cycles are written to the
    // lane.
    const BYTE id = FlashRead(lane, 1);
    Sequence(lane, kUnlock);
    return id;
}

QUILLON_EXPORT int test_write() {
    // Writes the byte program command on lane 0, then bytes 1, 2 and 3 at addresses 0 to 2. Only
    // the last cycle's result is returned.
    Sequence(0, kByteProgram);
    FlashCycle(0, 0x0000, 1);
    FlashCycle(0, 0x0001, 2);
    return FlashCycle(0, 0x0002, 3);
}

QUILLON_EXPORT int test_read(BYTE* buffer) {
    if (!buffer)
        return 0;
    // The buffer must hold 128 bytes, read from lane 0 addresses 0 to 127; the last byte is
    // returned.
    for (int i = 0; i < 128; ++i)
        buffer[i] = ReadByte(kCode, static_cast<WORD>(i), 0);
    return buffer[127];
}

QUILLON_EXPORT int test_erase(int lane) {
    lane &= 1;
    for (int attempt = 0; attempt < kEraseAttempts; ++attempt) {
        // Each try issues chip erase and checks addresses 0 and 1 straight away, with no wait in
        // between.
        Sequence(lane, kChipErase);
        const BYTE first = FlashRead(lane, 0);
        const BYTE second = FlashRead(lane, 1);
        if (first == 0xFF && second == 0xFF)
            return 1;
    }
    return 0;
}

QUILLON_EXPORT int VxD_FLASH_Download(const BYTE* data, int length, int address, int parameter, int flag) {
    // The bulk transfers work only through the driver; over the cable they raise an internal error
    // and return 0.
    if (OnFtdi()) {
        InternalError("VxD_FLASH_Download");
        return 0;
    }
    // A zero or negative length succeeds without any driver call.
    if (length <= 0)
        return 1;
    if (!data)
        return 0;
    const DWORD code = flag ? emulator::ioctl::kFlashDownloadFlagged : emulator::ioctl::kFlashDownload;
    for (int at = 0; at < length;) {
        // 256-byte pieces, each with its own address: 600 bytes go as 256, 256 and 88 at address,
        // address + 256 and address + 512.
        const int piece = std::min(kFlashBulkPiece, length - at);
        auto in = BulkHeader(address + at, piece, parameter);
        in.insert(in.end(), data + at, data + at + piece);
        BYTE out[emulator::kControlOutput];
        DWORD returned = 0;
        // A reported count of 1 is treated as failure here.
        if (!Ioctl(code, in, out, &returned) || returned == 1)
            return 0;
        // The 15 ms pause follows each piece only for the unflagged control.
        if (code == emulator::ioctl::kFlashDownload)
            Sleep(kFlashPause);
        at += piece;
    }
    return 1;
}

QUILLON_EXPORT int VxD_VROM_Download(const BYTE* data, int length, int address, int parameter) {
    if (OnFtdi()) {
        InternalError("VxD_VROM_Download");
        return 0;
    }
    if (length <= 0)
        return 1;
    if (!data)
        return 0;
    for (int at = 0; at < length;) {
        const int piece = std::min(kBulkPiece, length - at);
        auto in = BulkHeader(address + at, piece, parameter);
        in.insert(in.end(), data + at, data + at + piece);
        BYTE out[emulator::kControlOutput];
        DWORD returned = 0;
        if (!Ioctl(emulator::ioctl::kVoiceRomDownload, in, out, &returned))
            return 0;
        at += piece;
        // A reported count of 1 ends the transfer, and it counts as success only if that piece
        // reached length.
        if (returned == 1)
            return at >= length ? 1 : 0;
    }
    return 1;
}

QUILLON_EXPORT int VxD_Upload(BYTE* buffer, int length, int address, int parameter) {
    if (OnFtdi()) {
        InternalError("VxD_Upload");
        return 0;
    }
    if (length <= 0)
        return 1;
    if (!buffer)
        return 0;
    for (int at = 0; at < length;) {
        const int piece = std::min(kBulkPiece, length - at);
        DWORD returned = 0;
        // The header alone is sent as input, and the reply fills the caller's buffer piece by
        // piece.
        if (!Ioctl(emulator::ioctl::kUpload, BulkHeader(address + at, piece, parameter),
                   std::span<BYTE>(buffer + at, static_cast<std::size_t>(piece)), &returned))
            return 0;
        at += piece;
        // Same early end rule as VxD_VROM_Download.
        if (returned == 1)
            return at >= length ? 1 : 0;
    }
    return 1;
}
