// The console's road through dolvar and the simulator as processes of their own: a
// write into the chip changes the words the user named and no other; a status that a
// writer kept from an earlier command is no error of this one; the progress line ends
// before the result on a screen both streams share, at 100 % when the writer reports
// the command done; and an absolute path after a blank is never read as a parameter.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "tests/support/child_process.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>

namespace {

using namespace e2e;

constexpr const char* kComplete = "Complete and ok";

class DolvarConsoleRoad : public WriterChain {
protected:
    bool Holds(int kind) {
        return Control("state").find("store kind=" + std::to_string(kind) + " ") != std::string::npos;
    }
    // The chip's code area holds the code of the image the writer was given.
    void ExpectChipHoldsTheImage() {
        const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0"));
        const std::vector<BYTE> image = ParseHexText(Control("store writer=1 kind=0"));
        ASSERT_FALSE(chip.empty());
        ASSERT_GE(image.size(), chip.size());
        EXPECT_TRUE(std::equal(chip.begin(), chip.end(), image.begin())) << "the chip is not the image";
    }
};

// ---- -W writes only the words it names ----------------------------------------------------

struct WriteCase {
    const char* name;
    const char* value;
    int status;
    const char* says;
    const char* words; // the chip's bytes of words 0x100-0x103 afterwards; null: as before
};
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}
class WriteIc : public DolvarConsoleRoad, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteIc, ChangesOnlyTheNamedWords) {
    const WriteCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(DownloadAndProgramSample());
    const std::string before = ChipBytes(0x1F8, 0x18);
    ASSERT_NE(before.substr(24, 23), "FF FF FF FF FF FF FF FF") << "the chip is programmed around word 100h";

    const DolvarRun run = RunDolvar({"-W", std::string("/PProgram=100h:") + c.value});
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    const std::string after = ChipBytes(0x1F8, 0x18);
    EXPECT_EQ(after.substr(0, 24), before.substr(0, 24)) << "the words before 100h";
    EXPECT_EQ(after.substr(24, 23), c.words ? std::string(c.words) : before.substr(24, 23));
    EXPECT_EQ(after.substr(48), before.substr(48)) << "the words after 103h";
}

