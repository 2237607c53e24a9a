// Dolvar's dispatcher, help and console loop with a Tessaro double: which calls a
// line makes, what is printed and the exit status.
#include "dolvar/Dispatcher.h"

#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace dolvar;

// One call to the command function; the defaulted == lets whole call lists be compared.
struct Call {
    DWORD code;
    std::string parameters;
    std::string extra;
    bool operator==(const Call&) const = default;
};
// This PrintTo is in the same namespace as Call, so gtest shows mismatched calls readably.
void PrintTo(const Call& c, std::ostream* os) {
    *os << "(" << c.code << ", \"" << c.parameters << "\", \"" << c.extra << "\")";
}

// A Tessaro double that records calls and answers `answer` to every command.
struct TessaroDouble {
    std::vector<Call> calls;
    DWORD answer = 1;
    int connected = 1;
    int connects = 0;
    // Both callables capture this, so the double must outlive the returned TessaroCalls. Code 0
    // always answers 1; any other code answers `answer`.
    TessaroCalls Calls() {
        return {[this](DWORD code, const char* p, const char* e) {
                    calls.push_back({code, p, e});
                    return code == 0 ? 1u : answer;
                },
                [this] {
                    ++connects;
                    // Setting connected to 0 stands for a writer that cannot be reached.
                    return connected;
                }};
    }
};

// Output captured from a memory stream.
class Output {
public:
    // open_memstream grows the buffer itself, and the buffer and size are only brought up to date
    // by a flush or close.
    Output() : m_file(open_memstream(&m_buffer, &m_size)) {}
    // Closes before freeing, because fclose may still write into the buffer.
    ~Output() {
        std::fclose(m_file);
        std::free(m_buffer);
    }
    // A copy would close and free the same stream twice.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    std::FILE* File() { return m_file; }
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

struct OneShotCase {
    const char* name;
    std::vector<std::string> args;
    DWORD answer;
    int status;
    std::vector<Call> calls;
    // Compared as a prefix, so later output need not be spelled out.
    std::string firstLines; // the start of the output
};
void PrintTo(const OneShotCase& c, std::ostream* os) {
    *os << c.name;
}
class OneShotTest : public ::testing::TestWithParam<OneShotCase> {};

TEST_P(OneShotTest, CallsPrintsAndExits) {
    const OneShotCase& c = GetParam();
    TessaroDouble tessaro;
    tessaro.answer = c.answer;
    Output out;
    EXPECT_EQ(RunOneShot(c.args, tessaro.Calls(), out.File()), c.status);
    EXPECT_EQ(tessaro.calls, c.calls);
    // Prints the whole output when the prefix differs.
    EXPECT_EQ(out.Text().substr(0, c.firstLines.size()), c.firstLines) << out.Text();
}

// Worked rows: lowercase "-p /w2" is echoed and sent as upper case, after a code 0 call. With
// answer 0, -P exits 1, while a checksum's value 0x1234 still exits 0. In "path_keeps_case" only
// the switch letters are raised, the path keeps its case, and the model goes in lower case as the
// extra of a code 0 call, sent after code 18. -A sends no code 0 call. An unknown command and no
// arguments exit 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, OneShotTest,
    ::testing::Values(
        OneShotCase{"program_any_case",
                    {"-p", "/w2"},
                    1,
                    0,
                    {{0, "", ""}, {6, " /W2", ""}},
                    "Command: -P /W2 \nLoading....................\n"},
        OneShotCase{"failed_command_is_1", {"-P"}, 0, 1, {{0, "", ""}, {6, "", ""}}, "Command: -P \n"},
        OneShotCase{"checksum_value_is_success",
                    {"-C", "/F/tmp/A.mtp", "/R2"},
                    0x1234,
                    0,
                    {{0, "", ""}, {13, " /F/tmp/A.mtp /R2", ""}},
                    "Command: -C /F/tmp/A.mtp /R2 \n"},
        OneShotCase{"path_keeps_case",
                    {"-d", "/f/home/Me/A.MTP", "/mqz20m8"},
                    1,
                    0,
                    {{18, "", ""}, {0, "", "qz20m8"}, {2, " /F/home/Me/A.MTP /Mqz20m8", ""}},
                    "Command: -D /F/home/Me/A.MTP /Mqz20m8 \n"},
        OneShotCase{"auto_sends_no_init",
                    {"-A", "/MQZ20M8"},
                    1,
                    0,
                    {{11, " /MQZ20M8", ""}},
                    "Command: -A /MQZ20M8 \n"},
        OneShotCase{"unknown_command", {"-X"}, 1, 2, {}, "Command: -X \nError Command !\n"},
        OneShotCase{"no_arguments", {}, 1, 2, {}, "\n"},
        OneShotCase{"general_help", {"/?"}, 1, 0, {}, "Command: /? \n\nWriter Command Parameter..\n"},
        OneShotCase{"command_help",
                    {"-P/?"},
                    1,
                    0,
                    {},
                    "Command: -P/? \n\n[P] program IC with data in writer(Program)\n"
                    "----------------------------------\n"},
        OneShotCase{"quit_help_is_an_empty_line", {"-Q/?"}, 1, 0, {}, "Command: -Q/? \n\n"},
        OneShotCase{"console_switch_with_more_runs_checksum",
                    {"-CON", "X"},
                    1,
                    0,
                    {{0, "", ""}, {13, "ON X", ""}},
                    "Command: -CON X \n"}));

