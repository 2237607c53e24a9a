// Commands that cross the main window's own texts. The window prints what its writer
// poll reports to the command-mode console (the console's own core, in this process)
// while the poll waits for the window to take the text; at that moment a second
// program sends the window commands that stop the poll (an Open) and read what they
// did. Every command must be answered, and each Open must have taken the file: the
// window's thread, the poll and the console must never wait on each other for good.
#include "ChangedSample.h"
#include "CmdModeProcess.h"

#include "common/CmdModeCodes.h"
#include "platform/winmsg.h"
#include "sollum/core/CmdModeCore.h"
#include "sollum/core/MainWindowLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// A command that is not answered within this is taken for a hang; the window answers
// an Open in well under a second.
constexpr auto kAnswerLimit = std::chrono::seconds(15);

// The console's text; a text the window prints of its own accord (not the answer of
// a command this console sent) first runs `onWindowText`.
class ConsoleText final : public sollum::IConsole {
public:
    std::function<void(std::string_view)> onWindowText;
    std::string text;

    void Print(std::string_view t, bool lineEnd) override {
        text += t;
        if (lineEnd) {
            text += '\n';
        }
    }
    void PrintWithPrompt(std::string_view t) override {
        if (onWindowText) {
            onWindowText(t);
        }
        IConsole::PrintWithPrompt(t);
    }
    void Clear() override { text.clear(); }
    std::vector<std::string> Lines() const override {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    void SetWaiting(bool) override {}
    bool IsWaiting() const override { return false; }
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CmdModeProcess, CommandsThatCrossThePollsTextsAreAnswered) {
    const fs::path sample = platform::ProgramFolder() / "samples" / "QZ20M8.MTP";
    const fs::path changed = platform::TempFolder() / "QZ20M8-changed.MTP";
    ASSERT_TRUE(WriteChangedSample(sample, changed));
    const fs::path files[] = {sample, changed};
    std::uint16_t words[2] = {};
    for (int f = 0; f < 2; ++f) {
        const auto word = FirstCodeWord(files[f]);
        ASSERT_TRUE(word.has_value()) << files[f];
        words[f] = *word;
    }
    ASSERT_NE(words[0], words[1]);

    ConsoleText console;
    sollum::CPlatformMainWindow link(m_main);
    sollum::CCmdModeCore core(std::string(kSwName), console, link, {.serveEvents = [] { PumpMessages(); }});
    m_forward = [&core](ULONG_PTR code, const void* data, DWORD cbData) {
        return core.OnCopyData(code, data, cbData);
    };
    WaitForWriterPoll(); // start-up is over: the IC list that Open looks the file's IC up in is there
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(core.OnCommand(sollum::CONSOLE_FROM_KEYBOARD, "Open " + sample.string()), 1u) << console.text;

    // The second program, started while the console holds a text the poll reported:
    // the window waits for the console, the poll waits for the window.
    struct Round {
        int file = 0;
        bool armed = false;
        bool ran = false;
        bool answered = false;
        std::string said; // the second program's results, a line each
        std::string text; // the window's text it crossed
    };
    Round round;
    const fs::path out = platform::TempFolder() / "sender.out";
    console.onWindowText = [&](std::string_view text) {
        if (!round.armed) {
            return;
        }
        round.armed = false;
        round.ran = true;
        round.text = text;
        // One after another as fast as the window answers: the other file, then this
        // round's, each read back.
        const std::string open = std::to_string(CMDMODE_OPEN);
        const std::string read = std::to_string(CMDMODE_READ_ROM);
        quillon_test::ChildProcess sender = quillon_test::ChildProcess::Start(
            {CMDMODE_SENDER, std::string(kSwName), open, files[1 - round.file].string(), read, "Program=0",
             open, files[round.file].string(), read, "Program=0"},
            {.out = out});
        ASSERT_GT(sender.Pid(), 0);
        // This console serves the window's texts of the commands meanwhile.
        const auto deadline = Clock::now() + kAnswerLimit;
        while (sender.Running() && Clock::now() < deadline) {
            WaitAndPumpMessages(10);
        }
        round.answered = !sender.Running();
        if (!round.answered) {
            // A window that hangs answers nothing more: ending it returns the sender's call.
            m_app.Stop();
        }
        sender.Stop();
        round.said = ReadAll(out);
    };

    constexpr int kRounds = 6;
    for (int r = 0; r < kRounds; ++r) {
        round = Round{.file = (r + 1) % 2, .armed = true};
        // Unplugged or plugged in again, the writer makes the next poll report it.
        Control(r % 2 == 0 ? "unplug writer=1" : "plug writer=1");
        const auto deadline = Clock::now() + kAnswerLimit;
        while (!round.ran && Clock::now() < deadline) {
            WaitAndPumpMessages(10);
        }
        ASSERT_TRUE(round.ran) << "round " << r << ": the poll reported nothing to the console:\n"
                               << console.text;
        ASSERT_TRUE(round.answered) << "round " << r << ": the window never answered a command sent while it "
                                    << "printed \"" << round.text << "\"; the program's answers:\n"
                                    << round.said;
        std::printf("round %d: the commands crossed \"%s\"\n", r, round.text.c_str());
        const std::string expected = "sent\n1\n" + std::to_string(words[1 - round.file]) + "\n1\n" +
                                     std::to_string(words[round.file]) + "\n";
        EXPECT_EQ(round.said, expected) << "round " << r << ", crossing \"" << round.text << "\"";
    }
    EXPECT_TRUE(m_app.Running()) << "the main window ended";
}

} // namespace
