// A download that fails before its first block reaches the writer still means that
// the writer does not hold what was asked for: through dolvar and the simulator as
// processes of their own, the writer holds file A whole, the download of file B
// fails at its first writer command, and every later command that would act on the
// writer's data is refused with its text, one-shot and in a console session alike,
// while the chip stays blank. A good download of B then brings them back.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace download_begins {
namespace {

using namespace e2e;

constexpr const char* kNoDownload =
    "The writer holds no complete download of the file ! Please download it again.";
constexpr const char* kComplete = "Complete and ok";

// The faults that stop a download before the writer takes any of it: the first
// download command (the package area, which goes ahead of the whole download) never
// reaches the writer, or the writer refuses it at once.
struct EarlyFailure {
    const char* name;
    const char* fault;
};
void PrintTo(const EarlyFailure& c, std::ostream* out) {
    *out << c.name;
}

class DolvarDownloadBegins : public WriterChain, public ::testing::WithParamInterface<EarlyFailure> {
protected:
    static std::string FileB() { return (platform::ProgramFolder() / "samples" / "QZ12S5.OTP").string(); }
    std::vector<std::string> DownloadB() const { return {"-D", "/F" + FileB(), "/K8DIP"}; }
    bool ChipBlank() {
        std::smatch m;
        const std::string state = Control("state");
        static const std::regex line("chip area=0 size=(\\d+) sum=\\S+ blank=(\\d+)");
        return std::regex_search(state, m, line) && m[1] == m[2];
    }
    // The writer holds A whole, and B's download is armed to fail at its start.
    void HoldAThenArmTheFault() {
        ASSERT_NO_FATAL_FAILURE(DownloadSample());
        ASSERT_TRUE(ChipBlank()) << Control("state");
        Control(std::string("fault writer=1 ") + GetParam().fault);
    }
};

TEST_P(DolvarDownloadBegins, OneShotCommandsAfterItAreRefused) {
    ASSERT_NO_FATAL_FAILURE(HoldAThenArmTheFault());
    const DolvarRun download = RunDolvar(DownloadB());
    Control("clear writer=1");
    ASSERT_EQ(download.status, 1) << download.out << download.err;
    for (const char* command : {"-P", "-V", "-B"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 1) << command << ":\n" << run.out << run.err;
        EXPECT_NE(run.out.find(kNoDownload), std::string::npos) << command << ":\n" << run.out;
        EXPECT_EQ(run.out.find(kComplete), std::string::npos) << command << ":\n" << run.out;
        EXPECT_TRUE(ChipBlank()) << command << ":\n" << Control("state");
    }
    // B downloaded whole is what the chip gets.
    const DolvarRun again = RunDolvar(DownloadB());
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    const DolvarRun program = RunDolvar({"-P"});
    EXPECT_EQ(program.status, 0) << program.out;
    const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0 offset=0 length=64"));
    const std::vector<BYTE> image = ParseHexText(
        Control("store writer=1 kind=" + std::to_string(writer::DATA_TYPE_FILE) + " offset=0 length=64"));
    ASSERT_EQ(chip.size(), 64u) << Control("state");
    EXPECT_EQ(chip, image);
    EXPECT_FALSE(ChipBlank());
}

TEST_P(DolvarDownloadBegins, TheConsoleSessionRefusesToo) {
    ASSERT_NO_FATAL_FAILURE(HoldAThenArmTheFault());
    DolvarProcess console({"-CON"}, {}, platform::ProgramFolder() / "dolvar",
                          "D /F" + FileB() + " /K8DIP\nP\nV\nQ\n");
    const DolvarRun run = console.Finish();
    Control("clear writer=1");
    EXPECT_EQ(run.out.find(kComplete), std::string::npos) << run.out;
    std::size_t refusals = 0;
    for (std::size_t at = run.out.find(kNoDownload); at != std::string::npos;
         at = run.out.find(kNoDownload, at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 2u) << run.out;
    EXPECT_TRUE(ChipBlank()) << Control("state");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DolvarDownloadBegins,
    ::testing::Values(EarlyFailure{"first_command_lost",
                                   "kind=usb-fail call=cmd cmd=0x01 datakind=32 count=forever"},
                      EarlyFailure{"first_command_refused_at_once",
                                   "kind=code poll=op cmd=0x01 datakind=32 value=0xFE count=1"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace download_begins
