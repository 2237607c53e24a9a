// Byte layouts of the areas the converter hands to the writer: the device-description
// area (DDF), the RC data area, the package area, trim records and ROM-ranged records.
// Header-only and free of the converter's internals, so the operation layer's tests
// and the writer simulator can check what reached the writer against the same table.
#pragma once

#include "common/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace lathom::layout {

// ---------------------------------------------------------------------------------
// Device-description area: 98 fields per chip in this order, no padding.

struct DdfFieldDef {
    std::string_view name;
    std::uint16_t maxLen;
    bool variable; // may shrink below maxLen
    bool param;    // editable by name from outside
};

inline constexpr std::size_t kDdfFieldCount = 98;

// clang-format off
inline constexpr std::array<DdfFieldDef, kDdfFieldCount> kDdfFields{{
    {"DDSize", 2, false, false},        {"DeviceName", 12, false, true},
    {"Version", 1, false, true},        {"PID", 1, false, true},
    {"DataSize", 3, false, true},       {"DataStartAddr", 3, false, true},
    {"DataType0", 1, false, true},      {"DataSize0", 3, false, true},
    {"DataAddrInFlash0", 3, false, true}, {"DataAddrInChip0", 3, false, true},
    {"AddrShift0", 1, false, true},
    {"DataType1", 1, false, true},      {"DataSize1", 3, false, true},
    {"DataAddrInFlash1", 3, false, true}, {"DataAddrInChip1", 3, false, true},
    {"AddrShift1", 1, false, true},
    {"DataType2", 1, false, true},      {"DataSize2", 3, false, true},
    {"DataAddrInFlash2", 3, false, true}, {"DataAddrInChip2", 3, false, true},
    {"AddrShift2", 1, false, true},
    {"DataType3", 1, false, true},      {"DataSize3", 3, false, true},
    {"DataAddrInFlash3", 3, false, true}, {"DataAddrInChip3", 3, false, true},
    {"AddrShift3", 1, false, true},
    {"DataType4", 1, false, true},      {"DataSize4", 3, false, true},
    {"DataAddrInFlash4", 3, false, true}, {"DataAddrInChip4", 3, false, true},
    {"AddrShift4", 1, false, true},
    {"VDD1", 1, false, true},           {"VDD2", 1, false, true},
    {"VPP1", 1, false, true},           {"VPP2", 1, false, true},
    {"PowerReadyTime", 1, false, true}, {"PowerTolerance", 1, false, true},
    {"CSChange", 1, false, true},       {"RWChange", 1, false, true},
    {"FunMap1", 1, false, true},        {"ClockWidth", 1, false, true},
    {"WriteSetup", 1, false, true},     {"WriteHold", 1, false, true},
    {"ReadValid", 1, false, true},      {"WriteWait", 1, false, true},
    {"WriteWaitCount", 1, false, true}, {"FuncMap", 1, false, true},
    {"DataCLK", 1, false, true},        {"AddrCLK", 1, false, true},
    {"EEADDClk", 1, false, true},       {"RetryCount", 1, false, true},
    {"DummyClkCount", 2, false, true},  {"DummyTime", 1, false, true},
    {"VoiceWriteWait", 1, false, true}, {"HandlerStart", 1, false, true},
    {"EraseWait", 1, false, true},      {"OID", 2, false, true},
    {"OID_Offset", 1, false, true},     {"MatchLen", 1, false, false},
    {"MatchPattern", 4, false, false},  {"PCP_Offset", 3, false, true},
    {"PCP_Mask", 1, false, true},       {"DCP_Offset", 3, false, true},
    {"DCP_Mask", 1, false, true},       {"PowerOnCmdPtr", 2, false, false},
    {"LockMapSize", 1, false, false},   {"LockMapType", 1, false, false},
    {"LockMapData", 1000, true, false}, {"IgnoreMapSize", 1, false, false},
    {"IgnoreMapData", 128, true, false}, {"CheckMapSize", 1, false, false},
    {"CheckMapData", 128, true, false}, {"CommandSize", 1, false, false},
    {"CommandOP", 63, false, false},    {"ProgramVDD", 2, false, true},
    {"ProgramVPP", 2, false, true},     {"VerifyVDD", 2, false, true},
    {"EncodeOptionSize", 1, false, false}, {"EncodeOptionTable", 64, true, false},
    {"VerifyVPP", 2, false, true},      {"Reserved", 38, false, false},
    {"BodyPropertyFlag", 1, false, true}, {"ISPBLSize", 1, false, true},
    {"BLLockAddr", 1, false, true},     {"BLLockMask", 1, false, true},
    {"InitialBlockValue", 1, false, true}, {"InitialBlockValueH", 1, false, true},
    {"PROMwidth", 1, false, true},      {"ProtectionBitAddress", 1, false, true},
    {"ProtectionBitMask", 1, false, true}, {"DataPagebufferSize", 1, false, false},
    {"FuncMap2", 1, false, true},       {"BodyPropertyFlag2", 1, false, true},
    {"PromIndx", 1, false, false},      {"BodyPropertyFlag3", 1, false, false},
    {"RealROMSize", 3, false, false},   {"Reserved2", 32, false, false},
    {"CheckSum", 2, false, false},
}};
// clang-format on

