// The transport against the simulator daemon over its socket, the daemon's life
// cycle, and the time limit of a simulator that never answers.
#include "pindle/Pindle.h"
#include "pindle/SimBackend.h"
#include "tests/support/stacks.h"
#include "writer/protocol/WriterProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path BinDir() {
    const char* dir = std::getenv("QUILLON_BIN_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

std::string TempPath(const std::string& name) {
    return (fs::temp_directory_path() / ("pindle-" + name + "-" + std::to_string(::getpid()))).string();
}

// A listening socket that accepts connections and answers nothing; -1 on failure.
int Listen(const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listener, 4) != 0) {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    return listener;
}

// A writer-sim child process, stopped with SIGTERM when the test ends.
class Daemon {
public:
    Daemon(const std::string& socket, const std::string& scenarioText, std::vector<std::string> options = {})
        : m_socket(socket) {
        std::vector<std::string> args{(BinDir() / "writer-sim").string(), "--socket", socket};
        args.insert(args.end(), options.begin(), options.end());
        if (!scenarioText.empty()) {
            m_scenario = socket + ".ini";
            std::ofstream(m_scenario) << scenarioText;
            args.push_back("--scenario");
            args.push_back(m_scenario);
        }
        m_process = quillon_test::ChildProcess::Start(args, {.out = "/dev/null", .stopSignal = SIGTERM});
    }
    ~Daemon() {
        Stop();
        if (!m_scenario.empty())
            fs::remove(m_scenario);
    }
    // Waits for the socket to answer (readiness, not a measured time).
    bool Ready() {
        pindle::SocketChannel probe(m_socket, 200);
        for (int i = 0; i < 250; ++i) {
            if (probe.Exchange({pindle::frame::Op::Control, 0, 0, 0, 0, pindle::frame::TextPayload("state")}))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Asks it to end (SIGTERM); its wait status. One still running after the grace is
    // shown where it stands before it is killed.
    int Stop() {
        if (m_process.Running()) {
            m_process.Signal(SIGTERM);
            if (!m_process.Wait(std::chrono::seconds(10)))
                ADD_FAILURE() << "writer-sim did not end on SIGTERM; its threads:\n"
                              << quillon_test::StacksOf(m_process.Pid());
        }
        return m_process.Stop().status;
    }
    std::string Control(const std::string& line) {
        pindle::SocketChannel channel(m_socket, 2000);
        auto reply =
            channel.Exchange({pindle::frame::Op::Control, 0, 0, 0, 0, pindle::frame::TextPayload(line)});
        return reply ? std::string(reply->payload.begin(), reply->payload.end()) : "<no reply>";
    }

private:
    std::string m_socket, m_scenario;
    quillon_test::ChildProcess m_process;
};

TEST(PindleSocket, DaemonServesTheHostAndTracesFrames) {
    const auto socket = TempPath("serve");
    Daemon daemon(socket, "[Writer1]\npid=0x8009 id=1.2.3.4\n[Writer2]\npid=0x8009 id=12.0.7.255\n"
                          "[Writer3]\npid=0x8007\n");
    ASSERT_TRUE(daemon.Ready());
    ::setenv("PINDLE_SIM", socket.c_str(), 1);

    QZ_HANDLE a = nullptr, b = nullptr, c = nullptr;
    ASSERT_TRUE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, &a));
    ASSERT_TRUE(QZ_FindHidNextDevice(&b));
    EXPECT_FALSE(QZ_FindHidNextDevice(&c));

    const auto write = writer::RangeCommand(writer::USB_CMD_WRITE, 1, 0x123456, 0x10);
    ASSERT_TRUE(QZ_SetUSBCmd(a, 8, write.data()));
    const auto trace = daemon.Control("trace last=1");
    EXPECT_NE(trace.find("CMD ok > [8] 04 01 10 00 00 56 34 12"), std::string::npos) << trace;

    // A download of 130 bytes: 64 + 64 + 2 on the wire.
    const auto dl = writer::TransferCommand(true, 1, 130, 0);
    const auto poll = writer::StatusCommand(1);
    BYTE ack[8];
    ASSERT_TRUE(QZ_SetUSBCmd(b, 8, dl.data()));
    ASSERT_TRUE(QZ_SetUSBCmd(b, 8, poll.data()));
    ASSERT_TRUE(QZ_GetUSBAck(b, 8, ack));
    std::vector<BYTE> data(130, 0x5A);
    ASSERT_TRUE(QZ_WriteUSB(b, data.data(), 64));
    ASSERT_TRUE(QZ_WriteUSB(b, data.data() + 64, 64));
    ASSERT_TRUE(QZ_WriteUSB(b, data.data() + 128, 2));
    const auto sum = writer::StatusCommand(2);
    ASSERT_TRUE(QZ_SetUSBCmd(b, 8, sum.data()));
    ASSERT_TRUE(QZ_GetUSBAck(b, 8, ack));
    EXPECT_EQ(ack[0], 0x41);
    EXPECT_EQ(writer::Le16(&ack[1]), writer::Sum16(data));
    EXPECT_NE(daemon.Control("store writer=2 kind=1").find("5A 5A"), std::string::npos);
    EXPECT_EQ(daemon.Control("violations"), "");

    // Unplugged by control: the handle fails at once, and the writer comes back by control.
    daemon.Control("unplug writer=2");
    EXPECT_FALSE(QZ_SetUSBCmd(b, 8, poll.data()));
    EXPECT_FALSE(QZ_GetConnectStatus(b));
    daemon.Control("plug writer=2");
    QZ_CloseDevice(a);
    QZ_CloseDevice(b);

