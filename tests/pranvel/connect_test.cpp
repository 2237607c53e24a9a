// Finding writers, the writer table, selection and disconnection.
#include "PranvelFixture.h"
#include "tests/support/named_case.h"

#include <ostream>

using namespace pranvel;
using namespace pranvel::test;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// writers lists the "add" keys in bus order. model is what ConnectToWriter returns, and count is
// how many table entries it fills.
struct BusCase {
    const char* name;
    std::vector<std::string> writers; // "add" keys, one per writer
    int model;
    int count;
};

class ConnectCases : public PranvelTest, public ::testing::WithParamInterface<BusCase> {};

// Each writer is added before connecting, so ConnectToWriter sees the whole bus at once.
TEST_P(ConnectCases, ModelCodeAndCount) {
    for (const auto& w : GetParam().writers)
        AddWriter(w);
    EXPECT_EQ(link.ConnectToWriter(), GetParam().model);
    EXPECT_EQ(link.GetNumberOfWriter(), GetParam().count);
    // Writer numbers start at 1; 0 means no writer was found.
    EXPECT_EQ(link.GetCurrentWriter(), GetParam().count == 0 ? 0 : 1);
    EXPECT_EQ(link.CurrentHandle() != nullptr, GetParam().count != 0);
    // Entries 0 to count-1 hold handles, and every later entry up to kMaxWriters stays null.
    for (int i = 0; i < kMaxWriters; ++i)
        EXPECT_EQ(link.TableEntry(i) != nullptr, i < GetParam().count) << "entry " << i;
}

// Two different ids. The cases below also add k8009a more than once, and each copy fills its own
// entry.
const std::string k8009a = "pid=0x8009 id=1.2.3.4";
const std::string k8009b = "pid=0x8009 id=12.0.7.255";

