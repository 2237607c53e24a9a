// The option table without its widgets: choices to option bytes and back over the
// timer's built-in rows, with the expected bytes worked out by hand from the
// chip's field layout, and the table's own rules on small hand-made tables.
#include "tessaro/settings/OptionTableModel.h"
#include "tessaro/settings/PTimerOptionTable.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using Options = std::array<BYTE, ptimer::kOptionDataLen>;

// Linear search by name; on a miss it records a failure and returns row 0 so the test can go on.
DWORD RowNamed(const OptionTableModel& t, const std::string& name) {
    for (DWORD r = 0; r < t.RowCount(); ++r)
        if (t.Row(r).strOptName == name)
            return r;
    ADD_FAILURE() << "no row " << name;
    return 0;
}

// Direction 1 writes the selected choices into the bytes; since they start at zero, any byte no
// row touches stays 0.
Options ToData(OptionTableModel& t) {
    Options data{};
    EXPECT_EQ(t.DataConversion(1, data), 1);
    return data;
}

struct ConversionCase {
    const char* label;
    const char* row;
    DWORD choice;
    std::vector<std::pair<int, BYTE>> set; // the bytes that are not 0
};

class PTimerConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(PTimerConversion, OneChoiceGivesHandWrittenBytesAndReadsBack) {
    const auto& c = GetParam();
    OptionTableModel table;
    ptimer::LoadOptionConfig(table);
    ASSERT_EQ(table.SelectChoice(RowNamed(table, c.row), c.choice), 1);
    Options expected{};
    for (auto [at, value] : c.set)
        expected[at] = value;
    const Options data = ToData(table);
    EXPECT_EQ(data, expected);

    // A fresh table reads the bytes back with direction 0, and every row, including those left at
    // choice 0, must match the table that wrote them.
    OptionTableModel back;
    ptimer::LoadOptionConfig(back);
    Options copy = data;
    ASSERT_EQ(back.DataConversion(0, copy), 1);
    for (DWORD r = 0; r < back.RowCount(); ++r)
        EXPECT_EQ(back.Row(r).dwUserValue, table.Row(r).dwUserValue) << back.Row(r).strOptName;
}

