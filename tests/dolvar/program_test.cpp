// The dolvar program as a script runs it, from fixture program folders: a copy of
// the program beside a stand-in Tessaro (or none), its standard output, the calls
// the stand-in saw and the exit status.
#include "platform/paths.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// None leaves no library; Full copies the complete stub; WithoutConnect copies the stub built
// without the connect export.
enum class Stub { None, Full, WithoutConnect };

struct Result {
    int status = -1;
    std::string output;
    std::string log;
};

class DolvarProgram : public ::testing::Test {
protected:
    // Each call makes a fresh numbered folder, so runs share no log or output; the program and its
    // platform library are copied, and the stub is named libtessaro.so.
    fs::path Folder(Stub stub) {
        const fs::path folder = platform::TempFolder() / ("prog" + std::to_string(m_count++));
        fs::create_directories(folder);
        for (const char* file : {DOLVAR_PROGRAM, PLATFORM_LIBRARY})
            fs::copy_file(file, folder / fs::path(file).filename());
        if (stub != Stub::None) {
            fs::copy_file(stub == Stub::Full ? STUB_LIBRARY : STUB_LIBRARY_WITHOUT_CONNECT,
                          folder / "libtessaro.so");
        }
        return folder;
    }
    // The program path goes in first as argv[0]. The input file becomes standard input, standard
    // output goes to out.txt, and DOLVAR_STUB_LOG points into the same folder.
    Result Run(Stub stub, std::vector<std::string> args, const std::string& input = "",
               std::vector<std::pair<std::string, std::string>> env = {}) {
        const fs::path folder = Folder(stub);
        const fs::path log = folder / "stub.log";
        const fs::path out = folder / "out.txt";
        const fs::path in = folder / "in.txt";
        std::ofstream(in) << input;
        quillon_test::ChildOptions options{.in = in, .out = out};
        options.env.push_back("DOLVAR_STUB_LOG=" + log.string());
        for (const auto& [name, value] : env)
            options.env.push_back(name + "=" + value);
        args.insert(args.begin(), (folder / "dolvar").string());
        quillon_test::ChildProcess child = quillon_test::ChildProcess::Start(args, options);
        Result r;
        const auto end = child.Wait(std::chrono::seconds(60));
        // -1 when the child has not ended within 60 seconds.
        r.status = end ? end->Code() : -1;
        r.output = Slurp(out);
        // An empty log means the stub was never called, because Slurp of a missing file returns an
        // empty string.
        r.log = Slurp(log);
        return r;
    }
    static std::string Slurp(const fs::path& path) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    int m_count = 0;
};

// A console failure says why: a script's log must show what is missing.
TEST_F(DolvarProgram, WithoutTessaroSaysWhyAndFails) {
    const Result r = Run(Stub::None, {"-P"});
    EXPECT_EQ(r.status, 1);
    // The message must name the library file that was looked for.
    EXPECT_TRUE(r.output.starts_with("Tessaro.DLL: ")) << r.output;
    EXPECT_NE(r.output.find("libtessaro.so"), std::string::npos) << r.output;
}

TEST_F(DolvarProgram, WithoutTheConnectExportNothingIsCalled) {
    const Result r = Run(Stub::WithoutConnect, {"-P"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Tessaro.DLL lacks the console's exports (InitModule, DosCmdLineInterfaceEx, "
                        "DosCmdConnectWriter).\n");
    // Empty: not even InitModule was called.
    EXPECT_EQ(r.log, "");
}

TEST_F(DolvarProgram, ProgramRunsInitThenTheCommandOnAZeroRecord) {
    const Result r = Run(Stub::Full, {"-p", "/w2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Command: -P /W2 \nLoading....................\n");
    // The record size expected is 254 bytes with 8-byte pointers and 178 otherwise, and the
    // trailing 1 means the record was all zero; then come connect, code 0 and code 6.
    EXPECT_EQ(r.log, "InitModule " + std::to_string(sizeof(void*) == 8 ? 254 : 178) +
                         " 1\nConnect\nCommand 0 \"\" \"\"\nCommand 6 \" /W2\" \"\"\n");
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    std::string output;
};
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}
class DolvarStatus : public DolvarProgram, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DolvarStatus, ExitStatusFollowsTheResult) {
    const StatusCase& c = GetParam();
    const Result r = Run(Stub::Full, c.args, "", c.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output.substr(0, c.output.size()), c.output) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DolvarStatus,
    ::testing::Values(
        StatusCase{"failed_command", {"-P"}, {{"DOLVAR_STUB_ANSWER", "0"}}, 1, "Command: -P \n"},
        // A checksum answers with its value: no failure.
        StatusCase{"checksum_value",
                   {"-C", "/F/a.mtp"},
                   {{"DOLVAR_STUB_ANSWER", "0x8E2C"}},
                   0,
                   "Command: -C /F/a.mtp \nLoading....................\n"},
        StatusCase{"no_writer", {"-P"}, {{"DOLVAR_STUB_CONNECT", "0"}}, 1, "Fail to connect writer!\n"},
        StatusCase{"no_arguments", {}, {}, 2, "\n"},
        StatusCase{"unknown_command", {"-X"}, {}, 2, "Command: -X \nError Command !\n"},
        StatusCase{"help", {"/?"}, {}, 0, "Command: /? \n\nWriter Command Parameter.."}));

TEST_F(DolvarProgram, ConsoleRunsUntilQuitAndEndsAtEndOfInput) {
    // Standard input supplies the lines: "-Q" is refused and "Q" quits; the second run, in lower
    // case, runs R (code 9) and ends at end of input.
    Result r = Run(Stub::Full, {"-CON"}, "P /W2\n-Q\nQ\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("-Error Command !\n-"), std::string::npos) << r.output;
    EXPECT_NE(r.log.find("Command 6 \" /W2\" \"\""), std::string::npos);
    r = Run(Stub::Full, {"-con"}, "R\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("Command 9 \"\" \"\""), std::string::npos);
}

} // namespace
