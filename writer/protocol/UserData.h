// The user-specified-data block (data kind DATA_TYPE_USER_SPECIFIED_DATA): the values
// the writer writes into every chip, different for each one (serial numbers,
// preloaded and calculated values, area sums). One group - a header, up to three
// records, their data areas and expression texts, and a 16-bit sum - or, for the gang
// writer, one such group per socket, each padded to a multiple of 64 bytes. All
// multi-byte fields are little-endian with no padding.
#pragma once

#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <span>

namespace writer::userdata {

// The group header.
inline constexpr std::size_t kRecHead = 0;    // kRecHeadMark
inline constexpr std::size_t kTypeCnt = 1;    // records in use, 0..kSlots
inline constexpr std::size_t kAddr = 2;       // kSlots x 16 bits: offset of each slot's data area, 0 none
inline constexpr std::size_t kSPLens = 8;     // 16 bits: length of one group, its sum included
inline constexpr std::size_t kHeaderSum = 15; // 8-bit two's complement of bytes 0..14
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr BYTE kRecHeadMark = 0xC5;
inline constexpr std::size_t kSlots = 3;

// A record (one per entry).
inline constexpr std::size_t kRecType = 0;       // RecordType, 0 an empty slot
inline constexpr std::size_t kRecDataType = 1;   // target area
inline constexpr std::size_t kRecOffset = 2;     // 24 bits: first written address
inline constexpr std::size_t kRecDataSize = 5;   // bits of one value: 8, 16, 24, 32
inline constexpr std::size_t kRecCheckHigh = 6;  // 1: the writer checks the addresses are blank
inline constexpr std::size_t kRecPack = 7;       // packing: kPackForm... | kPackUnit...
inline constexpr std::size_t kRecParams = 8;     // 7 bytes of type-specific parameters
inline constexpr std::size_t kRecCount = 8;      // 16 bits: number of values (types 1, 2)
inline constexpr std::size_t kRecExprStart = 10; // 32 bits: start value N (type 2)
inline constexpr std::size_t kRecStart = 8;      // 32 bits: counter start (types 4-7)
inline constexpr std::size_t kRecStep = 12;      // counter step k (types 6, 7)
inline constexpr std::size_t kRecSum = 15;       // 8-bit two's complement of bytes 0..14
inline constexpr std::size_t kRecordSize = 16;

// Target area values (kRecDataType) other than the converter's slot numbers.
inline constexpr BYTE kDataEEPROM = 2; // the data EEPROM ("EEData")

// Packing (kRecPack): the value's form in the high nibble, what one address holds in the low.
inline constexpr BYTE kPackFormMask = 0xF0;
inline constexpr BYTE kPackBinary = 0x30;
inline constexpr BYTE kPackBcd = 0xC0;
inline constexpr BYTE kPackUnitMask = 0x0F;
inline constexpr BYTE kPackByte = 0x03; // one byte per address
inline constexpr BYTE kPackWord = 0x0C; // one 16-bit word per address

inline constexpr std::size_t kExprSize = 64; // expression text in the block (type 2)
inline constexpr std::size_t kSumSize = 2;
inline constexpr std::size_t kGangSockets = 4;      // groups of the gang writer
inline constexpr std::size_t kGangAlign = 64;       // each gang group starts at a multiple of this
inline constexpr std::size_t kMaxBlockSize = 16384; // the writer's buffer for the whole block
inline constexpr BYTE kMaxGangStep = 63;            // a larger step wraps when multiplied by the sockets

enum RecordType : BYTE {
    REC_EMPTY = 0,
    REC_PRELOAD = 1,
    REC_EXPRESSION = 2,
    REC_AREA_SUM = 3,
    REC_COUNT_UP = 4,       // N+1
    REC_COUNT_DOWN = 5,     // N-1
    REC_COUNT_UP_STEP = 6,  // N+k
    REC_COUNT_DOWN_STEP = 7 // N-k
};

// The next values the writer is to write (data kind
// DATA_TYPE_CURRENT_USER_SPECIFIED_DATA): the number of records in use, then each
// record's next value, 32 bits.
namespace next {
inline constexpr std::size_t kCount = 0;
inline constexpr std::size_t kValues = 1;
inline constexpr std::size_t kValueSize = 4;
inline constexpr std::size_t kSize = kValues + kSlots * kValueSize;
} // namespace next

// Two's complement of the byte sum, kept to 8 bits (header and record sums).
inline BYTE Sum8Complement(std::span<const BYTE> data) {
    return static_cast<BYTE>(bytesum::Complement(data));
}

// Two's complement of the byte sum, kept to 16 bits (the sum that ends each group).
inline WORD Sum16Complement(std::span<const BYTE> data) {
    return static_cast<WORD>(bytesum::Complement(data));
}

} // namespace writer::userdata
