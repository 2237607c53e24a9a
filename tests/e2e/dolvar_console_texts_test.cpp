// What a production script reads from dolvar when something goes wrong: every text
// says what happened, and none says more than happened. Through dolvar and the
// simulator as processes of their own.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace e2e;

class DolvarTexts : public WriterChain {
protected:
    // Frames the simulator has served so far.
    long Frames() {
        const std::string state = Control("state");
        std::smatch m;
        return std::regex_search(state, m, std::regex("frames=(\\d+)")) ? std::stol(m[1]) : -1;
    }
    bool ChipBlank() {
        const std::string state = Control("state");
        std::smatch m;
        return std::regex_search(state, m, std::regex("chip area=0 size=(\\d+) sum=\\S+ blank=(\\d+)")) &&
               m[1] == m[2];
    }
};

// ---- a stop early in a chip command --------------------------------------------------------

struct EarlyStopCase {
    const char* command;
    int signal;
};
void PrintTo(const EarlyStopCase& c, std::ostream* out) {
    *out << c.command << " " << c.signal;
}
class EarlyStop : public DolvarTexts, public ::testing::WithParamInterface<EarlyStopCase> {};

// Stopped while it connects, the run starts nothing and says only that it was stopped.
TEST_P(EarlyStop, SaysOnlyThatItWasStopped) {
    const EarlyStopCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const long before = Frames();
    DolvarProcess run({c.command});
    // Its first frame shows it has begun to talk to the writer; held still while the
    // signal is sent, it meets the signal before the command starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Frames() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    run.Signal(SIGSTOP);
    run.Signal(c.signal);
    run.Signal(SIGCONT);
    const DolvarRun ended = run.Finish();
    EXPECT_EQ(ended.signal, c.signal) << ended.out << ended.err;
    EXPECT_NE(ended.err.find("stopped by signal"), std::string::npos) << ended.err;
    EXPECT_EQ(ended.out.find("Get MCU type in writer failed !"), std::string::npos) << ended.out;
    EXPECT_EQ(ended.out.find("Complete and ok"), std::string::npos) << ended.out;
    EXPECT_TRUE(ChipBlank()) << "the stopped run reached the chip";
}

INSTANTIATE_TEST_SUITE_P(Commands, EarlyStop,
                         ::testing::Values(EarlyStopCase{"-P", SIGTERM}, EarlyStopCase{"-V", SIGTERM},
                                           EarlyStopCase{"-B", SIGTERM}, EarlyStopCase{"-P", SIGINT}),
                         [](const auto& p) {
                             return std::string(p.param.command + 1) +
                                    (p.param.signal == SIGTERM ? "_term" : "_int");
                         });

// A console session met by a stop ends after the command it stopped, with the stop's
// note: the writer starts nothing more for the process, so a later command could only
// print "Loading...." and fail without a word.
class ConsoleStop : public DolvarTexts, public ::testing::WithParamInterface<int> {};

TEST_P(ConsoleStop, EndsTheSessionSayingSo) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    // The session waits at its prompt for its commands until the stop is in: fed at
    // once, it could end all of them before a stop sent on a loaded machine.
    const fs::path in = platform::TempFolder() / "console.in";
    ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0) << std::strerror(errno);
    const int feed = ::open(in.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0) << std::strerror(errno);
    DolvarProcess run({"-CON"}, DolvarProcess::InputFrom{in});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SlurpFile(platform::TempFolder() / "dolvar.out").find("Please Enter Your Command...") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.Signal(GetParam());
    // The stop meets the first command as it is read.
    const std::string commands = "P\nV\nB\nV\n";
    EXPECT_EQ(::write(feed, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    ::close(feed);
    const DolvarRun ended = run.Finish();
    EXPECT_EQ(ended.signal, GetParam()) << ended.out << ended.err;
    EXPECT_NE(ended.err.find("stopped by signal"), std::string::npos) << ended.err;
    // A command that met the stop and was followed by the next prompt said nothing.
    EXPECT_EQ(ended.out.find("Loading....................\n-"), std::string::npos) << ended.out;
    EXPECT_EQ(ended.out.find("Complete and ok"), std::string::npos) << ended.out;
    // No command was read after the stop: the session gave no further prompt.
    const std::string afterBanner = ended.out.substr(ended.out.find("Please Enter Your Command..."));
    EXPECT_LE(std::count(afterBanner.begin(), afterBanner.end(), '-'), 1) << ended.out;
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleStop, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& p) { return std::string(p.param == SIGTERM ? "term" : "int"); });

// ---- failures that say what they were ------------------------------------------------------

