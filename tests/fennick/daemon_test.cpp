// fennick-sim as a daemon: it serves a host through the transport library, its
// control tool shows and changes the adapter, and it ends on request.
#include "pindle/Pindle.h"
#include "sim/fennick/core/FennickBus.h"
#include "sim/fennick/inproc/InProcessFennick.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kBin = std::getenv("QUILLON_BIN_DIR") ? std::getenv("QUILLON_BIN_DIR") : ".";

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

// The daemon started through a pipe, asked to stop and waited for when the case
// ends, also when an assertion ends it early.
class Daemon {
public:
    Daemon(const std::string& command, std::string control)
        : m_pipe(::popen(command.c_str(), "r")), m_control(std::move(control)) {}
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { Stop(); }

    FILE* Output() const { return m_pipe; }

    // Asks the daemon to end; its exit status (-1 when it was not running).
    int Stop() {
        if (m_pipe == nullptr)
            return -1;
        m_stopReply = Shell(m_control + "stop");
        return ::pclose(std::exchange(m_pipe, nullptr));
    }
    const std::string& StopReply() const { return m_stopReply; }

private:
    FILE* m_pipe;
    std::string m_control;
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
    const std::string ctl = kBin + "/fennick-simctl --socket " + socket + " ";
    Daemon daemon(kBin + "/fennick-sim --socket " + socket + " --scenario " + scenario, ctl);
    ASSERT_NE(daemon.Output(), nullptr);
    char banner[256] = {};
    ASSERT_NE(std::fgets(banner, sizeof banner, daemon.Output()), nullptr);
    EXPECT_EQ(std::string(banner), "fennick-sim: 2 adapter(s) on " + socket + "\n");

    ::setenv("PINDLE_SIM", socket.c_str(), 1);
    QZ_HANDLE a = QZ_OpenDeviceI(0x3A51, 0x800C);
    QZ_HANDLE b = QZ_OpenDeviceI(0x3A51, 0x800C);
    EXPECT_TRUE(a && b);
    EXPECT_EQ(QZ_OpenDeviceI(0x3A51, 0x800E), nullptr) << "the armed open fault";
    EXPECT_NE(Shell(ctl + "state").find("[adapter 1] opens=2"), std::string::npos);
    EXPECT_EQ(Shell(ctl + "data adapter=1 offset=4 hex=0102"), "ok\n");
    const BYTE cmd[8] = {fennick::kReadDataArea, 4, 0, 2, 0, 0, 0, 0};
    BYTE data[2] = {};
    EXPECT_TRUE(QZ_SetUSBCmd(a, 8, cmd) && QZ_ReadUSB(a, data, 2));
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[1], 2);
    EXPECT_TRUE(QZ_CloseDevice(a) && QZ_CloseDevice(b));
    EXPECT_NE(Shell(ctl + "state").find("[adapter 1] opens=0"), std::string::npos);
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