// Indices of the fields the converter and its readers address directly.
enum DdfField : std::size_t {
    kDDSize = 0,
    kDeviceName = 1,
    kVersion = 2,
    kDataSize = 4,
    kDataType0 = 6,
    kFuncMap = 46,
    kPowerOnCmdPtr = 64,
    kLockMapSize = 65,
    kLockMapData = 67,
    kIgnoreMapSize = 68,
    kIgnoreMapData = 69,
    kCheckMapSize = 70,
    kCheckMapData = 71,
    kCommandSize = 72,
    kCommandOP = 73,
    kEncodeOptionSize = 77,
    kEncodeOptionTable = 78,
    kDdfCheckSum = 97,
};

// The bit of FunMap1 that has the writer write the IC protection area along with the
// chip (the internal-functions dialog's "Write IT!").
inline constexpr std::uint8_t kFunMap1WriteIcProtection = 0x04;

// Index of DataType<slot> (slot 0-4); the slot's other fields follow it in the order
// DataSize, DataAddrInFlash, DataAddrInChip, AddrShift.
constexpr std::size_t DataTypeIndex(unsigned slot) {
    return kDataType0 + 5 * slot;
}

// What an image record's DataType byte says the image is. Data images take other
// values below kDataTypeOption (by the IC's body type and data area).
inline constexpr std::uint8_t kDataTypeNone = 0;
inline constexpr std::uint8_t kDataTypeCode = 0x01;
inline constexpr std::uint8_t kDataTypeVoice = 0x41;
inline constexpr std::uint8_t kDataTypeVoiceExternal = 0x49; // voice at chip address 0xF0000000
inline constexpr std::uint8_t kDataTypeOption = 0x80;        // the bit every option type carries
constexpr bool IsVoiceDataType(std::uint8_t type) {
    return type == kDataTypeVoice || type == kDataTypeVoiceExternal;
}

// Index of a DDF field by its exact name, resolved at compile time so a misspelt
// name does not build.
consteval std::size_t DdfField(std::string_view name) {
    for (std::size_t i = 0; i < kDdfFieldCount; ++i)
        if (kDdfFields[i].name == name)
            return i;
    throw std::logic_error("no DDF field of that name");
}

// The blank value of each image: the byte its area of the chip holds once erased,
// which the writer erases to and blank-checks against. The driver gives it for the
// data area (the braced number after its size, "256{0}"); every other area, and a
// data area without one, is blank at 0xFF. The description carries it in the first
// bytes of Reserved2, one per image record (0-4), inverted, so that the zero bytes
// of a description that names no blank value read as 0xFF.
inline constexpr std::size_t kBlankValues = DdfField("Reserved2");
inline constexpr std::size_t kBlankValueCount = 5; // records 0-4
inline constexpr std::uint8_t kDefaultBlankValue = 0xFF;
constexpr std::uint8_t StoredBlankValue(std::uint8_t blank) {
    return static_cast<std::uint8_t>(blank ^ kDefaultBlankValue);
}
constexpr std::uint8_t BlankValueOf(std::uint8_t stored) {
    return static_cast<std::uint8_t>(stored ^ kDefaultBlankValue);
}

