// The auto-command block (data kind DATA_TYPE_AUTO_COMMAND): what the writer's
// stored Auto sequence does to each chip. The host builds it, the writer runs it;
// both read its fields through this header. All fields are little-endian with no
// padding; the block ends in a 16-bit checksum.
#pragma once

#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <optional>
#include <span>

namespace writer {

namespace autocmd {
inline constexpr std::size_t kLength = 0;            // 16 bits: the whole block, checksum included
inline constexpr std::size_t kOperation = 2;         // AUTO_OP_* bits
inline constexpr std::size_t kConfig = 3;            // AUTO_CFG_* bits
inline constexpr std::size_t kEraseDataType = 4;     // AUTO_AREA_* bits of the erase segment
inline constexpr std::size_t kEraseRomAddr = 5;      // 16 bits: the erase segment's offset, 0 without Erase
inline constexpr std::size_t kEraseAddrCount = 7;    // records in the erase segment
inline constexpr std::size_t kProgramDataType = 8;   // AUTO_AREA_* bits of the program segment
inline constexpr std::size_t kProgramRomAddr = 9;    // 16 bits: the program segment's offset, 0 when none
inline constexpr std::size_t kProgramAddrCount = 11; // records in the program segment
inline constexpr std::size_t kRomConfig = 12;        // AUTO_WHOLE_* bits
inline constexpr std::size_t kBurnLimit = 13;        // 32 bits: burns allowed in security mode
inline constexpr std::size_t kLockMap = 32;          // 32 little-endian 16-bit lock words
inline constexpr std::size_t kLockMapSize = 64;
inline constexpr std::size_t kHeaderSize = 96; // the segments follow
inline constexpr std::size_t kChecksumSize = 2;
inline constexpr std::size_t kMinSize = kHeaderSize + kChecksumSize; // a block with no segment
inline constexpr std::size_t kRecordSize = 11;                       // one ROM ranged record
inline constexpr DWORD kDefaultBurnLimit = 10;
inline constexpr std::size_t kMaxBlockSize = 0xFFFF; // the 16-bit length field's reach

// A ROM ranged record: where one address range of an area lies in the writer's flash
// and in the chip. The converter builds and reads them; these name its fields.
inline constexpr std::size_t kRecDataType = 0; // the device description's data-type value
inline constexpr std::size_t kRecSize = 1;     // 24 bits: bytes
inline constexpr std::size_t kRecFlash = 4;    // 24 bits: address in the writer's flash
inline constexpr std::size_t kRecChip = 7;     // 24 bits: address in the chip
inline constexpr std::size_t kRecShift = 10;   // address shift

// A range list: one count byte, then {start, end} pairs of 24 bits each. One area's
// list is built in a buffer of 64 records, so it carries at most 64 ranges.
inline constexpr std::size_t kRangeEntrySize = 6;
inline constexpr std::size_t kMaxRanges = 64;
inline constexpr std::size_t kRangeBufferSize = kMaxRanges * kRecordSize; // 704
} // namespace autocmd

// byOperation: the steps of the sequence.
enum : BYTE {
    AUTO_OP_ERASE = 0x01,
    AUTO_OP_BLANK_CHECK = 0x02,
    AUTO_OP_PROGRAM = 0x04,
    AUTO_OP_VERIFY = 0x08,
    AUTO_OP_USER_DATA = 0x10,
    AUTO_OP_LOCK = 0x20,
};
// The steps that act on the chip's memory; user data alone is no sequence.
inline constexpr BYTE kAutoChipSteps =
    AUTO_OP_ERASE | AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM | AUTO_OP_VERIFY | AUTO_OP_LOCK;

// byConfig.
enum : BYTE {
    AUTO_CFG_CHECK_ID = 0x01,
    AUTO_CFG_PLUG_AND_BURN = 0x02,
    AUTO_CFG_ERASE_WHOLE_CHIP = 0x08,
    AUTO_CFG_POWER_ON_RESET = 0x10,
    AUTO_CFG_RC_CALIBRATION = 0x20,
    AUTO_CFG_LDO_CALIBRATION = 0x40,
    AUTO_CFG_TEMP_CALIBRATION = 0x80,
};

// Area bits of a segment.
enum : BYTE {
    AUTO_AREA_PROGRAM = 0x80,
    AUTO_AREA_OPTION = 0x40,
    AUTO_AREA_DATA = 0x20,
    AUTO_AREA_VOICE = 0x10,
};

// byROMConfig: the areas a step takes whole.
enum : BYTE {
    AUTO_WHOLE_ERASE_PROGRAM = 0x01,
    AUTO_WHOLE_ERASE_VOICE = 0x02,
    AUTO_WHOLE_PROGRAM = 0x04,
    AUTO_WHOLE_VOICE = 0x08,
    AUTO_WHOLE_DATA = 0x10,
};

// The 16-bit two's complement of the byte sum of everything before the checksum.
inline WORD AutoCommandChecksum(std::span<const BYTE> body) {
    return static_cast<WORD>(bytesum::Complement(body));
}

// The header fields that decide what the sequence does.
struct AutoCommandFields {
    WORD length = 0;
    BYTE operation = 0;
    BYTE config = 0;
    BYTE eraseAreas = 0;
    BYTE programAreas = 0;
    BYTE romConfig = 0;
    DWORD burnLimit = 0;
    bool checksumOk = false;
};

// The fields of a block, or nothing when it is shorter than a header and checksum or
// shorter than its own length field says.
inline std::optional<AutoCommandFields> ReadAutoCommand(std::span<const BYTE> block) {
    using namespace autocmd;
    if (block.size() < kMinSize)
        return std::nullopt;
    AutoCommandFields f;
    f.length = quillon::Le16(&block[kLength]);
    if (f.length < kMinSize || f.length > block.size())
        return std::nullopt;
    f.operation = block[kOperation];
    f.config = block[kConfig];
    f.eraseAreas = block[kEraseDataType];
    f.programAreas = block[kProgramDataType];
    f.romConfig = block[kRomConfig];
    f.burnLimit = quillon::Le32(&block[kBurnLimit]);
    f.checksumOk = quillon::Le16(&block[f.length - kChecksumSize]) ==
                   AutoCommandChecksum(block.first(f.length - kChecksumSize));
    return f;
}

// Writes the length and the checksum of a block whose other bytes are in place.
inline void SealAutoCommand(std::span<BYTE> block) {
    quillon::PutLe16(&block[autocmd::kLength], static_cast<DWORD>(block.size()));
    quillon::PutLe16(&block[block.size() - autocmd::kChecksumSize],
                     AutoCommandChecksum(block.first(block.size() - autocmd::kChecksumSize)));
}

} // namespace writer