// Each command's letter sends its own code to Tessaro, and nothing else: a letter
// answered by another command's code would run that command on the chip.
TEST(OneShot, EachLetterSendsItsOwnCode) {
    const std::pair<const char*, DWORD> rows[] = {
        {"-T", 1}, {"-D", 2}, {"-U", 3},  {"-E", 4},  {"-B", 5},  {"-P", 6},  {"-V", 7},
        {"-L", 8}, {"-R", 9}, {"-S", 10}, {"-A", 11}, {"-W", 12}, {"-C", 13}, {"-K", 15},
    };
    for (const auto& [letter, code] : rows) {
        TessaroDouble tessaro;
        Output out;
        EXPECT_EQ(RunOneShot({letter}, tessaro.Calls(), out.File()), 0) << letter;
        ASSERT_FALSE(tessaro.calls.empty()) << letter;
        EXPECT_EQ(tessaro.calls.back().code, code) << letter;
        // A download is also told before the connection that it is asked for.
        const DWORD asked = code == 2 ? 18 : code;
        // Code 0 is allowed, because most commands send it first.
        for (const Call& c : tessaro.calls)
            EXPECT_TRUE(c.code == 0 || c.code == code || c.code == asked)
                << letter << " also sent " << c.code;
    }
}

// With no writer, no call is made at all, not even code 0, and the output is only the message.
TEST(OneShot, NoWriterEndsWithFailure) {
    TessaroDouble tessaro;
    tessaro.connected = 0;
    Output out;
    EXPECT_EQ(RunOneShot({"-P"}, tessaro.Calls(), out.File()), kExitFailed);
    EXPECT_EQ(out.Text(), "Fail to connect writer!\n");
    EXPECT_TRUE(tessaro.calls.empty());
}

// kUnknownCommand asks for the general help, which lists neither -Q nor -K.
TEST(Help, GeneralHelpEndsWithTheUsageLines) {
    Output out;
    PrintCommandHelp(kUnknownCommand, out.File());
    const std::string text = out.Text();
    EXPECT_NE(text.find("Usage: 1. $ dolvar -Command /Parameter\n"), std::string::npos);
    EXPECT_EQ(text.find("-Q :"), std::string::npos);
    EXPECT_EQ(text.find("-K :"), std::string::npos);
}

// Each command's help starts with an empty line and then a bracketed title.
TEST(Help, EveryCommandHasATitle) {
    for (DWORD code : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 15u}) {
        Output out;
        PrintCommandHelp(code, out.File());
        const std::string text = out.Text();
        EXPECT_EQ(text.substr(0, 2), "\n[") << code;
    }
}