constexpr std::size_t DdfMaxChipSize() {
    std::size_t total = 0;
    for (const auto& f : kDdfFields)
        total += f.maxLen;
    return total;
}
constexpr std::size_t DdfMinChipSize() {
    std::size_t total = 0;
    for (const auto& f : kDdfFields)
        total += f.variable ? 0 : f.maxLen;
    return total;
}
inline constexpr std::size_t kDdfMaxChipSize = DdfMaxChipSize(); // 1607
inline constexpr std::size_t kDdfMinChipSize = DdfMinChipSize(); // 287
inline constexpr std::size_t kDdfAreaLimit = 1792;               // both chips together
static_assert(kDdfMaxChipSize == 1607 && kDdfMinChipSize == 287);

// Offset of a field that lies before the first variable field (fields 0-67).
constexpr std::size_t DdfFixedOffset(std::size_t index) {
    std::size_t off = 0;
    for (std::size_t i = 0; i < index && i < kLockMapData; ++i)
        off += kDdfFields[i].maxLen;
    return off;
}
static_assert(DdfFixedOffset(kVersion) == 14 && DdfFixedOffset(kPowerOnCmdPtr) == 119 &&
              DdfFixedOffset(kLockMapData) == 123);

// Where one chip's description keeps the function maps that the host reads back from
// the writer and changes after the converter built the description.
inline constexpr std::size_t kDdfFunMap1 = DdfFixedOffset(DdfField("FunMap1"));
inline constexpr std::size_t kDdfFuncMap = DdfFixedOffset(kFuncMap);
static_assert(kDdfFunMap1 == 85 && kDdfFuncMap == 92);

// Where each field of one chip's DDF lies, recovered from the bytes alone. The lock
// map's size byte keeps only the low 8 bits of its length, so the length is the one
// candidate (size + 256k, at most 1000) for which DDSize, PowerOnCmdPtr and the other
// size bytes agree. Empty when the bytes are not one well-formed chip area.
struct DdfFieldSpans {
    std::array<std::uint32_t, kDdfFieldCount> offset{};
    std::array<std::uint32_t, kDdfFieldCount> length{};
    std::uint32_t total = 0;
};

inline std::uint32_t ReadLE(std::span<const std::uint8_t> bytes, std::size_t off, std::size_t len) {
    return off < bytes.size() ? quillon::LeN(bytes.data() + off, std::min(len, bytes.size() - off)) : 0;
}

// The size of the first chip's voice image (its first voice record), 0 when the area
// names none or is too short to hold the records.
inline std::uint32_t VoiceImageSize(std::span<const std::uint8_t> ddf) {
    for (unsigned slot = 1; slot <= 4; ++slot) {
        const std::size_t type = DdfFixedOffset(DataTypeIndex(slot));
        const std::size_t size = DdfFixedOffset(DataTypeIndex(slot) + 1);
        if (ddf.size() < size + 3)
            return 0;
        if (IsVoiceDataType(ddf[type]))
            return ReadLE(ddf, size, 3);
    }
    return 0;
}

inline std::optional<DdfFieldSpans> LocateDdfFields(std::span<const std::uint8_t> chip) {
    if (chip.size() < kDdfMinChipSize)
        return std::nullopt;
    const std::uint32_t ddSize = ReadLE(chip, 0, 2);
    const std::uint32_t cmdPtr = ReadLE(chip, DdfFixedOffset(kPowerOnCmdPtr), 2);
    if (ddSize > chip.size() || ddSize < kDdfMinChipSize)
        return std::nullopt;
    for (std::uint32_t lock = chip[DdfFixedOffset(kLockMapSize)]; lock <= 1000; lock += 256) {
        DdfFieldSpans s;
        std::uint32_t off = 0;
        bool ok = true;
        for (std::size_t i = 0; i < kDdfFieldCount && ok; ++i) {
            std::uint32_t len = kDdfFields[i].maxLen;
            if (i == kLockMapData)
                len = lock;
            else if (kDdfFields[i].variable) {
                // The size byte just before the map (or the option table) gives its length.
                if (off == 0 || off > ddSize)
                    ok = false;
                else
                    len = chip[off - 1];
                if (len > kDdfFields[i].maxLen)
                    ok = false;
            }
            s.offset[i] = off;
            s.length[i] = len;
            off += len;
            if (off > ddSize)
                ok = false;
        }
        if (ok && off == ddSize && s.offset[kCommandSize] == cmdPtr) {
            s.total = off;
            return s;
        }
    }
    return std::nullopt;
}

