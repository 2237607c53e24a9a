// The acknowledgement polls: what ends them, their try limits and their time limit
// (on the fake clock, so 100 s pass in milliseconds).
#include "PranvelFixture.h"
#include "tests/support/named_case.h"

#include <ostream>

using namespace pranvel;
using namespace pranvel::test;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

class Poll : public ConnectedTest {
protected:
    void SetUp() override {
        ConnectedTest::SetUp();
        Control("load writer=1 kind=0 hex=FFFF"); // an image the writer programs
    }
    int WriteCmd() { return link.RangeCommand(writer::USB_CMD_WRITE, 0, 0, 16); }
    int PollCount(BYTE mode) const {
        int n = 0;
        for (const auto& c : rec.Commands())
            n += c == ToBytes(writer::StatusCommand(mode));
        return n;
    }
};

struct BusyCase {
    const char* name;
    const char* fault;
    int result;
    bool timedOut; // 100 s passed on the clock
};

class BusyCases : public Poll, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyCases, OperationPollTimeLimit) {
    platform::FakeClock clock(1000); // every clock read moves one second on
    Arm(1, GetParam().fault);
    EXPECT_EQ(WriteCmd(), GetParam().result);
    EXPECT_EQ(clock.Now() >= 100000, GetParam().timedOut) << clock.Now();
    // No pause between polls: only the clock reads moved time.
    EXPECT_LE(clock.Now(), 103000u);
    if (GetParam().timedOut) {
        EXPECT_EQ(link.LastUsbFailure(), UsbFailure::NoAnswer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Busy, BusyCases,
    ::testing::Values(BusyCase{"FFForever", "kind=busy poll=op value=0xFF count=forever", kUsbError, true},
                      BusyCase{"01Forever", "kind=busy poll=op value=0x01 count=forever", kUsbError, true},
                      BusyCase{"FFFor50Polls", "kind=busy poll=op value=0xFF count=50", 0, false},
                      BusyCase{"01For90Polls", "kind=busy poll=op value=0x01 count=90", 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

// A call the writer refuses fails at once: that is no time-out, and the caller's
// text must not say so. A success clears what the last failure was.
TEST_F(Poll, AFailureSaysWhetherItCameAtOnce) {
    Arm(1, "kind=usb-fail call=cmd count=forever");
    EXPECT_EQ(WriteCmd(), kUsbError);
    EXPECT_EQ(link.LastUsbFailure(), UsbFailure::Failed);
    Control("clear writer=1");
    EXPECT_EQ(WriteCmd(), 0);
    EXPECT_EQ(link.LastUsbFailure(), UsbFailure::None);
}

TEST_F(Poll, ChecksumPollTimeLimit) {
    platform::FakeClock clock(1000);
    Arm(1, "kind=busy poll=sum count=forever");
    const Bytes data(10, 1);
    EXPECT_EQ(link.Download(4, 10, data.data(), 0), kUsbError);
    EXPECT_GE(clock.Now(), 100000u);
}

TEST_F(Poll, BusyOnTheChecksumPollThenTheSum) {
    Arm(1, "kind=busy poll=sum count=7");
    const Bytes data(10, 1);
    EXPECT_EQ(link.Download(4, 10, data.data(), 0), 0);
    EXPECT_EQ(PollCount(2), 8);
}

struct AnswerCase {
    const char* name;
    const char* poll; // op or sum
    int value;
    int result;
};

class AnswerCases : public Poll, public ::testing::WithParamInterface<AnswerCase> {};

// Mode 1: 0x00, 0x40 and 0x41 end the poll well; mode 2: 0x41 compares the sum,
// 0 is success without a comparison; any other value is the writer's code.
TEST_P(AnswerCases, AnswerDecidesTheResult) {
    Arm(1, std::string("kind=code poll=") + GetParam().poll + " value=" + std::to_string(GetParam().value));
    const Bytes data(10, 1);
    EXPECT_EQ(link.Download(4, 10, data.data(), 0), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerCases,
    ::testing::Values(AnswerCase{"Op00", "op", 0x00, 0}, AnswerCase{"Op40", "op", 0x40, 0},
                      AnswerCase{"Op41", "op", 0x41, 0}, AnswerCase{"Op29", "op", 0x29, 0x29},
                      AnswerCase{"OpFD", "op", 0xFD, 0xFD}, AnswerCase{"Sum00", "sum", 0x00, 0},
                      AnswerCase{"Sum01", "sum", 0x01, 0x01}, AnswerCase{"Sum40", "sum", 0x40, 0x40},
                      AnswerCase{"Sum35", "sum", 0x35, 0x35}),
    [](const auto& p) { return std::string(p.param.name); });

struct TryCase {
    const char* name;
    CallKind kind;
    int failures;
    int result;
};

class TryCases : public Poll, public ::testing::WithParamInterface<TryCase> {};

TEST_P(TryCases, PollTriesEachStepTenTimes) {
    rec.Clear();
    // The command itself goes out first; the failures begin with the poll.
    ASSERT_TRUE(rec.SetCmd(link.CurrentHandle(), writer::RangeCommand(writer::USB_CMD_WRITE, 0, 0, 16)));
    rec.FailNext(GetParam().kind, GetParam().failures);
    EXPECT_EQ(link.AckPoll(link.CurrentHandle(), PollMode::Operation), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Tries, TryCases,
                         ::testing::Values(TryCase{"Cmd9", CallKind::Cmd, 9, 0},
                                           TryCase{"Cmd10", CallKind::Cmd, 10, kUsbError},
                                           TryCase{"Ack9", CallKind::Ack, 9, 0},
                                           TryCase{"Ack10", CallKind::Ack, 10, kUsbError}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Poll, SimulatorCommandFailuresCountAgainstThePollToo) {
    // The Write command goes out once; its poll then meets ten refusals.
    Arm(1, "kind=usb-fail call=cmd at=2 count=10");
    EXPECT_EQ(WriteCmd(), kUsbError);
    Arm(1, "kind=usb-fail call=cmd count=1");
    EXPECT_EQ(WriteCmd(), kUsbError); // the chip commands send once
}

TEST_F(Poll, WriterStatusRequestIsPatient) {
    BYTE status[8];
    Arm(1, "kind=usb-fail call=cmd count=99");
    EXPECT_EQ(link.GetWriterStatus(status), 0);
    Arm(1, "kind=usb-fail call=ack count=99");
    EXPECT_EQ(link.GetWriterStatus(status), 0);
    Arm(1, "kind=usb-fail call=cmd count=100");
    EXPECT_EQ(link.GetWriterStatus(status), kUsbError);
}

TEST_F(Poll, VersionAndRomFlagAskOnce) {
    WORD version = 0, purpose = 0;
    BYTE type = 0, flag = 0;
    Arm(1, "kind=usb-fail call=cmd count=1");
    EXPECT_EQ(link.GetWriterVersion(&version, &purpose, &type, nullptr, nullptr), kUsbError);
    Arm(1, "kind=usb-fail call=cmd count=1");
    EXPECT_EQ(link.GetRomFlag(&flag), kUsbError);
    EXPECT_EQ(link.GetRomFlag(&flag), 0);
}

} // namespace
