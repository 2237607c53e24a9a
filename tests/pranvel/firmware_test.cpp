// The writer's own firmware: page erase, firmware write and read, signature and
// device information, with their 2-second waits on the fake clock.
#include "PranvelFixture.h"
#include "tests/support/named_case.h"

#include <ostream>

using namespace pranvel;
using namespace pranvel::test;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// Builds on ConnectedTest, so writer 1 is connected as model 98 and current.
class Firmware : public ConnectedTest {
protected:
    // The bytes run 0x80, 0x81 and so on, wrapping at 256.
    static Bytes Pattern(std::size_t n) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<BYTE>(0x80 + i);
        return data;
    }
    // Copies n bytes of writer 1's simulated flash, starting at at. There is no range check, so at
    // + n must lie inside the flash.
    Bytes Flash(std::size_t at, std::size_t n) {
        const auto& f = Writer(1).Flash();
        return Bytes(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + n));
    }
};

TEST_F(Firmware, Write130BytesPadsTheLastBlock) {
    const Bytes image = Pattern(130);
    // The command block carries the address 0x1200 as 0x00 0x12 and the length 130 as 0x82 0x00,
    // both low byte first. The data goes out as 64 + 64 + 2 bytes, and the last block is padded
    // with 62 zeros.
    EXPECT_EQ(link.WriteFW(0x1200, 130, image.data()), 0u);
    EXPECT_EQ(rec.Commands().front(), (Bytes{0x33, 0x00, 0x12, 0x82, 0x00, 0, 0, 0}));
    const auto writes = rec.Calls(CallKind::Write);
    ASSERT_EQ(writes.size(), 3u);
    for (const auto& w : writes)
        EXPECT_EQ(w.length, 64u);
    EXPECT_EQ(writes[2].bytes[0], image[128]);
    EXPECT_EQ(writes[2].bytes[1], image[129]);
    EXPECT_EQ(Bytes(writes[2].bytes.begin() + 2, writes[2].bytes.end()), Bytes(62, 0));
    EXPECT_EQ(Writer(1).LastBlocks(), (std::vector<std::size_t>{64, 64, 64}));
    EXPECT_EQ(Flash(0x1200, 130), image);
    EXPECT_TRUE(bus.Violations().empty());
}

TEST_F(Firmware, Read130BytesKeepsTwoOfTheLastBlock) {
    const Bytes image = Pattern(130);
    ASSERT_EQ(link.WriteFW(0x2000, 130, image.data()), 0u);
    rec.Clear();
    // Exactly 130 bytes: the rest of the last block must not be stored anywhere.
    auto back = std::make_unique<BYTE[]>(130);
    // Three 64-byte reads come back, but only the first 2 bytes of the last block may be stored in
    // the 130-byte buffer.
    EXPECT_EQ(link.ReadFW(0x2000, 130, back.get()), 0u);
    EXPECT_EQ(Bytes(back.get(), back.get() + 130), image);
    const auto reads = rec.Calls(CallKind::Read);
    ASSERT_EQ(reads.size(), 3u);
    for (const auto& r : reads)
        EXPECT_EQ(r.length, 64u);
    EXPECT_TRUE(bus.Violations().empty());
}

// fault holds the Arm keys for writer 1, and result is WriteFW's return. waited2s says whether the
// fake clock reached 2000 ms.
struct FwFaultCase {
    const char* name;
    const char* fault;
    DWORD result;
    bool waited2s;
};

class FwFaults : public Firmware, public ::testing::WithParamInterface<FwFaultCase> {};

TEST_P(FwFaults, WriteEndsWithTheWritersAnswer) {
    platform::FakeClock clock(100);
    Arm(1, GetParam().fault);
    const Bytes image = Pattern(130);
    EXPECT_EQ(link.WriteFW(0x1200, 130, image.data()), GetParam().result);
    // Only a writer that stays busy pushes the clock past 2000. The other failures end at once,
    // and ten busy answers finish before the deadline.
    EXPECT_EQ(clock.Now() >= 2000, GetParam().waited2s) << clock.Now();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FwFaults,
    ::testing::Values(FwFaultCase{"WrongAck", "kind=fw-ack value=0xCD", kUsbError, false},
                      FwFaultCase{"BusyForever", "kind=busy poll=fw count=forever", kUsbError, true},
                      FwFaultCase{"BusyAWhile", "kind=busy poll=fw count=10", 0, false},
                      FwFaultCase{"WriterCode", "kind=code poll=fw value=0x2E", 0x2E, false},
                      FwFaultCase{"BlockFails", "kind=usb-fail call=write block=2", kUsbError, false},
                      FwFaultCase{"StatusReadFails", "kind=usb-fail call=ack at=2", kUsbError, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Firmware, PageEraseWaitsForTheWriter) {
    Writer(1).Flash()[0xF800] = 0x12;
    // Page 124 is 0x7C in the report, and 124 × 512 = 0xF800, so this erases the 512 bytes that
    // start where the byte was planted.
    EXPECT_EQ(link.EraseFWPage(124), 0u);
    const auto sets = rec.Calls(CallKind::SetFeature);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].bytes, (Bytes{0x00, 0x32, 0x7C, 0, 0, 0, 0, 0, 0}));
    EXPECT_GE(rec.Calls(CallKind::GetFeature).size(), 2u); // busy once by default
    EXPECT_EQ(Flash(0xF800, 512), Bytes(512, 0xFF));
}