INSTANTIATE_TEST_SUITE_P(
    Values, WriteIc,
    ::testing::Values(WriteCase{"two_words", "01234567h", 1,
                                "The value for Program ROM must be a multiple of 4 words (16 hex digits) !",
                                nullptr},
                      WriteCase{"five_words", "0102030405060708090Ah", 1,
                                "The value for Program ROM must be a multiple of 4 words (16 hex digits) !",
                                nullptr},
                      WriteCase{"four_words", "0123456789ABCDEFh", 0, kComplete, "EF CD AB 89 67 45 23 01"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a status the writer kept from an earlier command -------------------------------------

struct KeptStatus {
    const char* name;
    const char* code;
};
void PrintTo(const KeptStatus& c, std::ostream* out) {
    *out << c.name;
}
class KeptWriterStatus : public DolvarConsoleRoad, public ::testing::WithParamInterface<KeptStatus> {};

// Both of dolvar's connections (its own, then the command's) meet the code: in each,
// the writer's connection and the status request after it. The verify after them is
// this command's own work, which succeeds on the programmed chip and says nothing of
// an error.
TEST_P(KeptWriterStatus, IsNoErrorOfTheNextCommand) {
    ASSERT_NO_FATAL_FAILURE(DownloadAndProgramSample());
    Control(std::string("fault writer=1 kind=code poll=status value=") + GetParam().code + " count=4");
    const DolvarRun run = RunDolvar({"-V"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(kComplete), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Pellick"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("$$$"), std::string::npos) << run.out;
    ExpectChipHoldsTheImage();
}

INSTANTIATE_TEST_SUITE_P(Codes, KeptWriterStatus,
                         ::testing::Values(KeptStatus{"user_data", "0x26"}, KeptStatus{"package", "0x38"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- progress and result on one screen ----------------------------------------------------

// dolvar with standard output and error on one file, as on a terminal, and the lines
// that file shows once every carriage return has rewritten its line.
std::vector<std::string> ScreenLines(std::vector<std::string> args) {
    const fs::path screen = platform::TempFolder() / "screen.txt";
    args.insert(args.begin(), (platform::ProgramFolder() / "dolvar").string());
    quillon_test::ChildProcess run =
        quillon_test::ChildProcess::Start(args, {.in = "/dev/null", .out = screen, .errToOut = true});
    const auto end = run.Wait(std::chrono::seconds(60));
    EXPECT_TRUE(end && end->ExitedWith(0)) << SlurpFile(screen);
    std::vector<std::string> lines;
    std::string line;
    std::size_t column = 0;
    for (const char c : SlurpFile(screen)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line.push_back(c);
            ++column;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

TEST_F(DolvarConsoleRoad, ProgressEndsAtItsOwnLineBeforeTheResult) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    for (const char* command : {"-B", "-P", "-V", "-R"}) {
        const std::vector<std::string> lines = ScreenLines({command});
        std::string all;
        for (const std::string& l : lines)
            all += l + "\n";
        const auto done = std::find(lines.begin(), lines.end(), kComplete);
        ASSERT_NE(done, lines.end()) << command << ":\n" << all;
        ASSERT_NE(done, lines.begin());
        EXPECT_EQ(*(done - 1), "100%") << command << ":\n" << all;
        for (const std::string& l : lines)
            EXPECT_FALSE(l.find('%') != std::string::npos && l.back() != '%')
                << command << ": progress and text share a line: " << l;
    }
    ExpectChipHoldsTheImage();
}

// ---- absolute paths after a blank ----------------------------------------------------------

struct PathCase {
    const char* name;
    std::vector<std::string> after; // what follows /F<file> ("{tmp}" is the private folder)
    int status;
    const char* says;
    bool downloads;
};
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}
class AbsolutePath : public DolvarConsoleRoad, public ::testing::WithParamInterface<PathCase> {};

// The private folder lies under /tmp: its paths begin with the trim switch's letter.
TEST_P(AbsolutePath, IsNoParameter) {
    const PathCase& c = GetParam();
    const fs::path folder = platform::TempFolder();
    ASSERT_EQ(folder.string().rfind("/t", 0), 0u) << folder << " does not start like /T";
    fs::copy_file(SamplePath(), folder / "a.MTP");
    fs::copy_file(SamplePath(), folder / "b.OTP");
    std::vector<std::string> args{"-D", "/F" + (folder / "a.MTP").string()};
    for (std::string word : c.after) {
        if (const std::size_t at = word.find("{tmp}"); at != std::string::npos)
            word.replace(at, 5, folder.string());
        args.push_back(word);
    }
    const DolvarRun run = RunDolvar(args);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_EQ(Holds(writer::DATA_TYPE_FILE), c.downloads) << Control("state");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsolutePath,
    ::testing::Values(
        PathCase{"second_file", {"{tmp}/b.OTP", "/K8DIP"}, 1, "Not supported multi-section yet !", false},
        PathCase{"second_file_last", {"/K8DIP", "{tmp}/b.OTP"}, 1, "invalid package !", false},
        PathCase{"missing_file", {"/K8DIP", "{tmp}/none.OTP"}, 1, "invalid package !", false},
        PathCase{"folder", {"/K8DIP", "{tmp}"}, 1, "invalid package !", false},
        // A range sign's letter: only another sign may follow its value's "/".
        PathCase{"missing_path_like_a_range", {"/K8DIP", "/pool/none.OTP"}, 1, "invalid package !", false},
        PathCase{"trim_switch_itself", {"/K8DIP", "/T1"}, 0, "Complete and configure", true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
