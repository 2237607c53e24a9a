// The launcher's main window as a process of its own, offscreen, beside the writer
// simulator's process: a type-1 writer on the standard firmware (its download asks
// nothing) with a QZ20M8 in its socket. A console (a window titled
// "<SW_NAME> - Wendle") that exists while the main window runs receives every text
// the main window would otherwise show in a message box, which offscreen nobody
// could answer.
#pragma once

#include "WriterChain.h"

#include "platform/winmsg.h"
#include "tests/support/writer_poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

class MainWindowProcess : public WriterChain {
protected:
    static constexpr const char* kSwName = "Quillon";

    // The simulator with its writer; the main window is started by StartMainWindow,
    // once the test's console is there.
    void SetUp() override {
        // Windows are published per runtime folder: a folder of this case's own
        // keeps the main window and console of a case running beside it apart.
        const fs::path run = platform::TempFolder() / "run";
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        WriterChain::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Control("set writer=1 pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208");
    }

    void TearDown() override {
        m_app.Stop(); // no orderly exit: it would write the program folder's Config.ini
        WriterChain::TearDown();
    }

    // Starts `quillon` offscreen and waits until its window is published (m_main).
    void StartMainWindow() {
        const std::string quillon = (platform::ProgramFolder() / "quillon").string();
        ASSERT_TRUE(fs::exists(quillon)) << quillon << " is missing";
        m_app = quillon_test::ChildProcess::Start({quillon}, {.env = {"QT_QPA_PLATFORM=offscreen"}});
        ASSERT_GT(m_app.Pid(), 0);
        // Real time is unavoidable: the main window starts and polls on its own clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_main == nullptr && std::chrono::steady_clock::now() < deadline) {
            WaitAndPumpMessages(100);
            m_main = FindWindow(kSwName, nullptr);
            ASSERT_TRUE(m_app.Running()) << "quillon ended early, " << m_app.End()->Describe();
        }
        ASSERT_NE(m_main, nullptr) << "the main window was never published";
    }

    // The writer is found by the main window's poll, on its own 1 s timer: a
    // download waits for the poll's device-information read (command 0x31), else
    // the firmware check would stop it, and for the connection to end, which the
    // window's next idle polls show. `pump` serves this process's windows meanwhile.
    template <typename Pump> void WaitForWriterPoll(Pump pump) {
        bool polled = false, cleared = false, idle = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!idle && std::chrono::steady_clock::now() < deadline) {
            pump(100);
            std::istringstream lines(Control("trace"));
            for (std::string line; !polled && std::getline(lines, line);) {
                polled = line.find(" > [") != std::string::npos && line.find("] 31 ") != std::string::npos;
            }
            if (polled) {
                // Cleared once, so the polls seen are those after the read.
                idle = cleared && quillon_test::EndsWithPolling(Control("trace last=8"));
                if (!cleared) {
                    Control("trace-clear");
                    cleared = true;
                }
            }
        }
        ASSERT_TRUE(polled) << "the main window never polled the writer";
        ASSERT_TRUE(idle) << "the main window never came back to its idle poll:\n"
                          << Control("trace last=20");
    }
    void WaitForWriterPoll() {
        WaitForWriterPoll([](DWORD ms) { WaitAndPumpMessages(ms); });
    }

    // The chip's program area as the simulator holds it, `words` 16-bit words.
    std::vector<std::uint16_t> ChipWords(unsigned words) {
        const std::string request = "chip writer=1 area=0 offset=0 length=" + std::to_string(2 * words);
        const std::vector<BYTE> bytes = ParseHexText(Control(request));
        EXPECT_EQ(bytes.size(), 2u * words) << Control(request);
        std::vector<std::uint16_t> out;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            out.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
        }
        return out;
    }

    quillon_test::ChildProcess m_app;
    HWND m_main = nullptr;
};

} // namespace e2e