// ---- the console ----------------------------------------------------------------------------

struct ConsoleRun {
    int status;
    std::string output;
    std::vector<Call> calls;
};
// fmemopen reads from the copy, which must outlive the stream and is closed before returning; the
// recorded calls are taken after the run.
ConsoleRun RunConsoleOn(const std::string& input, TessaroDouble& tessaro) {
    std::string copy = input;
    std::FILE* in = fmemopen(copy.data(), copy.size(), "r");
    Output out;
    const int status = RunConsole(tessaro.Calls(), in, out.File());
    std::fclose(in);
    return {status, out.Text(), tessaro.calls};
}

// Trace: "P /W2" runs code 0 and code 6; "-Q" is no quit and gets an error; the empty and blank
// lines and "Q" each leave only a prompt "-", which gives the closing "---"; Q ends the session,
// so the last P never runs.
TEST(Console, RunsLinesUntilQuit) {
    TessaroDouble tessaro;
    const ConsoleRun run = RunConsoleOn("P /W2\n-Q\n\n   \nQ\nP\n", tessaro);
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.calls, (std::vector<Call>{{0, "", ""}, {6, " /W2", ""}}));
    EXPECT_EQ(run.output,
              "Loading....................\nEnter Quillon DOS Command Console Mode OK!\n"
              "Please Enter Your Command...\n-Loading....................\n-Error Command !\n---");
}

TEST(Console, EndOfInputEndsTheLoop) {
    TessaroDouble tessaro;
    // A last line without a newline still runs, and empty input ends with success.
    const ConsoleRun run = RunConsoleOn("R", tessaro);
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.calls, (std::vector<Call>{{0, "", ""}, {9, "", ""}}));
    TessaroDouble idle;
    EXPECT_EQ(RunConsoleOn("", idle).status, kExitOk);
}

// Console input that records a stop as its first line is read, as SIGINT typed at the
// prompt does while the console waits for the line.
std::FILE* InputStoppedWhileRead(std::string& text) {
    struct Source {
        std::string* text;
        std::size_t at = 0;
    };
    // The read callback requests a stop before it hands over any data, so the stop arrives while
    // the console is reading the line.
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
        auto* source = static_cast<Source*>(cookie);
        platform::RequestStop(SIGINT);
        // Copies what is left up to size; a 0 return at the end is end of file to stdio.
        const std::size_t n = std::min(size, source->text->size() - source->at);
        std::copy_n(source->text->data() + source->at, n, buffer);
        source->at += n;
        return static_cast<ssize_t>(n);
    };
    // Closing the stream frees the Source; the text it points to must outlive the stream.
    io.close = [](void* cookie) {
        delete static_cast<Source*>(cookie);
        return 0;
    };
    return fopencookie(new Source{&text}, "r", io);
}

