// The command-mode console (the real `sollum`, started from the main window) while
// the main window prints on its own: the writer unplugged while a line is half
// typed, the window's poll reports it. The line stays whole on the prompt's line,
// the window's texts go above it, and Enter runs the whole line.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

class ConsoleTypingTest : public XSession {
protected:
    // The console's lines, as a user copies them (Ctrl+A, Ctrl+C). Now and then the copy
    // brings nothing while the window prints (the keys and the new line cross), and the
    // user copies again.
    std::vector<std::string> ConsoleLines(const XWindow& console) {
        std::string copied;
        for (int tries = 0; tries < 6 && copied.empty(); ++tries) {
            Focus(console);
            copied = Copy("ctrl+a ctrl+c", std::chrono::seconds(5));
        }
        std::istringstream text(copied);
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string Shown(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

TEST_F(ConsoleTypingTest, ALineTypedWhileTheWindowPrintsRunsWhole) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    // A batch whose effect is seen outside the console: it saves the console's log.
    const fs::path jobs = CaseFolder() / "jobs";
    fs::create_directories(jobs);
    const fs::path log = CaseFolder() / "step_11.log";
    std::ofstream(jobs / "step_11.txt") << "SaveLog " << log.string() << "\r\n";

    Focus(MainWindow());
    Key("ctrl+shift+z"); // the main window starts the console
    const XWindow console = WaitForWindow(" - Wendle");

    const std::string first = "Run " + jobs.string() + "/";
    Focus(console);
    Type(first);
    std::vector<std::string> lines = ConsoleLines(console);
    const std::size_t before = lines.size();
    ASSERT_EQ(lines.back(), ">" + first) << Shown(lines);
    // The window prints while the line is half typed: its poll reports the writer
    // gone, once.
    Sim("unplug writer=1");
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (lines.size() == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        lines = ConsoleLines(console);
    }
    ASSERT_GT(lines.size(), before) << "the window printed nothing:\n" << Shown(lines);
    EXPECT_EQ(lines.back(), ">" + first) << Shown(lines);

    Type("step_11.txt");
    Key("Return");
    const std::string whole = ">" + first + "step_11.txt";
    const auto ran = std::chrono::steady_clock::now() + xsession::kPatience;
    while (!fs::exists(log) && std::chrono::steady_clock::now() < ran)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(log)) << "the batch never ran:\n" << Shown(ConsoleLines(console));
    EXPECT_NE(xsession_cases::Contents(log).find(whole), std::string::npos) << xsession_cases::Contents(log);

    lines = ConsoleLines(console);
    // The selection the copy made goes with the next key.
    Type("x");
    Key("BackSpace");
    WaitUntilPainted(console, "xsession-console-typing");
    EXPECT_NE(std::find(lines.begin(), lines.end(), whole), lines.end()) << Shown(lines);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), ">" + first), lines.end()) << Shown(lines);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Invalid Command !"), lines.end()) << Shown(lines);
    ExpectQuillonAlive();
}

} // namespace

// The command-mode console (the real `sollum`, started from the main window) while a
// batch runs: what is typed meanwhile waits, as keys wait in a message queue, and
// is taken once the batch has ended, so a line typed then runs after the batch,
// whole. The batch runs until Escape ends it: the keys typed before the Escape
// reached the console while the batch ran. What ran is read from the log the typed
// SaveLog writes.
namespace console_batch_keys {
namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

class ConsoleBatchKeysTest : public XSession {
protected:
    // The console, started from the main window.
    XWindow OpenConsole() {
        Focus(MainWindow());
        Key("ctrl+shift+z");
        return WaitForWindow(" - Wendle");
    }
    // A batch that runs until Escape ends it, after `before`.
    fs::path EndlessBatch(const std::string& name, const std::vector<std::string>& before) {
        const fs::path file = CaseFolder() / name;
        std::ofstream out(file, std::ios::binary);
        for (const std::string& line : before)
            out << line << "\r\n";
        out << "DECL [n]\r\nREPEAT\r\nSET [n] = [n] + 1\r\nNEXT\r\n";
        return file;
    }
};

TEST_F(ConsoleBatchKeysTest, ALineTypedWhileABatchRunsRunsAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path batch = EndlessBatch("endless.txt", {});
    const fs::path log = CaseFolder() / "typed.log";
    Focus(console);
    Type("Run " + batch.string());
    Key("Return");
    // Typed while the batch runs.
    Type("ResetTimer 1");
    Key("Return");
    Type("SaveLog " + log.string());
    Key("Return");
    Key("Escape");
    const std::string saved = xsession_cases::SavedLog(log);
    EXPECT_NE(saved.find(">ResetTimer 1\nCommand Success !\n>SaveLog " + log.string()), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("Invalid Command !"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

// A key resumes a batch paused at WAIT; what is typed right after it, while the rest
// of the batch runs, loses none of its characters.
TEST_F(ConsoleBatchKeysTest, KeysTypedAfterAWaitResumesAreKept) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path batch = EndlessBatch("paused.txt", {"PRINT \"paused\"", "WAIT"});
    const fs::path log = CaseFolder() / "resumed.log";
    Focus(console);
    Type("Run " + batch.string());
    Key("Return");
    Type("k"); // resumes the batch
    Type("SaveLog " + log.string());
    Key("Return");
    Key("Escape");
    const std::string saved = xsession_cases::SavedLog(log);
    // In this order, whatever the window printed between: the key on a line of its own
    // (after a prompt when the window printed while the batch waited), and the whole
    // line typed after it.
    std::istringstream lines(saved);
    std::vector<std::string> wanted{">SaveLog " + log.string(), "k", "paused"};
    for (std::string line; std::getline(lines, line) && !wanted.empty();) {
        if (line == wanted.back() || (wanted.back() == "k" && line == ">k"))
            wanted.pop_back();
    }
    EXPECT_TRUE(wanted.empty()) << "no line \"" << wanted.back() << "\" in its place:\n" << saved;
    EXPECT_EQ(saved.find("Invalid Command !"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

} // namespace
} // namespace console_batch_keys
