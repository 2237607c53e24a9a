// The command-mode console (the real `sollum`, started from the main window): a batch
// paused at WAIT waits for a key pressed at the pause, and a line typed while the
// batch ran runs after it, whole; a batch file that an editor saved with a UTF-8
// byte-order mark runs from its first line; a number past 32 bits in a timer or bank
// command gets the field's range text. What ran is read from the log the typed or
// batched SaveLog writes, and from the console's lines as a user copies them.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace console_wait {
namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

class ConsoleWaitTest : public XSession {
protected:
    XWindow OpenConsole() {
        Focus(MainWindow());
        Key("ctrl+shift+z");
        return WaitForWindow(" - Wendle");
    }
    fs::path Batch(const std::string& name, const std::vector<std::string>& lines,
                   const std::string& head = {}) {
        const fs::path file = CaseFolder() / name;
        std::ofstream out(file, std::ios::binary);
        out << head;
        for (const std::string& line : lines)
            out << line << "\r\n";
        return file;
    }
    // The console's text as a user copies it (Ctrl+A, Ctrl+C); a copy that brought
    // nothing is made again.
    std::string ConsoleText(const XWindow& console) {
        std::string copied;
        for (int tries = 0; tries < 6 && copied.empty(); ++tries) {
            Focus(console);
            copied = Copy("ctrl+a ctrl+c", std::chrono::seconds(5));
        }
        return copied;
    }
    // Whether `wanted` stand in `text` as whole lines in this order. A key that resumed
    // a WAIT stands on a line of its own, after a prompt when the window printed while
    // the batch waited.
    static ::testing::AssertionResult InOrder(const std::string& text,
                                              const std::vector<std::string>& wanted) {
        std::istringstream lines(text);
        std::size_t next = 0;
        for (std::string line; next < wanted.size() && std::getline(lines, line);)
            if (line == wanted[next] || (wanted[next].size() == 1 && line == ">" + wanted[next]))
                ++next;
        if (next == wanted.size())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no line \"" << wanted[next] << "\" in its place:\n" << text;
    }

    // A batch that loops until the case opens a gate (a folder its SaveLog needs),
    // then asks for the next chip and waits, run with a line typed while it loops (a
    // batch that saves the log to `log`). Returns the typed line's batch once the
    // console asks for the chip; what it showed then is in `shown`.
    fs::path PauseWithALineTypedAhead(const XWindow& console, const fs::path& log, std::string& shown,
                                      const std::vector<std::string>& after = {}) {
        const fs::path gate = CaseFolder() / "gate";
        const fs::path typedAhead = Batch("p1.txt", {"SaveLog " + log.string()});
        std::vector<std::string> lines{"DECL [ok]",
                                       "REPEAT",
                                       "GET [ok] = SaveLog " + (gate / "x.log").string(),
                                       "IF [ok] == 1",
                                       "BREAK",
                                       "ENDIF",
                                       "NEXT",
                                       "PRINT \"insert next chip, press a key\"",
                                       "WAIT",
                                       "PRINT \"after wait\""};
        lines.insert(lines.end(), after.begin(), after.end());
        const fs::path batch = Batch("long.txt", lines);
        // The console owns the clipboard from here on: it answers a request for it in
        // its event loop, after every key sent to it before the request.
        EXPECT_FALSE(ConsoleText(console).empty()) << "the console's text could not be copied";
        Type("Run " + batch.string());
        Key("Return");
        Type("Run " + typedAhead.string());
        Key("Return");
        // The batch serves its events while it loops: once it answered for the
        // clipboard, it has taken the line typed before.
        EXPECT_FALSE(xsession::ClipboardText(DisplayName(), xsession::kPatience).empty())
            << "the console did not answer while its batch ran";
        fs::create_directory(gate);
        EXPECT_TRUE(xsession_cases::WaitUntil([&] {
            shown = ConsoleText(console);
            return shown.find("insert next chip, press a key") != std::string::npos;
        })) << "the batch never asked for the next chip:\n"
            << shown;
        return typedAhead;
    }
};

