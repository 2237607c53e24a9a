// The dispatcher: which code and argument reach the main window for a line, the
// result texts by reply, the texts the main window sends back during a command,
// and the console's own commands.
#include "fakes.h"

#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sollum::test {
namespace {

// Wires the core to a fake console and a fake main window. The hooks' middle slot counts close
// requests in closed; the first and third slots are left empty here. The constructor prints the
// title so that console.text starts as the real console does.
class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() { console.Print(core.Title(), true); }

    // Clears the console text first, so that each check sees only what this one line printed.
    // Returns the core's reply to the line.
    std::uint32_t Type(const std::string& line) {
        console.text.clear();
        return core.OnCommand(CONSOLE_FROM_KEYBOARD, line);
    }

    FakeConsole console;
    FakeMainWindow main;
    int closed = 0;
    CCmdModeCore core{"Quillon", console, main, CmdModeHooks{{}, [this] { ++closed; }, {}}};
};

// What the platform delivers to a window of the main window's side.
struct Delivered {
    ULONG_PTR code = 0;
    DWORD cbData = 0;
    bool hasData = false;
    std::string data;
};

TEST(DispatcherWire, LinesBecomeCodesAndArguments) {
    std::vector<Delivered> delivered;
    // The window procedure answers 1 to WM_COPYDATA and 0 to every other message. It keeps exactly
    // cbData bytes, including any zero byte.
    HWND peer = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg != WM_COPYDATA) {
            return 0;
        }
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        Delivered d{cds->dwData, cds->cbData, cds->lpData != nullptr, {}};
        if (cds->lpData != nullptr) {
            d.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        }
        delivered.push_back(d);
        return 1;
    });
    CPlatformMainWindow link(peer);
    FakeConsole console;
    // This core is built on the platform link to the peer window rather than the fake, so each
    // line travels as a real WM_COPYDATA message.
    CCmdModeCore core("Quillon", console, link);
    const struct {
        const char* line;
        ULONG_PTR code;
        // cbData counts the terminating zero: "C:\a.OTP" has 8 characters, so 9; "Program=5" has
        // 9, so 10. The cases show that command words ignore case and that leading whitespace,
        // extra spaces and a trailing // comment are dropped. Save with an argument becomes
        // SAVE_AS, while Download and Blank send no data even when arguments follow.
        const char* data; // with its zero byte; null: none
        DWORD cbData;
    } cases[] = {
        {"save", CMDMODE_SAVE, nullptr, 0},
        {"SAVE", CMDMODE_SAVE, nullptr, 0},
        {"Save C:\\a.OTP", CMDMODE_SAVE_AS, "C:\\a.OTP", 9},
        {"Download x y", CMDMODE_DOWNLOAD, nullptr, 0},
        {"Open", CMDMODE_OPEN, nullptr, 0},
        {"\tOpen   C:\\a.OTP // first file", CMDMODE_OPEN, "C:\\a.OTP", 9},
        {"readrom Program=5", CMDMODE_READ_ROM, "Program=5", 10},
        {"FileCompare \"a b\" \"c\"", CMDMODE_FILE_COMPARE, "\"a b\" \"c\"", 10},
        {"Blank now", CMDMODE_BLANK, nullptr, 0},
    };
    for (const auto& c : cases) {
        delivered.clear();
        // Each line must yield exactly one message, not one per word.
        core.OnCommand(CONSOLE_FROM_KEYBOARD, std::string(c.line));
        ASSERT_EQ(delivered.size(), 1u) << c.line;
        EXPECT_EQ(delivered[0].code, c.code) << c.line;
        EXPECT_EQ(delivered[0].cbData, c.cbData) << c.line;
        EXPECT_EQ(delivered[0].hasData, c.data != nullptr) << c.line;
        if (c.data != nullptr) {
            EXPECT_EQ(delivered[0].data, std::string(c.data, c.cbData)) << c.line;
        }
    }
    DestroyWindow(peer);
}

