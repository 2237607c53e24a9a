/*
 * Tests hold the CRC-16 routines against fixed results for the nine ASCII digits and against a
 * reference that works one bit at a time with polynomial 0x1021, most significant bit first, no
 * reflection and no final XOR. CalculateCRC takes data, length, start value and a build flag; with
 * the flag set it returns 0 without reading the data. A run split in two and chained through the
 * start value must match a single pass, and a zero length returns the start unchanged. Random data
 * at every start offset from 0 to 8, in lengths stepping by 7, must agree with the reference.
 */
#include "tessaro/core/CRC16.h"

#include "records_test_util.h"

#include <gtest/gtest.h>

namespace {

const BYTE kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The rule itself, one bit at a time, against which the table-driven code is held.
WORD BitwiseCrc(const BYTE* data, std::size_t n, WORD crc) {
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte enters the high half of the register; the eight shifts that follow move it out
        // bit by bit, folding in 0x1021 whenever a 1 leaves bit 15.
        crc = static_cast<WORD>(crc ^ (data[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = static_cast<WORD>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST(Crc16, CheckValues) {
    EXPECT_EQ(CalculateCRC(kDigits, 9, 0, 0), 0x31C3u);
    // Starting from 0xFFFF instead of 0 gives a different result for the same nine bytes, so the
    // start value really seeds the register.
    EXPECT_EQ(CalculateCRC(kDigits, 9, 0xFFFF, 0), 0x29B1u);
    // Only the low 16 bits of the starting value count.
    EXPECT_EQ(CalculateCRC(kDigits, 9, 0xABCDFFFF, 0), 0x29B1u);
    // Entry 1 equals the polynomial itself: byte 1 enters as 0x0100, seven shifts bring it to
    // 0x8000, and the eighth shifts it out and XORs in 0x1021.
    EXPECT_EQ(crc16::kTable[1], 0x1021);
    EXPECT_EQ(crc16::kTable[0xFF], crc16::_crc(0xFF));
}

TEST(Crc16, ChainedEqualsOnePassAndEmptyKeepsStart) {
    const DWORD first = CalculateCRC(kDigits, 4, 0, 0);
    // The CRC of the first four digits, passed in as the start for the remaining five, gives the
    // same value as one pass over all nine.
    EXPECT_EQ(CalculateCRC(kDigits + 4, 5, first, 0), 0x31C3u);
    EXPECT_EQ(CalculateCRC(kDigits, 0, 0x1234, 0), 0x1234u);
    EXPECT_EQ(CRC16(nullptr, 0, 0xBEEF), 0xBEEF);
}

TEST(Crc16, BuildFlagComputesNothingAndTableNeedsNoBuild) {
    EXPECT_EQ(CalculateCRC(kDigits, 9, 0, 1), 0u);
    // Even a null pointer with length 100 returns 0 when the build flag is set, so that call never
    // touches the data.
    EXPECT_EQ(CalculateCRC(nullptr, 100, 0, 1), 0u);
    InitCRCTable();
    // Earlier tests got the same value without calling InitCRCTable, so the table works with or
    // without it.
    EXPECT_EQ(CalculateCRC(kDigits, 9, 0, 0), 0x31C3u);
}

TEST(Crc16, EveryLengthAndAlignmentMatchesTheBitwiseRule) {
    const auto data = records_test::RandomBytes(300, 5);
    for (std::size_t start = 0; start < 9; ++start) {
        for (std::size_t n = 0; start + n <= data.size(); n += 7) {
            // The start value changes with each length, so starts other than 0 and 0xFFFF are
            // covered too.
            const WORD init = static_cast<WORD>(n * 2654435761u);
            ASSERT_EQ(CRC16(data.data() + start, static_cast<DWORD>(n), init),
                      BitwiseCrc(data.data() + start, n, init))
                << "start " << start << " length " << n;
        }
    }
}

} // namespace