    // Stopped, the daemon removes its socket; the transport then fails instead of waiting.
    EXPECT_EQ(daemon.Stop(), 0);
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, &a));
    ::unsetenv("PINDLE_SIM");
}

TEST(PindleSocket, DefaultDaemonServesOneBlankWriter) {
    const auto socket = TempPath("default");
    Daemon daemon(socket, "");
    ASSERT_TRUE(daemon.Ready());
    const auto state = daemon.Control("state");
    EXPECT_NE(state.find("pid=0x8009"), std::string::npos) << state;
    EXPECT_NE(state.find("blank=4096"), std::string::npos) << state;
    EXPECT_EQ(state.find("[writer 2]"), std::string::npos);
    EXPECT_EQ(daemon.Control("stop"), "stopping");
}

TEST(PindleSocket, WritersAndFaultsFromOptions) {
    const auto socket = TempPath("options");
    Daemon daemon(socket, "",
                  {"--writer", "pid=0x8007 id=1.2.3.4", "--writer", "pid=0x8007", "--fault",
                   "writer=2 kind=wrong-sum"});
    ASSERT_TRUE(daemon.Ready());
    const auto state = daemon.Control("state");
    EXPECT_NE(state.find("[writer 2]\npid=0x8007"), std::string::npos) << state;
    EXPECT_NE(state.find("kind=wrong-sum"), std::string::npos) << state;
    EXPECT_EQ(state.find("pid=0x8009"), std::string::npos) << state;
    Daemon refused(TempPath("badoption"), "", {"--fault", "writer=1 kind=nonsense"});
    EXPECT_NE(refused.Stop(), 0);
}

TEST(PindleSocket, RefusesToReplaceALiveSimulatorOrAFile) {
    const auto socket = TempPath("twice");
    Daemon first(socket, "");
    ASSERT_TRUE(first.Ready());
    Daemon second(socket, "");
    EXPECT_NE(second.Stop(), 0); // exits at once with an error; the first keeps serving
    EXPECT_NE(first.Control("state"), "<no reply>");

    // A socket left behind by a simulator that was killed is replaced.
    const auto stale = TempPath("stale");
    const int dead = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", stale.c_str());
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(dead);
    Daemon revived(stale, "");
    EXPECT_TRUE(revived.Ready());
    EXPECT_EQ(revived.Stop(), 0);
    EXPECT_FALSE(fs::exists(stale));

    const auto file = TempPath("plainfile");
    std::ofstream(file) << "keep me";
    Daemon third(file, "");
    EXPECT_NE(third.Stop(), 0);
    EXPECT_TRUE(fs::exists(file));
    fs::remove(file);
}

// A peer that accepts and then never answers: every call gives up after its limit.
TEST(PindleSocket, SilentSimulatorMakesCallsFailNotHang) {
    const auto socket = TempPath("silent");
    const int listener = Listen(socket);
    ASSERT_GE(listener, 0);

    ::setenv("PINDLE_SIM", socket.c_str(), 1);
    ::setenv("PINDLE_TIMEOUT_MS", "100", 1);
    QZ_HANDLE h = reinterpret_cast<QZ_HANDLE>(1);
    EXPECT_FALSE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, &h));
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(QZ_OpenDevice(pindle::kVendorId, pindle::kPidWriter8009), nullptr);
    ::unsetenv("PINDLE_SIM");
    ::unsetenv("PINDLE_TIMEOUT_MS");
    ::close(listener);
    ::unlink(socket.c_str());
}

// A peer that hangs up and, once connected again, never answers: the call on the
// new connection gives up after its limit too, never waits for ever.
TEST(PindleSocket, ACallOnANewConnectionKeepsItsTimeLimit) {
    const auto socket = TempPath("hangup");
    const int listener = Listen(socket);
    ASSERT_GE(listener, 0);
    std::thread hangUp([listener] { ::close(::accept(listener, nullptr, nullptr)); });

    pindle::SocketChannel channel(socket, 200);
    const pindle::frame::Request request{pindle::frame::Op::Control, 0, 0, 0, 0, {}};
    pindle::ExchangeFailure failure = pindle::ExchangeFailure::None;
    EXPECT_FALSE(channel.Exchange(request, failure));
    EXPECT_EQ(failure, pindle::ExchangeFailure::Failed);
    hangUp.join();

    auto second = std::async(std::launch::async, [&] {
        pindle::ExchangeFailure f = pindle::ExchangeFailure::None;
        channel.Exchange(request, f);
        return f;
    });
    const bool ended = second.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ::close(listener); // ends a call still waiting, so the test can end
    EXPECT_TRUE(ended) << "the call on the new connection waits past its limit";
    if (ended) {
        EXPECT_EQ(second.get(), pindle::ExchangeFailure::NoAnswer);
    }
    ::unlink(socket.c_str());
}

// Without PINDLE_SIM the real bus is searched; with no writer attached that is a
// plain failure, never a wait.
TEST(PindleHid, NoDeviceFoundIsAFailure) {
    ::unsetenv("PINDLE_SIM");
    QZ_HANDLE h = reinterpret_cast<QZ_HANDLE>(1);
    EXPECT_FALSE(QZ_FindHidFirstDevice(pindle::kVendorId, pindle::kPidWriter8009, &h));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(QZ_FindHidNextDevice(&h));
    EXPECT_EQ(QZ_OpenDevice(pindle::kVendorId, pindle::kPidWriter8007), nullptr);
}

} // namespace