// Only the writers of one product id are opened. With an 8009 present the 8007 is not counted,
// even when it comes first on the bus. Nine 8009 writers fill only eight entries, a foreign vendor
// id is ignored, and 111 means no writer. 8043 and 8044 each give model 100, yet the mixed case
// fills a single entry.
INSTANTIATE_TEST_SUITE_P(
    Bus, ConnectCases,
    ::testing::Values(BusCase{"TwoOf8009AndOne8007", {k8009a, k8009b, "pid=0x8007"}, 98, 2},
                      BusCase{"ThreeOf8009AndOne8007", {"pid=0x8007", k8009a, k8009b, k8009a}, 98, 3},
                      BusCase{"NineOf8009OpenEight",
                              {k8009a, k8009a, k8009a, k8009a, k8009a, k8009a, k8009a, k8009a, k8009a},
                              98,
                              8},
                      BusCase{"NoWriter", {}, 111, 0}, BusCase{"Only8007", {"pid=0x8007"}, 97, 1},
                      BusCase{"Only8023", {"pid=0x8023"}, 99, 1}, BusCase{"Only8043", {"pid=0x8043"}, 100, 1},
                      BusCase{"Only8044", {"pid=0x8044"}, 100, 1},
                      BusCase{"ForeignVendor", {"vid=0x1234 pid=0x8009"}, 111, 0},
                      BusCase{"OnlyOneOfManyIds", {"pid=0x8044", "pid=0x8043", "pid=0x8044"}, 100, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PranvelTest, NoWriterLeavesEveryCommandWithoutAFrame) {
    // With no writer found, RangeCommand below fails before any transport call or frame.
    EXPECT_EQ(link.ConnectToWriter(), 111);
    bus.ClearTrace();
    rec.Clear();
    EXPECT_EQ(link.RangeCommand(writer::USB_CMD_WRITE, 0, 0, 16), kUsbError);
    EXPECT_TRUE(bus.Trace().empty());
    EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(PranvelTest, FoundButNotOpenedGivesNoWriter) {
    AddWriter();
    // The writer is found but opening it gives a null handle, so the table stays empty.
    Arm(1, "kind=open-null");
    EXPECT_EQ(link.ConnectToWriter(), 111);
    EXPECT_EQ(link.GetNumberOfWriter(), 0);
    EXPECT_EQ(link.CurrentHandle(), nullptr);
}

TEST_F(PranvelTest, An8023ThatCannotBeOpenedLetsTheSearchGoOnToNewerModels) {
    AddWriter("pid=0x8023");
    AddWriter("pid=0x8043");
    // The 8023 cannot be opened, so the search goes on to the 8043: model 100, one entry.
    Arm(1, "kind=open-null");
    EXPECT_EQ(link.ConnectToWriter(), 100);
    EXPECT_EQ(link.GetNumberOfWriter(), 1);
}

TEST_F(PranvelTest, SelectWriterRange) {
    AddWriter(k8009a);
    AddWriter(k8009b);
    ASSERT_EQ(link.ConnectToWriter(), 98);
    const Handle second = link.TableEntry(1);
    EXPECT_EQ(link.SelectWriter(2), 0);
    EXPECT_EQ(link.GetCurrentWriter(), 2);
    EXPECT_EQ(link.CurrentHandle(), second);
    // Numbers run from 1 to the count. A bad number fails and leaves both the current number and
    // its handle unchanged.
    for (int bad : {0, 3, -1, 9}) {
        EXPECT_EQ(link.SelectWriter(bad), kUsbError) << bad;
        EXPECT_EQ(link.GetCurrentWriter(), 2);
        EXPECT_EQ(link.CurrentHandle(), second);
    }
}

TEST_F(PranvelTest, DisconnectKeepsNumbersButNoCommandReachesTheTransport) {
    AddWriter(k8009a);
    AddWriter(k8009b);
    ASSERT_EQ(link.ConnectToWriter(), 98);
    ASSERT_EQ(link.SelectWriter(2), 0);
    // Disconnecting clears the handles but keeps the count and the current number.
    EXPECT_EQ(link.DisConnectWriter(), 0);
    EXPECT_EQ(link.GetNumberOfWriter(), 2);
    EXPECT_EQ(link.GetCurrentWriter(), 2);
    EXPECT_EQ(link.CurrentHandle(), nullptr);

    // The cleared entry can still be selected; commands to it fail without a call.
    EXPECT_EQ(link.SelectWriter(1), 0);
    rec.Clear();
    bus.ClearTrace();
    BYTE status[8];
    EXPECT_EQ(link.GetWriterStatus(status), kUsbError);
    EXPECT_EQ(link.RangeCommand(writer::USB_CMD_WRITE, 0, 0, 16), kUsbError);
    EXPECT_EQ(link.TestMachine(2, 1), kUsbError);
    EXPECT_TRUE(rec.Calls().empty());
    EXPECT_TRUE(bus.Trace().empty());
}

TEST_F(PranvelTest, ARefusedCloseKeepsTheEntryAndReconnectingClosesItFirst) {
    AddWriter(k8009a);
    ASSERT_EQ(link.ConnectToWriter(), 98);
    const Handle h = link.TableEntry(0);
    // The close is refused, yet DisConnectWriter still returns 0 and clears the current handle,
    // while entry 0 keeps h.
    Arm(1, "kind=close-fail");
    EXPECT_EQ(link.DisConnectWriter(), 0);
    EXPECT_EQ(link.TableEntry(0), h);
    EXPECT_EQ(link.CurrentHandle(), nullptr);

    rec.Clear();
    EXPECT_EQ(link.ConnectToWriter(), 98);
    ASSERT_FALSE(rec.Calls(CallKind::Close).empty());
    // The next ConnectToWriter closes the handle it kept before it searches again.
    EXPECT_EQ(rec.Calls(CallKind::Close).front().handle, h);
    BYTE status[8];
    EXPECT_EQ(link.GetWriterStatus(status), 0);
}

TEST_F(PranvelTest, ReconnectAfterUnplugAndReplug) {
    AddWriter(k8009a);
    ASSERT_EQ(Connect(), 98);
    // While unplugged, status fails and a new search finds nothing (111). After plugging back in,
    // a new connect gives a working handle.
    Control("unplug writer=1");
    BYTE status[8];
    EXPECT_EQ(link.GetWriterStatus(status), kUsbError);
    EXPECT_EQ(link.ConnectToWriter(), 111);
    Control("plug writer=1");
    EXPECT_EQ(link.ConnectToWriter(), 98);
    EXPECT_EQ(link.GetWriterStatus(status), 0);
}

} // namespace
