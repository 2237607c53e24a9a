// The exported transport calls over a simulated bus in this process.
#include "pindle/Pindle.h"
#include "sim/writer/inproc/InProcess.h"
#include "writer/protocol/WriterProtocol.h"

#include <gtest/gtest.h>

namespace {

class PindleInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        sim::WriterConfig a;
        a.id = {1, 2, 3, 4};
        bus.AddWriter(a);
        sim::WriterConfig b;
        b.pid = 0x8007;
        bus.AddWriter(b);
        sim::WriterConfig c;
        c.id = {12, 0, 7, 255};
        bus.AddWriter(c);
    }
    // The bus reports through ok whether it accepted the control line, and the tests assert on
    // that result.
    bool Control(const std::string& line) {
        bool ok = false;
        bus.Control(line, ok);
        return ok;
    }
    sim::WriterBus bus;
    // Members are built in declaration order, so bus already exists when binding takes it by
    // reference.
    sim::InProcessWriters binding{bus};
};

TEST_F(PindleInProcess, SearchOpensDevicesOfOneProductIdInOrder) {
    QZ_HANDLE first = nullptr, second = nullptr, third = nullptr;
    // The search for kPidWriter8009 skips writer 2 (0x8007) and yields writers 1 and 3 in the
    // order they were added, then reports no further device.
    ASSERT_TRUE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, &first));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QZ_FindHidNextDevice(&second));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(QZ_FindHidNextDevice(&third));
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(first, second);

    // The second handle reaches the writer found second (ID 12.0.7.255).
    const auto cmd = writer::TransferCommand(false, 15, 312, 0);
    ASSERT_TRUE(QZ_SetUSBCmd(second, 8, cmd.data()));
    const auto poll = writer::StatusCommand(1);
    BYTE ack[8];
    ASSERT_TRUE(QZ_SetUSBCmd(second, 8, poll.data()));
    ASSERT_TRUE(QZ_GetUSBAck(second, 8, ack));
    EXPECT_EQ(ack[0], 0);
    std::vector<BYTE> info(312);
    // 312 bytes come in reads of at most 64: four of 64 and one of 56.
    for (std::size_t done = 0; done < info.size(); done += 64)
        ASSERT_TRUE(QZ_ReadUSB(second, info.data() + done,
                               static_cast<DWORD>(std::min<std::size_t>(64, 312 - done))));
    // The writer ID sits in the last four bytes, from offset 308 to 311, and reads back as the
    // digits 12, 0, 7, 255 joined together.
    EXPECT_STREQ(writer::WriterIdText(&info[308]).data(), "1207255");
    const auto sumPoll = writer::StatusCommand(2);
    ASSERT_TRUE(QZ_SetUSBCmd(second, 8, sumPoll.data()));
    ASSERT_TRUE(QZ_GetUSBAck(second, 8, ack));
    EXPECT_EQ(ack[0], 0x41);
    // The status 2 reply carries 0x41 in byte 0 and a little-endian 16-bit sum in bytes 1 and 2,
    // which must match the sum of the 312 bytes read.
    EXPECT_EQ(writer::Le16(&ack[1]), writer::Sum16(info));

    EXPECT_TRUE(QZ_CloseDevice(first));
    EXPECT_FALSE(QZ_SetUSBCmd(first, 8, poll.data())); // closed handles are refused
    EXPECT_FALSE(QZ_CloseDevice(first));
    EXPECT_TRUE(QZ_CloseDevice(second));
}

