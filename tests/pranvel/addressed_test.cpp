// Commands that name a writer number, and commands whose inputs the caller may
// give shorter than the block they travel in.
#include "PranvelFixture.h"
#include "tests/support/named_case.h"

#include <ostream>

#include <functional>
#include <memory>

using namespace pranvel;
using namespace pranvel::test;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// Two writers of the default kind, told apart only by id. After Connect both are in the writer
// table, entry 0 is current, and the connection's own calls are cleared from rec and from the bus
// trace.
class Addressed : public PranvelTest {
protected:
    void SetUp() override {
        PranvelTest::SetUp();
        AddWriter("id=1.2.3.4");
        AddWriter("id=5.6.7.8");
        ASSERT_EQ(Connect(), 98);
    }
};

// One addressed command. call takes the link and a writer number and returns the result code; code
// is the first byte the command block must carry.
struct AddressedCase {
    const char* name;
    std::function<int(Link&, BYTE)> call;
    BYTE code;
};

class AddressedCases : public Addressed, public ::testing::WithParamInterface<AddressedCase> {};

// Four bytes, the most SetRAM carries in one block, as the SetRAM test below shows.
const BYTE kRam[4] = {1, 2, 3, 4};

// With two writers the valid numbers are 1 and 2, so 0, 3, 9 and 255 all fall outside the table.
// rec is cleared on each pass so that a call made for one number is never charged to the next.
TEST_P(AddressedCases, NumberOutsideTheTableSendsNothing) {
    for (BYTE writer : {BYTE{0}, BYTE{3}, BYTE{9}, BYTE{255}}) {
        rec.Clear();
        EXPECT_EQ(GetParam().call(link, writer), kUsbError) << int{writer};
        EXPECT_TRUE(rec.Calls().empty()) << int{writer};
    }
    // The bus trace is not cleared inside the loop, so this covers all four numbers at once.
    EXPECT_TRUE(bus.Trace().empty());
}

// count=3 makes writer 2 answer busy to three polls before answering done, which gives five
// command blocks in all.
TEST_P(AddressedCases, CommandAndPollGoToTheAddressedWriter) {
    // Writer 1 is current; writer 2 is addressed and must answer its own poll.
    Arm(2, "kind=busy poll=op value=0xFF count=3");
    EXPECT_EQ(GetParam().call(link, 2), 0);
    const Handle second = link.TableEntry(1);
    ASSERT_FALSE(rec.Calls().empty());
    // Every call, command and polls alike, must carry table entry 1's handle.
    for (const auto& c : rec.Calls())
        EXPECT_EQ(c.handle, second);
    EXPECT_EQ(rec.Commands().front()[0], GetParam().code);
    EXPECT_EQ(rec.Commands().size(), 5u); // the command and four polls
    // Addressing a writer leaves the current selection on entry 0.
    EXPECT_EQ(link.CurrentHandle(), link.TableEntry(0));
    EXPECT_TRUE(bus.Violations().empty());
}

TEST_P(AddressedCases, SendIsTriedTenTimes) {
    // Nine failed sends leave a tenth try that succeeds; ten failures use up every try.
    Arm(1, "kind=usb-fail call=cmd count=9");
    EXPECT_EQ(GetParam().call(link, 1), 0);
    Arm(1, "kind=usb-fail call=cmd count=10");
    EXPECT_EQ(GetParam().call(link, 1), kUsbError);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AddressedCases,
    ::testing::Values(
        AddressedCase{"TestMachine", [](Link& l, BYTE w) { return l.TestMachine(w, 1); }, 0x13},
        AddressedCase{"SetPower",
                      [](Link& l, BYTE w) {
                          return l.SetCommand(w, {writer::USB_CMD_SET, writer::SET_POWER, 1, 2});
                      },
                      0x15},
        AddressedCase{"SetIO",
                      [](Link& l, BYTE w) {
                          return l.SetCommand(w, {writer::USB_CMD_SET, writer::SET_IO, 1});
                      },
                      0x15},
        AddressedCase{"SetI2C",
                      [](Link& l, BYTE w) {
                          return l.SetCommand(w, {writer::USB_CMD_SET, writer::SET_I2C, 1});
                      },
                      0x15},
        AddressedCase{"SetRAM", [](Link& l, BYTE w) { return l.SetRAM(w, 0x10, 4, kRam); }, 0x15}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Addressed, SetRAMCarriesAtMostFourBytes) {
    // Exactly four readable bytes: AddressSanitizer would see a fifth being read.
    auto data = std::make_unique<BYTE[]>(4);
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<BYTE>(0xA0 + i);
    // A size of 9 is cut to 4, and the four data bytes fill the last four places of the block.
    EXPECT_EQ(link.SetRAM(1, 0x1FF, 9, data.get()), 0);
    EXPECT_EQ(rec.Commands().front(), (Bytes{0x15, 0x02, 0xFF, 0x84, 0xA0, 0xA1, 0xA2, 0xA3}));
    // A null buffer is refused only when bytes are to be copied: size 2 fails, while size 0
    // succeeds.
    EXPECT_EQ(link.SetRAM(1, 0x10, 2, nullptr), kUsbError);
    EXPECT_EQ(link.SetRAM(1, 0x10, 0, nullptr), 0);
}

TEST_F(Addressed, WriteICSendsOneZeroFilledBlockWithWhatTheCallerHas) {
    auto data = std::make_unique<BYTE[]>(3);
    data[0] = 0x11;
    data[1] = 0x22;
    data[2] = 0x33;
    // The caller gives only 3 bytes, but the block on the wire is always 64 bytes long.
    EXPECT_EQ(link.WriteIC(0, 0x20, 3, 0, data.get()), 0);
    const auto writes = rec.Calls(CallKind::Write);
    ASSERT_EQ(writes.size(), 1u);
    Bytes expected(64, 0);
    expected[0] = 0x11;
    expected[1] = 0x22;
    expected[2] = 0x33;
    EXPECT_EQ(writes[0].bytes, expected);
    EXPECT_TRUE(bus.Violations().empty());
}

TEST_F(Addressed, WriteICCopiesNoMoreThanOneBlock) {
    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i);
    // Of 100 bytes, only the first 64 go out, in a single write.
    EXPECT_EQ(link.WriteIC(0, 0, 100, 1, data.data()), 0);
    const auto writes = rec.Calls(CallKind::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, Bytes(data.begin(), data.begin() + 64));
}

