// Code memory: telling SRAM from flash, reading, writing and downloading each,
// the flash chips' own tests, and an erase that never ends.
#include "LegacyFixture.h"

namespace legacytest {
namespace {

sim::EmulatorConfig Flash() {
    sim::EmulatorConfig c;
    c.flash = true;
    c.erasePolls = 5;
    return c;
}

// Builds n words as 2n bytes, low byte first, so byte 2w belongs to lane 0 and byte 2w+1 to lane
// 1, as the checks below read them. The i / 256 term shifts the pattern every 256 bytes so that
// blocks do not repeat exactly. For example, n = 2 with seed 1 gives the bytes 1, 6, 11, 16.
std::vector<BYTE> Words(int n, int seed) {
    std::vector<BYTE> out(static_cast<std::size_t>(n) * 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<BYTE>(i * 5 + static_cast<std::size_t>(seed) + i / 256);
    return out;
}

// The parameter picks the transport: 0 is the driver port and 2 is the FTDI cable, as the suite's
// names below show.
class CodeMemory : public LegacyTest, public ::testing::WithParamInterface<int> {};

TEST_P(CodeMemory, SramKeepsWordZeroAndTakesDownloads) {
    Restart({}, GetParam());
    // Word 0 is set to 0x1234 across the two lanes, so that the SRAM check can be seen to put back
    // whatever it found there.
    Device().Lanes()[0][0] = 0x34;
    Device().Lanes()[1][0] = 0x12;
    EXPECT_EQ(CADDIS(get_rom_type)(), 0);
    EXPECT_EQ(Device().Lanes()[0][0], 0x34) << "word 0 restored";
    EXPECT_EQ(Device().Lanes()[1][0], 0x12);
    // READ_CODE joins lane 1 as the high byte and lane 0 as the low byte: 0x12 << 8 | 0x34 =
    // 0x1234.
    EXPECT_EQ(CADDIS(READ_CODE)(0), 0x1234);
    EXPECT_EQ(CADDIS(WRITE_CODE)(9, 0xBEEF), 1);
    EXPECT_EQ(CADDIS(READ_CODE)(9), 0xBEEF);

    // STAND_ALONE places a 512-word block at word 0xFE00, the top of a 64K-word space (0xFE00 +
    // 512 = 0x10000).
    const auto block = Words(512, 1);
    EXPECT_EQ(CADDIS(STAND_ALONE)(block.data()), 1);
    for (int w = 0; w < 512; ++w) {
        ASSERT_EQ(Device().Lanes()[0][0xFE00u + static_cast<unsigned>(w)], block[2 * w]);
        ASSERT_EQ(Device().Lanes()[1][0xFE00u + static_cast<unsigned>(w)], block[2 * w + 1]);
    }
    const auto code = Words(3000, 2);
    EXPECT_EQ(CADDIS(DOWN_LOAD)(3000, code.data()), 1);
    std::vector<BYTE> back(code.size());
    CADDIS(UP_LOAD)(3000, back.data());
    EXPECT_EQ(back, code);
}

TEST_P(CodeMemory, FlashIsErasedProgrammedAndReadOnItsLanes) {
    Restart(Flash(), GetParam());
    // Unlike the SRAM case, the flash check must leave this zero alone instead of writing it back.
    Device().Lanes()[0][0] = 0x00; // a word that does not take a RAM write
    EXPECT_EQ(CADDIS(get_rom_type)(), 1);
    EXPECT_EQ(Device().Lanes()[0][0], 0x00) << "word 0 is not written back";

    const auto code = Words(2500, 3);
    // The last progress record carries 2499, the index of the final word of the 2500 downloaded.
    CADDIS(RegisterFrWrite)(4, &RecordCall);
    EXPECT_EQ(CADDIS(DOWN_LOAD)(2500, code.data()), 1);
    for (int w = 0; w < 2500; ++w) {
        ASSERT_EQ(Device().Lanes()[0][static_cast<unsigned>(w)], code[2 * w]) << w;
        ASSERT_EQ(Device().Lanes()[1][static_cast<unsigned>(w)], code[2 * w + 1]) << w;
    }
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), (Call{4, 0, 2499, 0}));

