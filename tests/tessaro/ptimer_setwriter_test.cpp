// The timer's Set Writer block against bytes worked out by hand: which check
// boxes give which operation, configuration, lock byte and segment, and the
// blocks that are refused.
#include "tessaro/settings/PTimerSetWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ptimer::SetWriterStatus;

// A data-area record the converter might build; only its bytes matter here.
const std::vector<BYTE> kRecord = {0x20, 0x10, 0, 0, 0x00, 0x40, 0x00, 0, 0, 0, 0};

// Fills the first 11 bytes of out with kRecord and reports success; out must have room for them.
bool GoodRecord(std::span<BYTE> out) {
    std::copy(kRecord.begin(), kRecord.end(), out.begin());
    return true;
}

// Reads a 16-bit value low byte first; at + 1 must lie inside b.
WORD Le16At(const std::vector<BYTE>& b, std::size_t at) {
    return static_cast<WORD>(b[at] | (b[at + 1] << 8));
}

// The 16-bit two's complement of the byte sum of the first n bytes.
WORD SumOf(const std::vector<BYTE>& b, std::size_t n) {
    // Bytes summing to 0x0123 give 0x10000 - 0x0123 = 0xFEDD; a zero sum gives 0x10000, which the
    // cast cuts to 0.
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += b[i];
    return static_cast<WORD>(0x10000 - (sum & 0xFFFF));
}

// The expected size, operation, configuration and data type bytes, and whether a data segment
// follows.
struct BlockCase {
    const char* label;
    ptimer::SetWriterChecks checks;
    std::size_t size;
    BYTE operation, config, dataType;
    bool segment;
};

class SetWriterBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SetWriterBlocks, HandWorkedLayout) {
    const auto& c = GetParam();
    // Lock word 3 lands at byte 32 + 2 × 3 = 38, which must hold the mask's low byte 0xA5; the
    // power-on reset gives the configuration's 0x10.
    const ptimer::SetWriterChip chip{.byPowerOnReset = 1, .nLockDatAddr = 3, .nLockDatMask = 0x01A5};
    const auto got = ptimer::BuildSetWriterBlock(c.checks, chip, GoodRecord);
    ASSERT_EQ(got.status, SetWriterStatus::Ok);
    const auto& b = got.block;
    ASSERT_EQ(b.size(), c.size);
    EXPECT_EQ(Le16At(b, 0), c.size);
    EXPECT_EQ(b[2], c.operation);
    EXPECT_EQ(b[3], c.config);
    EXPECT_EQ(b[8], c.dataType);
    // With a segment, bytes 9-10 hold its offset 96 and byte 11 a count of one; the 11-byte record
    // follows at 96, so the block is 96 + 11 + 2 = 109 bytes, and 96 + 2 = 98 without it.
    EXPECT_EQ(Le16At(b, 9), c.segment ? 96 : 0);
    EXPECT_EQ(b[11], c.segment ? 1 : 0);
    EXPECT_EQ(b[32 + 6], c.checks.lock ? 0xA5 : 0);
    if (c.segment) {
        EXPECT_EQ(std::vector<BYTE>(b.begin() + 96, b.begin() + 107), kRecord);
    }
    // The last two bytes are the checksum of all bytes before them.
    EXPECT_EQ(Le16At(b, c.size - 2), SumOf(b, c.size - 2));
}

// Operation bits read from the rows: lock 0x20, program 0x04, verify 0x08, blank check 0x02 (0x2E
// for all); calibration sets 0x04 in the configuration instead, and a segment with data type 0x20
// comes only with program or verify.
INSTANTIATE_TEST_SUITE_P(
    Checks, SetWriterBlocks,
    ::testing::Values(
        BlockCase{"LockOnly", {.lock = true}, 98, 0x20, 0x10, 0x00, false},
        BlockCase{"ProgramVerify", {.program = true, .verify = true}, 109, 0x0C, 0x10, 0x20, true},
        BlockCase{"ProgramCalibration", {.program = true, .calibration = true}, 109, 0x04, 0x14, 0x20, true},
        BlockCase{"Everything",
                  {.blankCheck = true, .program = true, .verify = true, .lock = true, .calibration = true},
                  109,
                  0x2E,
                  0x14,
                  0x20,
                  true}),
    [](const auto& p) { return std::string(p.param.label); });

// Each refusal returns its status with an empty block; the lock words run from 0 to 31, so 32 and
// -1 are refused, and a failed record refuses the block too.
TEST(SetWriterRefused, Cases) {
    const ptimer::SetWriterChip good{.byPowerOnReset = 0, .nLockDatAddr = 31, .nLockDatMask = 0x80};
    struct Case {
        const char* label;
        ptimer::SetWriterChecks checks;
        ptimer::SetWriterChip chip;
        bool recordOk;
        SetWriterStatus status;
    };
    const Case cases[] = {
        {"nothing checked", {}, good, true, SetWriterStatus::NoOperation},
        {"calibration alone", {.calibration = true}, good, true, SetWriterStatus::CalibrationOnly},
        {"lock word past the map", {.lock = true}, {0, 32, 0x80}, true, SetWriterStatus::BadDeviceData},
        {"negative lock word",
         {.program = true, .lock = true},
         {0, -1, 0x80},
         true,
         SetWriterStatus::BadDeviceData},
        {"converter failed", {.verify = true}, good, false, SetWriterStatus::BadDeviceData},
    };
    for (const auto& c : cases) {
        const auto got = ptimer::BuildSetWriterBlock(
            c.checks, c.chip, [&](std::span<BYTE> out) { return c.recordOk && GoodRecord(out); });
        EXPECT_EQ(got.status, c.status) << c.label;
        EXPECT_TRUE(got.block.empty()) << c.label;
    }
    // The last lock word of the map is still inside it.
    const auto last = ptimer::BuildSetWriterBlock({.lock = true}, good, GoodRecord);
    ASSERT_EQ(last.status, SetWriterStatus::Ok);
    // Word 31 lands at 32 + 62, the map's last word.
    EXPECT_EQ(last.block[32 + 62], 0x80);
    // With power-on reset 0 the configuration byte stays 0.
    EXPECT_EQ(last.block[3], 0x00);
}

} // namespace
