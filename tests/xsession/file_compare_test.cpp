// FileCompare (534) of the shipped sample against an empty file: each of the
// sample's 8,592 bytes differs, a line each. The command is answered, every line
// reaches the console (or, sent by a script with no console, the window's message
// list) in its order, and the window answers the next command.
#include "tests/xsession/cmdmode_console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace cmdmode_console;

constexpr std::size_t kDifferences = 8592;

class FileCompare : public CmdModeSession {
protected:
    std::string Empty() {
        const fs::path path = CaseFolder() / "empty.bin";
        std::ofstream(path, std::ios::binary).flush();
        return path.string();
    }
    static std::string Quoted(const std::string& a, const std::string& b) {
        return "\"" + a + "\" \"" + b + "\"";
    }
    // Everything the comparison of `sample` with an empty file says, in order.
    static std::vector<std::string> Expected(const std::string& sample, const std::string& empty) {
        std::vector<std::string> lines{"File is different on below position:", "FileA: " + sample,
                                       "FileB: " + empty, "Address      FileA   FileB"};
        const std::string bytes = xsession_cases::Contents(sample);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%08zx : %02xH    N/A", i, static_cast<unsigned char>(bytes[i]));
            lines.emplace_back(line);
        }
        lines.push_back("Different Count: " + std::to_string(bytes.size()));
        return lines;
    }
    // The shipped sample, an empty file beside it, and all their comparison says.
    struct Comparison {
        std::string sample;
        std::string empty;
        std::vector<std::string> expected;
    };
    Comparison Prepare() {
        Comparison c;
        c.sample = Sample("QZ20M8.MTP");
        c.empty = Empty();
        c.expected = Expected(c.sample, c.empty);
        return c;
    }
    // Sends the comparison without awaiting its answer, and returns once its first
    // line has been said, so a second actor meets the window mid-answer.
    void SendAndAwaitFirstLine(const Comparison& c) {
        m_console->Send(CMDMODE_FILE_COMPARE, Quoted(c.sample, c.empty));
        ASSERT_TRUE(xsession_cases::WaitUntil([&] { return Said(c.expected.front()); })) << Texts();
    }
    static bool AmongTheLast(const std::vector<std::string>& lines, const std::string& line) {
        const auto from =
            lines.end() - std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(lines.size()));
        return std::find(from, lines.end(), line) != lines.end();
    }
    // Whether `got` holds every line of `expected` in its order. The window's poll
    // of the writer goes on meanwhile, and what the writer says may come between
    // them. Else what is missing, for a failure's message.
    static std::string Missing(const std::vector<std::string>& got,
                               const std::vector<std::string>& expected) {
        std::size_t next = 0;
        for (const std::string& line : got) {
            if (next < expected.size() && line == expected[next])
                ++next;
        }
        if (next == expected.size())
            return {};
        return "line " + std::to_string(next) + " of the comparison (\"" + expected[next] +
               "\") and after, among " + std::to_string(got.size()) + " lines";
    }
};

class FileCompareScript : public FileCompare {
protected:
    void SetUp() override {
        FileCompare::SetUp();
        m_console.emplace(false);
    }
};

TEST_F(FileCompare, TheConsoleGetsEveryDifferenceAndTheWindowAnswersTheNextCommand) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    const Comparison c = Prepare();
    ASSERT_EQ(c.expected.size(), kDifferences + 5);

    EXPECT_EQ(Command(CMDMODE_FILE_COMPARE, Quoted(c.sample, c.empty)), 0u);
    EXPECT_EQ(Missing(m_console->Texts(), c.expected), "");

    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_FILE_COMPARE, Quoted(c.sample, c.sample)), 1u) << Texts();
    EXPECT_EQ(Missing(m_console->Texts(), {"These two files are the same !"}), "");
    ExpectQuillonAlive();
}

TEST_F(FileCompareScript, TheMessageListGetsEveryDifferenceAndTheWindowAnswersTheNextCommand) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    const Comparison c = Prepare();

    EXPECT_EQ(Command(CMDMODE_FILE_COMPARE, Quoted(c.sample, c.empty)), 0u);
    // The list takes the last lines on a turn of the window's loop after the answer.
    std::vector<std::string> shown;
    xsession_cases::WaitUntil([&] { return Missing(shown = MessageLines(), c.expected).empty(); });
    EXPECT_EQ(Missing(shown, c.expected), "");
    // Each difference once: the writer says nothing of that form.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& line) {
                                return line.size() > 11 && line.compare(8, 3, " : ") == 0 &&
                                       std::all_of(line.begin(), line.begin() + 8,
                                                   [](unsigned char ch) { return std::isxdigit(ch); });
                            }),
              static_cast<std::ptrdiff_t>(kDifferences));
    // The newest line is the comparison's last, or a later one of the writer's.
    EXPECT_TRUE(AmongTheLast(shown, c.expected.back()));

    EXPECT_EQ(Command(CMDMODE_FILE_COMPARE, Quoted(c.sample, c.sample)), 1u);
    std::vector<std::string> after;
    xsession_cases::WaitUntil(
        [&] { return AmongTheLast(after = MessageLines(), "These two files are the same !"); });
    EXPECT_TRUE(AmongTheLast(after, "These two files are the same !"));
    ExpectQuillonAlive();
}

// The window's close while the comparison's lines are still being said is a second
// actor on the window: it is refused, as during an operation, so the console is never
// told the program ends before the command it waits on has answered.
TEST_F(FileCompare, TheWindowStaysWhileTheComparisonIsSaid) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    const Comparison c = Prepare();

    ASSERT_NO_FATAL_FAILURE(SendAndAwaitFirstLine(c));
    xsession::RequestClose(DisplayName(), m_main.id);
    EXPECT_EQ(Await("FileCompare", false), 0u);
    EXPECT_EQ(Missing(m_console->Texts(), c.expected), "");
    EXPECT_TRUE(Said("Cannot exit program")) << "the close was not refused";
    ExpectQuillonAlive();
    // Once the comparison has answered, the window takes commands again.
    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_FILE_COMPARE, Quoted(c.sample, c.sample)), 1u) << Texts();
}

// The window's own menu while the lines are said: a chooser opened then would hold
// the command's answer back until the user closed it.
TEST_F(FileCompare, TheWindowOpensNoDialogWhileTheComparisonIsSaid) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    const Comparison c = Prepare();

    ASSERT_NO_FATAL_FAILURE(SendAndAwaitFirstLine(c));
    Focus(m_main);
    Key("ctrl+o");
    // Any dialog shown before the answer fails the case.
    EXPECT_EQ(Await("FileCompare"), 0u);
    EXPECT_EQ(Missing(m_console->Texts(), c.expected), "");
    ExpectQuillonAlive();
}

} // namespace
