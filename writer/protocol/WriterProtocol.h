// The writer's USB command set as bytes: command codes, the layout of every
// command block, acknowledgement and status fields, and the records the writer
// hands out. The host side and the writer simulator both build and read blocks
// through this header only, so each layout has one definition.
#pragma once

#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "platform/wintypes.h"
#include "writer/protocol/WriterCodes.h"

#include <array>
#include <cstddef>
#include <span>

namespace writer {

using Block = std::array<BYTE, 8>;         // command and acknowledgement blocks
using FeatureReport = std::array<BYTE, 9>; // byte 0 is the report id 0

inline constexpr std::size_t kBlockSize = 8;
inline constexpr std::size_t kDataBlockSize = 64;
inline constexpr std::size_t kFeatureSize = 9;

// Command codes (byte 0 of a command block).
enum : BYTE {
    USB_CMD_STATUS = 0x00,
    USB_CMD_DOWNLOAD = 0x01,
    USB_CMD_UPLOAD = 0x82,
    USB_CMD_WRITE = 0x04,
    USB_CMD_WRITE_ALL = 0x05,
    USB_CMD_VERIFY = 0x06,
    USB_CMD_VERIFY_ALL = 0x07,
    USB_CMD_READ = 0x08,
    USB_CMD_READ_ALL = 0x09,
    USB_CMD_BLANK_CHECK = 0x0A,
    USB_CMD_BLANK_CHECK_ALL = 0x0B,
    USB_CMD_ERASE = 0x0C,
    USB_CMD_ERASE_ALL = 0x0D,
    USB_CMD_AUTO = 0x0E,
    USB_CMD_LOCK_ALL = 0x0F,
    USB_CMD_RUB_AWAY = 0x10,
    USB_CMD_EASY_PLAY_RESET = 0x11,
    USB_CMD_TEST_MACHINE = 0x13,
    USB_CMD_WRITE_IC = 0x14,
    USB_CMD_SET = 0x15,
    USB_CMD_LDO_CALIBRATION = 0x16,
    USB_CMD_RC_CALIBRATION = 0x17,
    USB_CMD_TEMP_CALIBRATION = 0x18,
    USB_CMD_GET = 0x96,
    USB_CMD_CHECK_DEVICE = 0x83,
    USB_CMD_DEVICE_INFO = 0x31,
    USB_CMD_FW_PAGE_ERASE = 0x32, // carried in a feature report, byte 1
    USB_CMD_FW_WRITE = 0x33,
    USB_CMD_FW_READ = 0x34,
    USB_CMD_SIGNATURE = 0x35,
};

// Sub-commands of USB_CMD_STATUS (byte 1).
enum : BYTE {
    STATUS_SUB_OPERATION = 1, // operation poll (acknowledgement mode 1)
    STATUS_SUB_CHECKSUM = 2,  // checksum poll (acknowledgement mode 2)
    STATUS_SUB_WRITER = 3,    // writer status block
    STATUS_SUB_VERSION = 4,   // version record
    STATUS_SUB_ROM_FLAG = 5,  // ROM flag
    STATUS_SUB_RESET = 6,     // reset; no acknowledgement
};

// Sub-commands of USB_CMD_SET and USB_CMD_GET (byte 1).
enum : BYTE { SET_POWER = 0, SET_IO = 1, SET_RAM = 2, SET_I2C = 3 };
enum : BYTE {
    GET_POWER = 0,
    GET_IO = 1,
    GET_RAM = 2,
    GET_CHECK_IC = 3,
    GET_I2C = 4,
    GET_SPI = 5,
    GET_FLASH_ID = 6
};

// Acknowledgement byte 0 values.
inline constexpr BYTE ACK_DONE = WRITER_OK;
inline constexpr BYTE ACK_BUSY = WRITER_BUSY;
inline constexpr BYTE ACK_BUSY_ALT = 0x01; // mode 1 only
inline constexpr BYTE ACK_DONE_40 = 0x40;  // mode 1 only
inline constexpr BYTE ACK_SUM = 0x41;      // mode 1: done; mode 2: sum in bytes 1..2
inline constexpr BYTE ACK_INITIALISING = WRITER_INITIALISING;
// With ACK_SUM in a checksum poll, the writer's 16-bit sum follows in bytes 1..2.
inline constexpr std::size_t kAckSum = 1;

// The firmware commands answer with their code inverted.
inline constexpr BYTE InvertedAck(BYTE code) {
    return static_cast<BYTE>(~code);
}

// The results the host gives meaning to, by the names it has always used.
inline constexpr int kResultOk = WRITER_OK;
inline constexpr int kResultChecksum = WRITER_ERROR_CHECKSUM;
inline constexpr int kResultUsb = WRITER_NO_ANSWER;
inline constexpr int kResultBusy = WRITER_BUSY;

// Model codes of ConnectToWriter by product id.
inline constexpr int kModel8009 = WRITER_MODEL_8009;
inline constexpr int kModel8007 = WRITER_MODEL_8007;
inline constexpr int kModel8023 = WRITER_MODEL_8023;
inline constexpr int kModel8043 = WRITER_MODEL_8043;
inline constexpr int kModelNone = WRITER_MODEL_NONE;

// Writer status block (acknowledgement of STATUS_SUB_WRITER).
namespace status {
inline constexpr std::size_t kCode =
    0; // a WriterCode: WRITER_OK idle, WRITER_BUSY, WRITER_INITIALISING, else an error
inline constexpr std::size_t kCommand = 1; // the command being run, 0 when none
inline constexpr std::size_t kArea = 2;
inline constexpr std::size_t kAddress = 3; // 24 bits
} // namespace status

// The device check's answer (USB_CMD_CHECK_DEVICE, 16 bits): the chip's ID. An OTP
// chip answers its ten-bit option id with kOtpIdPresent set, which tells a chip that
// answered from an empty socket (0); the OTP chips are the ones the writer programs
// with the algorithms of kOtpProgramIndices (the device description's program index).
namespace devicecheck {
inline constexpr WORD kOtpIdPresent = 0x400;
inline constexpr BYTE kOtpProgramIndices[] = {5, 6};
// The chips programmed with this algorithm answer an ID of two halves: the low byte of
// the IC's product id in bits 0..7, the low byte of its option id in bits 8..15. Every
// other chip answers its option id.
inline constexpr BYTE kTwoPartIdProgramIndex = 21;
inline constexpr WORD IdOf(BYTE programIndex, DWORD productId, DWORD optionId) {
    if (programIndex == kTwoPartIdProgramIndex)
        return static_cast<WORD>((productId & 0xFF) | ((optionId & 0xFF) << 8));
    return static_cast<WORD>(optionId);
}
} // namespace devicecheck

// Version record (acknowledgement of STATUS_SUB_VERSION).
namespace version {
inline constexpr std::size_t kVersion = 0; // 16 bits
inline constexpr std::size_t kType = 2;
inline constexpr std::size_t kPurpose = 3; // 16 bits
inline constexpr std::size_t kFlashRomId = 5;
inline constexpr std::size_t kMinor = 6;
} // namespace version

// Device-information acknowledgement of USB_CMD_DEVICE_INFO.
namespace devinfo {
inline constexpr std::size_t kFirmwareId = 3; // 16 bits
inline constexpr std::size_t kSignature = 5;  // 2 bytes, valid with a valid signature page
} // namespace devinfo

// The 312-byte writer-information block (data kind 15).
namespace writerinfo {
inline constexpr std::size_t kSize = 312;
inline constexpr std::size_t kLongId = 292; // 20 bytes
inline constexpr std::size_t kLongIdSize = 20;
inline constexpr std::size_t kId = 308; // 4 bytes: the writer ID, "%d%d%d%d"
} // namespace writerinfo

// The 64-byte smart-adapter block (data kind 14).
namespace smartadapter {
inline constexpr std::size_t kSize = 64;
inline constexpr std::size_t kPackageWord = 46; // 16 bits
} // namespace smartadapter

// Writer firmware flash.
namespace firmware {
inline constexpr std::size_t kFlashSize = 0x10000;
inline constexpr std::size_t kPageSize = 512;
inline constexpr DWORD kImageStart = 0x1200;
inline constexpr DWORD kSignaturePage = 124; // flash address 0xF800
inline constexpr DWORD kSignatureAddress = kSignaturePage * kPageSize;
// The pair that marks a complete firmware, written last by an update.
inline constexpr BYTE kSignature0 = 0x5A;
inline constexpr BYTE kSignature1 = 0xC3;
// What an update writes: the application from kImageStart up to and including the
// signature page (0x1200..0xF9FF), 0xE800 bytes.
inline constexpr DWORD kImageEnd = kSignatureAddress + kPageSize - 1;
inline constexpr DWORD kImageSize = kImageEnd + 1 - kImageStart;
// Where an application image names itself: its firmware identifier (16 bits) and
// minor version, in the last 16 bytes of the signature page, which the update writes
// with the rest of the image. A writer that starts an application reports them; an
// erased identifier (0xFFFF) names nothing.
inline constexpr DWORD kImageIdAddress = kImageEnd + 1 - 16; // 0xF9F0
inline constexpr DWORD kImageMinorAddress = kImageIdAddress + 2;
inline constexpr WORD kImageIdErased = 0xFFFF;
} // namespace firmware

// Area numbers of the chip commands.
inline constexpr BYTE kAreaProgram = 0;
inline constexpr BYTE kAreaVoice = 3;
inline constexpr BYTE kAreaWhole = 0xFF; // host side only: the whole-chip command
// Write IC into this area carries the lock map (in 32-byte pieces): 32 little-endian
// 16-bit lock words, whose bits the chip keeps. A lock bit, once set, stays set until
// the chip is erased.
inline constexpr BYTE kAreaLockMap = 0x80;
inline constexpr std::size_t kLockWords = 32;
inline constexpr std::size_t kLockMapBytes = 2 * kLockWords;
// A partial-lock bit locks program-area pages of this many elements.
inline constexpr DWORD kLockPageElements = 256;
// The device description's lock map gives one byte per such page: the lock word and
// bit that lock it, as the driver writes "word.bit" with the point left out (decimal).
struct LockBit {
    unsigned word;
    unsigned bit;
};
inline constexpr LockBit LockBitOfPage(BYTE mapByte) {
    return {mapByte / 10u, mapByte % 10u};
}
// The writer reports program-area addresses counted from this base.
inline constexpr DWORD kProgramAddressBase = 0x10000;

// The little-endian fields of every block.
using quillon::Le16;
using quillon::Le24;
using quillon::Le32;
using quillon::PutLe16;
using quillon::PutLe24;
using quillon::PutLe32;

// The 16-bit byte sum of a transfer: the low half of the system's one byte sum.
inline WORD Sum16(std::span<const BYTE> data) {
    return static_cast<WORD>(bytesum::Sum(data));
}

// ---- Command blocks: builders (host) and readers (writer) ----

inline constexpr Block StatusCommand(BYTE sub) {
    return {USB_CMD_STATUS, sub, 0, 0, 0, 0, 0, 0};
}

// The length of a transfer travels in 24 bits: a longer one would be announced cut
// short (16 MiB as 0 bytes), so callers refuse it before sending anything.
inline constexpr DWORD kMaxTransferLength = 0xFFFFFF;
inline constexpr bool FitsTransfer(DWORD length) {
    return length <= kMaxTransferLength;
}

// 0x01 / 0x82: kind, 24-bit length, sub-data type.
inline constexpr Block TransferCommand(bool download, BYTE kind, DWORD length, BYTE subType) {
    Block b{download ? USB_CMD_DOWNLOAD : USB_CMD_UPLOAD, kind};
    PutLe24(&b[2], length);
    b[5] = subType;
    return b;
}
struct TransferFields {
    BYTE kind;
    DWORD length;
    BYTE subType;
};
inline constexpr TransferFields ReadTransfer(const Block& b) {
    return {b[1], Le24(&b[2]), b[5]};
}

// Write, Verify, Read, BlankCheck: area, 24-bit size, then 24-bit offset.
inline constexpr Block RangeCommand(BYTE code, BYTE area, DWORD offset, DWORD size) {
    Block b{code, area};
    PutLe24(&b[2], size);
    PutLe24(&b[5], offset);
    return b;
}
// Erase: area, 16-bit offset, then 16-bit size (the other order, and narrower), both
// in pages of this many elements of the image.
inline constexpr DWORD kErasePageElements = 256;
inline constexpr Block EraseCommand(BYTE area, DWORD offset, DWORD size) {
    Block b{USB_CMD_ERASE, area};
    PutLe16(&b[2], offset);
    PutLe16(&b[4], size);
    return b;
}
struct RangeFields {
    BYTE area;
    DWORD offset;
    DWORD size;
};
inline constexpr RangeFields ReadRange(const Block& b) {
    if (b[0] == USB_CMD_ERASE)
        return {b[1], Le16(&b[2]), Le16(&b[4])};
    return {b[1], Le24(&b[5]), Le24(&b[2])};
}

// 0x14: type, 24-bit offset, 16-bit size, flag.
inline constexpr Block WriteIcCommand(BYTE type, DWORD offset, WORD size, BYTE flag) {
    Block b{USB_CMD_WRITE_IC, type};
    PutLe24(&b[2], offset);
    PutLe16(&b[5], size);
    b[7] = flag;
    return b;
}
struct WriteIcFields {
    BYTE type;
    DWORD offset;
    WORD size;
    BYTE flag;
};
inline constexpr WriteIcFields ReadWriteIc(const Block& b) {
    return {b[1], Le24(&b[2]), Le16(&b[5]), b[7]};
}

// 0x15 sub 2: address bits 0..7, address bit 8 in bit 7 ORed with the length, up to 4 data bytes.
inline constexpr std::size_t kSetRamMaxData = 4;
inline constexpr Block SetRamCommand(WORD address, BYTE length, const BYTE* data) {
    const BYTE n = length > kSetRamMaxData ? static_cast<BYTE>(kSetRamMaxData) : length;
    Block b{USB_CMD_SET, SET_RAM, static_cast<BYTE>(address), static_cast<BYTE>(((address >> 1) & 0x80) | n)};
    for (BYTE i = 0; i < n && data; ++i)
        b[4 + i] = data[i];
    return b;
}
// 0x96 sub 2: address as for the set, the length in the low bits.
inline constexpr Block GetRamCommand(WORD address, BYTE length) {
    return {USB_CMD_GET, GET_RAM, static_cast<BYTE>(address),
            static_cast<BYTE>(((address >> 1) & 0x80) | (length & 0x7F))};
}
// The RAM fields of either block: the 9-bit address and the length beside its top bit.
struct RamFields {
    WORD address;
    BYTE length;
};
inline constexpr RamFields ReadRam(const Block& b) {
    return {static_cast<WORD>(b[2] | ((b[3] & 0x80) << 1)), static_cast<BYTE>(b[3] & 0x7F)};
}

// 0x33 / 0x34: 16-bit flash address, 16-bit length.
inline constexpr Block FirmwareCommand(BYTE code, DWORD address, DWORD length) {
    Block b{code};
    PutLe16(&b[1], address);
    PutLe16(&b[3], length);
    return b;
}
struct FirmwareFields {
    WORD address;
    WORD length;
};
inline constexpr FirmwareFields ReadFirmware(const Block& b) {
    return {Le16(&b[1]), Le16(&b[3])};
}

// Feature report of the firmware page erase.
inline constexpr FeatureReport PageEraseReport(DWORD page) {
    return {0, USB_CMD_FW_PAGE_ERASE, static_cast<BYTE>(page), 0, 0, 0, 0, 0, 0};
}

// The writer ID as text: the four bytes' decimal values run together.
inline std::array<char, 16> WriterIdText(const BYTE* id4) {
    std::array<char, 16> text{};
    std::size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        BYTE v = id4[i];
        char digits[3];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v = static_cast<BYTE>(v / 10);
        } while (v);
        while (k)
            text[n++] = digits[--k];
    }
    return text;
}

} // namespace writer
