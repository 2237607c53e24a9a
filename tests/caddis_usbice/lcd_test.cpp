// The LCD segment maps of types 9 and 12, and the USB emulator's captured
// LCD-RAM writes read back through the LCD exports.
#include "caddis/Caddis.h"
#include "caddis/lcd/LcdConvert.h"
#include "caddis/legacy/LegacyTest.h"
#include "platform/clock.h"
#include "sim/emulator/inproc/InProcessEmulator.h"
#include "sim/usbice/inproc/InProcessUsbIce.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using caddis::lcd::Map;
using Header = std::array<BYTE, 8>;

// The map keeps 8 bytes per row: bit segment % 8 of byte row * 8 + segment / 8. For row 12,
// segment 11 this is byte 97, bit 3, the value checked just below.
bool Segment(const Map& map, int row, int segment) {
    return (map[static_cast<std::size_t>(row * 8 + segment / 8)] >> (segment % 8)) & 1;
}

// Header byte 2 is the COM count (16) and byte 3 the segment count (40); with byte 4 set to 1 the
// RAM holds two blocks of 40 bytes, one byte per segment in each, which is why the vector is 80
// long.
TEST(LcdConvertTest, Type9TwoBytesPerSegmentPutsCom12InRow12) {
    const Header h = {0x55, 0xAA, 16, 40, 1, 0, 0, 0};
    std::vector<BYTE> ram(80, 0);
    // COMs 8 to 15 of a segment sit in the second block at byte segments + segment, bit COM - 8,
    // so COM 12 is bit 4 of byte 51.
    ram[40 + 11] = 1 << (12 - 8); // COM 12 of segment 11 lives in the second block
    const Map map = caddis::lcd::ConvertType9(h, ram);
    // Row 12, segment 11 gives byte 12 * 8 + 11 / 8 = 97 and bit 11 % 8 = 3.
    EXPECT_EQ(map[12 * 8 + 1], 1 << 3);
    for (int r = 0; r < 16; ++r)
        for (int s = 0; s < 40; ++s)
            EXPECT_EQ(Segment(map, r, s), r == 12 && s == 11) << r << " " << s;
}

// With header byte 4 set to 2 there is one block of 10 bytes, and each bit of a segment's byte is
// one COM row.
TEST(LcdConvertTest, Type9OneBytePerSegmentFillsRowsZeroToSeven) {
    const Header h = {0x55, 0xAA, 8, 10, 2, 0, 0, 0};
    std::vector<BYTE> ram(10, 0);
    // 0x81 sets bits 0 and 7, so rows 0 and 7 of segment 9 must be lit while row 3 stays dark.
    ram[9] = 0x81; // COM 0 and COM 7 of segment 9
    const Map map = caddis::lcd::ConvertType9(h, ram);
    EXPECT_TRUE(Segment(map, 0, 9));
    EXPECT_TRUE(Segment(map, 7, 9));
    EXPECT_FALSE(Segment(map, 3, 9));
}

// With only 8 COMs and one-block layout, the test expects bit 0 of the second-block byte (4 + 2 =
// 6) to reach row 0.
TEST(LcdConvertTest, Type9WithEightComsFillsTheFirstHalfFromCom8) {
    const Header h = {0x55, 0xAA, 8, 4, 1, 0, 0, 0};
    std::vector<BYTE> ram(8, 0);
    ram[4 + 2] = 0x01; // COM 8 of segment 2
    const Map map = caddis::lcd::ConvertType9(h, ram);
    EXPECT_TRUE(Segment(map, 0, 2));
}

