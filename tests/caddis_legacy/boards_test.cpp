// The I/O boards: their identity, the option window with its two banks, and
// the reset bits that the resets set.
#include "LegacyFixture.h"

namespace legacytest {
namespace {

// A slot reading 0xFF, 0xFF reports type 0 and keeps 0xFF as its version, while 0x9F, 0x1F reports
// 0 for both.
TEST_P(BothPorts, BoardTypeAndVersionSayWhenNoBoardIsThere) {
    Device().Config().boards[2] = {0xFF, 0xFF};
    Device().Config().boards[3] = {0x9F, 0x1F};
    Device().Config().boards[1] = {'C', 4};
    EXPECT_EQ(CADDIS(Read_io_type)(2), 0);
    EXPECT_EQ(CADDIS(Read_io_ver)(2), 0xFF) << "the version passes 0xFF through";
    EXPECT_EQ(CADDIS(Read_io_type)(3), 0);
    EXPECT_EQ(CADDIS(Read_io_ver)(3), 0);
    EXPECT_EQ(CADDIS(Read_io_type)(1), 'C');
    EXPECT_EQ(CADDIS(Read_io_ver)(1), 4);
    EXPECT_EQ(CADDIS(Read_io_type)(7), CADDIS(Read_io_type)(0)) << "other slots mean slot 0";
    // Every board call must leave configuration mode.
    EXPECT_FALSE(Device().ConfigMode());
}

TEST_P(BothPorts, OptionRecordFillsBothBanksOfTheWindow) {
    std::vector<BYTE> record(300);
    // Byte i holds i + 1, so each checked window byte shows which record byte landed there.
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<BYTE>(i + 1);
    Device().Config().boards[1] = {'B', 1};
    ASSERT_EQ(CADDIS(Write_io_option)(1, 200, record.data()), 1);
    auto window = [&](int bank, int offset) { return Device().Window(1, bank, offset); };
    auto written = [&](int bank, int offset) { return Device().WindowWritten(1, bank, offset); };
    // Bank 0 offsets 16 to 127 hold record bytes 16 to 127; bank 1 offsets 16 to 71 hold record
    // bytes 144 to 199.
    for (int i = 16; i < 128; ++i)
        ASSERT_EQ(window(0, i), record[static_cast<std::size_t>(i)]) << i;
    for (int i = 144; i < 200; ++i)
        ASSERT_EQ(window(1, i - 128), record[static_cast<std::size_t>(i)]) << i;
    // Record bytes 128 to 132 land at the start of bank 1.
    for (int i = 128; i <= 132; ++i)
        EXPECT_EQ(window(1, i - 128), record[static_cast<std::size_t>(i)]) << i;
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 14})
        EXPECT_EQ(window(0, i), record[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(window(0, 5), 0) << "byte 5 only for a 'B' board in slot 2";
    // Offset 15 of bank 0 and offsets 5 to 15 of bank 1 are skipped, never written.
    EXPECT_FALSE(written(0, 15));
    for (int i = 133; i < 144; ++i)
        EXPECT_FALSE(written(1, i - 128)) << i;
    EXPECT_EQ(CADDIS(Read_io_option)(1, 3, record.data()), 1);
    EXPECT_EQ(record[0], 'B') << "the window reads back through the board";
    EXPECT_FALSE(Device().ConfigMode());
}

// A count past the two banks would run into the next slot's window.
TEST_P(BothPorts, OptionRecordIsCappedAtTwoBanks) {
    // 300 bytes asked for, more than the two 128-byte banks of one slot hold.
    std::vector<BYTE> record(400, 0x42);
    ASSERT_EQ(CADDIS(Write_io_option)(1, 300, record.data()), 1);
    for (int bank = 0; bank < 2; ++bank)
        for (int i = 16; i < 128; ++i)
            ASSERT_EQ(Device().Window(1, bank, i), 0x42) << bank << " " << i;
    for (int bank = 0; bank < 2; ++bank)
        for (int i = 0; i < 128; ++i)
            ASSERT_FALSE(Device().WindowWritten(2, bank, i)) << "slot 2 untouched";
    // The data-space range 0x1D00 to 0x1DFF must also stay zero.
    for (std::size_t at = 0x1D00; at < 0x1E00; ++at)
        ASSERT_EQ(Device().DataSpace()[at], 0) << at;
}

// rondureSkips goes into RONDURE_FAKE_SKIP; resets gives, slot by slot, whether a reset bit is
// expected.
struct ResetCase {
    const char* name;
    const char* rondureSkips; // null: Rondure says every board wants its bit
    std::array<bool, 4> resets;
};

class Resets : public LegacyTest, public ::testing::WithParamInterface<std::tuple<int, ResetCase>> {};

// Slots hold 'C' version 2, 'C' version 1, 'A' version 1 and 'B' version 3; with no skip set only
// slot 0 gets no bit, and with the skip slot 2 loses its bit too.
TEST_P(Resets, SetTheBitsOfTheBoardsThatWantThem) {
    const auto& [port, c] = GetParam();
    sim::EmulatorConfig config;
    config.boards = {{{'C', 2}, {'C', 1}, {'A', 1}, {'B', 3}}};
    Restart(config, port);
    if (c.rondureSkips)
        ::setenv("RONDURE_FAKE_SKIP", c.rondureSkips, 1);
    for (int which = 0; which < 2; ++which) {
        // Cleared before each reset so each one is judged on its own requests.
        Device().ClearResetRequests();
        EXPECT_EQ(which ? CADDIS(POWER_ON_RESET)() : CADDIS(SW_RESET)(), 1);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(Device().ResetRequested(slot), c.resets[static_cast<std::size_t>(slot)]) << slot;
        // The last long command tells the two resets apart: 96 for SW_RESET, 102 for
        // POWER_ON_RESET.
        EXPECT_EQ(Device().LongCommands().back(), which ? 102 : 96);
        EXPECT_FALSE(Device().ConfigMode());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Resets,
    ::testing::Combine(::testing::Values(0, 2),
                       ::testing::Values(ResetCase{"AllButNewCBoards", nullptr, {false, true, true, true}},
                                         ResetCase{"RondureSkipsOne", "41:01", {false, true, false, true}})),
    [](const auto& p) {
        // Test names end in Ftdi for port 2 and Driver for port 0.
        return std::string(std::get<1>(p.param).name) + (std::get<0>(p.param) == 2 ? "Ftdi" : "Driver");
    });

} // namespace
} // namespace legacytest