// 16-bit two's-complement byte sum: the value that makes the bytes plus the sum,
// read as a little-endian word, add up to 0 modulo 0x10000.
inline std::uint16_t ComplementSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t s = 0;
    for (auto b : bytes)
        s += b;
    return static_cast<std::uint16_t>((0x10000u - (s & 0xFFFFu)) & 0xFFFFu);
}

// True when the bytes before the last two, plus the last two read as one
// little-endian word, add up to 0 modulo 0x10000: how the writer checks a chip's
// DDF, each RC group and the package area.
inline bool CheckSumHolds(std::span<const std::uint8_t> bytesWithSum) {
    if (bytesWithSum.size() < 2)
        return false;
    std::uint32_t s = 0;
    for (std::size_t i = 0; i + 2 < bytesWithSum.size(); ++i)
        s += bytesWithSum[i];
    s += quillon::Le16(&bytesWithSum[bytesWithSum.size() - 2]);
    return (s & 0xFFFFu) == 0;
}

// ---------------------------------------------------------------------------------
// RC data area: 116 fixed fields per chip (218 bytes) in six check-summed groups.

struct RcFieldDef {
    std::string_view name;
    std::uint8_t len;
    bool param;
    std::uint8_t group;
};

inline constexpr std::size_t kRcFieldCount = 116;

