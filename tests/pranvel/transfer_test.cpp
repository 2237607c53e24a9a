// Bulk transfers: blocks, progress, checksums and failures on the way.
#include "PranvelFixture.h"

#include "tests/support/named_case.h"
#include "writer/protocol/DataKinds.h"

#include <ostream>

#include <thread>

using namespace pranvel;
using namespace pranvel::test;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

class Transfer : public ConnectedTest {
protected:
    void SetUp() override {
        ConnectedTest::SetUp();
        if (HasFatalFailure())
            return;
        // Progress as each transport call starts, without repeats.
        rec.onCall = [this](CallKind) {
            const int p = link.Progress();
            if (progress.empty() || progress.back() != p)
                progress.push_back(p);
        };
    }
    static Bytes Pattern(std::size_t n) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<BYTE>(i * 13 + 5);
        return data;
    }
    std::vector<std::size_t> Lengths(CallKind kind) const {
        std::vector<std::size_t> out;
        for (const auto& c : rec.Calls(kind))
            out.push_back(c.length);
        return out;
    }
    std::vector<int> progress;
};

TEST_F(Transfer, Download130BytesInTwoFullBlocksAndATail) {
    const Bytes data = Pattern(130);
    EXPECT_EQ(link.Download(4, 130, data.data(), 0), 0);
    EXPECT_EQ(Lengths(CallKind::Write), (std::vector<std::size_t>{64, 64, 2}));
    EXPECT_EQ(Writer(1).LastBlocks(), (std::vector<std::size_t>{64, 64, 2}));
    EXPECT_EQ(progress, (std::vector<int>{0, 49, 98, 100}));
    EXPECT_EQ(link.Progress(), 100);
    EXPECT_EQ(Writer(1).Stores()[4], data);
    // Command, operation poll, blocks, checksum poll: nothing out of order.
    const auto cmds = rec.Commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], ToBytes(writer::TransferCommand(true, 4, 130, 0)));
    EXPECT_EQ(cmds[1], ToBytes(writer::StatusCommand(1)));
    EXPECT_EQ(cmds[2], ToBytes(writer::StatusCommand(2)));
    // The pattern is no device description, which the writer refuses on its own;
    // the exchange itself must be in order.
    for (const auto& v : bus.Violations())
        EXPECT_NE(v.find("device description refused: "), std::string::npos) << v;
}

