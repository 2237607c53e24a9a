// The timer window's enabling over its progress, Set Writer, the connection and
// the device information, written out by hand.
#include "tessaro/settings/PTimerEnabling.h"

#include <gtest/gtest.h>

namespace {

using namespace ptimer;

// One row: an input and the expected enabling, each bool covering the group of commands in the
// comment below, which must all agree.
struct Case {
    const char* label;
    EnableInput in;
    // blank/lock/read, program/verify/setWriter, auto, selectIc/upload, download/openAndDownload
    bool chip, options, autoRun, writer, download;
};

// In these rows the first input field decides the chip and option groups: 0 enables neither, 1
// both, 2 the chip group only.
TEST(PTimerEnabling, Table) {
    const Case cases[] = {
        {"new file, connected", {0, false, true, false, false}, false, false, false, true, true},
        {"new file, driver failed", {0, false, true, false, true}, false, false, false, true, false},
        {"options in writer", {1, false, true, false, false}, true, true, false, true, true},
        {"options in writer after Set Writer", {1, true, true, false, false}, true, true, true, true, true},
        {"chip only in writer", {2, true, true, false, false}, true, false, false, true, true},
        {"disconnected", {1, true, false, false, false}, true, true, true, false, false},
        {"writer initialising", {0, false, true, true, false}, false, false, false, false, false},
        {"Set Writer kept from before a change",
         {0, true, true, false, false},
         false,
         false,
         false,
         true,
         true},
    };
    for (const auto& c : cases) {
        const Enabling e = EnableMenuAndOp(c.in);
        EXPECT_EQ(e.blankCheck, c.chip) << c.label;
        EXPECT_EQ(e.lock, c.chip) << c.label;
        EXPECT_EQ(e.read, c.chip) << c.label;
        EXPECT_EQ(e.program, c.options) << c.label;
        EXPECT_EQ(e.verify, c.options) << c.label;
        EXPECT_EQ(e.setWriter, c.options) << c.label;
        EXPECT_EQ(e.autoRun, c.autoRun) << c.label;
        EXPECT_EQ(e.selectIcAndProcess, c.writer) << c.label;
        EXPECT_EQ(e.upload, c.writer) << c.label;
        EXPECT_EQ(e.download, c.download) << c.label;
        EXPECT_EQ(e.openAndDownload, c.download) << c.label;
        // Open, Save and Save As are expected enabled in every row.
        EXPECT_TRUE(e.open && e.save && e.saveAs) << c.label;
    }
}

} // namespace
