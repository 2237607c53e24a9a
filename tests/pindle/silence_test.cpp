// The simulator backend over a scripted channel: a writer that lets an exchange
// run out of time unanswered is not asked again on that handle, while one that
// answers wrongly keeps being served; and the trace of a socket that is missing.
#include "pindle/SimBackend.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <unistd.h>

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

using pindle::ExchangeFailure;
using pindle::frame::Op;

// Answers Open with handle 7 and every other request as `next` says.
class ScriptedChannel final : public pindle::SimChannel {
public:
    using SimChannel::Exchange;
    std::optional<pindle::frame::Reply> Exchange(const pindle::frame::Request& request,
                                                 ExchangeFailure& failure) override {
        failure = ExchangeFailure::None;
        if (request.op == Op::Open)
            return pindle::frame::Reply{true, 7, {}};
        ++exchanges;
        if (next == ExchangeFailure::None)
            return pindle::frame::Reply{answerOk, 1, std::vector<BYTE>(request.a)};
        failure = next;
        return std::nullopt;
    }

    ExchangeFailure next = ExchangeFailure::None;
    bool answerOk = true;
    int exchanges = 0;
};

struct SilenceCase {
    const char* name;
    ExchangeFailure failure; // of the first exchange
    bool answerOk;           // of the replies when there is one
    bool handleStaysLive;    // later calls still reach the writer
};

class SimSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SimSilence, OnlyAnUnansweredExchangeEndsTheHandle) {
    const SilenceCase& c = GetParam();
    auto channel = std::make_shared<ScriptedChannel>();
    pindle::SimBackend backend(channel);
    std::unique_ptr<pindle::Device> device;
    ASSERT_EQ(backend.Open("1", false, device), pindle::OpenResult::Opened);

    channel->next = c.failure;
    channel->answerOk = c.answerOk;
    std::vector<BYTE> block(8);
    EXPECT_FALSE(device->SetCmd(block));
    channel->next = ExchangeFailure::None; // the writer would answer again now
    channel->answerOk = true;
    const int before = channel->exchanges;
    EXPECT_EQ(device->SetCmd(block), c.handleStaysLive);
    EXPECT_EQ(device->GetAck(block), c.handleStaysLive);
    EXPECT_EQ(device->Write(block), c.handleStaysLive);
    EXPECT_EQ(device->Read(block), c.handleStaysLive);
    EXPECT_EQ(device->SetFeature(block), c.handleStaysLive);
    EXPECT_EQ(device->GetFeature(block), c.handleStaysLive);
    EXPECT_EQ(device->Connected(), c.handleStaysLive);
    EXPECT_EQ(channel->exchanges - before, c.handleStaysLive ? 7 : 0);
    EXPECT_TRUE(device->Close()); // a silent writer's handle still goes

    // Opened again, the writer is asked again.
    ASSERT_EQ(backend.Open("1", false, device), pindle::OpenResult::Opened);
    EXPECT_TRUE(device->SetCmd(block));
}

INSTANTIATE_TEST_SUITE_P(Failures, SimSilence,
                         ::testing::Values(SilenceCase{"NoAnswer", ExchangeFailure::NoAnswer, true, false},
                                           SilenceCase{"Unreachable", ExchangeFailure::Failed, true, true},
                                           SilenceCase{"Refused", ExchangeFailure::None, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The socket that is not there: said with the system's reason under the trace only.
TEST(SimTrace, MissingSocketIsTracedWithItsCause) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("pindle-missing-" + std::to_string(::getpid()))).string();
    pindle::SocketChannel channel(path, 100);
    const pindle::frame::Request request{Op::Enum, 0, 0, 0, 0, {}};
    ExchangeFailure failure = ExchangeFailure::None;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(channel.Exchange(request, failure));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(failure, ExchangeFailure::Failed);

    ::setenv("PINDLE_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(channel.Exchange(request, failure));
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("PINDLE_TRACE");
    EXPECT_NE(err.find("pindle: connect(" + path + "): No such file or directory"), std::string::npos) << err;
}

} // namespace
