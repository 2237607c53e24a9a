// The console command line against the writer simulator as its own process: the
// file checksum, and a chip prepared as a download leaves it (device data, file
// information and ROM image in the writer) then blank checked, programmed,
// verified and read by separate dolvar runs, each judged by its exit status and
// standard output; progress stays on standard error. Then the fault road: a
// transport failure at every exchange of a Program run ends that run with a
// text and a failure status, never a hang or a crash.
#include "DolvarProcess.h"
#include "SampleFile.h"
#include "WriterChain.h"

#include "platform/registry.h"

#include "tests/support/spare_option_bits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

namespace {

using namespace e2e;

class DolvarRoad : public WriterChain {
protected:
    DolvarRun Dolvar(std::vector<std::string> args) { return RunDolvar(std::move(args)); }

    // The writer holds the demo IC, its file information and a ROM image, as a
    // download leaves them; the operation layer is disconnected again.
    void DownloadDemoIc() {
        ASSERT_NO_FATAL_FAILURE(ConnectOperationLayer());
        ASSERT_NO_FATAL_FAILURE(PrepareDemoIc());
        std::vector<BYTE> fileInfo(150, 0);
        fileInfo[16] = kOid & 0xFF;
        fileInfo[17] = kOid >> 8;
        m_info.pbyFileInfo = fileInfo.data();
        m_info.dwFileInfoLen = static_cast<DWORD>(fileInfo.size());
        ASSERT_EQ(m_funOperate(kFunDownload, kDownloadAll, 0, 0, 0, 0), 0);
        ASSERT_EQ(m_funOperate(kFunDownload, kAsicData, 0, 0, 0, 0), 0);
        m_funOperate(kFunDisconnect, 0, 0, 0, 0, 0);
        m_info = {};
    }
    static constexpr WORD kOid = 0x0208;

    // The checksum and verify code of a file of the demo IC, computed from its bytes
    // and the shipped description, not by the program under test.
    static quillon_test::SampleSums ExpectedSums(const fs::path& file) { return SampleSumsOf(file); }
};

TEST_F(DolvarRoad, FileChecksumIsPrintedAndTheRunSucceeds) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const DolvarRun first = Dolvar({"-C", "/F" + sample, "/R2"});
    EXPECT_EQ(first.status, 0) << first.out;
    const std::size_t at = first.out.find("ROM Checksum (Program+Option) = ");
    ASSERT_NE(at, std::string::npos) << first.out;
    const DolvarRun second = Dolvar({"-c", "/r2", "/f" + sample});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out.substr(second.out.find("ROM Checksum")), first.out.substr(at));
    const DolvarRun none = Dolvar({"-C", "/R2"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("No specifiy any file name !"), std::string::npos) << none.out;
}