TEST_F(Transfer, UploadReturnsWhatWasDownloaded) {
    const Bytes data = Pattern(200);
    ASSERT_EQ(link.Download(6, 200, data.data(), 3), 0);
    EXPECT_EQ(Writer(1).LastSubType(), 3);
    rec.Clear();
    Bytes back(200, 0);
    EXPECT_EQ(link.Upload(6, 200, back.data(), 0), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(Lengths(CallKind::Read), (std::vector<std::size_t>{64, 64, 64, 8}));
    EXPECT_TRUE(bus.Violations().empty());
}

TEST_F(Transfer, ExactMultipleOfTheBlockSizeHasNoTail) {
    const Bytes data = Pattern(128);
    EXPECT_EQ(link.Download(1, 128, data.data(), 0), 0);
    EXPECT_EQ(Lengths(CallKind::Write), (std::vector<std::size_t>{64, 64}));
    EXPECT_EQ(link.Progress(), 100);
}

TEST_F(Transfer, EmptyTransferSendsNoBlockAndSumsToZero) {
    EXPECT_EQ(link.Download(2, 0, nullptr, 0), 0);
    EXPECT_TRUE(rec.Calls(CallKind::Write).empty());
    EXPECT_EQ(rec.Commands().size(), 3u);
}

TEST_F(Transfer, MissingBufferIsRefusedBeforeAnyFrame) {
    EXPECT_EQ(link.Download(1, 10, nullptr, 0), kUsbError);
    EXPECT_EQ(link.Upload(1, 10, nullptr, 0), kUsbError);
    EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(Transfer, WrongSumGivesChecksumError) {
    Arm(1, "kind=wrong-sum");
    const Bytes data = Pattern(130);
    EXPECT_EQ(link.Download(4, 130, data.data(), 0), kChecksumError);
    Bytes back(130);
    Arm(1, "kind=wrong-sum");
    EXPECT_EQ(link.Upload(4, 130, back.data(), 0), kChecksumError);
}

// The command announces the length in 24 bits: 16 MiB and more would arrive cut short
// (16 MiB as 0 bytes), so such transfers are refused before anything is sent.
TEST_F(Transfer, LengthsBeyondTwentyFourBitsAreRefusedBeforeAnyFrame) {
    constexpr DWORD k16MiB = 1u << 24;
    Bytes buffer(k16MiB + 64, 0x5A);
    for (const DWORD length : {k16MiB, k16MiB + 64}) {
        rec.Clear();
        EXPECT_EQ(link.Download(writer::DATA_TYPE_DATA, length, buffer.data(), 0), kUsbError) << length;
        EXPECT_EQ(link.Upload(writer::DATA_TYPE_DATA, length, buffer.data(), 0), kUsbError) << length;
        EXPECT_TRUE(rec.Commands().empty()) << length;
    }
    EXPECT_EQ(Writer(1).Stores().count(writer::DATA_TYPE_DATA), 0u);
    EXPECT_EQ(Writer(1).Counters().writes, 0);
}

TEST_F(Transfer, FailedBlockLeavesProgressAtMinusOneUntilTheNextTransfer) {
    Arm(1, "kind=usb-fail call=write block=2");
    const Bytes data = Pattern(130);
    EXPECT_EQ(link.Download(4, 130, data.data(), 0), kUsbError);
    EXPECT_EQ(link.Progress(), -1);
    EXPECT_EQ(Lengths(CallKind::Write), (std::vector<std::size_t>{64, 64}));
    // The writer's own code on the next operation poll: progress is not reset yet.
    Arm(1, "kind=code poll=op value=0x29");
    EXPECT_EQ(link.Download(4, 130, data.data(), 0), writer::WRITER_ERROR_DOWNLOAD);
    EXPECT_EQ(link.Progress(), -1);
    EXPECT_EQ(link.Download(4, 130, data.data(), 0), 0);
    EXPECT_EQ(link.Progress(), 100);
}

TEST_F(Transfer, UnplugDuringTheTransferThenReplugAndReconnect) {
    Arm(1, "kind=unplug call=write block=2");
    const Bytes data = Pattern(130);
    EXPECT_EQ(link.Download(4, 130, data.data(), 0), kUsbError);
    EXPECT_EQ(link.Progress(), -1);
    EXPECT_EQ(link.ConnectToWriter(), 111);
    Control("plug writer=1");
    EXPECT_EQ(link.ConnectToWriter(), 98);
    EXPECT_EQ(link.Download(4, 130, data.data(), 0), 0);
}

struct TriesCase {
    const char* name;
    BYTE kind;
    int failures;
    int result;
};

class TransferTries : public Transfer, public ::testing::WithParamInterface<TriesCase> {};

TEST_P(TransferTries, CommandSendLimitByKind) {
    Arm(1, "kind=usb-fail call=cmd count=" + std::to_string(GetParam().failures));
    const Bytes data = Pattern(70);
    EXPECT_EQ(link.Download(GetParam().kind, 70, data.data(), 0), GetParam().result);
    if (GetParam().result == kUsbError) {
        EXPECT_TRUE(Writer(1).LastBlocks().empty()); // never started
    }
}

// The code image (kind 1) gets 30 tries, every other kind 10.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TransferTries,
    ::testing::Values(TriesCase{"Data29", 1, 29, 0}, TriesCase{"Data30", 1, 30, kUsbError},
                      TriesCase{"Description9", 4, 9, 0}, TriesCase{"Description10", 4, 10, kUsbError},
                      TriesCase{"File10", 0, 10, kUsbError}, TriesCase{"WriterInformation9", 15, 9, 0}),
    [](const auto& p) { return std::string(p.param.name); });

struct SumCase {
    const char* name;
    Bytes data;
    WORD sum; // the 16-bit byte sum the writer reports, worked out by hand
};

class TransferSums : public Transfer, public ::testing::WithParamInterface<SumCase> {
protected:
    // The sum in the last acknowledgement the writer gave.
    WORD LastReportedSum() const {
        const BYTE* ack = nullptr;
        for (const auto& e : bus.Trace())
            if (e.op == pindle::frame::Op::Ack && e.in.size() > writer::kAckSum + 1)
                ack = e.in.data();
        return ack ? writer::Le16(ack + writer::kAckSum) : WORD{0xDEAD};
    }
};

// Host and simulator share the summing code, so only a sum known in advance
// shows that both count every byte, the tail included, and wrap at 16 bits.
TEST_P(TransferSums, SumMatchesTheKnownValueBothWays) {
    const auto& c = GetParam();
    const auto length = static_cast<DWORD>(c.data.size());
    ASSERT_EQ(link.Download(4, length, c.data.data(), 0), 0);
    EXPECT_EQ(LastReportedSum(), c.sum);
    Bytes back(c.data.size());
    ASSERT_EQ(link.Upload(4, length, back.data(), 0), 0);
    EXPECT_EQ(LastReportedSum(), c.sum);
    EXPECT_EQ(back, c.data);
}

// A sum that is off by one fails, whichever bits the one changes.
TEST_P(TransferSums, SumOffByOneIsAChecksumError) {
    const auto& c = GetParam();
    const auto length = static_cast<DWORD>(c.data.size());
    Arm(1, "kind=wrong-sum");
    EXPECT_EQ(link.Download(4, length, c.data.data(), 0), kChecksumError);
    Bytes back(c.data.size());
    Arm(1, "kind=wrong-sum");
    EXPECT_EQ(link.Upload(4, length, back.data(), 0), kChecksumError);
}

INSTANTIATE_TEST_SUITE_P(Payloads, TransferSums,
                         ::testing::Values(SumCase{"OneOddByte", Bytes{0x01}, 0x0001},
                                           SumCase{"TwoBlocksAndATailEven", Bytes(130, 0xFF), 0x817E},
                                           SumCase{"LastByteCarries", Bytes(257, 0xFF), 0xFFFF},
                                           SumCase{"WrapsAt16Bits", Bytes(258, 0xFF), 0x00FE}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Transfer, ProgressIsReadableFromAnotherThreadWhileTheTransferRuns) {
    rec.onCall = nullptr;
    const Bytes data = Pattern(64 * 200 + 3);
    std::atomic<bool> done{false};
    int outOfRange = 0;
    int last = 0;
    int backwards = 0;
    std::thread reader([&] {
        while (!done) {
            const int p = link.Progress();
            outOfRange += p < 0 || p > 100;
            backwards += p < last;
            last = p;
        }
    });
    EXPECT_EQ(link.Download(1, static_cast<DWORD>(data.size()), data.data(), 0), 0);
    done = true;
    reader.join();
    EXPECT_EQ(outOfRange, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(link.Progress(), 100);
}

} // namespace