// A row holds 64 segments (8 bytes), so 200 segments must be clamped; the 0xFF fill shows that
// byte 7 of rows 0 to 7 is still filled, and a 10-byte span shows that bytes past the input are
// left clear.
TEST(LcdConvertTest, Type9ClampsSegmentsAndReadsOnlyWhatWasRead) {
    const Header h = {0x55, 0xAA, 16, 200, 1, 0, 0, 0};
    std::vector<BYTE> ram(256, 0xFF);
    const Map map = caddis::lcd::ConvertType9(h, ram); // 200 segments would run past a row
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(map[static_cast<std::size_t>(r * 8 + 7)], 0xFF);
    const Map shortMap = caddis::lcd::ConvertType9(h, std::span<const BYTE>(ram.data(), 10));
    EXPECT_FALSE(Segment(shortMap, 0, 20)); // byte 20 was never read
}

// mode and coms go into header bytes 4 and 2; segment and com choose the single bit set in the
// RAM.
struct Type12Case {
    int mode;
    int coms;
    int segment;
    int com;
};
class LcdType12Test : public ::testing::TestWithParam<Type12Case> {};
TEST_P(LcdType12Test, ComBitsOfASegmentGoToTheirRows) {
    const auto c = GetParam();
    const Header h = {0x55, 0xAA, static_cast<BYTE>(c.coms), 0, static_cast<BYTE>(c.mode), 0, 0, 0};
    // Mode 5 uses three bytes per segment and other modes two. For mode 5, segment 15, COM 15 the
    // bit is byte 15 * 3 + 1 = 46, bit 7, inside the 48-byte RAM. For mode 1, segment 10, COM 15
    // it is byte 21 of 22.
    const int width = c.mode == 5 ? 3 : 2;
    std::vector<BYTE> ram(c.mode == 5 ? 48 : 22, 0);
    ram[static_cast<std::size_t>(c.segment * width + c.com / 8)] = static_cast<BYTE>(1 << (c.com % 8));
    const Map map = caddis::lcd::ConvertType12(h, ram);
    // Exactly one bit of the first 16 rows and 16 segments may be set: the one at row com and
    // segment segment.
    for (int r = 0; r < 16; ++r)
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ(Segment(map, r, s), r == c.com && s == c.segment) << r << " " << s;
}
INSTANTIATE_TEST_SUITE_P(Layouts, LcdType12Test,
                         ::testing::Values(Type12Case{5, 20, 15, 15}, Type12Case{5, 20, 0, 9},
                                           Type12Case{1, 16, 10, 15}, Type12Case{1, 16, 3, 0}));

// The in-process adapter must exist before UIF_ConnectToUSBICE. TearDown undoes SetUp in reverse
// order: the LCD, then the adapter link, then the simulator.
class LcdBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_sim = std::make_unique<sim::InProcessUsbIce>(m_bus);
        ASSERT_EQ(UIF_ConnectToUSBICE(), 1);
        ASSERT_EQ(InitLCD(1, 0x11, 0x20, 0x33), 1);
    }
    void TearDown() override {
        DeInitLCD();
        UIF_CloseUSBICE();
        UIF_DisconnectUSBICE();
        m_sim.reset();
    }
    // Each record is {status, value, index} on capture channel 1, and ReadLCDRAMBank consumes them
    // in order.
    void Queue(BYTE status, BYTE value, BYTE index, int repeat = 1) {
        for (int i = 0; i < repeat; ++i)
            m_bus.Captures(1).push_back({status, value, index});
    }
    sim::UsbIceBus m_bus;
    std::unique_ptr<sim::InProcessUsbIce> m_sim;
};

// InitLCD's three bytes come back in a different order: 0x20 and 0x33 at offsets 4 and 5 of space
// 5, 0x11 at offset 6. Byte 6 of space 3 goes from 0x02 to 0x00 on DeInitLCD.
TEST_F(LcdBankTest, InitSwitchesCaptureOnWithTheAddressBytes) {
    EXPECT_EQ(m_bus.Space(3)[6], 0x02);
    EXPECT_EQ(m_bus.Space(5)[4], 0x20);
    EXPECT_EQ(m_bus.Space(5)[5], 0x33);
    EXPECT_EQ(m_bus.Space(5)[6], 0x11);
    EXPECT_EQ(DeInitLCD(), 1);
    EXPECT_EQ(m_bus.Space(3)[6], 0x00);
}

