// fennick-sim as a daemon: it serves a host through the transport library, its
// control tool shows and changes the adapter, and it ends on request.
#include "pindle/Pindle.h"
#include "sim/fennick/core/FennickBus.h"
#include "sim/fennick/inproc/InProcessFennick.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const std::string kBin = std::getenv("QUILLON_BIN_DIR") ? std::getenv("QUILLON_BIN_DIR") : ".";

// What the control tool answers to `request` (words) for the daemon on `socket`.
std::string Control(const std::string& socket, std::vector<std::string> request) {
    request.insert(request.begin(), {kBin + "/fennick-simctl", "--socket", socket});
    return quillon_test::ChildProcess::Capture(request).out;
}

// The daemon, its standard output read through a pipe, asked to stop and waited for
// when the case ends, also when an assertion ends it early.
class Daemon {
public:
    Daemon(const std::vector<std::string>& argv, std::string socket) : m_socket(std::move(socket)) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_process = quillon_test::ChildProcess::Start(argv, {.fds = {{out[1], STDOUT_FILENO}}});
        ::close(out[1]);
        m_out = out[0];
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() {
        Stop();
        if (m_out >= 0)
            ::close(m_out);
    }

    // Its first line of output (its banner).
    std::string Banner() const { return quillon_test::ReadLine(m_out, std::chrono::seconds(30)); }

    // Asks the daemon to end; its exit status (-1 when it was not running or did not end).
    int Stop() {
        if (!m_process.Running())
            return -1;
        m_stopReply = Control(m_socket, {"stop"});
        const auto end = m_process.Wait(std::chrono::seconds(30));
        return end ? end->Code() : -1;
    }
    const std::string& StopReply() const { return m_stopReply; }

private:
    std::string m_socket;
    quillon_test::ChildProcess m_process;
    int m_out = -1;
    std::string m_stopReply;
};

TEST(FennickDaemon, ServesTheTransportAndItsControlTool) {
    const std::string socket =
        (std::filesystem::temp_directory_path() / ("fennick-" + std::to_string(::getpid()) + ".sock"))
            .string();
    const std::string scenario =
        (std::filesystem::temp_directory_path() / ("fennick-" + std::to_string(::getpid()) + ".ini"))
            .string();
    std::FILE* f = std::fopen(scenario.c_str(), "w");
    std::fputs(
        "[Adapter1]\npid=0x800C\n[Adapter2]\npid=0x800E\n[Fault1]\nadapter=2 kind=usb-fail call=open\n", f);
    std::fclose(f);
    Daemon daemon({kBin + "/fennick-sim", "--socket", socket, "--scenario", scenario}, socket);
    EXPECT_EQ(daemon.Banner(), "fennick-sim: 2 adapter(s) on " + socket);

    ::setenv("PINDLE_SIM", socket.c_str(), 1);
    QZ_HANDLE a = QZ_OpenDeviceI(0x3A51, 0x800C);
    QZ_HANDLE b = QZ_OpenDeviceI(0x3A51, 0x800C);
    EXPECT_TRUE(a && b);
    EXPECT_EQ(QZ_OpenDeviceI(0x3A51, 0x800E), nullptr) << "the armed open fault";
    EXPECT_NE(Control(socket, {"state"}).find("[adapter 1] opens=2"), std::string::npos);
    EXPECT_EQ(Control(socket, {"data", "adapter=1", "offset=4", "hex=0102"}), "ok\n");
    const BYTE cmd[8] = {fennick::kReadDataArea, 4, 0, 2, 0, 0, 0, 0};
    BYTE data[2] = {};
    EXPECT_TRUE(QZ_SetUSBCmd(a, 8, cmd) && QZ_ReadUSB(a, data, 2));
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[1], 2);
    EXPECT_TRUE(QZ_CloseDevice(a) && QZ_CloseDevice(b));
    EXPECT_NE(Control(socket, {"state"}).find("[adapter 1] opens=0"), std::string::npos);
    ::unsetenv("PINDLE_SIM");

    EXPECT_EQ(daemon.Stop(), 0);
    EXPECT_EQ(daemon.StopReply(), "stopping\n");
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket goes with the daemon";
    std::filesystem::remove(scenario);
}

TEST(FennickInProcess, BindsTheTransportToABusInThisProcess) {
    sim::FennickBus bus;
    bus.AddAdapter({});
    sim::InProcessFennick bind(bus);
    QZ_HANDLE h = QZ_OpenDeviceI(0x3A51, 0x800C);
    ASSERT_NE(h, nullptr);
    const BYTE cmd[8] = {fennick::kPresence};
    BYTE ack[8] = {};
    EXPECT_TRUE(QZ_SetUSBCmd(h, 8, cmd) && QZ_GetUSBAck(h, 8, ack));
    EXPECT_EQ(ack[4], fennick::kPresenceAnswer[0]);
    auto lock = bind.Lock();
    EXPECT_EQ(bind.Bus().Opens(1), 1);
}

} // namespace
