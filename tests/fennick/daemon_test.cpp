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
    FILE* daemon =
        ::popen((kBin + "/fennick-sim --socket " + socket + " --scenario " + scenario).c_str(), "r");
    ASSERT_NE(daemon, nullptr);
    char banner[256] = {};
    ASSERT_NE(std::fgets(banner, sizeof banner, daemon), nullptr);
    EXPECT_EQ(std::string(banner), "fennick-sim: 2 adapter(s) on " + socket + "\n");

    ::setenv("PINDLE_SIM", socket.c_str(), 1);
    QZ_HANDLE a = QZ_OpenDeviceI(0x3A51, 0x800C);
    QZ_HANDLE b = QZ_OpenDeviceI(0x3A51, 0x800C);
    EXPECT_TRUE(a && b);
    EXPECT_EQ(QZ_OpenDeviceI(0x3A51, 0x800E), nullptr) << "the armed open fault";
    const std::string ctl = kBin + "/fennick-simctl --socket " + socket + " ";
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

    EXPECT_EQ(Shell(ctl + "stop"), "stopping\n");
    EXPECT_EQ(::pclose(daemon), 0);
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