TEST_F(DispatcherTest, ResultTextsFollowTheReply) {
    const struct {
        const char* line;
        ULONG_PTR code;
        std::uint32_t reply;
        const char* text;
        std::uint32_t last;
    } cases[] = {
        {"ReadROM Program=5", CMDMODE_READ_ROM, 0, "Command Success !", 1},
        {"ReadROM Program=5", CMDMODE_READ_ROM, 0x1234, "Command Success !", 1},
        {"ReadROM Program=5", CMDMODE_READ_ROM, CMDMODE_FAIL, "Command Fail !", 0},
        {"GetFirstEmpty Program", CMDMODE_GET_FIRST_EMPTY, CMDMODE_FAIL, "Command Fail !", 0},
        {"Blank", CMDMODE_BLANK, 0, "Command Fail !", 0},
        {"Blank", CMDMODE_BLANK, 1, "Command Success !", 1},
        {"Program", CMDMODE_PROGRAM, 7, "Command Success !", 7},
    };
    // ReadROM counts any reply but CMDMODE_FAIL as success, and LastResult stores 1 rather than
    // the reply (0x1234 gives 1). Blank treats 0 as failure, and Program keeps its reply of 7 as
    // LastResult.
    for (const auto& c : cases) {
        main.replies[c.code] = c.reply;
        EXPECT_EQ(Type(c.line), c.reply) << c.line;
        EXPECT_EQ(console.text, std::string(c.text) + "\n") << c.line;
        EXPECT_EQ(core.LastResult(), c.last) << c.line;
    }
}

TEST_F(DispatcherTest, MainWindowTextsArriveBeforeTheResult) {
    // The during hook runs while the command waits for its reply. A PRINT text gets a newline. A
    // PRINT_PROMPT text gets a blank line before it and a prompt after it, so the result text
    // follows the ">".
    main.during = [this](ULONG_PTR) {
        core.OnCopyData(CMDMODE_PRINT, "Connected to writer", 20);
        core.OnCopyData(CMDMODE_PRINT_PROMPT, "Done", 5);
    };
    Type("Download");
    EXPECT_EQ(console.text, "Connected to writer\n\nDone\n>Command Success !\n");
    EXPECT_EQ(closed, 0);
    // The close code is accepted and calls the close hook exactly once.
    EXPECT_TRUE(core.OnCopyData(CMDMODE_CLOSE, nullptr, 0));
    EXPECT_EQ(closed, 1);
}

// cbData bounds the text: 3 of "abcdef" shows "abc". A zero byte inside ends it early, and null
// data prints an empty line. Code 600 is not handled, so false leaves it to default processing.
TEST_F(DispatcherTest, PeerTextIsBoundedByItsLength) {
    const struct {
        const char* data;
        DWORD cb;
        const char* shown;
    } cases[] = {
        {"abcdef", 3, "abc\n"}, // no zero byte within cbData
        {"ab\0cd", 5, "ab\n"},  // stops at the zero
        {nullptr, 0, "\n"},     // no data
    };
    for (const auto& c : cases) {
        console.text.clear();
        EXPECT_TRUE(core.OnCopyData(CMDMODE_PRINT, c.data, c.cb));
        EXPECT_EQ(console.text, c.shown);
    }
    EXPECT_FALSE(core.OnCopyData(600, "x", 2)); // not the console's: default processing
}

// An unknown word and a comment-only line both print Invalid Command! and reply 1. None of the
// console's own commands reaches the main window.
TEST_F(DispatcherTest, ConsoleCommands) {
    EXPECT_EQ(Type("Foo"), 1u);
    EXPECT_EQ(console.text, "Invalid Command !\n");
    EXPECT_EQ(Type("// only a comment"), 1u);
    EXPECT_EQ(console.text, "Invalid Command !\n");
    // The text is set by hand so that cls has lines after the title to remove; the title line
    // stays.
    console.text = "Quillon - Wendle\n>Blank\nCommand Success !\n";
    EXPECT_EQ(core.OnCommand(CONSOLE_FROM_KEYBOARD, std::string("cls")), 1u);
    EXPECT_EQ(console.text, "Quillon - Wendle\n");
    EXPECT_EQ(Type("q"), 1u);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(main.sent.empty());
}

// Batch lines are echoed after a prompt with their // comment removed. PrintTimer prints only the
// elapsed time, with no echo and no result text.
TEST_F(DispatcherTest, BatchLinesAreEchoedButPrintTimerIsNot) {
    const auto file = WriteBatch("echo.txt", {"Blank // check", "ResetTimer 1", "PrintTimer 1"});
    Type("Run " + file.string());
    EXPECT_EQ(console.text, ">Blank\nCommand Success !\n>ResetTimer 1\nCommand Success !\n"
                            "0 Days, 0 Hours, 0 Minutes, 0.00 Seconds\n");
}