    // Both recordings are drained here, so only what READ_CODE sends is left to inspect.
    TakePackets();
    TakeControls();
    // Word 7 is made of bytes 14 (low) and 15 (high).
    EXPECT_EQ(CADDIS(READ_CODE)(7), code[14] | code[15] << 8);
    // The reset sequence reaches both lanes before the read.
    std::vector<std::string> resets;
    // On the cable, a reset is a packet that starts "06 00 11 55 55 F0" or "06 00 12 55 55 F0";
    // the two forms differ only in their third byte.
    if (GetParam() == 2)
        for (const auto& p : TakePackets())
            if (p.rfind("06 00 11 55 55 F0", 0) == 0 || p.rfind("06 00 12 55 55 F0", 0) == 0)
                resets.push_back(p);
    // On the driver, each kSetControl names a lane in its second input byte, and a later kSetData
    // of 0xF0 counts as a reset of that lane.
    if (GetParam() == 0) {
        int lane = -1;
        for (const auto& [control, in] : TakeControls()) {
            if (control == emulator::ioctl::kSetControl)
                lane = in[1];
            if (control == emulator::ioctl::kSetData && in[0] == 0xF0)
                resets.push_back(std::to_string(lane));
        }
    }
    EXPECT_EQ(resets.size(), 2u);

    EXPECT_EQ(CADDIS(test_read_id)(0), Device().Config().flashDevice[0]);
    EXPECT_EQ(CADDIS(test_read_id)(1), Device().Config().flashDevice[1]);
    Device().Config().erasePolls = 1; // each attempt starts the erase again
    // Erasing lane 1 alone sets its bytes to 0xFF, while lane 0 keeps byte 10 of the code, the low
    // byte of word 5.
    EXPECT_EQ(CADDIS(test_erase)(1), 1);
    EXPECT_EQ(Device().Lanes()[1][5], 0xFF);
    EXPECT_EQ(Device().Lanes()[0][5], code[10]) << "the other lane keeps its code";
    EXPECT_EQ(CADDIS(erase_flash_rom)(), 1);
    EXPECT_EQ(CADDIS(test_write)(), 1);
    BYTE bytes[128] = {};
    EXPECT_EQ(CADDIS(test_read)(bytes), 0xFF);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0xFF) << "one program cycle programs one byte";
    EXPECT_EQ(CADDIS(test_rom)(), 1);
    // test_rom leaves 0x3456 at word 0x3FF, with the high byte on lane 1.
    EXPECT_EQ(Device().Lanes()[0][0x3FF], 0x56);
    EXPECT_EQ(Device().Lanes()[1][0x3FF], 0x34);
}

TEST_P(CodeMemory, EraseThatNeverEndsGivesUpWithoutProgramming) {
    sim::EmulatorConfig c = Flash();
    // An erase-poll count of -1 means the erase never reports that it is done.
    c.erasePolls = -1;
    Restart(c, GetParam());
    const auto code = Words(100, 4);
    // This marker at word 1 shows afterwards that programming never began.
    Device().Lanes()[0][1] = 0x11;
    const std::uint64_t start = Now();
    EXPECT_EQ(CADDIS(DOWN_LOAD)(100, code.data()), 0);
    EXPECT_GE(Now() - start, 3000u) << "the erase was waited for on the clock";
    EXPECT_LT(Now() - start, 6000u) << "the first lane's time-out ends the download";
    EXPECT_EQ(Device().Lanes()[0][1], 0x11) << "nothing programmed";
    // Once the erase hangs, later erase calls also answer 0.
    EXPECT_EQ(CADDIS(erase_flash_rom)(), 0);
    EXPECT_EQ(CADDIS(test_erase)(0), 0);
}

// A download whose piece did not arrive reports it.
TEST_P(CodeMemory, FailedPieceFailsTheDownload) {
    Restart({}, GetParam());
    const auto code = Words(40000, 5);
    // On the cable, only the code-block write fails, so STAND_ALONE still answers 1 afterwards.
    // Without a driver, STAND_ALONE answers 0 as well.
    if (GetParam() == 2)
        Arm(sim::EmulatorFaultKind::WriteFail, emulator::cmd::kWriteCodeBlock, 0, 1);
    else
        Bus().SetDriverPresent(false);
    EXPECT_EQ(CADDIS(download_sram_rom)(0, 40000, code.data()), 0);
    EXPECT_EQ(CADDIS(STAND_ALONE)(code.data()), GetParam() == 2 ? 1 : 0);
}

// Names each case Ftdi for 2 and Driver for 0.
INSTANTIATE_TEST_SUITE_P(Transports, CodeMemory, ::testing::Values(0, 2),
                         [](const auto& p) { return p.param == 2 ? "Ftdi" : "Driver"; });

} // namespace
} // namespace legacytest
