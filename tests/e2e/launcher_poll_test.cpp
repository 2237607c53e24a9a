// The launcher as a user starts it, against the writer simulator in its own
// process: within a few seconds the main window's poll has found the writer and
// read its device information (command 0x31), which is what the firmware label
// and the firmware check are built on.
#include "WriterChain.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

namespace {

using namespace e2e;

bool TraceHoldsDeviceInfoRead(const std::string& trace) {
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" > [") != std::string::npos && line.find("] 31 ") != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(WriterChain, LauncherPollsTheWriterWithinAFewSeconds) {
    const fs::path quillon = platform::ProgramFolder() / "quillon";
    ASSERT_TRUE(fs::exists(quillon)) << quillon << " is missing";

    quillon_test::ChildProcess app = quillon_test::ChildProcess::Start(
        {quillon.string()}, {.env = {"QT_QPA_PLATFORM=offscreen"}, .stopSignal = SIGTERM});
    ASSERT_GT(app.Pid(), 0);

    // Real time is unavoidable here: the poll runs on the main window's 1 s timer.
    bool polled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!polled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        polled = TraceHoldsDeviceInfoRead(Control("trace"));
        ASSERT_TRUE(app.Running()) << "quillon ended early, " << app.End()->Describe();
    }
    app.Stop();
    EXPECT_TRUE(polled) << "no device-information read reached the writer";
}

} // namespace