// Numeric rows split their value by nibble under mask 0x0F0F: the mask's low byte applies at the
// row's offset and its high byte at the offset before it, so TMR0 at 11 with 0xA5 gives 0x05 at
// byte 11 and 0x0A at byte 10, and TMR1B at 15 with 0xFF gives 0x0F at bytes 14 and 15.
INSTANTIATE_TEST_SUITE_P(Rows, PTimerConversion,
                         ::testing::Values(ConversionCase{"InternalRc", "OSC", 1, {{0, 0x08}}},
                                           ConversionCase{"Tmr0A5", "TMR0", 0xA5, {{10, 0x0A}, {11, 0x05}}},
                                           ConversionCase{"Pcr1m17", "PCR1M", 17, {{2, 0x01}, {3, 0x01}}},
                                           ConversionCase{"L1mod3Combo", "L1MOD", 2, {{5, 0x01}}},
                                           ConversionCase{"L2modLevel", "L2MOD", 4, {{8, 0x03}, {9, 0x08}}},
                                           ConversionCase{"Tmr1bFF", "TMR1B", 0xFF, {{14, 0x0F}, {15, 0x0F}}},
                                           ConversionCase{"AllZero", "OSC", 0, {}}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(PTimerTable, HasTheTwentyRowsWithSixteenOptionBytes) {
    OptionTableModel table;
    EXPECT_EQ(ptimer::LoadOptionConfig(table), 1);
    ASSERT_EQ(table.RowCount(), 20u);
    EXPECT_EQ(table.OptionDataLength(), 16);
    struct Expect {
        const char* name;
        DWORD offset, mask, choices;
        int named;
    };
    const Expect expect[] = {{"OSC", 0, 0x0008, 2, 1},     {"PCR1M", 3, 0x010F, 19, 1},
                             {"L1MOD", 6, 0x0308, 5, 1},   {"L2CARR", 7, 0x0007, 8, 1},
                             {"TMR0", 11, 0x0F0F, 256, 0}, {"TMR1B", 15, 0x0F0F, 256, 0}};
    for (const auto& e : expect) {
        const auto& row = table.Row(RowNamed(table, e.name));
        EXPECT_EQ(row.dwOffset, e.offset) << e.name;
        EXPECT_EQ(row.dwMask, e.mask) << e.name;
        EXPECT_EQ(row.wSubOptNum, e.choices) << e.name;
        EXPECT_EQ(row.bHasSubName, e.named) << e.name;
        EXPECT_EQ(table.ChoiceTexts(RowNamed(table, e.name)).size(), e.choices) << e.name;
    }
    EXPECT_EQ(table.ChoiceTexts(RowNamed(table, "PCR1M"))[17], "TMR0_OV/2^17");
    EXPECT_EQ(table.ChoiceTexts(RowNamed(table, "L2MOD"))[3],
              "One shot (Output One Cycle of L1FREQ Defining Waveform)");
    // A numeric row's choice text is the choice's decimal value.
    EXPECT_EQ(table.ChoiceTexts(RowNamed(table, "TMR1A"))[200], "200");
}

// Every row at every choice at once (rows with fewer choices wrap): the rows'
// fields do not overlap, so the bytes read back to the same choices.
TEST(PTimerTable, EveryChoiceOfEveryRowRoundTrips) {
    OptionTableModel table;
    ptimer::LoadOptionConfig(table);
    // Each row takes k modulo its own choice count, so OSC with 2 choices is at 1 when k is 5,
    // while PCR1M with 19 choices is at 1 only when k is 1 or 20.
    for (DWORD k = 0; k < 256; ++k) {
        for (DWORD r = 0; r < table.RowCount(); ++r)
            table.SelectChoice(r, k % table.Row(r).wSubOptNum);
        Options data = ToData(table);
        OptionTableModel back;
        ptimer::LoadOptionConfig(back);
        ASSERT_EQ(back.DataConversion(0, data), 1);
        for (DWORD r = 0; r < table.RowCount(); ++r)
            ASSERT_EQ(back.Row(r).dwUserValue, table.Row(r).dwUserValue)
                << table.Row(r).strOptName << " k=" << k;
    }
}

// A small hand-made table: one numeric row at offset 3, one named row at offset 0.
class SmallTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is made with room for two rows, which is why a third AddOption is refused
        // further down.
        table.InitialOptionTable(2);
        table.SetNotify([this](WPARAM w, LPARAM l) { posted.emplace_back(w, l); });
        table.SetCalibration([this](bool on) { calibration.push_back(on); });
        // NUM uses the nibble-split mask 0x0F0F at offset 3; OSC has two named choices worth 0x000
        // and 0x008 under mask 0x0008.
        ASSERT_EQ(table.AddOption("NUM", "numeric", 0, 3, 0x0F0F, 256, 0, 0), 1);
        ASSERT_EQ(table.AddOption("OSC", "osc", 0, 0, 0x0008, 2, 1, 0), 1);
        ASSERT_EQ(table.AddSubOption(0, 0x000, "32K OSC"), 1);
        ASSERT_EQ(table.AddSubOption(1, 0x008, "Internal RC OSC"), 1);
    }
    OptionTableModel table;
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    std::vector<bool> calibration;
};

TEST_F(SmallTable, NumericRowSplitsNibblesOverTwoBytes) {
    // 0x12 splits into 0x02 at byte 3 and 0x01 at byte 2; after the choice is set to 0, reading
    // the same bytes with direction 0 restores 0x12.
    table.SelectChoice(0, 0x12);
    BYTE data[4] = {};
    ASSERT_EQ(table.DataConversion(1, data), 1);
    EXPECT_EQ(data[3], 0x02);
    EXPECT_EQ(data[2], 0x01);
    table.SelectChoice(0, 0);
    ASSERT_EQ(table.DataConversion(0, data), 1);
    EXPECT_EQ(table.Row(0).dwUserValue, 0x12u);
}

