// "Complete and ok" is a promise about the chip: through dolvar and the simulator as
// processes of their own, a command that acts on the writer's data is refused, with a
// text, when the writer does not hold a complete download; a writer status that names
// another command never becomes this command's success; and every success accepted
// here is checked against the simulated chip.
#include "DolvarProcess.h"
#include "SampleFile.h"
#include "SealBytes.h"
#include "WriterChain.h"

#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using namespace e2e;

constexpr const char* kNoDownload =
    "The writer holds no complete download of the file ! Please download it again.";
constexpr const char* kComplete = "Complete and ok";

class DolvarWriterTruth : public WriterChain {
protected:
    // The state lines of the writer.
    std::string State() { return Control("state"); }
    // Whether chip area `area` is blank throughout.
    bool Blank(int area) {
        std::smatch m;
        const std::string state = State();
        const std::regex line("chip area=" + std::to_string(area) + " size=(\\d+) sum=\\S+ blank=(\\d+)");
        return std::regex_search(state, m, line) && m[1] == m[2];
    }
    std::vector<BYTE> ChipArea(int area) {
        return ParseHexText(Control("chip writer=1 area=" + std::to_string(area)));
    }
    std::vector<BYTE> Store(int kind) {
        return ParseHexText(Control("store writer=1 kind=" + std::to_string(kind)));
    }
    // The chip's code area holds the code of the image the writer was given.
    void ExpectChipHoldsTheImage() {
        const std::vector<BYTE> chip = ChipArea(0);
        const std::vector<BYTE> image = Store(writer::DATA_TYPE_FILE);
        ASSERT_FALSE(chip.empty());
        ASSERT_GE(image.size(), chip.size());
        EXPECT_TRUE(std::equal(chip.begin(), chip.end(), image.begin())) << "the chip is not the image";
        EXPECT_FALSE(Blank(0));
    }

    // A download stopped by SIGTERM once the writer holds the file information, the step
    // before the image: the stop lets the step in hand end and starts none after it.
    DolvarRun DownloadStoppedBeforeTheImage() {
        DolvarProcess run(SampleDownloadArgs());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The new description takes the file information an earlier download left; the
        // new one follows it.
        for (const bool held : {false, true})
            while ((State().find("store kind=8 ") != std::string::npos) != held &&
                   std::chrono::steady_clock::now() < deadline && run.Running())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        // Held still while the signal is sent, so it lands before the image's step starts.
        run.Signal(SIGSTOP);
        run.Signal(SIGTERM);
        run.Signal(SIGCONT);
        return run.Finish();
    }
};

// ---- a download that did not end ------------------------------------------------------------

struct BrokenDownloadCase {
    const char* name;
    bool completeFirst;   // an earlier download of the same file ended well
    const char* fault;    // armed for the download, or null
    bool stopBeforeImage; // the download is stopped by SIGTERM instead
};
void PrintTo(const BrokenDownloadCase& c, std::ostream* out) {
    *out << c.name;
}
class BrokenDownload : public DolvarWriterTruth, public ::testing::WithParamInterface<BrokenDownloadCase> {};