TEST_F(DolvarRoad, UsageErrorsAndHelp) {
    EXPECT_EQ(Dolvar({}).status, 2);
    const DolvarRun unknown = Dolvar({"-X"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.out.find("Error Command !\n"), std::string::npos);
    EXPECT_EQ(Dolvar({"/?"}).status, 0);
}

// Without a terminal the test-writer command's key press is the end of the input:
// the run ends instead of waiting for ever.
TEST_F(DolvarRoad, TestWriterEndsWithoutATerminal) {
    const DolvarRun run = Dolvar({"-T"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Test writer#1 ...... (three LED lights on writer would be flash)\n"
                           "Press any key to continue...\n"),
              std::string::npos)
        << run.out;
}

TEST_F(DolvarRoad, ProgramVerifyAndReadOnTheDownloadedIc) {
    ASSERT_NO_FATAL_FAILURE(DownloadDemoIc());
    const DolvarRun blank = Dolvar({"-B"});
    EXPECT_EQ(blank.status, 0) << blank.out;
    const DolvarRun program = Dolvar({"-P"});
    ASSERT_EQ(program.status, 0) << program.out;
    // Texts on standard output, the progress on standard error only.
    EXPECT_NE(program.out.find("Programming ......\n"), std::string::npos) << program.out;
    EXPECT_EQ(program.out.find('%'), std::string::npos) << program.out;
    EXPECT_NE(program.err.find('%'), std::string::npos) << program.err << program.out;
    EXPECT_EQ(Dolvar({"-V"}).status, 0);
    // The stand-alone sequence: stored, then run by the writer.
    const DolvarRun set = Dolvar({"-S", "/P/VProgram"});
    EXPECT_EQ(set.status, 0) << set.out;
    const DolvarRun autoRun = Dolvar({"-A"});
    EXPECT_EQ(autoRun.status, 0) << autoRun.out;
    EXPECT_EQ(Dolvar({"-R"}).status, 0);
    const DolvarRun notBlank = Dolvar({"-B"});
    EXPECT_EQ(notBlank.status, 1) << notBlank.out;

    const Record code = RecordOf(m_description, 1);
    const auto chip = ParseHexText(Control("chip writer=1 area=0"));
    const auto from = m_rom.begin() + (code.flash - 0x10000);
    EXPECT_EQ(chip, std::vector<BYTE>(from, from + code.size));
}

// A console step loads no window: while `dolvar -V` waits on a writer that has
// stopped answering, its process has the converter, the operation layer and the
// transport mapped, and no GUI library (nor the Qt core and its text tables, which
// nothing without a window needs). The writer then answers again and the step
// verifies the programmed chip; the settings it saves at its end are one
// replacement of the registry's file.
TEST_F(DolvarRoad, AConsoleStepMapsNoGuiLibrary) {
    ASSERT_NO_FATAL_FAILURE(DownloadDemoIc());
    ASSERT_EQ(Dolvar({"-P"}).status, 0);
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(
        ::inotify_add_watch(notify, platform::registry::UserKeyFile().parent_path().c_str(), IN_MOVED_TO), 0);
    ASSERT_EQ(::kill(m_sim.Pid(), SIGSTOP), 0);
    DolvarProcess verify({"-V"});
    std::string maps;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Tessaro bound in dolvar's own image: before the exec the child is a copy of this
    // test program. The operation layer comes with the program itself, Tessaro only
    // when the step loads it, which it does before it asks the stopped writer.
    const std::string proc = "/proc/" + std::to_string(verify.Pid());
    const auto bound = [&] {
        std::error_code ec;
        return std::filesystem::read_symlink(proc + "/exe", ec).filename() == "dolvar" &&
               maps.find("/libbrisalt.so") != std::string::npos &&
               maps.find("/libtessaro.so") != std::string::npos;
    };
    while (!bound() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        maps = SlurpFile(proc + "/maps");
    }
    ::kill(m_sim.Pid(), SIGCONT);
    ASSERT_TRUE(bound()) << "the step never bound Tessaro and the operation layer";
    for (const char* library : {"libQt6Widgets", "libQt6Gui", "libQt6Core", "libicu", "libtessaroview"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped by a console step";
    const DolvarRun run = verify.Finish();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Verifying ......\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Complete and ok\n"), std::string::npos) << run.out;
    int replaced = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(notify, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;
             at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            replaced += std::string(reinterpret_cast<inotify_event*>(at)->name) == "registry.ini" ? 1 : 0;
    ::close(notify);
    EXPECT_LE(replaced, 1) << "the step's settings were saved in pieces";
    const Record code = RecordOf(m_description, 1);
    const auto chip = ParseHexText(Control("chip writer=1 area=0"));
    const auto from = m_rom.begin() + (code.flash - 0x10000);
    EXPECT_EQ(chip, std::vector<BYTE>(from, from + code.size));
}

// The operation layer's own libraries are mapped once in a step: the check that
// they are present keeps them until the operation layer, which needs them, is loaded.
TEST_F(DolvarRoad, AStepLoadsTheTransportAndTheCommandSetOnce) {
    const fs::path trace = platform::TempFolder() / "loader";
    ::setenv("LD_DEBUG", "files", 1);
    ::setenv("LD_DEBUG_OUTPUT", trace.c_str(), 1);
    DolvarProcess help({"/?"});
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    const DolvarRun run = help.Finish();
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string loads = SlurpFile(trace.string() + "." + std::to_string(help.Pid()));
    for (const char* library : {"libpindle.so", "libpranvel.so", "libbrisalt.so"}) {
        const std::string mapped = std::string(library) + " [0];  generating link map";
        std::size_t count = 0;
        for (std::size_t at = loads.find(mapped); at != std::string::npos; at = loads.find(mapped, at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << library;
    }
}

// The whole road through dolvar alone: open and download the shipped sample,
// blank check, program, verify, read back and upload; the chip, and then the file
// read back, hold what the sample holds, area by area, read here from the files'
// bytes.
TEST_F(DolvarRoad, TheSampleFromFileToChipAndBack) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const std::string readback = (platform::TempFolder() / "readback.MTP").string();
    const SimAsk ask = [this](const std::string& request) { return Control(request); };
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"-D", "/F" + sample, "/K8DIP"}, {"-B"}, {"-P"}, {"-V"}, {"-R"}}) {
        const DolvarRun run = Dolvar(step);
        ASSERT_EQ(run.status, 0) << step.front() << ":\n" << run.out;
    }
    EXPECT_EQ(ChipDiffersFromFile(ask, sample), "");
    const DolvarRun upload = Dolvar({"-U", "/F" + readback});
    ASSERT_EQ(upload.status, 0) << upload.out;
    const auto want = SampleAreasOf(sample);
    const auto got = SampleAreasOf(readback);
    ASSERT_TRUE(want && got);
    EXPECT_EQ(FirstDifference(got->code, want->code, "the code read back") +
                  FirstDifference(got->option, want->option, "the options read back") +
                  FirstDifference(got->data, want->data, "the data read back"),
              "");
    // The checksum dolvar prints of the sample is the one its bytes give.
    const DolvarRun sum = Dolvar({"-C", "/F" + sample, "/R3"});
    EXPECT_EQ(sum.status, 0) << sum.out;
    EXPECT_NE(sum.out.find(ChecksumLine(ExpectedSums(sample))), std::string::npos) << sum.out;
    // Without an extension the file type the writer holds is used; an unknown one is refused.
    const fs::path bare = platform::TempFolder() / "bare";
    EXPECT_EQ(Dolvar({"-U", "/F" + bare.string()}).status, 0);
    EXPECT_TRUE(fs::exists(bare.string() + ".MTP"));
    const DolvarRun text = Dolvar({"-U", "/F" + (platform::TempFolder() / "a.txt").string()});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("file 's Suffix is invalid!\n"), std::string::npos) << text.out;
}

// The demo judges the chip read back by the sample's checksum, a number its script
// holds apart from the programs: the number the sample's bytes give.
TEST_F(DolvarRoad, TheDemoHoldsTheSamplesChecksum) {
    const std::string script = SlurpFile(fs::path(QUILLON_SOURCE_DIR) / "scripts" / "demo.sh");
    std::smatch held;
    ASSERT_TRUE(std::regex_search(script, held, std::regex("\nsample_checksum=([0-9A-F]+)\n"))) << script;
    char sum[8];
    std::snprintf(sum, sizeof sum, "%X",
                  ExpectedSums(platform::ProgramFolder() / "samples" / "QZ20M8.MTP").checksum);
    EXPECT_EQ(held[1], sum);
}

// A comment record (type 0x88) of class 16: the file's own identification code.
std::string IdentifyCodeRecord(const std::string& code) {
    std::string payload{'\0', '\x10', static_cast<char>(code.size())};
    payload += code;
    std::string record{'\x88', static_cast<char>(payload.size() + 1), '\0'};
    record += payload;
    unsigned char sum = 0;
    for (const char c : record) {
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
    }
    record += static_cast<char>(-sum);
    return record;
}

// Opening the sample writes its checksum, verify code and range into the option
// data; the code is the writer's firmware number (0x12D: 1, 2, 13) unless the file
// carries its own. What the chip holds after programming is what counts.
TEST_F(DolvarRoad, AProgrammedChipKeepsTheChecksumAndTheIdentificationCode) {
    const fs::path sample = platform::ProgramFolder() / "samples" / "QZ20M8.MTP";
    const fs::path ownCode = platform::TempFolder() / "own-code.MTP";
    std::ofstream(ownCode, std::ios::binary) << SlurpFile(sample) << IdentifyCodeRecord("QZ1");
    const struct {
        fs::path file;
        unsigned enabled;
        unsigned code;
    } cases[] = {
        {sample, 0, 0x01020D}, {ownCode, 1, 0x515A31}, // "QZ1"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {"-D", "/F" + c.file.string(), "/K8DIP"}, {"-E"}, {"-P"}}) {
            const DolvarRun run = Dolvar(step);
            ASSERT_EQ(run.status, 0) << step.front() << ":\n" << run.out;
        }
        const quillon_test::SpareOptionBits chip =
            quillon_test::DecodeSpareBits(ParseHexText(Control("chip writer=1 area=1")));
        const quillon_test::SampleSums expected = ExpectedSums(c.file);
        EXPECT_EQ(chip.checksum, expected.checksum);
        EXPECT_EQ(chip.verifyCode, expected.verifyCode);
        EXPECT_EQ(chip.range, 3u); // code, option and data
        EXPECT_EQ(chip.codeEnabled, c.enabled);
        EXPECT_EQ(chip.code, c.code);
    }
}

