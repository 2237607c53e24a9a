// The command-mode protocol between two processes: the launcher's main window
// offscreen, this test as the console (a window titled "<SW_NAME> - Wendle"), and
// the writer simulator as a third process. The console's window being there sends
// every text of the main window to it, so no message box is ever raised.
#include "CmdModeProcess.h"
#include "SampleFile.h"

#include "common/CmdModeCodes.h"
#include "platform/winmsg.h"
#include "sollum/core/CmdModeCore.h"
#include "tests/sollum/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace e2e;

TEST_F(CmdModeProcess, OpenDownloadAndProgramFromTheConsole) {
    OpenAndDownload();
    ASSERT_FALSE(HasFatalFailure());

    // The operation's texts reach the console inside the call, before its result.
    m_received.clear();
    Control("trace-clear");
    EXPECT_EQ(Send(CMDMODE_PROGRAM), 1u) << ::testing::PrintToString(m_received);
    EXPECT_FALSE(m_received.empty());
    for (const auto& [code, text] : m_received) {
        EXPECT_TRUE(code == CMDMODE_PRINT || code == CMDMODE_PRINT_PROMPT) << code << " " << text;
    }

    // The chip holds the file's code, as the file's bytes give it.
    EXPECT_TRUE(ChipHolds(FileCode(SamplePath())));
}