// A download that fails says why, and not what the writer would do with the file.
TEST_F(DolvarTexts, AFailedDownloadSaysWhyAndNothingOfAGoodOne) {
    const struct {
        const char* fault;
        const char* says;
    } rows[] = {
        {"kind=usb-fail call=write datakind=0 block=40", "USB communication failed"},
        {"kind=wrong-sum datakind=0", "Data Checksum Error"},
        {"kind=code poll=op cmd=0x01 datakind=0 value=0x29", "Download to Writer Error"},
    };
    for (const auto& r : rows) {
        Control(std::string("fault writer=1 ") + r.fault);
        const DolvarRun run = RunDolvar(SampleDownloadArgs());
        Control("clear writer=1");
        EXPECT_EQ(run.status, 1) << r.fault << ":\n" << run.out;
        EXPECT_NE(run.out.find(r.says), std::string::npos) << r.fault << ":\n" << run.out;
        EXPECT_EQ(run.out.find("Writer will use"), std::string::npos) << r.fault << ":\n" << run.out;
        EXPECT_EQ(run.out.find("Complete and configure"), std::string::npos) << r.fault << ":\n" << run.out;
    }
}

// One failed read anywhere in an upload says what failed, beside the upload's own
// failure; the writer's data stays sound, and the next upload takes it.
TEST_F(DolvarTexts, AFailedReadInAnUploadSaysWhatFailed) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::string target = (platform::TempFolder() / "up.MTP").string();
    for (const int kind : {4, 8, 16, 32, 5, 6, 0}) {
        Control("fault writer=1 kind=usb-fail call=read count=1 datakind=" + std::to_string(kind));
        const DolvarRun run = RunDolvar({"-U", "/F" + target});
        Control("clear writer=1");
        EXPECT_EQ(run.status, 1) << "kind " << kind << ":\n" << run.out;
        EXPECT_NE(run.out.find("USB communication failed"), std::string::npos) << "kind " << kind << ":\n"
                                                                               << run.out;
    }
    const DolvarRun retry = RunDolvar({"-U", "/F" + target});
    EXPECT_EQ(retry.status, 0) << retry.out;
}

// The writer's error codes that carry a value or a place read on the console as the
// main window reads them, never with the markers they travel in: in a run of one
// command and in a console session alike.
TEST_F(DolvarTexts, DecoratedErrorsReadWithoutTheirMarkers) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const struct {
        const char* fault;
        const char* command;
        const char* says;
    } rows[] = {
        {"kind=code poll=run value=0x38 count=1", "P",
         "The selected IC package is not matched to the Pellick(ERR_????,SEL_???"
         "?)"}, // split: "??)" would read as a trigraph
        {"kind=code poll=run value=0x23 addr=0x10004 area=0 count=1", "V", "Verify Error"},
    };
    for (const auto& r : rows) {
        for (const bool session : {false, true}) {
            const std::string road = std::string(r.command) + (session ? " in a session" : " alone");
            Control(std::string("fault writer=1 ") + r.fault);
            DolvarProcess process(session ? std::vector<std::string>{"-CON"}
                                          : std::vector<std::string>{std::string("-") + r.command},
                                  {}, platform::ProgramFolder() / "dolvar",
                                  session ? std::string(r.command) + "\nQ\n" : std::string());
            const DolvarRun run = process.Finish();
            Control("clear writer=1");
            if (!session) {
                EXPECT_EQ(run.status, 1) << road << ":\n" << run.out;
            }
            std::istringstream lines(run.out);
            bool said = false;
            for (std::string line; std::getline(lines, line);)
                said = said || line == r.says;
            EXPECT_TRUE(said) << road << ":\n" << run.out;
            EXPECT_EQ(run.out.find("$$$"), std::string::npos) << road << ":\n" << run.out;
            EXPECT_EQ(run.out.find("@@@"), std::string::npos) << road << ":\n" << run.out;
            EXPECT_EQ(run.out.find("Complete and ok"), std::string::npos) << road << ":\n" << run.out;
        }
    }
}

// An IC the driver does not know has no packages to list, and the run says so.
TEST_F(DolvarTexts, PackagesOfAnUnknownIcAreRefusedWithAText) {
    const DolvarRun run = RunDolvar({"-K", "/MNOSUCHIC"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("ERR_0028: The specfied IC is invalid !"), std::string::npos) << run.out;
}

// ---- a type-1 writer's notice ---------------------------------------------------------------

class TypeOneWriter : public DolvarTexts {
protected:
    std::vector<std::string> SimArguments() const override { return {"--writer", "pid=0x8007"}; }
};

// The notice breaks its line where its text says so; the commands it precedes run.
TEST_F(TypeOneWriter, TheNoticeBreaksItsLine) {
    const DolvarRun download = RunDolvar({"-D", "/F" + SamplePath()});
    ASSERT_EQ(download.status, 0) << download.out;
    const DolvarRun upload = RunDolvar({"-U", "/F" + (platform::TempFolder() / "up.MTP").string()});
    ASSERT_EQ(upload.status, 0) << upload.out;
    for (const DolvarRun* run : {&download, &upload}) {
        EXPECT_EQ(run->out.find("#n"), std::string::npos) << run->out;
        EXPECT_NE(run->out.find("or later version,\n If you need these two functions"), std::string::npos)
            << run->out;
    }
}

} // namespace