TEST_F(Addressed, WriteICWithoutDataSendsNothingUnlessTheSizeIsZero) {
    EXPECT_EQ(link.WriteIC(0, 0, 4, 0, nullptr), kUsbError);
    EXPECT_TRUE(rec.Calls().empty());
    // With size 0 a null buffer is accepted, and one all-zero 64-byte block is still sent.
    EXPECT_EQ(link.WriteIC(0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(rec.Calls(CallKind::Write).size(), 1u);
    EXPECT_EQ(rec.Calls(CallKind::Write)[0].bytes, Bytes(64, 0));
}

// GetCommand takes no writer number: every call uses entry 0, the current writer.
TEST_F(Addressed, GetFamilyGoesToTheCurrentWriterWhateverTheNumber) {
    BYTE reply[64];
    EXPECT_EQ(link.GetCommand({writer::USB_CMD_GET, writer::GET_CHECK_IC}, reply, sizeof reply), 0);
    for (const auto& c : rec.Calls())
        EXPECT_EQ(c.handle, link.TableEntry(0));
    // A null reply buffer fails with kUsbError.
    EXPECT_EQ(link.GetCommand({writer::USB_CMD_GET, writer::GET_CHECK_IC}, nullptr, 64), kUsbError);
}

TEST_F(Addressed, GetFamilyReadsTheReplyUpToTenTimes) {
    BYTE reply[64];
    // Refused on the host side: the writer keeps its reply for the next read.
    rec.FailNext(CallKind::Read, 9);
    // Nine refused reads leave a tenth that gets the reply. Ten refusals exhaust the tries and
    // give kUsbError.
    EXPECT_EQ(link.GetCommand({writer::USB_CMD_GET, writer::GET_SPI}, reply, sizeof reply), 0);
    rec.FailNext(CallKind::Read, 10);
    EXPECT_EQ(link.GetCommand({writer::USB_CMD_GET, writer::GET_SPI}, reply, sizeof reply), kUsbError);
}

TEST_F(Addressed, CheckDeviceReadsTwoBytesAndChecksTheirSum) {
    WORD type = 0;
    // 0x1234 is the device type the simulated writer reports by default.
    EXPECT_EQ(link.CheckDevice(&type), 0);
    EXPECT_EQ(type, 0x1234);
    ASSERT_EQ(rec.Calls(CallKind::Read).size(), 1u);
    EXPECT_EQ(rec.Calls(CallKind::Read)[0].length, 2u);
    // With a bad sum armed, the two bytes still arrive, but the result is kChecksumError.
    Arm(1, "kind=wrong-sum");
    EXPECT_EQ(link.CheckDevice(&type), kChecksumError);
    EXPECT_EQ(link.CheckDevice(nullptr), kUsbError);
}

TEST_F(Addressed, EasyPlayResetLetsThePollDecide) {
    Arm(1, "kind=usb-fail call=cmd count=1");
    EXPECT_EQ(link.EasyPlayReset(1, 2, 3), 0); // the lost command is not an error by itself
    // The code the poll returns, here 0x2A, becomes EasyPlayReset's result.
    Arm(1, "kind=code poll=op value=0x2A");
    EXPECT_EQ(link.EasyPlayReset(1, 2, 3), 0x2A);
}

} // namespace