// A download by console command runs its steps and its fixed pause off the
// window's thread: a command sent every 2 ms from beside it is answered at once
// (refused, since one runs) for as long as the download takes, and the console
// still gets the download's own result.
TEST_F(CmdModeProcess, TheWindowAnswersThroughoutADownloadByCommand) {
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(Send(CMDMODE_OPEN, sample), 1u);

    // Pings the main window every 2 ms from a thread of its own while `work` runs here.
    struct Pings {
        int count = 0;
        long long longestMs = 0;
    };
    const auto pingWhile = [this](const std::function<void()>& work) {
        std::atomic<bool> running{true};
        Pings pings;
        std::thread pinger([&] {
            std::string probe = "Program=0";
            while (running.load()) {
                COPYDATASTRUCT cds{CMDMODE_READ_ROM, static_cast<DWORD>(probe.size() + 1), probe.data()};
                const auto sent = std::chrono::steady_clock::now();
                SendMessage(m_main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - sent)
                                    .count();
                pings.longestMs = std::max(pings.longestMs, static_cast<long long>(ms));
                ++pings.count;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        work();
        running.store(false);
        pinger.join();
        return pings;
    };

    // How long a ping waited is a figure of the machine's load as much as of the
    // window: what the case holds is that the window went on answering while the
    // download ran. A window that ran the download on its own thread would answer the
    // ping that came first only once the download had ended, and no other.
    Control("trace-clear");
    std::uint32_t result = 0;
    const Pings during = pingWhile([&] { result = Send(CMDMODE_DOWNLOAD); });
    std::printf("pings during the download: %d, the longest %lld ms\n", during.count, during.longestMs);
    EXPECT_EQ(result, 1u);
    // The download reached the writer: its file information came with it.
    EXPECT_NE(Control("trace").find(" > ["), std::string::npos);
    EXPECT_GE(during.count, 3) << "the window answered no ping while the download ran";
}

// The program that sent a command dies in the middle of it: the main window
// finishes the command and answers the next one.
TEST_F(CmdModeProcess, MainWindowGoesOnWhenTheSenderDies) {
    OpenAndDownload();
    ASSERT_FALSE(HasFatalFailure());
    m_received.clear();
    quillon_test::ChildProcess sender =
        quillon_test::ChildProcess::Start({CMDMODE_SENDER, "Quillon", std::to_string(CMDMODE_PROGRAM)});
    ASSERT_GT(sender.Pid(), 0);
    // The first text of the operation shows that the command runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_received.empty() && std::chrono::steady_clock::now() < deadline) {
        WaitAndPumpMessages(10);
    }
    sender.Signal(SIGKILL);
    const quillon_test::ChildEnd end = sender.Stop();
    ASSERT_FALSE(m_received.empty()) << "the command never ran";
    EXPECT_EQ(end.Signal(), SIGKILL) << "the sender ended before it was killed: " << end.Describe();

    // Commands sent while Program runs are refused; once it has finished the main
    // window answers again and the chip holds the code.
    std::uint32_t word = CMDMODE_FAIL;
    const auto finish = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (word == CMDMODE_FAIL && std::chrono::steady_clock::now() < finish) {
        word = Send(CMDMODE_READ_ROM, "Program=0");
        if (word == CMDMODE_FAIL) {
            WaitAndPumpMessages(100);
        }
    }
    const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0 offset=0 length=2"));
    ASSERT_EQ(chip.size(), 2u);
    EXPECT_EQ(word, static_cast<std::uint32_t>(chip[0] | chip[1] << 8))
        << ::testing::PrintToString(m_received);
    EXPECT_TRUE(m_app.Running()) << "the main window ended";
}

// The main window through its command mode, like every front end, refuses to run on
// a download that did not end: the console hears why the download failed and nothing
// of what the writer would do with the file, and Program, Verify and Blank Check are
// refused with their text while the chip stays blank (the erase that Program starts
// with runs, on a chip that was blank anyway).
TEST_F(CmdModeProcess, AFailedDownloadLeavesNothingToRunOn) {
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(Send(CMDMODE_OPEN, sample), 1u);
    auto said = [this](const std::string& text) {
        return std::any_of(m_received.begin(), m_received.end(),
                           [&](const auto& r) { return r.second.find(text) != std::string::npos; });
    };
    m_received.clear();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u);
    EXPECT_TRUE(said("Writer will use"))
        << "a good download tells it: " << ::testing::PrintToString(m_received);

    Control("fault writer=1 kind=usb-fail call=write datakind=0 block=40");
    m_received.clear();
    EXPECT_NE(Send(CMDMODE_DOWNLOAD), 1u);
    Control("clear writer=1");
    EXPECT_TRUE(said("USB communication failed")) << ::testing::PrintToString(m_received);
    EXPECT_FALSE(said("Writer will use")) << ::testing::PrintToString(m_received);
    for (const ULONG_PTR command : {CMDMODE_BLANK, CMDMODE_PROGRAM, CMDMODE_VERIFY}) {
        m_received.clear();
        EXPECT_NE(Send(command), 1u) << command;
        EXPECT_TRUE(said("The writer holds no complete download of the file !"))
            << command << ": " << ::testing::PrintToString(m_received);
    }
    const std::string state = Control("state");
    EXPECT_NE(state.find("chip area=0 size=8192 sum=0xE000 blank=8192"), std::string::npos) << state;
}

// The console's own dispatcher (the library of the console program) against the
// real main window: typed lines become commands, results become the console's
// success and failure texts, and the main window's texts print in between.
TEST_F(CmdModeProcess, ConsoleDispatcherDrivesTheRealMainWindow) {
    sollum::test::FakeConsole console;
    sollum::CPlatformMainWindow link(m_main);
    sollum::CCmdModeCore core("Quillon", console, link);
    m_forward = [&core](ULONG_PTR code, const void* data, DWORD cbData) {
        return core.OnCopyData(code, data, cbData);
    };
    const auto type = [&core](const std::string& line) {
        return core.OnCommand(sollum::CONSOLE_FROM_KEYBOARD, line);
    };
    WaitForWriterPoll(); // start-up is over: the IC list that Open looks the file's IC up in is there
    ASSERT_FALSE(HasFatalFailure());
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const std::string shorter = (platform::TempFolder() / "short.bin").string();
    std::ofstream(shorter, std::ios::binary) << "AB";

    EXPECT_EQ(type("Open " + sample), 1u) << console.text;
    EXPECT_EQ(type("ModifyROM Program=5:7"), 1u);
    EXPECT_EQ(type("ReadROM Program=5"), 7u);
    console.text.clear();
    EXPECT_EQ(type("ReadROM Flash=5"), CMDMODE_FAIL);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Invalid ROM Type !", "Command Fail !"}));
    console.text.clear();
    EXPECT_EQ(type("FileCompare \"" + sample + "\" \"" + sample + "\""), 1u);
    EXPECT_EQ(console.Lines(),
              (std::vector<std::string>{"These two files are the same !", "Command Success !"}));
    console.text.clear();
    const std::string longer = (platform::TempFolder() / "long.bin").string();
    std::ofstream(longer, std::ios::binary) << "ABC";
    EXPECT_EQ(type("FileCompare \"" + shorter + "\" \"" + longer + "\""), 0u);
    EXPECT_EQ(console.Lines(),
              (std::vector<std::string>{"File is different on below position:", "FileA: " + shorter,
                                        "FileB: " + longer, "Address      FileA   FileB",
                                        "00000002 : N/A    43H", "Different Count: 1", "Command Fail !"}));
    console.text.clear();
    EXPECT_EQ(type("SetCheckID Y"), 0u);
    EXPECT_EQ(console.Lines(),
              (std::vector<std::string>{R"(Only OTP MCU can set "Check ID")", "Command Fail !"}));
    // A field that is no number is refused by name, and the image keeps its word.
    console.text.clear();
    EXPECT_EQ(type("ModifyROM Program=5:zz"), 0u);
    EXPECT_EQ(type("ModifyAllROM Program=%n"), 0u);
    EXPECT_EQ(type("ReadROM Program=5"), 7u);
    EXPECT_EQ(console.Lines(),
              (std::vector<std::string>{R"(The value "zz" of Program is not a number !)", "Command Fail !",
                                        R"(The value "%n" of Program is not a number !)", "Command Fail !",
                                        "Command Success !"}));
    // A file that cannot be read is named, with the system's reason.
    console.text.clear();
    const std::string missing = (platform::TempFolder() / "none.bin").string();
    EXPECT_EQ(type("FileCompare \"" + sample + "\" \"" + missing + "\""), 0u);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"The file \"" + missing +
                                                             "\" cannot be read: No such file or directory !",
                                                         "Command Fail !"}));
}

} // namespace
