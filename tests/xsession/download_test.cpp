// Downloads from the real main window with "Prompt before Download" ticked (the
// default): the package question comes from the download's worker thread, and
// its dialog must be built and run on the GUI thread. Qt's two event dispatchers
// nest event loops differently, so the run is made with each.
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
    std::vector<std::string> env;
    int runs;
    bool firstShard; // the one that keeps a picture of the question
};
using quillon_test::PrintTo;

class DownloadTest : public XSession, public ::testing::WithParamInterface<DownloadCase> {
protected:
    // File > Download (Ctrl+D) and the package question it asks, answered with
    // its default, OK.
    void DownloadWithPrompt(const std::string& shot) {
        const QImage before = GrabScreen();
        const XWindow dialog = PressForWindow("ctrl+d", kPackageTitle);
        ASSERT_NE(dialog.id, 0u) << "the package question never came";
        if (!shot.empty()) {
            WaitUntilPainted(dialog, shot, before);
        }
        Focus(dialog);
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
        const bool shot = run == 0 && GetParam().firstShard;
        DownloadWithPrompt(
            shot ? "xsession-package-dialog-" + GetParam().name.substr(0, GetParam().name.find('_')) : "");
        // The answer reached the writer: the program image goes out after the question.
        EXPECT_TRUE(WaitForTrace("WRITE ok")) << "download " << run << " never reached the writer";
        // The window ignores a download command while the last download runs.
        EXPECT_TRUE(WaitUntilWindowPollsWriter()) << "download " << run << " never ended";
    }
    EXPECT_NE(Sim("state").find("ddf ic=QZ20M8"), std::string::npos);
    ExpectQuillonAlive();
}

// Fifty downloads a dispatcher, in windows of two each, so that CTest spreads them
// over the processors and no case runs long on a busy machine: a window's start is
// cheap beside the downloads it makes, which a loaded machine stretches most.
std::vector<DownloadCase> Shards() {
    constexpr int kShards = 25, kRunsEach = 2;
    std::vector<DownloadCase> cases;
    for (const char* dispatcher : {"glib", "unix"})
        for (int shard = 0; shard < kShards; ++shard)
            cases.push_back({std::string(dispatcher) + "_" + std::to_string(shard),
                             xsession::WithDispatcher(dispatcher).env, kRunsEach, shard == 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dispatchers, DownloadTest, ::testing::ValuesIn(Shards()),
                         [](const auto& row) { return row.param.name; });

} // namespace
