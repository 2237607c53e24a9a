// Another host downloads another file to the writer between the window's download and
// its Program: the window's click is refused with the text that says to download again,
// and the chip gets neither the window's programme nor any changed byte. The window's
// own download then makes Program work again: the chip holds the window's file, as the
// file's bytes give it.
#include "tests/support/xsession.h"

#include "tests/e2e/ChangedSample.h"
#include "tests/xsession/cases.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kOtherDownload =
    "The writer holds another download than this one ! Please download the file again.";

class WriterSeal : public xsession_cases::UserSession {
protected:
    std::string WaitForListLine(const std::string& text) {
        std::string list;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            list = MessageText();
            if (list.find(text) != std::string::npos)
                break;
            std::this_thread::sleep_for(300ms);
        } while (std::chrono::steady_clock::now() < deadline && !HasFailure());
        return list;
    }
    // dolvar as another process on the same writer; its exit status (-1 for one that
    // did not end by itself) and output.
    std::pair<int, std::string> Dolvar(const std::vector<std::string>& args) {
        const char* bin = std::getenv("QUILLON_BIN_DIR");
        std::vector<std::string> argv{
            (std::filesystem::path(bin != nullptr ? bin : ".") / "dolvar").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const quillon_test::ChildRun run = quillon_test::ChildProcess::Capture(
            argv, {.env = {"PINDLE_SIM=" + SimSocket()}, .in = "/dev/null", .err = "/dev/null"},
            xsession::kPatience);
        return {run.finished ? run.end.Code() : -1, run.out};
    }
};

TEST_F(WriterSeal, ProgramAfterAnotherHostsDownloadIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const std::filesystem::path sample = CopySample("QZ20M8.MTP");
    OpenProgrammingFile(sample);
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";

    // Another host's download of another file of the same IC, as a production script runs it.
    const std::filesystem::path other = CaseFolder() / "B.MTP";
    ASSERT_TRUE(e2e::WriteChangedSample(sample, other));
    // The window's poll shares the writer with it: an exchange of the poll that falls
    // inside the download's transfer fails one of the two. A download that failed so
    // runs again, as a production line's script runs it; a window that lost the writer
    // meanwhile would refuse for the new connection, not for the other download, so it
    // downloads its own file again first and the other host downloads once more.
    const auto connections = [this] { return MessageLinesWith("Connected to writer"); };
    std::pair<int, std::string> run;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::size_t before = connections();
        const long shared = quillon_test::SharedExchanges(Sim("state"));
        run = Dolvar({"-D", "/F" + other.string(), "/K8DIP"});
        ASSERT_TRUE(WaitUntilWindowPollsWriter());
        const bool sharedBus = quillon_test::SharedExchanges(Sim("state")) != shared;
        if (run.first != 0 && !sharedBus)
            break;
        if (run.first == 0 && connections() == before)
            break;
        if (connections() != before) {
            ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
            ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
        }
    }
    const auto& [status, out] = run;
    ASSERT_EQ(status, 0) << out;

    Sim("trace-clear");
    Click(MainWindow(), 226, 69); // Program
    const std::string list = WaitForListLine(kOtherDownload);
    EXPECT_NE(list.find(kOtherDownload), std::string::npos) << list;
    // Refused before the writer was told to erase or program: of all the frames from
    // the click until the window is back to its idle poll, none is either, and no
    // chip byte changed.
    const std::optional<std::string> trace = TraceUntilWindowPolls();
    ASSERT_TRUE(trace.has_value()) << "Program never ended";
    EXPECT_EQ(trace->find("> [8] 0D "), std::string::npos) << *trace;
    EXPECT_EQ(trace->find("> [8] 05 "), std::string::npos) << *trace;
    std::string state = Sim("state");
    EXPECT_EQ(xsession_cases::ChipAreaBlank(state, 0), true) << state;
    EXPECT_EQ(xsession_cases::ChipAreaBlank(state, 1), true) << state;

    // The window's own download again: Program leaves the window's file on the chip.
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Click(MainWindow(), 226, 69);
    ASSERT_TRUE(WaitForTrace("> [8] 05 ")) << "Program never reached the writer:\n" << MessageText();
    // The operation polls the writer as the idle window does: its end is the line the
    // list shows after "Programming ......".
    std::string ended;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    do {
        const std::string shown = MessageText();
        const std::size_t programming = shown.rfind("Programming ......\n");
        if (programming != std::string::npos &&
            shown.find_first_not_of("\r\n", programming + std::strlen("Programming ......\n")) !=
                std::string::npos) {
            ended = shown;
            break;
        }
        std::this_thread::sleep_for(300ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_FALSE(ended.empty()) << "Program never ended:\n" << MessageText();
    EXPECT_EQ(xsession_cases::ChipDiffersFromFile(Sim("chip writer=1 area=0"), Sim("chip writer=1 area=2"),
                                                  sample, "QZ20M8", CaseFolder() / "ic-data"),
              "")
        << ended;
    ExpectQuillonAlive();
}

} // namespace
