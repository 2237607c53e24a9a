// The batch language, run through the console's "Run" command against a fake
// console and a fake main window: what each batch prints (its echoed commands,
// result texts and PRINT lines), in LF and CR LF files alike.
#include "fakes.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace sollum::test {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// One row of the batch tables. The name becomes the test's name and the batch file's stem. The
// lines are written without their ends. The replies set what the fake main window answers for each
// command code, and codes not listed get its default 1.
struct BatchCase {
    const char* name;
    std::vector<std::string> lines;
    std::string printed; // everything the run printed
    // Left empty, each command a batch sends gets the reply 1, which the console shows as "Command
    // Success !", as in variables_replaced_in_commands.
    std::map<ULONG_PTR, std::uint32_t> replies = {};
};

// The line ends a script may have been saved with: LF, CR LF and the lone CR.
constexpr std::array<std::pair<std::string_view, const char*>, 3> kLineEnds{
    {{"\n", ".lf"}, {"\r\n", ".crlf"}, {"\r", ".cr"}}};

// Runs one case on a new console, main window and core, so no variable, loop or remembered reply
// carries over from an earlier run. The line-end suffix in the file name gives each of a case's
// three runs its own file. Returns the whole console text, and with `sent` also every command the
// main window received, in order.
std::string RunBatch(const BatchCase& c, std::string_view eol, std::vector<SentCommand>* sent = nullptr) {
    FakeConsole console;
    FakeMainWindow main;
    main.replies = c.replies;
    CCmdModeCore core("Quillon", console, main);
    // eol must be one of the three entries of kLineEnds, because the lookup's result is
    // dereferenced without a check.
    const char* suffix =
        std::ranges::find(kLineEnds, eol, &std::pair<std::string_view, const char*>::first)->second;
    const auto file = WriteBatchWithEnds(std::string(c.name) + suffix, c.lines, eol);
    // Run is typed as if at the keyboard. The check after it requires the batch to have ended by
    // the time OnCommand returns, whether it ran to its end or was refused at compile.
    core.OnCommand(CONSOLE_FROM_KEYBOARD, "Run " + file.string());
    EXPECT_FALSE(core.BatchRunning()) << c.name;
    if (sent != nullptr) {
        *sent = main.sent;
    }
    // FakeConsole prints its title only on Clear, so the text starts empty and a case's expected
    // text holds only what this run printed.
    return console.text;
}

// One test body is shared by both tables below, each supplied by its own INSTANTIATE_TEST_SUITE_P.
class BatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchTest, PrintsAsExpectedWithEveryLineEnd) {
    const BatchCase& c = GetParam();
    // Each case runs three times, once per line end, and must print the same text every time. The
    // suffix in a failure message names the line end that differed.
    for (const auto& [eol, suffix] : kLineEnds) {
        EXPECT_EQ(RunBatch(c, eol), c.printed) << suffix;
    }
}

