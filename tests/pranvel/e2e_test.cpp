// The shipped library end to end: libpranvel.so over libpindle.so over the socket
// of a writer-sim daemon started for the test, as `make demo` runs them.
#include "writer/pranvel/Pranvel.h"

#include "pindle/SimBackend.h"
#include "tests/support/child_process.h"
#include "writer/protocol/WriterCodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Daemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("QUILLON_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "QUILLON_BIN_DIR is not set";
        const fs::path sim = fs::path(bin) / "writer-sim";
        ASSERT_TRUE(fs::exists(sim)) << sim;

        std::string pattern = (fs::temp_directory_path() / "pranvel-e2e.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_socket = m_dir / "writer.sock";
        const fs::path scenario = m_dir / "bus.ini";
        std::ofstream(scenario) << "[Writer1]\npid=0x8009 id=1.2.3.4 busy=2\n"
                                   "[Writer2]\npid=0x8009 id=12.0.7.255\n"
                                   "[Writer3]\npid=0x8007\n";

        const std::string socketPath = m_socket.string();
        m_sim = quillon_test::ChildProcess::Start(
            {sim.string(), "--socket", socketPath, "--scenario", scenario.string()}, {.stopSignal = SIGTERM});
        ASSERT_GT(m_sim.Pid(), 0);
        // Start-up is the one wait on real time: until the socket is there.
        for (int i = 0; i < 500 && !fs::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(m_socket)) << "writer-sim did not start";
        setenv("PINDLE_SIM", socketPath.c_str(), 1);
    }

    void TearDown() override {
        DisConnectWriter();
        if (m_sim.Pid() > 0) {
            m_sim.Stop();
            EXPECT_FALSE(fs::exists(m_socket)) << "the simulator leaves its socket behind";
        }
        unsetenv("PINDLE_SIM");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string Control(const std::string& line) {
        pindle::SocketChannel channel(m_socket.string(), 5000);
        auto reply =
            channel.Exchange({pindle::frame::Op::Control, 0, 0, 0, 0, pindle::frame::TextPayload(line)});
        return reply ? std::string(reply->payload.begin(), reply->payload.end()) : std::string("no reply");
    }

    fs::path m_dir;
    fs::path m_socket;
    quillon_test::ChildProcess m_sim;
};

TEST_F(Daemon, ConnectDownloadProgramAndStatus) {
    ASSERT_EQ(ConnectToWriter(), 98);
    EXPECT_EQ(GetNumberOfWriter(), 2);
    EXPECT_EQ(GetCurrentWriter(), 1);

    WORD version = 0, purpose = 0;
    BYTE type = 0, flashRomId = 0, minor = 0xEE;
    ASSERT_EQ(GetWriterVersionEX(&version, &purpose, &type, &flashRomId, &minor), 0);
    EXPECT_EQ(version, 0x012D);
    EXPECT_EQ(minor, 0);

    std::vector<BYTE> image(4096);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<BYTE>(i * 7 + 3);
    // The transfer on a thread of its own while this one reads its progress as a
    // caller's window does, between waits for its end.
    std::future<int> transfer = std::async(std::launch::async, [&] {
        return DownloadToFlash(PRANVEL_DATA_TYPE_DATA, static_cast<DWORD>(image.size()), image.data(), 0);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int last = 0, backwards = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = transfer.wait_for(std::chrono::microseconds(100)) == std::future_status::ready;
        const int p = GetTransProgress();
        backwards += p < last;
        last = p;
    }
    if (!ended) {
        // A transfer that keeps asking the writer ends once the writer is gone: each
        // of its calls fails within its own time limit.
        m_sim.Stop();
    }
    ASSERT_TRUE(ended) << "the download did not end; its progress stays at " << last;
    EXPECT_EQ(transfer.get(), 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(GetTransProgress(), 100);

    ASSERT_EQ(Write(0, 0, static_cast<DWORD>(image.size())), 0);
    BYTE status[8] = {0xFF};
    for (int i = 0; i < 10000 && status[0] == 0xFF; ++i)
        ASSERT_EQ(GetWriterStatus(status), 0);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0x04);

    // The simulator saw every frame, in order, and nothing out of place.
    const std::string trace = Control("trace last=80");
    EXPECT_NE(trace.find("04 00 00 10 00 00 00 00"), std::string::npos) << trace.substr(0, 2000);
    EXPECT_EQ(Control("violations"), "");
}

TEST_F(Daemon, AWriterThatStopsAnsweringGivesAFailureNotAHang) {
    ASSERT_EQ(ConnectToWriter(), 98);
    m_sim.Signal(SIGSTOP); // the peer is there but never answers
    EXPECT_EQ(Write(0, 0, 16), writer::WRITER_NO_ANSWER);
    m_sim.Signal(SIGCONT);
    // The handle that met the silence is not asked again, whatever the retries;
    // the writer found anew answers.
    BYTE status[8];
    EXPECT_EQ(GetWriterStatus(status), 254);
    ASSERT_EQ(ConnectToWriter(), 98);
    EXPECT_EQ(GetWriterStatus(status), 0);
}

TEST_F(Daemon, NoSimulatorNoWriter) {
    m_sim.Stop();
    EXPECT_EQ(ConnectToWriter(), 111);
    EXPECT_EQ(GetNumberOfWriter(), 0);
    EXPECT_EQ(Write(0, 0, 16), writer::WRITER_NO_ANSWER);
}

} // namespace