// Run returns once the batch stops at WAIT. A command with no line (nullopt) stands for a key
// press; it resumes the batch, which runs to its end.
TEST_F(DispatcherTest, KeyResumesBatchPausedAtWait) {
    const auto file = WriteBatch("wait.txt", {"PRINT \"a\"", "WAIT", "PRINT \"b\""});
    Type("Run " + file.string());
    EXPECT_EQ(console.text, "a\n");
    EXPECT_TRUE(console.waiting);
    EXPECT_TRUE(core.BatchRunning());
    console.text.clear();
    EXPECT_EQ(core.OnCommand(CONSOLE_FROM_KEYBOARD, std::nullopt), 1u);
    EXPECT_EQ(console.text, "b\n");
    EXPECT_FALSE(console.waiting);
    EXPECT_FALSE(core.BatchRunning());
}

TEST_F(DispatcherTest, EscapeEndsPausedBatch) {
    const auto file = WriteBatch("abort.txt", {"WAIT", "Blank"});
    Type("Run " + file.string());
    ASSERT_TRUE(core.BatchRunning());
    // Aborting at WAIT ends the batch, so the Blank after it is never sent.
    core.AbortBatch();
    EXPECT_FALSE(core.BatchRunning());
    EXPECT_FALSE(console.waiting);
    EXPECT_TRUE(main.sent.empty());
}

TEST_F(DispatcherTest, SaveLogAppendsWholeLinesWithTheTime) {
    // The third hook supplies the record time. tm_year counts from 1900 and tm_mon from zero, so 2
    // is shown as 3, and fields are printed without zero padding.
    CCmdModeCore timed("Quillon", console, main, CmdModeHooks{{}, {}, [] {
                                                                  std::tm t{};
                                                                  t.tm_year = 2026 - 1900;
                                                                  t.tm_mon = 2;
                                                                  t.tm_mday = 4;
                                                                  t.tm_hour = 5;
                                                                  t.tm_min = 6;
                                                                  t.tm_sec = 7;
                                                                  return t;
                                                              }});
    // The 600-character line checks that long lines are saved whole. The space in "my log.txt"
    // checks that the path arrives as one argument.
    const std::string longLine(600, 'x');
    console.text = "Quillon - Wendle\n" + longLine + "\n";
    const auto file = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "my log.txt";
    // Saves append. The second record also holds the "Command Success !" that the first save
    // printed.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(timed.OnCommand(CONSOLE_FROM_KEYBOARD, "SaveLog " + file.string()), 1u);
    }
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string record =
        std::string(57, '=') + "\nRecord Time : 2026/3/4 5:6:7\nQuillon - Wendle\n" + longLine + "\n";
    // The second record holds the first one's result text too.
    EXPECT_EQ(saved, record + std::string(57, '=') + "\nRecord Time : 2026/3/4 5:6:7\nQuillon - Wendle\n" +
                         longLine + "\nCommand Success !\n");

    // A failing save replies 0 and prints the system's reason for a missing folder. /dev/full is
    // refused as not a regular file.
    console.text.clear();
    // A log that cannot be saved names the file and the system's reason.
    EXPECT_EQ(timed.OnCommand(CONSOLE_FROM_KEYBOARD, std::string("SaveLog /nonexistent-folder/x.txt")), 0u);
    EXPECT_EQ(console.text, "The log cannot be saved to \"/nonexistent-folder/x.txt\": No such file or "
                            "directory !\nCommand Fail !\n");
    console.text.clear();
    EXPECT_EQ(timed.OnCommand(CONSOLE_FROM_KEYBOARD, std::string("SaveLog /dev/full")), 0u);
    EXPECT_EQ(console.text,
              "The log cannot be saved to \"/dev/full\": not a regular file !\nCommand Fail !\n");
}

TEST_F(DispatcherTest, DefaultLogLiesBesideTheUsbLog) {
    const auto expected =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Orvane" / "Quillon" / "Quillon_Yelm_Log.TXT";
    EXPECT_EQ(core.DefaultLog(), expected);
    // The auto-save command with CMDMODE_SAVE_LOG as its parameter writes the default log and
    // replies 1.
    EXPECT_EQ(core.OnCommand(CONSOLE_AUTO_SAVE, std::nullopt, static_cast<LPARAM>(CMDMODE_SAVE_LOG)), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
}

} // namespace
} // namespace sollum::test