// The first argument is the buffer size and the last the record count. Index 0x21 lands in buf[1]
// and 0x22 in buf[2]. 0x40 falls outside the 8 bytes yet still counts as one of the 3, so both
// 0x23 records stay queued and buf[3] stays 0.
TEST_F(LcdBankTest, ReturnsAfterCountCapturedWrites) {
    Queue(2, 0xA1, 0x21);
    Queue(2, 0xA2, 0x22);
    Queue(2, 0xA3, 0x40); // outside the caller's buffer: ignored
    Queue(2, 0xA4, 0x23, 2);
    std::array<BYTE, 8> buf{};
    EXPECT_EQ(ReadLCDRAMBank(8, buf.data(), 3), 1);
    EXPECT_EQ(buf[1], 0xA1);
    EXPECT_EQ(buf[2], 0xA2);
    EXPECT_EQ(buf[3], 0x00);
    EXPECT_EQ(m_bus.Captures(1).size(), 2u);
}

// A status-0 record ends the read with success before the following write is used. Status 1 makes
// the call return 0.
TEST_F(LcdBankTest, StatusZeroEndsAtOnceAndStatusOneFails) {
    Queue(0, 0, 0);
    Queue(2, 0xA1, 0x21);
    std::array<BYTE, 8> buf{};
    EXPECT_EQ(ReadLCDRAMBank(8, buf.data(), 3), 1);
    EXPECT_EQ(buf[1], 0x00);
    m_bus.Captures(1).clear();
    Queue(1, 0, 0);
    EXPECT_EQ(ReadLCDRAMBank(8, buf.data(), 3), 0);
}

// An endless run of status 7 must not hang the read; it returns 0.
TEST_F(LcdBankTest, UnknownStatusForEverGivesUp) {
    m_bus.CaptureForever(1, {7, 0, 0});
    std::array<BYTE, 8> buf{};
    EXPECT_EQ(ReadLCDRAMBank(8, buf.data(), 3), 0);
}

} // namespace

namespace {

// The legacy emulator's LCD over the FTDI cable (or the driver), bound in process.
class LcdLegacyTest : public ::testing::Test {
protected:
    // The emulator is bound in process on m_bus before xconnect, so the LCD exports reach the
    // simulated LCD.
    void Connect(int port) {
        m_sim = std::make_unique<sim::InProcessEmulator>(m_bus, &CaddisTest_BindEmulator);
        ASSERT_EQ(xconnect(port), 1);
    }
    void TearDown() override { m_sim.reset(); }
    sim::EmulatorLcd& Lcd() { return m_bus.Lcd(); }