TEST_F(PindleInProcess, NoDeviceAndNullHandlePaths) {
    // The handle starts as a non-null value, so the next check shows that a failed search writes
    // nullptr into it.
    QZ_HANDLE h = reinterpret_cast<QZ_HANDLE>(0x1234);
    EXPECT_FALSE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8023, &h));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(QZ_FindHidFirstDevice(0x1111, pindle::kPidWriter8009, &h));

    // With open-null set, writer 1 is still found but yields no handle, and the search still
    // reports success.
    ASSERT_TRUE(Control("fault writer=1 kind=open-null"));
    EXPECT_TRUE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, &h));
    EXPECT_EQ(h, nullptr); // found, but not opened

    // Once the open call itself fails, the whole search fails.
    ASSERT_TRUE(Control("fault writer=1 kind=usb-fail call=open"));
    EXPECT_FALSE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, &h));
    EXPECT_FALSE(QZ_FindHidNextDevice(nullptr));
    EXPECT_FALSE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, nullptr));
}

TEST_F(PindleInProcess, BadHandlesAndBuffersAreRefused) {
    BYTE block[9] = {};
    const QZ_HANDLE bogus = reinterpret_cast<QZ_HANDLE>(0x99999);
    EXPECT_FALSE(QZ_SetUSBCmd(nullptr, 8, block));
    EXPECT_FALSE(QZ_SetUSBCmd(bogus, 8, block));
    EXPECT_FALSE(QZ_GetUSBAck(bogus, 8, block));
    EXPECT_FALSE(QZ_WriteUSB(bogus, block, 8));
    EXPECT_FALSE(QZ_ReadUSB(bogus, block, 8));
    EXPECT_FALSE(QZ_SetFeature(bogus, block, 9));
    EXPECT_FALSE(QZ_GetFeature(bogus, block, 9));
    EXPECT_FALSE(QZ_CloseDevice(bogus));
    EXPECT_FALSE(QZ_GetConnectStatus(bogus));

    QZ_HANDLE h = QZ_OpenDevice(pindle::kVendorId, pindle::kPidWriter8009);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(QZ_SetUSBCmd(h, 8, nullptr));
    // A zero length is refused even on an open handle.
    EXPECT_FALSE(QZ_GetUSBAck(h, 0, block));
    EXPECT_FALSE(QZ_ReadUSB(h, nullptr, 8));
    EXPECT_TRUE(QZ_CloseDevice(h));
}

TEST_F(PindleInProcess, FeatureReportsAndConnectStatus) {
    QZ_HANDLE h = QZ_OpenDeviceI(pindle::kVendorId, pindle::kPidWriter8007);
    ASSERT_NE(h, nullptr);
    auto report = writer::PageEraseReport(10);
    ASSERT_TRUE(QZ_SetFeature(h, report.data(), 9));
    ASSERT_TRUE(QZ_GetFeature(h, report.data(), 9));
    // Two reads in a row after one erase report 0xFF and then 0x00, so each GetFeature reads the
    // writer again and does not return a kept copy.
    EXPECT_EQ(report[1], 0xFF);
    ASSERT_TRUE(QZ_GetFeature(h, report.data(), 9));
    EXPECT_EQ(report[1], 0x00);

    EXPECT_TRUE(QZ_GetConnectStatus(h));
    ASSERT_TRUE(Control("unplug writer=2"));
    EXPECT_FALSE(QZ_GetConnectStatus(h));
    EXPECT_FALSE(QZ_SetFeature(h, report.data(), 9));
    EXPECT_TRUE(QZ_CloseDevice(h)); // closing a vanished device still frees the handle
}

TEST_F(PindleInProcess, FailedCloseKeepsTheHandle) {
    QZ_HANDLE h = QZ_OpenDevice(pindle::kVendorId, pindle::kPidWriter8009);
    ASSERT_TRUE(Control("fault writer=1 kind=close-fail"));
    // The fault fails this close only. The handle keeps working, and the later close succeeds.
    EXPECT_FALSE(QZ_CloseDevice(h));
    const auto status = writer::StatusCommand(3);
    EXPECT_TRUE(QZ_SetUSBCmd(h, 8, status.data()));
    BYTE ack[8];
    EXPECT_TRUE(QZ_GetUSBAck(h, 8, ack));
    EXPECT_TRUE(QZ_CloseDevice(h));
}

} // namespace
