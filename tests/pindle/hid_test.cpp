// The hidraw backend over a fake hidapi: the exact reports a real writer would get
// (report id, full report size), how answers are read, and the time limit of a read.
#include "pindle/HidBackend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <deque>

namespace {

using Bytes = std::vector<BYTE>;

// One fake writer at one path. Input reports wait in a queue as they would in the
// kernel's hidraw buffer.
class FakeHid final : public pindle::HidApi {
public:
    bool Init() override { return initOk; }
    void Exit() override {}
    std::vector<std::string> Enumerate(WORD vendorId, WORD productId) override {
        if (vendorId == 0 && productId == 0)
            return present;
        return vendorId == 0x3A51 && productId == 0x8009 ? present : std::vector<std::string>{};
    }
    hid_device* OpenPath(const std::string& path) override {
        opened.push_back(path);
        return openOk ? reinterpret_cast<hid_device*>(&m_token) : nullptr;
    }
    void Close(hid_device*) override { ++closes; }
    int Write(hid_device*, const BYTE* data, std::size_t length) override {
        ++calls;
        writes.emplace_back(data, data + length);
        return static_cast<int>(length);
    }
    int ReadTimeout(hid_device*, BYTE* data, std::size_t length, int timeoutMs) override {
        ++calls;
        readTimeouts.push_back(timeoutMs);
        if (input.empty())
            return 0;
        const Bytes report = input.front();
        input.pop_front();
        const std::size_t n = std::min(length, report.size());
        std::copy_n(report.begin(), n, data);
        return static_cast<int>(n);
    }
    int SendFeatureReport(hid_device*, const BYTE* data, std::size_t length) override {
        ++calls;
        featuresSent.emplace_back(data, data + length);
        if (featureErrno != 0) {
            errno = featureErrno;
            return -1;
        }
        return static_cast<int>(length);
    }
    int GetFeatureReport(hid_device*, BYTE* data, std::size_t length) override {
        ++calls;
        featureRequests.emplace_back(data, data + length);
        const std::size_t n = std::min(length, featureAnswer.size());
        std::copy_n(featureAnswer.begin(), n, data);
        return static_cast<int>(n);
    }

    std::string Error(hid_device*) override { return "fake bus message"; }