// clang-format off
inline constexpr std::array<RcFieldDef, kRcFieldCount> kRcFields{{
    {"Length", 1, false, 1}, {"CalibrationFlag", 1, true, 1}, {"CalibrationProtectAddr", 3, true, 1},
    {"CalibrationMask", 1, true, 1}, {"IRCTimer", 2, false, 1}, {"FreqReadyTime", 1, true, 1},
    {"FreqReadyTime2", 1, true, 1}, {"R_Count", 2, false, 1}, {"R_Tolerance", 2, false, 1},
    {"R_CalibrationAddr", 3, true, 1}, {"R_CalibrationSize", 1, true, 1}, {"R_CalibrationShift", 1, true, 1},
    {"R_ProgramAddr", 3, true, 1}, {"R_ProgramSize", 1, true, 1}, {"R_ProgramShift", 1, true, 1},
    {"C_Count", 2, false, 1}, {"C_Tolerance", 2, false, 1}, {"C_CalibrationAddr", 3, true, 1},
    {"C_CalibrationSize", 1, true, 1}, {"C_CalibrationShift", 1, true, 1}, {"C_ProgramAddr", 3, true, 1},
    {"C_ProgramSize", 1, true, 1}, {"C_ProgramShift", 1, true, 1}, {"RCFreqAddr", 3, true, 1},
    {"RCFreqMask", 1, true, 1}, {"RCFreqValue", 1, false, 1}, {"OSCAddr", 3, true, 1},
    {"OSCMask", 1, true, 1}, {"OSCValue", 1, false, 1}, {"TrimRCVDD", 2, true, 1},
    {"CheckSum", 2, false, 1},
    {"NewFormatTag", 1, false, 2}, {"NewFormatSize", 1, false, 2}, {"RCDataCount", 1, false, 2},
    {"1_TrimVDDAddr", 1, false, 2}, {"1_TrimVDDMask", 2, false, 2}, {"2_TrimVDDAddr", 1, false, 2},
    {"2_TrimVDDMask", 2, false, 2}, {"CheckSum2", 2, false, 2},
    {"NewHIRCFormat", 1, false, 3}, {"R_EXT_Tolerance", 2, false, 3}, {"R_EXT_CalibrationAddr", 3, false, 3},
    {"R_EXT_CalibrationSize", 1, false, 3}, {"R_EXT_CalibrationShift", 1, false, 3},
    {"R_EXT_ProgramAddr", 3, false, 3}, {"R_EXT_ProgramSize", 1, false, 3}, {"R_EXT_ProgramShift", 1, false, 3},
    {"C_EXT_Tolerance", 2, false, 3}, {"C_EXT_CalibrationAddr", 3, false, 3},
    {"C_EXT_CalibrationSize", 1, false, 3}, {"C_EXT_CalibrationShift", 1, false, 3},
    {"C_EXT_ProgramAddr", 3, false, 3}, {"C_EXT_ProgramSize", 1, false, 3}, {"C_EXT_ProgramShift", 1, false, 3},
    {"CheckSum3", 2, false, 3},
    {"IRCModeAddr", 3, false, 4}, {"IRCModeMask", 1, false, 4}, {"LIRCCount", 2, false, 4},
    {"LIRCTolerance", 2, false, 4}, {"L_CalibrationAddr", 3, false, 4}, {"L_CalibrationSize", 1, false, 4},
    {"L_CalibrationShift", 1, false, 4}, {"L_ProgramAddr", 3, false, 4}, {"L_ProgramSize", 1, false, 4},
    {"L_ProgramShift", 1, false, 4}, {"H_CalibrationAddr", 3, false, 4}, {"H_CalibrationSize", 1, false, 4},
    {"H_CalibrationShift", 1, false, 4}, {"H_ProgramAddr", 3, false, 4}, {"H_ProgramSize", 1, false, 4},
    {"H_ProgramShift", 1, false, 4}, {"LIRCFreqAddr", 3, false, 4}, {"LIRCFreqMask", 1, false, 4},
    {"LIRCFreqValue", 1, false, 4}, {"CheckSum4", 2, false, 4},
    {"DividerSelectAddr", 3, false, 5}, {"DividerSelectMask", 1, false, 5},
    {"HIRCDividerSelectValue", 1, false, 5}, {"LIRCDividerSelectValue", 1, false, 5},
    {"MIRCDividerSelectValue", 1, false, 5}, {"Reserve", 25, false, 5}, {"CheckSum5", 2, false, 5},
    {"MIRCLength", 1, false, 6}, {"MIRCCalibrationFlag", 1, false, 6}, {"MIRCCalibrationProtectAddr", 3, false, 6},
    {"MIRCCalibrationMask", 1, false, 6}, {"MIRCTimer", 2, false, 6}, {"MIRCFreqReadyTime", 1, false, 6},
    {"MIRCFreqReadyTime2", 1, false, 6}, {"MIRC_R_Count", 2, false, 6}, {"MIRC_R_Tolerance", 2, false, 6},
    {"MIRC_R_CalibrationAddr", 3, false, 6}, {"MIRC_R_CalibrationSize", 1, false, 6},
    {"MIRC_R_CalibrationShift", 1, false, 6}, {"MIRC_R_ProgramAddr", 3, false, 6},
    {"MIRC_R_ProgramSize", 1, false, 6}, {"MIRC_R_ProgramShift", 1, false, 6}, {"MIRC_C_Count", 2, false, 6},
    {"MIRC_C_Tolerance", 2, false, 6}, {"MIRC_C_CalibrationAddr", 3, false, 6},
    {"MIRC_C_CalibrationSize", 1, false, 6}, {"MIRC_C_CalibrationShift", 1, false, 6},
    {"MIRC_C_ProgramAddr", 3, false, 6}, {"MIRC_C_ProgramSize", 1, false, 6},
    {"MIRC_C_ProgramShift", 1, false, 6}, {"MIRCFreqAddr", 3, false, 6}, {"MIRCFreqMask", 1, false, 6},
    {"MIRCFreqValue", 1, false, 6}, {"MIRCOSCAddr", 3, false, 6}, {"MIRCOSCMask", 1, false, 6},
    {"MIRCOSCValue", 1, false, 6}, {"MIRCModeAddr", 3, false, 6}, {"MIRCModeMask", 1, false, 6},
    {"MIRCFlag", 1, false, 6}, {"Reserve", 4, false, 6}, {"CheckSum6", 2, false, 6},
}};
// clang-format on