// Batches that compile and run. A declared variable starts at 0, so in wraps_below_zero 0 - 1
// gives 2147483647. Dividing by zero stores 0 rather than keeping 9. In shifts_and_masks, x = 3 <<
// 4 = 48, then 48 | 1 = 49, and y = 48 >> 1 = 24, then 24 & 0CH (12) = 8, so ",," joins them into
// "49-8". PRINT trims its items before joining them: "Count = " and 5 give "Count =5".
const BatchCase kStatements[] = {
    // An editor's UTF-8 byte-order mark before the first line is no part of it, also
    // when a loop jumps back to that line.
    {"byte_order_mark_print",
     {"\xEF\xBB\xBF"
      "PRINT \"first\"",
      "PRINT \"second\""},
     "first\nsecond\n"},
    {"byte_order_mark",
     {"\xEF\xBB\xBF"
      "DECL [x]",
      "SET [x] = 5", "PRINT [x]"},
     "5\n"},
    {"byte_order_mark_loop",
     {"\xEF\xBB\xBF"
      "REPEAT 2",
      "PRINT \"r\"", "NEXT"},
     "r\nr\n"},
    {"hex_suffix", {"DECL [x]", "SET [x] = 0FFH", "PRINT [x]"}, "255\n"},
    {"largest_literal", {"DECL [x]", "SET [x] = 0x7FFFFFFF", "PRINT [x]"}, "2147483647\n"},
    {"wraps_below_zero", {"DECL [x]", "SET [x] = [x] - 1", "PRINT [x]"}, "2147483647\n"},
    {"divide_by_zero", {"DECL [x]", "SET [x] = 9", "SET [x] = 7 / 0", "PRINT [x]"}, "0\n"},
    {"operand_right_after_operator", {"DECL [x]", "SET [x] = 5", "SET [x] = [x]+1", "PRINT [x]"}, "6\n"},
    {"shifts_and_masks",
     {"DECL [x]", "DECL [y]", "SET [x] = 3 << 4", "SET [y] = [x] >> 1", "SET [x] = [x] | 1",
      "SET [y] = [y] & 0CH", "PRINT [x],,\"-\",,[y]"},
     "49-8\n"},
    {"product", {"DECL [x]", "SET [x] = 6 * 7", "PRINT [x]"}, "42\n"},
    {"repeat_three", {"DECL [n]", "REPEAT 3", "SET [n] = [n] + 1", "NEXT", "PRINT [n]"}, "3\n"},
    {"repeat_zero", {"DECL [n]", "REPEAT 0", "SET [n] = [n] + 1", "NEXT", "PRINT [n]"}, "0\n"},
    {"repeat_until_break",
     {"DECL [n]", "REPEAT", "SET [n] = [n] + 1", "IF [n] == 5", "BREAK", "ENDIF", "NEXT", "PRINT [n]"},
     "5\n"},
    {"repeat_count_from_variable",
     {"DECL [k]", "DECL [n]", "SET [k] = 4", "REPEAT [k]", "SET [n] = [n] + 1", "NEXT", "PRINT [n]"},
     "4\n"},
    {"nested_loops_run_again",
     {"DECL [n]", "REPEAT 2", "REPEAT 3", "SET [n] = [n] + 1", "NEXT", "NEXT", "PRINT [n]"},
     "6\n"},
    {"less_equal_is_not_less",
     {"DECL [x]", "SET [x] = 3", "IF [x] <= 3", "PRINT \"le\"", "ENDIF", "IF [x] < 3", "PRINT \"lt\"",
      "ENDIF"},
     "le\n"},
    {"comparisons",
     {"DECL [x]", "SET [x] = 7", "IF [x] >= 7", "PRINT \"ge\"", "ENDIF", "IF [x] != 7", "PRINT \"ne\"",
      "ENDIF", "IF [x] > 6", "PRINT \"gt\"", "ENDIF"},
     "ge\ngt\n"},
    {"if_ok_after_failed_command",
     {"Blank", "IF OK", "PRINT \"ok\"", "ENDIF", "IF FAIL", "PRINT \"fail\"", "ENDIF"},
     ">Blank\nCommand Fail !\nfail\n",
     {{CMDMODE_BLANK, 0}}},
    {"if_other_word_is_false", {"IF maybe", "PRINT \"yes\"", "ENDIF", "PRINT \"end\""}, "end\n"},
    {"print_items_trimmed_and_joined", {"DECL [n]", "SET [n] = 5", "PRINT \"Count = \",,[n]"}, "Count =5\n"},
    {"print_nothing", {"PRINT"}, "\n"},
    {"print_brackets_inside_text", {"PRINT \"[a] \"\"\""}, "[a] \"\"\n"},
    {"get_stores_reply",
     {"DECL [v]", "GET [v] = ReadROM Program=5", "PRINT \"v =\",,[v]"},
     ">ReadROM Program=5\nCommand Success !\nv =7\n",
     {{CMDMODE_READ_ROM, 7}}},
    {"get_stores_failure_whole",
     {"DECL [v]", "GET [v] = ReadROM Program=5", "PRINT [v]"},
     ">ReadROM Program=5\nCommand Fail !\n4026531840\n",
     {{CMDMODE_READ_ROM, CMDMODE_FAIL}}},
    {"array_elements",
     {"DECL [a(3)]", "SET [a(2)] = 4", "SET [A(1)] = [a(2)] * 2", "PRINT [a(0)],,[a(1)],,[a(2)]"},
     "084\n"},
    {"variables_replaced_in_commands",
     {"DECL [n]", "SET [n] = 12", "ModifyROM Program=[n]:7 // [n] in a comment too"},
     ">ModifyROM Program=12:7\nCommand Success !\n"},
    {"run_inside_batch_refused",
     {"DECL [r]", "SET [r] = 5", "GET [r] = Run other.txt", "PRINT [r]"},
     ">Run other.txt\nA batch runs already: Run is not taken inside a batch !\nCommand Fail !\n0\n"},
    // A GET whose command names an undeclared variable is skipped when it runs, and says so.
    {"get_naming_undeclared_is_skipped_saying_why",
     {"DECL [v]", "GET [v] = ReadROM Program=[w]", "PRINT [v]"},
     "The line \"GET [v] = ReadROM Program=[w]\" is skipped: The variable \"w\" is not declared !\n0\n"},
    {"blank_and_comment_lines", {"", "   // nothing", "\t", "PRINT \"x\""}, "x\n"},
};
// Each instance is named by its case, so names must be unique and made only of letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Statements, BatchTest, ::testing::ValuesIn(kStatements),
                         [](const auto& p) { return std::string(p.param.name); });

