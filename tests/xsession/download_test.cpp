// Downloads from the real main window with "Prompt before Download" ticked (the
// default): the package question comes from the download's worker thread, and
// its dialog must be built and run on the GUI thread. Qt's two event dispatchers
// nest event loops differently, so the run is made with each. Fifty downloads a
// dispatcher, in shards of five that run side by side, each in a session of its own.
#include "tests/support/named_case.h"
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

using xsession_cases::kPackageTitle;

struct DownloadCase {
    std::string name;
    std::string dispatcher;
    std::vector<std::string> env;
    int runs;
    bool shot; // the shard whose first question is photographed
};
using quillon_test::PrintTo;

class DownloadTest : public XSession, public ::testing::WithParamInterface<DownloadCase> {
protected:
    // File > Download (Ctrl+D) and the package question it asks, answered with
    // its default, OK.
    void DownloadWithPrompt(const std::string& shot) {
        const QImage before = GrabScreen();
        Focus(MainWindow());
        Key("ctrl+d");
        const auto dialog = WaitFor([](const XWindow& w) { return w.title == kPackageTitle; });
        ASSERT_TRUE(dialog.has_value()) << "the package question never came";
        if (!shot.empty()) {
            WaitUntilPainted(*dialog, shot, before);
        }
        Focus(*dialog);
        Key("Return");
        WaitForWindowGone(kPackageTitle);
    }
};

TEST_P(DownloadTest, PackageQuestionRunsOnTheGuiThread) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon({.env = GetParam().env}));
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    for (int run = 0; run < GetParam().runs && !HasFailure(); ++run) {
        Sim("trace-clear");
        DownloadWithPrompt(run == 0 && GetParam().shot ? "xsession-package-dialog-" + GetParam().dispatcher
                                                       : "");
        // The answer reached the writer: the program image goes out after the question.
        EXPECT_TRUE(WaitForTrace("WRITE ok")) << "download " << run << " never reached the writer";
        // The window ignores a download command while the last download runs.
        EXPECT_TRUE(WaitUntilWindowPollsWriter()) << "download " << run << " never ended";
    }
    EXPECT_NE(Sim("state").find("ddf ic=QZ20M8"), std::string::npos);
    ExpectQuillonAlive();
}

std::vector<DownloadCase> DownloadCases() {
    constexpr int kDownloads = 50;
    constexpr int kShards = 10;
    std::vector<DownloadCase> cases;
    for (const char* dispatcher : {"glib", "unix"}) {
        for (int shard = 1; shard <= kShards; ++shard) {
            cases.push_back({.name = std::string(dispatcher) + "_" + std::to_string(shard) + "of" +
                                     std::to_string(kShards),
                             .dispatcher = dispatcher,
                             .env = xsession::WithDispatcher(dispatcher).env,
                             .runs = kDownloads / kShards,
                             .shot = shard == 1});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dispatchers, DownloadTest, ::testing::ValuesIn(DownloadCases()),
                         quillon_test::kByName);

} // namespace