// The fault road sweeps every exchange of a Program run. One dolvar run per
// exchange, each against a fresh fault: the sweep is cut into shards, each a case
// of its own with its own simulator, so that they run side by side and none runs
// long. Shard k takes the exchanges k + 1, k + 1 + kSweepShards, ...; together they
// take every exchange.
constexpr int kSweepShards = 8;

class DolvarFaultSweep : public DolvarRoad, public ::testing::WithParamInterface<int> {};

TEST_P(DolvarFaultSweep, AFailedExchangeEndsTheRunWithATextAndAFailure) {
    const int shard = GetParam();
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(Dolvar({"-D", "/F" + sample, "/K8DIP"}).status, 0);
    Control("trace-clear");
    ASSERT_EQ(Dolvar({"-P"}).status, 0);
    std::istringstream trace(Control("trace"));
    int exchanges = 0;
    for (std::string line; std::getline(trace, line);)
        exchanges += line.find(" > ") != std::string::npos ? 1 : 0;
    // Every shard has exchanges of its own to fail: a run too short for that would
    // leave a shard testing nothing.
    ASSERT_GT(exchanges, kSweepShards);
    for (int n = shard + 1; n <= exchanges; n += kSweepShards) {
        Control("fault writer=1 kind=usb-fail call=any at=" + std::to_string(n) + " count=1");
        const DolvarRun run = Dolvar({"-P"});
        Control("clear writer=1");
        EXPECT_NE(run.status, -2) << "exchange " << n << " hung";
        EXPECT_NE(run.status, -1) << "exchange " << n << " crashed";
        if (run.status == 0) {
            // The failed call was one whose answer nothing depends on (the disconnect
            // before connecting, the numbering), or one the transport repeats: the
            // chip was programmed after all.
            EXPECT_NE(run.out.find("Programming ......\nComplete and ok\n"), std::string::npos)
                << "exchange " << n << ": " << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 1) << "exchange " << n;
        // The run ends with the text of what failed: the connection, the IC the writer
        // holds, or the operation itself.
        const bool explained = run.out.find("Fail to connect writer!\n") != std::string::npos ||
                               run.out.find("Unable to connect to writer\n") != std::string::npos ||
                               run.out.find("Get Writer Data Failed !\n") != std::string::npos ||
                               run.out.find("Get MCU type in writer failed !\n") != std::string::npos ||
                               run.out.find("Timeout\n") != std::string::npos ||
                               run.out.find("USB communication failed\n") != std::string::npos;
        EXPECT_TRUE(explained) << "exchange " << n << ": " << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, DolvarFaultSweep, ::testing::Range(0, kSweepShards),
                         [](const ::testing::TestParamInfo<int>& shard) {
                             return "Shard" + std::to_string(shard.param + 1) + "Of" +
                                    std::to_string(kSweepShards);
                         });

} // namespace