// Blank Check, Program and Verify after it are each refused with a text, and the chip is
// left as it was.
TEST_P(BrokenDownload, CommandsOnTheWritersDataAreRefused) {
    const BrokenDownloadCase& c = GetParam();
    if (c.completeFirst) {
        ASSERT_NO_FATAL_FAILURE(DownloadSample());
    }
    if (c.fault) {
        Control(std::string("fault writer=1 ") + c.fault);
    }
    const DolvarRun download =
        c.stopBeforeImage ? DownloadStoppedBeforeTheImage() : RunDolvar(SampleDownloadArgs());
    Control("clear writer=1");
    ASSERT_NE(download.status, 0) << download.out << download.err;
    EXPECT_EQ(download.out.find("Writer will use"), std::string::npos)
        << "a failed download tells what the writer will do:\n"
        << download.out;

    for (const char* command : {"-B", "-P", "-V"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 1) << command << ":\n" << run.out << run.err;
        EXPECT_NE(run.out.find(kNoDownload), std::string::npos) << command << ":\n" << run.out;
        EXPECT_EQ(run.out.find(kComplete), std::string::npos) << command << ":\n" << run.out;
    }
    EXPECT_TRUE(Blank(0)) << State();
    EXPECT_TRUE(Blank(1)) << State();
    EXPECT_TRUE(Blank(2)) << State();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDownload,
    ::testing::Values(BrokenDownloadCase{"usb_failure_in_the_image", false,
                                         "kind=usb-fail call=write datakind=0 block=40", false},
                      BrokenDownloadCase{"usb_failure_after_a_good_download", true,
                                         "kind=usb-fail call=write datakind=0 block=40", false},
                      BrokenDownloadCase{"writer_refuses_the_image", true,
                                         "kind=code poll=op cmd=0x01 datakind=0 value=0x29", false},
                      BrokenDownloadCase{"stopped_before_the_image", true, nullptr, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The same in the console session: the failed download leaves nothing its later lines
// could program.
TEST_F(DolvarWriterTruth, TheConsoleRefusesToo) {
    Control("fault writer=1 kind=usb-fail call=write datakind=0 block=40 count=1");
    DolvarProcess console({"-CON"}, {}, platform::ProgramFolder() / "dolvar",
                          "D /F" + SamplePath() + " /K8DIP\nB\nP\nV\nQ\n");
    const DolvarRun run = console.Finish();
    EXPECT_EQ(run.out.find(kComplete), std::string::npos) << run.out;
    std::size_t refusals = 0;
    for (std::size_t at = run.out.find(kNoDownload); at != std::string::npos;
         at = run.out.find(kNoDownload, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 3u) << run.out;
    EXPECT_TRUE(Blank(0)) << State();
}

// A writer that says it holds the data when it does not (its ROM flag forced) still
// refuses to program nothing, and the refusal reaches the user: the host that saw the
// download fail refuses first, so the commands come from another host.
TEST_F(DolvarWriterTruth, TheWriterRefusesWhatItDoesNotHold) {
    Control("fault writer=1 kind=usb-fail call=write datakind=0 block=40 count=1");
    ASSERT_NE(RunDolvar(SampleDownloadArgs()).status, 0);
    Control("romflag writer=1 value=0x1F");
    RunAsAnotherHost();
    // The writer keeps no seal of the broken download: another machine refuses too.
    const DolvarRun unsealed = RunDolvar({"-P"});
    EXPECT_EQ(unsealed.status, 1) << unsealed.out;
    EXPECT_NE(unsealed.out.find(kNoDownload), std::string::npos) << unsealed.out;
    // With a seal forged as the flag is, only the writer can tell.
    Control("load writer=1 kind=8 hex=" + HexText(WithTestSeal(Store(writer::DATA_TYPE_FILE_INFORMATION))));
    for (const char* command : {"-B", "-P", "-V"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 1) << command << ":\n" << run.out;
        EXPECT_NE(run.out.find("Writer User Data Error(please open the file and download)"),
                  std::string::npos)
            << command << ":\n"
            << run.out;
        EXPECT_EQ(run.out.find(kComplete), std::string::npos) << command << ":\n" << run.out;
    }
    EXPECT_TRUE(Blank(0)) << State();
}

// A download that ends well is what the chip gets.
TEST_F(DolvarWriterTruth, ACompleteDownloadIsProgrammedAndVerified) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    for (const char* command : {"-B", "-P", "-V"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 0) << command << ":\n" << run.out;
        EXPECT_NE(run.out.find(kComplete), std::string::npos) << command << ":\n" << run.out;
    }
    ExpectChipHoldsTheImage();
}

// ---- statuses that name another command ---------------------------------------------------------

struct ForeignCase {
    const char* name;
    bool programFirst;
    const char* fault; // armed before the command
    const char* command;
    int status;
    const char* says; // a text of the output
};
void PrintTo(const ForeignCase& c, std::ostream* out) {
    *out << c.name;
}
class ForeignStatus : public DolvarWriterTruth, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignStatus, IsNeverThisCommandsSuccess) {
    const ForeignCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    if (c.programFirst) {
        ASSERT_EQ(RunDolvar({"-P"}).status, 0);
    }
    Control(std::string("fault writer=1 ") + c.fault);
    const DolvarRun run = RunDolvar({c.command});
    Control("clear writer=1");
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    if (c.status != 0) {
        EXPECT_EQ(run.out.find(kComplete), std::string::npos) << run.out;
    } else {
        ExpectChipHoldsTheImage();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignStatus,
    ::testing::Values(
        // The blank chip fails Verify at its first byte: that error comes under another
        // command's code, and the next status is idle.
        ForeignCase{"verify_error", false, "kind=foreign cmd=0x07 value=0x55 at=1", "-V", 1, "Verify Error"},
        ForeignCase{"blank_error", true, "kind=foreign cmd=0x0B value=0x55 at=1", "-B", 1,
                    "Chip is not Blank"},
        // Busy answers of another command are waited out; this one's own end then counts.
        ForeignCase{"busy_of_another_command", false, "kind=foreign cmd=0x05 value=0x55 at=2 count=3", "-P",
                    0, kComplete}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

// ---- the simulator refuses what a writer refuses --------------------------------------------

namespace {

// Behaviour keys change the writer, not the chip in its socket: after a key that does
// not name a size, the whole image still goes to the whole chip.
TEST_F(DolvarWriterTruth, ABehaviourKeyLeavesTheChipsSize) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::regex size("chip area=0 size=(\\d+)");
    std::smatch before, after;
    std::string state = State();
    ASSERT_TRUE(std::regex_search(state, before, size)) << state;
    const std::string sizeBefore = before[1];
    Control("set writer=1 step=0x80");
    state = State();
    ASSERT_TRUE(std::regex_search(state, after, size)) << state;
    EXPECT_EQ(after[1], sizeBefore);
    const DolvarRun program = RunDolvar({"-P"});
    ASSERT_EQ(program.status, 0) << program.out;
    ExpectChipHoldsTheImage();
}

// Each run's connection ends with the run, and takes the writer's handles with it,
// also a run killed while it holds the writer.
TEST_F(DolvarWriterTruth, FinishedRunsHoldNoHandles) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RunDolvar({"-T"}).status, 0);
    Control("trace-clear");
    // Held at its first exchange by a writer that answers busy: the kill meets a run with
    // the writer open, however late the machine schedules this case.
    Control("fault writer=1 kind=busy poll=status count=forever");
    DolvarProcess killed({"-T"});
    bool holds = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holds && killed.Running() && std::chrono::steady_clock::now() < deadline) {
        holds = State().find("handles=1 ") != std::string::npos &&
                Control("trace").find(" > [") != std::string::npos;
        if (!holds)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(holds) << "the run never held the writer before it ended:\n" << State();
    EXPECT_NE(Control("trace").find(" > ["), std::string::npos) << "the run sent the writer nothing";
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Finish().signal, SIGKILL);
    Control("clear writer=1");
    std::string state;
    // The simulator learns of a closed connection when it next looks at its sockets.
    for (int i = 0; i < 200 && (state = State()).find("handles=0 ") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(state.find("handles=0 "), std::string::npos) << state;
}

// A download with /L1 keeps its data in the writer: the upload is refused, says so, and
// writes no file; without it the upload takes what was downloaded.
TEST_F(DolvarWriterTruth, TheUploadLockKeepsTheDataInTheWriter) {
    const struct {
        const char* lock; // the download's /L, or none
        bool uploads;
    } rows[] = {{"/L1", false}, {"/L0", true}, {nullptr, true}};
    for (const auto& r : rows) {
        std::vector<std::string> args = SampleDownloadArgs();
        if (r.lock)
            args.push_back(r.lock);
        const DolvarRun download = RunDolvar(args);
        ASSERT_EQ(download.status, 0) << download.out;
        const fs::path target = platform::TempFolder() / "up.MTP";
        fs::remove(target);
        const DolvarRun upload = RunDolvar({"-U", "/F" + target.string()});
        const std::string which = r.lock ? r.lock : "no /L";
        EXPECT_EQ(upload.status, r.uploads ? 0 : 1) << which << ":\n" << upload.out;
        EXPECT_EQ(fs::exists(target), r.uploads) << which;
        if (!r.uploads) {
            EXPECT_NE(upload.out.find("Upload to PC Error"), std::string::npos) << upload.out;
            continue;
        }
        // The file holds what the sample holds, read here: code, option and data; and
        // its checksum is the one the sample's bytes give.
        const auto uploaded = SampleAreasOf(target);
        const auto sample = SampleAreasOf(SamplePath());
        ASSERT_TRUE(uploaded && sample) << which;
        EXPECT_EQ(uploaded->code, sample->code) << which;
        EXPECT_EQ(uploaded->option, sample->option) << which;
        EXPECT_EQ(uploaded->data, sample->data) << which;
        const DolvarRun checksum = RunDolvar({"-C", "/F" + target.string(), "/R3"});
        const std::size_t at = checksum.out.find("ROM Checksum");
        EXPECT_EQ(at == std::string::npos ? std::string() : checksum.out.substr(at),
                  ChecksumLine(SampleSumsOf(SamplePath())))
            << which << ":\n"
            << checksum.out;
    }
}

} // namespace