    platform::FakeClock m_clock{0};
    sim::EmulatorBus m_bus;
    std::unique_ptr<sim::InProcessEmulator> m_sim;
};

// With system space 2, byte 0 set to 0x80, the read returns 0x55AA and zeroes all 128 bytes, and
// LCDInitialize reports 0 through its out argument.
TEST_F(LcdLegacyTest, StoppedForReadoutGivesAClearedBlock) {
    Connect(2);
    m_bus.Device().Write(emulator::kSystem, 2, 0, 0x80);
    std::array<BYTE, 128> buf;
    buf.fill(0xEE);
    EXPECT_EQ(LCDReadBlock(40, buf.data()), 0x55AA);
    EXPECT_EQ(buf, (std::array<BYTE, 128>{}));
    DWORD out = 7;
    EXPECT_EQ(LCDInitialize(std::array<BYTE, 4>{0, 9, 0, 0}.data(), &out), 1);
    EXPECT_EQ(out, 0u);
}

// A zero-byte read writes 0x55, 0xAA into the buffer and returns 1 without a header or RAM read.
TEST_F(LcdLegacyTest, ZeroBytesAnswersWithoutReadingTheLcd) {
    Connect(2);
    std::array<BYTE, 2> buf{};
    EXPECT_EQ(LCDReadBlock(0, buf.data()), 1);
    EXPECT_EQ(buf, (std::array<BYTE, 2>{0x55, 0xAA}));
    EXPECT_EQ(Lcd().headerReads, 0);
    EXPECT_TRUE(Lcd().ramReads.empty());
}

// The caller asks for 16 bytes, but the type-9 read fetches 80 (2 × 40 segments), and the bits
// come out as in the ConvertType9 test.
TEST_F(LcdLegacyTest, Type9ReadoutIsConverted) {
    Connect(2);
    Lcd().ram[40 + 11] = 1 << 4; // COM 12 of segment 11
    ASSERT_EQ(Initialize(9), 1);
    std::array<BYTE, 128> buf{};
    EXPECT_EQ(LCDReadBlock(16, buf.data()), 1);
    EXPECT_EQ(Lcd().ramReads.back(), 80u); // two bytes a segment, whatever the caller asked
    EXPECT_EQ(buf[12 * 8 + 1], 1 << 3);
}

// Repeating type 9 costs one header read; switching to it from type 3 costs two.
TEST_F(LcdLegacyTest, HeaderIsTestedOnceAfterType9AndTwiceAfterAnother) {
    Connect(2);
    ASSERT_EQ(Initialize(9), 1);
    int before = Lcd().headerReads;
    ASSERT_EQ(Initialize(9), 1);
    EXPECT_EQ(Lcd().headerReads - before, 1);
    ASSERT_EQ(Initialize(3), 1);
    before = Lcd().headerReads;
    ASSERT_EQ(Initialize(9), 1);
    EXPECT_EQ(Lcd().headerReads - before, 2);
}

// 200 segments at two bytes each would be 400 bytes, and the RAM read stops at 256.
TEST_F(LcdLegacyTest, LargeHeaderReadsAtMost256Bytes) {
    Connect(2);
    Lcd().segments = 200;
    ASSERT_EQ(Initialize(9), 1);
    std::array<BYTE, 128> buf{};
    EXPECT_EQ(LCDReadBlock(16, buf.data()), 1);
    EXPECT_EQ(Lcd().ramReads.back(), 256u);
}

// On port 2 the QZ41 change answers 0x5A and sends nothing through the driver control.
TEST_F(LcdLegacyTest, ComNumberAndQz41Change) {
    Connect(2);
    Lcd().comNumber = 8;
    DWORD out = 0;
    EXPECT_EQ(LCDGetCOMNumber(&out), 1);
    EXPECT_EQ(out, 8u);
    EXPECT_EQ(LCDQZ41ChangingCOM(), 0x5A);
    EXPECT_TRUE(Lcd().driverChangeComs.empty());
}

// On port 0 each call sends one six-byte zero block through the driver control and returns the
// driver's reply unchanged, for both 0x5A and 0x03.
TEST_F(LcdLegacyTest, Qz41ChangeOnTheDriverPortsGoesThroughItsControl) {
    Connect(0);
    for (const BYTE reply : {0x5A, 0x03}) {
        Lcd().changeComReply = reply;
        Lcd().driverChangeComs.clear();
        EXPECT_EQ(LCDQZ41ChangingCOM(), reply);
        EXPECT_EQ(Lcd().driverChangeComs, std::vector<std::vector<BYTE>>{std::vector<BYTE>(6, 0)});
    }
}

// On port 0 the read returns the byte count, 64, rather than 1; the last recorded driver read is 8
// bytes.
TEST_F(LcdLegacyTest, DriverPortReadsThroughTheLcdControl) {
    Connect(0);
    std::array<BYTE, 64> buf{};
    Lcd().ram[5] = 0x77;
    EXPECT_EQ(LCDReadBlock(64, buf.data()), 64);
    ASSERT_FALSE(Lcd().driverReads.empty());
    EXPECT_EQ(Lcd().driverReads.back(), 8u);
    EXPECT_EQ(buf[5], 0x77);
}

} // namespace