// Batches refused before anything runs. No expected text holds an echoed command, so the whole
// file is checked before its first line runs. Errors name the 1-based line and its text. An
// unclosed REPEAT or IF only shows at the end, so it gets the line-free "logic sign is mismatch"
// message. In declarations_past_the_limit, 40000 + 30000 = 70000 passes 65536, though each
// declaration fits alone.
const BatchCase kCompileErrors[] = {
    {"next_without_repeat", {"DECL [x]", "NEXT"}, "Invalid Format in Line:2 (\"NEXT\")\n"},
    {"repeat_without_next", {"REPEAT 2", "Blank"}, "Invalid Format (logic sign is mismatch)!\n"},
    {"if_without_endif", {"IF OK", "Blank"}, "Invalid Format (logic sign is mismatch)!\n"},
    {"endif_without_if", {"Blank", "ENDIF"}, "Invalid Format in Line:2 (\"ENDIF\")\n"},
    {"break_outside_loop", {"BREAK"}, "Invalid Format in Line:1 (\"BREAK\")\n"},
    {"declared_twice_other_case",
     {"DECL [a(3)]", "DECL [A(1)]"},
     "Line:2 (\"DECL [A(1)]\"): The variable \"A(0)\" is declared already !\n"},
    // A well-formed line refused for a limit says the limit, not "Invalid Format".
    {"declaration_too_large",
     {"DECL [b(70000)]"},
     "Line:1 (\"DECL [b(70000)]\"): A batch holds at most 65536 variables !\n"},
    {"declarations_past_the_limit",
     {"DECL [a(40000)]", "DECL [b(30000)]"},
     "Line:2 (\"DECL [b(30000)]\"): A batch holds at most 65536 variables !\n"},
    {"array_of_zero", {"DECL [z(0)]"}, "Line:1 (\"DECL [z(0)]\"): An array holds at least one variable !\n"},
    {"array_size_not_a_number",
     {"DECL [z(1O)]"},
     "Line:1 (\"DECL [z(1O)]\"): The text \"1O\" is not a number !\n"},
    {"array_without_name", {"DECL [(2)]"}, "Invalid Format in Line:1 (\"DECL [(2)]\")\n"},
    {"command_names_undeclared",
     {"Open [n]", "DECL [n]"},
     "Line:1 (\"Open [n]\"): The variable \"n\" is not declared !\n"},
    {"comment_cuts_print_text", {"PRINT \"a // b\""}, "Invalid Format in Line:1 (\"PRINT \"a // b\"\")\n"},
    {"unknown_word", {"Blank", "Frobnicate 3"}, "Invalid Format in Line:2 (\"Frobnicate 3\")\n"},
    {"set_undeclared", {"SET [x] = 1"}, "Line:1 (\"SET [x] = 1\"): The variable \"x\" is not declared !\n"},
    // A number typed in a batch is a number of its base, or the batch is refused
    // before anything runs: a loop of "zz" rounds ran none, "FF" was 0, "3 junk" was 3.
    {"count_not_a_number",
     {"REPEAT zz", "Program", "NEXT"},
     "Line:1 (\"REPEAT zz\"): The text \"zz\" is not a number !\n"},
    {"hex_without_its_mark",
     {"DECL [x]", "SET [x] = FF", "PRINT [x]"},
     "Line:2 (\"SET [x] = FF\"): The text \"FF\" is not a number !\n"},
    {"operand_missing",
     {"DECL [x]", "SET [x] = -1"},
     "Line:2 (\"SET [x] = -1\"): A number or a variable is missing !\n"},
    {"comparison_with_trailing_text",
     {"DECL [x]", "IF [x] == 3 junk", "Program", "ENDIF"},
     "Line:2 (\"IF [x] == 3 junk\"): The text \"3 junk\" is not a number !\n"},
    {"beyond_32_bits",
     {"DECL [x]", "SET [x] = 4294967296"},
     "Line:2 (\"SET [x] = 4294967296\"): The number \"4294967296\" does not fit in 32 bits !\n"},
    {"beyond_31_bits",
     {"DECL [x]", "SET [x] = 0xFFFFFFFF"},
     "Line:2 (\"SET [x] = 0xFFFFFFFF\"): The number \"0xFFFFFFFF\" is past 2147483647, the largest a batch "
     "holds !\n"},
    {"wait_with_a_time",
     {"WAIT 5"},
     "Line:1 (\"WAIT 5\"): WAIT takes nothing after it: it waits for a key !\n"},
    {"get_non_command",
     {"DECL [v]", "GET [v] = Fetch 3"},
     "Invalid Format in Line:2 (\"GET [v] = Fetch 3\")\n"},
    {"print_unclosed_quote", {"PRINT \"abc"}, "Invalid Format in Line:1 (\"PRINT \"abc\")\n"},
    {"stray_bracket", {"Open a]b"}, "Invalid Format in Line:1 (\"Open a]b\")\n"},
};
INSTANTIATE_TEST_SUITE_P(CompileErrors, BatchTest, ::testing::ValuesIn(kCompileErrors),
                         [](const auto& p) { return std::string(p.param.name); });