    bool initOk = true;
    bool openOk = true;
    int featureErrno = 0; // a feature report fails with this system error
    std::vector<std::string> present{"/dev/hidraw3", "/dev/hidraw1", "/dev/hidraw3"};
    std::vector<std::string> opened;
    int closes = 0;
    int calls = 0;
    std::vector<Bytes> writes;
    std::vector<int> readTimeouts;
    std::deque<Bytes> input;
    std::vector<Bytes> featuresSent, featureRequests;
    Bytes featureAnswer;

private:
    int m_token = 0;
};

Bytes Report(std::initializer_list<BYTE> head) {
    Bytes r(64, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

// What hidapi must be given for one output report: id 0 and 64 bytes, zero-padded.
Bytes OutputReport(const Bytes& data) {
    Bytes r(65, 0);
    std::copy(data.begin(), data.end(), r.begin() + 1);
    return r;
}

class Hid : public ::testing::Test {
protected:
    void SetUp() override {
        const auto keys = backend.Enumerate(0x3A51, 0x8009);
        ASSERT_EQ(keys, (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw3"}));
        ASSERT_EQ(backend.Open(keys[0], false, device), pindle::OpenResult::Opened);
    }
    // Every transport call fails at once, and none reaches the bus.
    void ExpectEveryCallRefusedAtOnce() {
        const int before = fake->calls;
        Bytes block(8), report(9);
        EXPECT_FALSE(device->SetCmd(block));
        EXPECT_FALSE(device->GetAck(block));
        EXPECT_FALSE(device->Write(block));
        EXPECT_FALSE(device->Read(block));
        EXPECT_FALSE(device->SetFeature(report));
        EXPECT_FALSE(device->GetFeature(report));
        EXPECT_EQ(fake->calls, before);
    }
    std::shared_ptr<FakeHid> fake = std::make_shared<FakeHid>();
    pindle::HidBackend backend{1500, fake};
    std::unique_ptr<pindle::Device> device;
};

TEST_F(Hid, EveryOutputReportIsFullSizeWithReportIdZero) {
    const Bytes cmd{0x04, 0x01, 0x10, 0x00, 0x00, 0x56, 0x34, 0x12};
    ASSERT_TRUE(device->SetCmd(cmd));
    const Bytes tail{0xAB, 0xCD};
    ASSERT_TRUE(device->Write(tail));
    Bytes data(130);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i + 1);
    ASSERT_TRUE(device->Write(data));

    ASSERT_EQ(fake->writes.size(), 5u);
    EXPECT_EQ(fake->writes[0], OutputReport(cmd));
    EXPECT_EQ(fake->writes[1], OutputReport(tail));
    EXPECT_EQ(fake->writes[2], OutputReport(Bytes(data.begin(), data.begin() + 64)));
    EXPECT_EQ(fake->writes[3], OutputReport(Bytes(data.begin() + 64, data.begin() + 128)));
    EXPECT_EQ(fake->writes[4], OutputReport(Bytes(data.begin() + 128, data.end())));
}

TEST_F(Hid, ReadsTakeWhatTheCallerAsksOfEachReportWithinTheTimeLimit) {
    fake->input.push_back(Report({0x41, 0x34, 0x12, 9, 9, 9, 9, 9, 9, 9}));
    Bytes ack(8);
    ASSERT_TRUE(device->GetAck(ack));
    EXPECT_EQ(ack, (Bytes{0x41, 0x34, 0x12, 9, 9, 9, 9, 9}));
    EXPECT_EQ(fake->readTimeouts, (std::vector<int>{1500}));

    // 130 bytes: two whole reports and two bytes of a third.
    for (BYTE b : {BYTE{1}, BYTE{2}, BYTE{3}})
        fake->input.push_back(Bytes(64, b));
    Bytes data(130);
    ASSERT_TRUE(device->Read(data));
    EXPECT_EQ(data[63], 1);
    EXPECT_EQ(data[64], 2);
    EXPECT_EQ(data[129], 3);

    // Nothing within the limit is a failure, not a wait.
    EXPECT_FALSE(device->GetAck(ack));
}

TEST_F(Hid, ACommandDropsAnswersLeftFromAnAbandonedExchange) {
    // A late answer to an exchange whose read timed out sits in the queue.
    fake->input.push_back(Report({0xFF}));
    fake->input.push_back(Report({0xFF}));
    ASSERT_TRUE(device->SetCmd(Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0}));
    fake->input.push_back(Report({0x00})); // the writer's answer to this command
    Bytes ack(8);
    ASSERT_TRUE(device->GetAck(ack));
    EXPECT_EQ(ack[0], 0x00);
    // Data blocks are not commands: an upload's queued blocks stay for their reads.
    fake->input.push_back(Report({0x77}));
    ASSERT_TRUE(device->Write(Bytes(64, 0)));
    Bytes block(64);
    ASSERT_TRUE(device->Read(block));
    EXPECT_EQ(block[0], 0x77);
}

TEST_F(Hid, FeatureReportsCarryTheirReportIdAndMustComeBackWhole) {
    const Bytes erase{0x00, 0x32, 0x7C, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(device->SetFeature(erase));
    EXPECT_EQ(fake->featuresSent, (std::vector<Bytes>{erase}));

    Bytes report = erase;
    fake->featureAnswer = {0x00, 0x00, 0x7C, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(device->GetFeature(report));
    EXPECT_EQ(fake->featureRequests.back()[0], 0x00); // the id goes with the request
    EXPECT_EQ(report[1], 0x00);

    // An answer that stops short would leave the request's byte 1 (0x32) standing.
    report = erase;
    fake->featureAnswer = {0x00};
    EXPECT_FALSE(device->GetFeature(report));
}

TEST_F(Hid, AClosedDeviceRefusesEveryCallWithoutTouchingTheBus) {
    ASSERT_TRUE(device->Close());
    EXPECT_EQ(fake->closes, 1);
    ExpectEveryCallRefusedAtOnce();
    device.reset();
    EXPECT_EQ(fake->closes, 1); // closed once only
}

TEST_F(Hid, PresenceFollowsTheDevicePath) {
    EXPECT_TRUE(device->Connected());
    fake->present = {"/dev/hidraw3"};
    EXPECT_FALSE(device->Connected());
}

// A writer that lets a read run out of time, or a transfer the kernel ends for its
// limit, hangs: further calls on that handle fail at once instead of each waiting
// out the limit again, until the writer is opened anew. A plain error keeps the
// handle usable for the caller's retries.
TEST_F(Hid, SilenceEndsTheHandleButAnErrorDoesNot) {
    Bytes report(9);
    fake->featureErrno = EPIPE;
    EXPECT_FALSE(device->SetFeature(report));
    fake->featureErrno = 0;
    EXPECT_TRUE(device->SetFeature(report)); // an error: the handle still serves

    Bytes ack(8);
    EXPECT_FALSE(device->GetAck(ack)); // nothing queued: the limit runs out
    ExpectEveryCallRefusedAtOnce();
    const int before = fake->calls;
    EXPECT_FALSE(device->Connected());
    EXPECT_EQ(fake->calls, before);
    EXPECT_TRUE(device->Close());

    // Found again, the writer gets a fresh handle.
    ASSERT_EQ(backend.Open("/dev/hidraw1", false, device), pindle::OpenResult::Opened);
    Bytes block(8);
    EXPECT_TRUE(device->SetCmd(block));

    fake->featureErrno = ETIMEDOUT;
    EXPECT_FALSE(device->SetFeature(report));
    fake->featureErrno = 0;
    EXPECT_FALSE(device->SetCmd(block));
}

// The cause of a failure reaches standard error only when the trace is asked for.
TEST_F(Hid, TraceNamesTheCauseOnlyWhenAskedFor) {
    Bytes report(9);
    fake->featureErrno = EACCES;
    for (const bool on : {false, true}) {
        if (on)
            ::setenv("PINDLE_TRACE", "1", 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(device->SetFeature(report));
        const std::string err = testing::internal::GetCapturedStderr();
        ::unsetenv("PINDLE_TRACE");
        if (!on) {
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_NE(err.find("hid_send_feature_report(/dev/hidraw1)"), std::string::npos) << err;
        EXPECT_NE(err.find("fake bus message"), std::string::npos) << err;
        EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    }
}

TEST(HidOpen, UnopenableDevicesAndAMissingLibrary) {
    auto fake = std::make_shared<FakeHid>();
    fake->openOk = false;
    pindle::HidBackend backend(100, fake);
    std::unique_ptr<pindle::Device> device;
    EXPECT_EQ(backend.Open("/dev/hidraw1", false, device), pindle::OpenResult::NotOpened);
    EXPECT_EQ(device, nullptr);

    auto dead = std::make_shared<FakeHid>();
    dead->initOk = false;
    pindle::HidBackend none(100, dead);
    EXPECT_TRUE(none.Enumerate(0x3A51, 0x8009).empty());
    EXPECT_EQ(none.Open("/dev/hidraw1", false, device), pindle::OpenResult::Failed);
    EXPECT_TRUE(dead->opened.empty());
}

} // namespace