// The line typed while the batch loops waits behind it: its first key does not end
// the WAIT, the WAIT ends by the key pressed at the pause, and the line then runs
// whole.
TEST_F(ConsoleWaitTest, ALineTypedAheadRunsAfterTheBatchAndTheWaitTakesTheKeyPressedAtIt) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path log = CaseFolder() / "after.log";
    std::string shown;
    const fs::path typedAhead = PauseWithALineTypedAhead(console, log, shown);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(shown.find("after wait"), std::string::npos) << "a key typed ahead ended the WAIT:\n" << shown;
    EXPECT_EQ(shown.find("Invalid Command !"), std::string::npos) << shown;

    Focus(console);
    Type("k"); // at the pause
    const std::string saved = xsession_cases::SavedLog(log);
    EXPECT_TRUE(InOrder(saved, {"insert next chip, press a key", "k", "after wait",
                                ">Run " + typedAhead.string(), ">SaveLog " + log.string()}));
    EXPECT_EQ(saved.find("Invalid Command !"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

// A second WAIT takes a key of its own: the line typed ahead is still behind the
// batch after the first pause ended, and runs once the last one has.
TEST_F(ConsoleWaitTest, EachWaitTakesAKeyPressedAtItAndTheLineTypedAheadRunsAfterTheLast) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path log = CaseFolder() / "twice.log";
    std::string shown;
    const fs::path typedAhead =
        PauseWithALineTypedAhead(console, log, shown, {"PRINT \"second chip\"", "WAIT", "PRINT \"done\""});
    ASSERT_FALSE(HasFailure());
    Focus(console);
    Type("a");
    EXPECT_TRUE(xsession_cases::WaitUntil([&] {
        shown = ConsoleText(console);
        return shown.find("second chip") != std::string::npos;
    })) << shown;
    EXPECT_EQ(shown.find(">Run " + typedAhead.string()), std::string::npos)
        << "the line typed ahead ran at the second pause:\n"
        << shown;
    EXPECT_FALSE(fs::exists(log));
    Focus(console);
    Type("b");
    const std::string saved = xsession_cases::SavedLog(log);
    EXPECT_TRUE(InOrder(saved, {"insert next chip, press a key", "a", "after wait", "second chip", "b",
                                "done", ">Run " + typedAhead.string(), ">SaveLog " + log.string()}));
    EXPECT_EQ(saved.find("Invalid Command !"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

// Escape at the pause ends the batch; the line typed ahead then runs, whole.
TEST_F(ConsoleWaitTest, ALineTypedAheadRunsWhenEscapeEndsThePause) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path log = CaseFolder() / "escaped.log";
    std::string shown;
    const fs::path typedAhead = PauseWithALineTypedAhead(console, log, shown);
    ASSERT_FALSE(HasFailure());
    Focus(console);
    Key("Escape");
    const std::string saved = xsession_cases::SavedLog(log);
    EXPECT_TRUE(InOrder(
        saved, {"insert next chip, press a key", ">Run " + typedAhead.string(), ">SaveLog " + log.string()}));
    EXPECT_EQ(saved.find("after wait"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Invalid Command !"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

// An editor's byte-order mark before the first line is no part of it.
TEST_F(ConsoleWaitTest, ABatchWithAByteOrderMarkRunsFromItsFirstLine) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path log = CaseFolder() / "bom.log";
    const fs::path batch =
        Batch("bom.txt", {"PRINT \"first line ran\"", "SaveLog " + log.string()}, "\xEF\xBB\xBF");
    Focus(console);
    Type("Run " + batch.string());
    Key("Return");
    const std::string saved = xsession_cases::SavedLog(log);
    EXPECT_TRUE(InOrder(saved, {">Run " + batch.string(), "first line ran", ">SaveLog " + log.string()}));
    EXPECT_EQ(saved.find("Invalid Format"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

// A timer or bank number past 32 bits gets the field's range text, never the value
// its last 32 bits would be (4294967296 as a divisor of 0, which printed a time).
TEST_F(ConsoleWaitTest, ANumberPast32BitsGetsTheFieldsRangeText) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const struct {
        std::string typed;
        std::string says;
    } rows[] = {
        {"PrintTimer 1 4294967296", "The divisor \"4294967296\" of PrintTimer must be 1 to 4294967295 !"},
        {"PrintTimer 1 0x100000001", "The divisor \"0x100000001\" of PrintTimer must be 1 to 4294967295 !"},
        {"PrintTimer 1 123456789012345678901234567890h",
         "The divisor \"123456789012345678901234567890h\" of PrintTimer must be 1 to 4294967295 !"},
        {"PrintTimer 4294967297", "Invalid Timer Index (at most 19) or invalid Command Parameter"},
        {"StopTimer 4294967297", "Invalid Timer Index (at most 19) or invalid Command Parameter"},
        {"SetRandomBank 4294967296 8", "Invalid Random Bank Index (at most 9) or invalid Command Parameter"},
        {"SetRandomBank 0 4294967297", "Invalid Random Bit Width (1 ~ 24) or Invalid Command Parameter"},
    };
    const fs::path log = CaseFolder() / "numbers.log";
    Focus(console);
    Type("ResetTimer 1");
    Key("Return");
    for (const auto& r : rows) {
        Type(r.typed);
        Key("Return");
    }
    Type("PrintTimer 1 4294967295"); // the largest divisor still prints a time
    Key("Return");
    Type("SaveLog " + log.string());
    Key("Return");
    const std::string saved = xsession_cases::SavedLog(log);
    std::size_t from = 0;
    for (const auto& r : rows) {
        const std::size_t echo = saved.find(">" + r.typed + "\n", from);
        ASSERT_NE(echo, std::string::npos) << r.typed << ":\n" << saved;
        const std::size_t next = saved.find("\n>", echo + 1);
        const std::string answer = saved.substr(echo, next - echo);
        EXPECT_NE(answer.find(r.says), std::string::npos) << r.typed << ":\n" << answer;
        EXPECT_EQ(answer.find("Days"), std::string::npos) << r.typed << ":\n" << answer;
        EXPECT_EQ(answer.find("Command Success !"), std::string::npos) << r.typed << ":\n" << answer;
        from = echo + 1;
    }
    EXPECT_TRUE(InOrder(saved, {">PrintTimer 1 4294967295", "0 Days, 0 Hours, 0 Minutes, 0.00 Seconds"}));
    ExpectQuillonAlive();
}

// A batch's number is one a variable holds (31 bits: the 32nd marks a variable in
// the compiled line) or the batch is refused, naming it: cut to 31 bits, 2147483648
// was a 0 (a SET of 0, an IF that compared with 0, a REPEAT that never ran). A batch
// saved as UTF-16 is refused as such, not as a first line of stray bytes; one that
// holds only a UTF-8 byte-order mark runs nothing, and a mark before CR LF lines
// keeps every jump on its line.
TEST_F(ConsoleWaitTest, ABatchIsRefusedByWhatItHoldsBeforeItRunsALine) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const std::string past31 = "is past 2147483647, the largest a batch holds !";
    const std::string utf16 = "is UTF-16 text: save it as UTF-8 or ANSI !";
    const struct {
        std::string name;
        std::string body;
        std::string says; // in the line after the Run's echo; empty: nothing refused
        std::string ran;  // what the batch printed, or "" when it must print nothing
    } rows[] = {
        {"set31", "DECL [a]\r\nSET [a] = 2147483648\r\nPRINT \"set \",,[a]\r\n",
         "Line:2 (\"SET [a] = 2147483648\"): The number \"2147483648\" " + past31, ""},
        {"set32", "DECL [a]\r\nSET [a] = 4294967295\r\nPRINT \"set \",,[a]\r\n",
         "The number \"4294967295\" " + past31, ""},
        {"sethex", "DECL [a]\r\nSET [a] = 1 + 0x80000000\r\nPRINT \"set \",,[a]\r\n",
         "The number \"0x80000000\" " + past31, ""},
        {"if31", "DECL [a]\r\nIF [a] == 2147483648\r\nPRINT \"if taken\"\r\nENDIF\r\n",
         "The number \"2147483648\" " + past31, ""},
        {"repeat31", "REPEAT 80000000h\r\nPRINT \"looped\"\r\nBREAK\r\nNEXT\r\n",
         "The number \"80000000h\" " + past31, ""},
        {"largest", "DECL [a]\r\nSET [a] = 2147483647\r\nPRINT \"set \",,[a]\r\n", "", "set2147483647"},
        {"utf16le", std::string("\xFF\xFEP\0R\0I\0N\0T\0 \0\"\0x\0\"\0\r\0\n\0", 26), utf16, ""},
        {"utf16be", std::string("\xFE\xFF\0P\0R\0I\0N\0T\0 \0\"\0x\0\"\0\r\0\n", 26), utf16, ""},
        {"utf16mark", "\xFF\xFE", utf16, ""},
        {"markonly", "\xEF\xBB\xBF", "", ""},
        {"markcrlf",
         "\xEF\xBB\xBF"
         "DECL [i]\r\nREPEAT\r\nSET [i] = [i] + 1\r\nIF [i] == 3\r\nBREAK\r\nENDIF\r\nNEXT\r\n"
         "PRINT \"loop \",,[i]\r\n",
         "", "loop3"},
    };
    Focus(console);
    for (const auto& r : rows) {
        const fs::path file = CaseFolder() / (r.name + ".txt");
        std::ofstream(file, std::ios::binary) << r.body;
        Type("Run " + file.string());
        Key("Return");
    }
    const fs::path log = CaseFolder() / "refused.log";
    Type("SaveLog " + log.string());
    Key("Return");
    const std::string saved = xsession_cases::SavedLog(log);
    for (const auto& r : rows) {
        const std::string echo = ">Run " + (CaseFolder() / (r.name + ".txt")).string() + "\n";
        const std::size_t at = saved.find(echo);
        ASSERT_NE(at, std::string::npos) << r.name << ":\n" << saved;
        // The lines after the echo until the next one; the main window's own notes
        // about its writer may come between.
        std::string answer;
        std::istringstream after(saved.substr(at + echo.size()));
        for (std::string line; std::getline(after, line) && line.rfind(">", 0) != 0;)
            if (line.rfind("Connect", 0) != 0)
                answer += (answer.empty() ? "" : "\n") + line;
        if (r.says.empty())
            EXPECT_EQ(answer, r.ran) << r.name;
        else
            EXPECT_NE(answer.find(r.says), std::string::npos) << r.name << ":\n" << answer;
        if (r.ran.empty()) {
            for (const char* printed : {"set ", "if taken", "looped", "x"})
                EXPECT_NE(answer.rfind(printed, 0), 0u) << r.name << " ran:\n" << answer;
        }
    }
    ExpectQuillonAlive();
}

} // namespace
} // namespace console_wait
