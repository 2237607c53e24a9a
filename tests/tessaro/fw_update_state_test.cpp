// The firmware-update dialog's display state and the writer messages it takes.
#include "common/GlobalInfo.h"
#include "tessaro/core/App.h"
#include "tessaro/settings/FWUpdateState.h"

#include <gtest/gtest.h>

namespace {

using namespace fwupdate;

// The range message carries a pointer to two ints, low then high, and only the high end is stored
// in rangeHigh. Each position message is appended to positions and also becomes the current
// position. A message id the state does not know still returns 1 and changes nothing.
TEST(FirmwareUpdateState, TakesTextRangeAndPositionsAndIgnoresOtherMessages) {
    FWUpdateState s;
    EXPECT_EQ(s.message, kTextPressStart);
    const int range[2] = {0, 100};
    EXPECT_EQ(s.CommMessage(FUN_MSG_RANGE, reinterpret_cast<LPARAM>(range)), 1);
    for (int pos : {0, 1, 10, 40})
        s.CommMessage(FUN_MSG_POS, pos);
    const char* text = "Update F/W OK";
    s.CommMessage(FUN_MSG_TEXT_TRANSLATED, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(s.CommMessage(0x7777, 55), 1);
    EXPECT_EQ(s.message, "Update F/W OK");
    EXPECT_EQ(s.positions, (std::vector<int>{0, 1, 10, 40}));
    EXPECT_EQ(s.position, 40);
    EXPECT_EQ(s.rangeHigh, 100);
}

// A nonzero busy flag turns both buttons off, and zero turns both back on.
TEST(FirmwareUpdateState, BusyDisablesStartAndQuit) {
    FWUpdateState s;
    s.UpdateUI(1);
    EXPECT_FALSE(s.startEnabled);
    EXPECT_FALSE(s.quitEnabled);
    s.UpdateUI(0);
    EXPECT_TRUE(s.startEnabled);
    EXPECT_TRUE(s.quitEnabled);
}

} // namespace