inline constexpr std::size_t kRcChipSize = 218;
inline constexpr std::size_t kRcAreaLimit = 256;
inline constexpr std::size_t kRcGroupCount = 6;

// Check-sum field index of each group (groups 1-6); a group's fields run from the
// previous group's check sum + 1 to its own.
inline constexpr std::array<std::size_t, kRcGroupCount> kRcGroupCheckSum{30, 38, 54, 74, 81, 115};

constexpr std::size_t RcOffset(std::size_t index) {
    std::size_t off = 0;
    for (std::size_t i = 0; i < index; ++i)
        off += kRcFields[i].len;
    return off;
}
static_assert(RcOffset(kRcFieldCount) == kRcChipSize && RcOffset(115) == 216 && RcOffset(82) == 159);

// Bytes of group g (0-5) with its check sum; the writer reads the first two as the
// Length and NewFormatSize bytes and the last as MIRCLength.
constexpr std::size_t RcGroupSize(std::size_t g) {
    const std::size_t first = g == 0 ? 0 : kRcGroupCheckSum[g - 1] + 1;
    return RcOffset(kRcGroupCheckSum[g] + 1) - RcOffset(first);
}
static_assert(RcGroupSize(0) == 52 && RcGroupSize(1) == 11 && RcGroupSize(2) == 27 && RcGroupSize(3) == 35 &&
              RcGroupSize(4) == 34 && RcGroupSize(5) == 59);
static_assert(kRcFields[30].name == "CheckSum" && kRcFields[38].name == "CheckSum2" &&
              kRcFields[54].name == "CheckSum3" && kRcFields[74].name == "CheckSum4" &&
              kRcFields[81].name == "CheckSum5" && kRcFields[115].name == "CheckSum6");

// ---------------------------------------------------------------------------------
// Package (ASIC) area: a 16-byte header, 256 bytes per package, a 2-byte check sum.

struct PackFieldDef {
    std::string_view name;
    std::uint16_t len;
};

inline constexpr std::array<PackFieldDef, 5> kPackHeaderFields{{
    {"ASICSize", 2},
    {"PackageNum", 1},
    {"SelectedPackOffset", 2},
    {"Reserved", 11},
    {"CheckSum", 2},
}};

inline constexpr std::array<PackFieldDef, 11> kPackFields{{
    {"ASICFlag", 1},
    {"SocketID", 2},
    {"SocketLifeCount", 4},
    {"PackageName", 16},
    {"OldPinDef", 98},
    {"NewPinDef", 98},
    {"IOCSel", 4},
    {"SPIOC", 4},
    {"DPOC", 2},
    {"FreqDivider", 2},
    {"Reserved", 25},
}};

inline constexpr std::size_t kPackHeaderSize = 16; // before the first package
inline constexpr std::size_t kPackageSize = 256;
inline constexpr std::size_t kPackNewPinDefOffset = 121;
inline constexpr std::size_t kPackPinWords = 49;
inline constexpr std::size_t kPackSelectedOffsetPos = 3;
inline constexpr std::uint8_t kAsicFlagIcp = 0x04; // ICP/DICE package, or DIP conversion applied

constexpr std::size_t PackAreaSize(std::size_t packages) {
    return kPackHeaderSize + kPackageSize * packages + 2;
}

// ---------------------------------------------------------------------------------
// Trim records and ROM-ranged records.

inline constexpr std::size_t kTrimBufferSize = 1024;
inline constexpr std::size_t kRomRangedRecordSize = 11; // type, len(3), flash(3), chip(3), shift
inline constexpr std::size_t kRangeEntrySize = 6;       // start(3), end(3); the list starts with n

} // namespace lathom::layout