// Reuses the compile-error table with LF ends only. A refused batch must send no command at all,
// not even those on lines before the bad one, such as the Blank in endif_without_if.
TEST(BatchCompile, FailedCompileSendsNothing) {
    for (const BatchCase& c : kCompileErrors) {
        std::vector<SentCommand> sent;
        RunBatch(c, "\n", &sent);
        EXPECT_TRUE(sent.empty()) << c.name;
    }
}

// Three ways Run fails before compiling: a path that does not exist, a folder, and no path. Each
// returns 0 and prints "Open batch file fail !" followed by the reason.
TEST(BatchCompile, MissingFile) {
    FakeConsole console;
    FakeMainWindow main;
    CCmdModeCore core("Quillon", console, main);
    EXPECT_EQ(core.OnCommand(CONSOLE_FROM_KEYBOARD, std::string("Run /nonexistent/batch.txt")), 0u);
    EXPECT_EQ(console.text,
              "Open batch file fail !\nThe batch file \"/nonexistent/batch.txt\" cannot be read: No "
              "such file or directory !\n");
    // Cleared so that each expectation sees only the text of its own Run.
    console.text.clear();
    // XDG_CACHE_HOME must be set, here as for WriteBatch. It serves as a folder known to exist,
    // since WriteBatch creates its batches folder under it.
    EXPECT_EQ(core.OnCommand(CONSOLE_FROM_KEYBOARD, "Run " + std::string(std::getenv("XDG_CACHE_HOME"))), 0u);
    // A folder is no batch file.
    EXPECT_EQ(console.text, "Open batch file fail !\nThe batch file \"" +
                                std::string(std::getenv("XDG_CACHE_HOME")) +
                                "\" cannot be read: Is a directory !\n");
    console.text.clear();
    EXPECT_EQ(core.OnCommand(CONSOLE_FROM_KEYBOARD, std::string("Run")), 0u);
    EXPECT_EQ(console.text, "Open batch file fail !\nRun needs the name of a batch file !\n");
}

// The comment is cut together with the spaces before it, so Open gets exactly the path. Download
// has no argument and is sent with nullopt, not with an empty string.
TEST(BatchRun, CommentEndsTheCommand) {
    std::vector<SentCommand> sent;
    RunBatch({"comment", {"Open C:\\a.OTP // first file", "Download"}, ""}, "\n", &sent);
    EXPECT_EQ(sent,
              (std::vector<SentCommand>{{CMDMODE_OPEN, "C:\\a.OTP"}, {CMDMODE_DOWNLOAD, std::nullopt}}));
}