TEST_F(SmallTable, NamedValueMatchingNoChoiceKeepsThePreviousChoice) {
    // Masking 0x04 with 0x0008 leaves 0, the value of choice 0, so the earlier choice 1 is
    // replaced.
    table.SelectChoice(1, 1);
    BYTE data[4] = {0x04, 0, 0, 0}; // bit 2 is outside the row's mask: reads as 0
    table.DataConversion(0, data);
    EXPECT_EQ(table.Row(1).dwUserValue, 0u);

    OptionTableModel t;
    t.InitialOptionTable(1);
    t.AddOption("X", "", 0, 0, 0x000C, 2, 1, 1);
    t.AddSubOption(0, 0x004, "a");
    t.AddSubOption(1, 0x008, "b");
    BYTE none[1] = {0x0C}; // 0x0C is neither 0x04 nor 0x08
    // No choice of X has the masked value, so the row keeps the choice it held before the read,
    // which is 1.
    t.DataConversion(0, none);
    EXPECT_EQ(t.Row(0).dwUserValue, 1u);
}

TEST_F(SmallTable, RefusesRowsAndChoicesThatDoNotFit) {
    // A third row is past the room for two and the count stays 2; choice index 2 is past OSC's two
    // choices, and SelectChoice refuses both a choice out of range and a row out of range.
    EXPECT_EQ(table.AddOption("MORE", "", 0, 1, 0xFF, 2, 1, 0), 0);
    EXPECT_EQ(table.RowCount(), 2u);
    EXPECT_EQ(table.AddSubOption(2, 0x010, "past the count"), 0);
    EXPECT_EQ(table.ChoiceTexts(1).size(), 2u);
    EXPECT_EQ(table.SelectChoice(1, 2), 0);
    EXPECT_EQ(table.SelectChoice(2, 0), 0);
}

TEST_F(SmallTable, ShortDataIsRefusedUntouched) {
    table.SelectChoice(0, 0x34);
    // Offset 3 needs four bytes; with three, both directions return 0 and change neither the row's
    // choice nor the bytes.
    BYTE data[3] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(table.DataConversion(0, data), 0);
    EXPECT_EQ(table.DataConversion(1, data), 0);
    EXPECT_EQ(table.Row(0).dwUserValue, 0x34u);
    EXPECT_EQ(data[2], 0xCC);
}

TEST_F(SmallTable, OnlyAChangeNotifiesTheParent) {
    // Choosing the choice a row already has posts nothing; a real change posts
    // FUN_MSG_OPTION_CHANGED with an lParam of 0.
    table.SelectChoice(0, 0);
    EXPECT_TRUE(posted.empty());
    table.SelectChoice(0, 7);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, FUN_MSG_OPTION_CHANGED);
    EXPECT_EQ(posted[0].second, 0);
    table.SelectChoice(0, 7);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(SmallTable, OscChoiceDrivesCalibration) {
    table.SelectChoice(0, 5); // not an OSC row
    EXPECT_TRUE(calibration.empty());
    // Only the OSC row reports to the calibration callback: true for choice 1 and false for choice
    // 0.
    table.SelectChoice(1, 1);
    table.SelectChoice(1, 0);
    EXPECT_EQ(calibration, (std::vector<bool>{true, false}));

    table.SelectChoice(1, 1);
    calibration.clear();
    // ResetOption puts every row back to choice 0 and reports calibration off once.
    table.ResetOption();
    EXPECT_EQ(calibration, (std::vector<bool>{false}));
    EXPECT_EQ(table.Row(0).dwUserValue, 0u);
    EXPECT_EQ(table.Row(1).dwUserValue, 0u);

    BYTE data[4] = {0x08, 0, 0, 0};
    table.DataConversion(0, data);
    calibration.clear();
    // UpdateOption reports the oscillator state read from the bytes, here on because 0x08 selects
    // choice 1.
    table.UpdateOption();
    EXPECT_EQ(calibration, (std::vector<bool>{true}));
}

} // namespace