// A stop ends the session after the command it met, with the failure status: no later
// line is run, nor another prompt written. The table: where the stop arrives.
TEST(Console, AStopEndsTheSessionAfterTheCommandItMet) {
    enum class Arrives { InCommand, BeforeThePrompt, WhileTheLineIsRead };
    struct Row {
        Arrives arrives;
        std::size_t calls;
        const char* tail; // the output from the banner's last line on
    };
    // InCommand: the stop arrives during P, so init and P make 2 calls and V never runs.
    // BeforeThePrompt: a stop already pending makes no call at all. WhileTheLineIsRead: the prompt
    // is written, then nothing runs.
    const Row rows[] = {
        {Arrives::InCommand, 2, "Please Enter Your Command...\n-Loading....................\n"},
        {Arrives::BeforeThePrompt, 0, "Please Enter Your Command...\n"},
        {Arrives::WhileTheLineIsRead, 0, "Please Enter Your Command...\n-\n"},
    };
    for (const Row& r : rows) {
        const int row = static_cast<int>(r.arrives);
        TessaroDouble tessaro;
        TessaroCalls calls = tessaro.Calls();
        if (r.arrives == Arrives::InCommand) {
            // The wrapper still forwards to the recording callable; only code 0 is let through
            // without a stop.
            calls.command = [inner = calls.command](DWORD code, const char* p, const char* e) {
                if (code != 0)
                    platform::RequestStop(SIGTERM);
                return inner(code, p, e);
            };
        } else if (r.arrives == Arrives::BeforeThePrompt) {
            platform::RequestStop(SIGINT);
        }
        std::string input = "P\nV\nQ\n";
        std::FILE* in = r.arrives == Arrives::WhileTheLineIsRead ? InputStoppedWhileRead(input)
                                                                 : fmemopen(input.data(), input.size(), "r");
        Output out;
        const int status = RunConsole(calls, in, out.File());
        std::fclose(in);
        // Each row ends with RequestStop(0), so rows run in order do not share a stop request.
        platform::RequestStop(0);
        EXPECT_EQ(status, kExitFailed) << row;
        EXPECT_EQ(tessaro.calls.size(), r.calls) << row;
        const std::string text = out.Text();
        // Compares from the prompt line on; the output before it is the same in every row.
        EXPECT_EQ(text.substr(text.find("Please Enter Your Command...")), r.tail) << row;
    }
}

// A console line holds at most 255 characters (the console's 256-byte line buffer),
// written here rather than taken from the dispatcher: a limit read from the code
// under test holds whatever the code says.
constexpr std::size_t kLongestLine = 255;

// The line is "C " plus 255 x's plus "/W1 P", 262 characters, so nothing runs, not even code 0,
// and the following Q still ends with success.
TEST(Console, ALineOverTheLimitIsRefusedWhole) {
    TessaroDouble tessaro;
    const std::string longLine = "C " + std::string(kLongestLine, 'x') + "/W1 P\n";
    const ConsoleRun run = RunConsoleOn(longLine + "Q\n", tessaro);
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_NE(run.output.find("-Error Command ! The line is longer than 255 characters: nothing was run.\n-"),
              std::string::npos);
}

TEST(Console, TheLineLimitIsExactlyItsLength) {
    struct Row {
        std::size_t length;
        bool runs;
    };
    // Lengths 254, 255 and 256: each line is "P " padded with x's to that length; a line that runs
    // makes 2 calls, code 0 and P.
    for (const Row& r :
         {Row{kLongestLine - 1, true}, Row{kLongestLine, true}, Row{kLongestLine + 1, false}}) {
        TessaroDouble tessaro;
        const std::string line = "P " + std::string(r.length - 2, 'x');
        ASSERT_EQ(line.size(), r.length);
        const ConsoleRun run = RunConsoleOn(line + "\nQ\n", tessaro);
        EXPECT_EQ(run.calls.size(), r.runs ? 2u : 0u) << r.length;
        EXPECT_EQ(run.output.find("Error Command !") == std::string::npos, r.runs) << r.length;
    }
}

// A word dropped could be the writer number: a line runs whole or not at all.
TEST(Console, TakesFortyNineWordsAndRefusesMore) {
    // 49 words are "P" plus w1 to w48, and the last word must reach the parameters; at 50 words
    // the whole line is refused.
    for (const int words : {49, 50}) {
        TessaroDouble tessaro;
        std::string line = "P";
        for (int i = 1; i < words; ++i) {
            line += " w" + std::to_string(i);
        }
        const ConsoleRun run = RunConsoleOn(line + "\nQ\n", tessaro);
        if (words == 49) {
            ASSERT_EQ(tessaro.calls.size(), 2u);
            EXPECT_NE(tessaro.calls[1].parameters.find(" w48"), std::string::npos);
        } else {
            EXPECT_TRUE(tessaro.calls.empty());
            EXPECT_NE(run.output.find("Error Command ! The line has more than 49 words: nothing was run."),
                      std::string::npos);
        }
    }
}

} // namespace
