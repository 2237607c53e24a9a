// The launcher's main window as a process of its own, offscreen, beside the writer
// simulator's process: a type-1 writer on the standard firmware (its download asks
// nothing) with a QZ20M8 in its socket. A console (a window titled
// "<SW_NAME> - Wendle") that exists while the main window runs receives every text
// the main window would otherwise show in a message box, which offscreen nobody
// could answer.
#pragma once

#include "WriterChain.h"

#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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
        if (m_app > 0) {
            ::kill(m_app, SIGKILL); // no orderly exit: it would write the program folder's Config.ini
            ::waitpid(m_app, nullptr, 0);
            m_app = -1;
        }
        WriterChain::TearDown();
    }

    // Starts `quillon` offscreen and waits until its window is published (m_main).
    void StartMainWindow() {
        const std::string quillon = (platform::ProgramFolder() / "quillon").string();
        ASSERT_TRUE(fs::exists(quillon)) << quillon << " is missing";
        // Everything the child needs is made before the fork: only exec follows it.
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).substr(0, 16) != "QT_QPA_PLATFORM=") {
                env.emplace_back(*e);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(quillon.c_str()), nullptr};
        m_app = ::fork();
        ASSERT_GE(m_app, 0);
        if (m_app == 0) {
            ::execve(quillon.c_str(), argv, envp.data());
            ::_exit(127);
        }
        // Real time is unavoidable: the main window starts and polls on its own clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_main == nullptr && std::chrono::steady_clock::now() < deadline) {
            WaitAndPumpMessages(100);
            m_main = FindWindow(kSwName, nullptr);
            int status = 0;
            ASSERT_EQ(::waitpid(m_app, &status, WNOHANG), 0) << "quillon ended early, status " << status;
        }
        ASSERT_NE(m_main, nullptr) << "the main window was never published";
    }

    // The writer is found by the main window's poll, on its own 1 s timer: a
    // download waits for the poll's device-information read (command 0x31), else
    // the firmware check would stop it. `pump` serves this process's windows
    // meanwhile.
    template <typename Pump> void WaitForWriterPoll(Pump pump) {
        bool polled = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!polled && std::chrono::steady_clock::now() < deadline) {
            pump(200);
            std::istringstream lines(Control("trace"));
            for (std::string line; !polled && std::getline(lines, line);) {
                polled = line.find(" > [") != std::string::npos && line.find("] 31 ") != std::string::npos;
            }
        }
        ASSERT_TRUE(polled) << "the main window never polled the writer";
        pump(1500); // one more poll: the connection is complete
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

    pid_t m_app = -1;
    HWND m_main = nullptr;
};

} // namespace e2e