// With CR LF ends, the loop body's Program reaches the main window once per round, three times in
// all, and only then comes Verify.
TEST(BatchRun, EveryCommandOfALoopReachesTheMainWindow) {
    std::vector<SentCommand> sent;
    RunBatch({"loop", {"REPEAT 3", "Program", "NEXT", "Verify"}, ""}, "\r\n", &sent);
    EXPECT_EQ(sent, (std::vector<SentCommand>{{CMDMODE_PROGRAM, std::nullopt},
                                              {CMDMODE_PROGRAM, std::nullopt},
                                              {CMDMODE_PROGRAM, std::nullopt},
                                              {CMDMODE_VERIFY, std::nullopt}}));
}

// Every block finds its closing line at once: a hundred thousand nested loops and
// conditions compile and run as a shallow batch does, with the lone CR as well.
TEST(BatchRun, DeepNestingCompilesAndRuns) {
    // Level i is a REPEAT for even i (the outermost REPEAT 2, the rest REPEAT 1) and IF [n] < 9
    // for odd i. The closers below mirror this order, so each NEXT or ENDIF closes its own opener.
    constexpr int kDepth = 100000;
    std::vector<std::string> lines{"DECL [n]"};
    for (int i = 0; i < kDepth; ++i) {
        lines.push_back(i == 0 ? "REPEAT 2" : i % 2 == 0 ? "REPEAT 1" : "IF [n] < 9");
    }
    // The innermost line. [n] only reaches 2, so every IF [n] < 9 holds in both rounds.
    lines.push_back("SET [n] = [n] + 1");
    for (int i = kDepth - 1; i >= 0; --i) {
        lines.push_back(i % 2 == 0 ? "NEXT" : "ENDIF");
    }
    lines.push_back("PRINT [n]");
    lines.push_back("REPEAT 1");
    lines.push_back("NEXT");
    lines.push_back("NEXT"); // one NEXT too many: the compile still finds it
    const BatchCase unbalanced{"deep_unbalanced", lines,
                               "Invalid Format in Line:" + std::to_string(2 * kDepth + 6) + " (\"NEXT\")\n"};
    // The unbalanced batch, with lone-CR ends, must be refused with only that message, so its
    // PRINT never runs.
    EXPECT_EQ(RunBatch(unbalanced, "\r"), unbalanced.printed);
    // Dropping REPEAT 1 and both NEXTs leaves a balanced batch that ends with PRINT [n].
    lines.resize(lines.size() - 3);
    // Every inner loop runs once and every condition holds: the outer loop's two
    // rounds reach the innermost line twice.
    const BatchCase deep{"deep", lines, "2\n"};
    EXPECT_EQ(RunBatch(deep, "\n"), deep.printed);
}

// An endless REPEAT ends only from outside. The core calls the serveEvents hook while the batch
// runs, and the hook aborts on its 1000th call. Run then returns 1, and the PRINT after the loop
// never runs.
TEST(BatchRun, EndlessLoopServesEventsAndEndsOnAbort) {
    FakeConsole console;
    FakeMainWindow main;
    int served = 0;
    // The core takes its hooks when it is built, so self can only be set afterwards. The hook
    // first reads it during Run, when self already points at the core.
    CCmdModeCore* self = nullptr;
    CmdModeHooks hooks;
    hooks.serveEvents = [&] {
        if (++served == 1000) {
            self->AbortBatch(); // Escape, as the window would deliver it
        }
    };
    CCmdModeCore core("Quillon", console, main, hooks);
    self = &core;
    const auto file = WriteBatch("endless.txt", {"REPEAT", "NEXT", "PRINT \"never\""});
    EXPECT_EQ(core.OnCommand(CONSOLE_FROM_KEYBOARD, "Run " + file.string()), 1u);
    // Exactly 1000: once aborted, the batch stops calling the hook.
    EXPECT_EQ(served, 1000);
    EXPECT_FALSE(core.BatchRunning());
    // The abort prints nothing, neither a message nor the PRINT that follows the loop.
    EXPECT_EQ(console.text, "");
}

} // namespace
} // namespace sollum::test