TEST_F(Firmware, PageEraseStuckGivesUpAfterTwoSeconds) {
    platform::FakeClock clock(100);
    Arm(1, "kind=busy poll=erase count=forever");
    // The writer is busy forever, so the erase gives up at the 2-second deadline, shortly after
    // 2000 on the fake clock.
    EXPECT_EQ(link.EraseFWPage(124), static_cast<DWORD>(kUsbError));
    EXPECT_GE(clock.Now(), 2000u);
    EXPECT_LE(clock.Now(), 2300u);
}

TEST_F(Firmware, PageEraseCountsFailedReadsAsNotDone) {
    platform::FakeClock clock(100);
    // Reads that fail count as not done. Forever ends in a timeout, while three failed reads
    // followed by a good one still succeed.
    Arm(1, "kind=usb-fail call=feature at=2 count=forever"); // the report goes out; no read comes back
    EXPECT_EQ(link.EraseFWPage(124), static_cast<DWORD>(kUsbError));
    Control("clear writer=1");
    Arm(1, "kind=usb-fail call=feature at=2 count=3");
    EXPECT_EQ(link.EraseFWPage(124), 0u);
}

TEST_F(Firmware, PageNumberThatDoesNotFitTheReportIsRefused) {
    // The page number must fit in one byte: 0x17C would be sent as 124. Both calls are refused
    // before any call reaches the transport.
    EXPECT_EQ(link.EraseFWPage(256), static_cast<DWORD>(kUsbError)); // would be page 0
    EXPECT_EQ(link.EraseFWPage(0x17C), static_cast<DWORD>(kUsbError));
    EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(Firmware, SignatureNeedsItsAcknowledgement) {
    EXPECT_EQ(link.WriteSignature(0x5A, 0xA5), 0u);
    // The two signature bytes land at 0xF800.
    EXPECT_EQ(Flash(0xF800, 2), (Bytes{0x5A, 0xA5}));
    // An acknowledgement of 0x00 is not accepted for the signature.
    Arm(1, "kind=fw-ack value=0x00");
    EXPECT_EQ(link.WriteSignature(0x5A, 0xA5), static_cast<DWORD>(kUsbError));
}

TEST_F(Firmware, DeviceInfoChecksItsAcknowledgement) {
    BYTE info[8];
    EXPECT_EQ(link.GetDeviceInfo(info), 0u);
    EXPECT_EQ(info[2] | info[3] << 8, 0x012D); // firmware id in acknowledgement bytes 3..4
    // The info bytes arrive, but an acknowledgement of 0xCF makes the call fail.
    Arm(1, "kind=fw-ack value=0xCF");
    EXPECT_EQ(link.GetDeviceInfo(info), static_cast<DWORD>(kUsbError));
}

TEST_F(Firmware, NothingIsSentWithoutAnOutputOrABuffer) {
    EXPECT_EQ(link.GetDeviceInfo(nullptr), static_cast<DWORD>(kUsbError));
    EXPECT_EQ(link.WriteFW(0x1200, 10, nullptr), static_cast<DWORD>(kUsbError));
    EXPECT_EQ(link.ReadFW(0x1200, 10, nullptr), static_cast<DWORD>(kUsbError));
    EXPECT_TRUE(rec.Calls().empty());
    EXPECT_TRUE(bus.Trace().empty());
}

TEST_F(Firmware, NothingIsSentWithoutACurrentWriter) {
    // After a disconnect there is no current handle, so every firmware command fails before it
    // reaches the transport.
    ASSERT_EQ(link.DisConnectWriter(), 0);
    rec.Clear();
    BYTE buf[64] = {};
    EXPECT_EQ(link.GetDeviceInfo(buf), static_cast<DWORD>(kUsbError));
    EXPECT_EQ(link.EraseFWPage(124), static_cast<DWORD>(kUsbError));
    EXPECT_EQ(link.WriteFW(0x1200, 10, buf), static_cast<DWORD>(kUsbError));
    EXPECT_EQ(link.ReadFW(0x1200, 10, buf), static_cast<DWORD>(kUsbError));
    EXPECT_EQ(link.WriteSignature(1, 2), static_cast<DWORD>(kUsbError));
    EXPECT_TRUE(rec.Calls().empty());
}

} // namespace
