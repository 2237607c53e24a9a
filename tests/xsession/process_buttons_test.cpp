// The process buttons after the three ends that leave them grey: a Read whose
// upload the user does not save, a writer unplugged and plugged in again, and a
// download the writer refuses. Where the window greys them the message list
// already says why (the upload, the lost writer, the writer's error); the
// buttons that stay usable do work, and a good download brings the rest back.
// A grey button is told by its click reaching no writer: the window takes
// clicks in order, so once a later click's command reaches the writer, the
// earlier ones were handled.
#include "tests/support/named_case.h"
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

// The buttons' places (the layout file's, below the menu bar) and the command
// each one's operation sends first.
struct Button {
    const char* name;
    int x, y;
    const char* command;
};
constexpr Button kBlankCheck{"Blank Check", 88, 69, "> [8] 0B "};
constexpr Button kProgram{"Program", 226, 69, "> [8] 05 "};
constexpr Button kRead{"Read", 364, 97, "> [8] 09 "};
constexpr Button kGreyAfterAnyFailure[] = {kBlankCheck, kProgram, kRead};
constexpr const char* kReadBack =
    "The window shows data read from the chip ! Please download a file before Program or Verify.";

class ProcessButtonsTest : public XSession {
protected:
    std::vector<std::string> Lines() { return MessageLines(); }
    // Waits until the list holds `first` and, after it, `then` ("" for anything).
    std::vector<std::string> WaitForLines(const std::string& first, const std::string& then) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            lines = Lines();
            const auto at = std::find(lines.rbegin(), lines.rend(), first);
            if (at != lines.rend() && (then.empty() || std::find(lines.rbegin(), at, then) != at)) {
                return lines;
            }
            std::this_thread::sleep_for(300ms);
        } while (std::chrono::steady_clock::now() < deadline && !HasFailure());
        ADD_FAILURE() << "the message list never said \"" << first << "\" then \"" << then << "\":\n"
                      << Joined(lines);
        return lines;
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines) {
            out += "  " + line + "\n";
        }
        return out;
    }

    void Download() { DownloadWithDefaultPackage(); }
    void DownloadAndWait() {
        ASSERT_NO_FATAL_FAILURE(Download());
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }

    // Clicks the buttons, then downloads: none of the buttons' commands may have
    // reached the writer before the download's.
    void ExpectGreyUntilADownload(const char* after) {
        Sim("trace-clear");
        for (const Button& b : kGreyAfterAnyFailure) {
            Click(MainWindow(), b.x, b.y);
        }
        ASSERT_NO_FATAL_FAILURE(Download());
        ASSERT_TRUE(WaitForTrace("> [8] 01 ")) << "the download sent nothing";
        const std::string trace = Sim("trace");
        for (const Button& b : kGreyAfterAnyFailure) {
            EXPECT_EQ(trace.find(b.command), std::string::npos) << b.name << " still ran " << after;
        }
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }

    // Program works again and leaves the file's bytes on the chip.
    void ExpectProgramBack() {
        Sim("trace-clear");
        Click(MainWindow(), kProgram.x, kProgram.y);
        ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not come back:\n" << Sim("trace last=20");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
        EXPECT_EQ(xsession_cases::ChipDiffersFromSample(Sim("chip writer=1 area=0"),
                                                        Sim("chip writer=1 area=2"), "QZ20M8.MTP", "QZ20M8",
                                                        CaseFolder() / "ic-data"),
                  "");
    }

    void StartWithTheSample() {
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    }
};

// Read with "Auto Upload After Read" and No to saving: the window holds what
// the chip held, so Read stays and the operations on a downloaded file wait
// for a download; the list ends with the upload and then says why they wait.
TEST_F(ProcessButtonsTest, AnUploadNotSavedKeepsRead) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    // Setting > Download Setting > Lock Upload off, sent at once by a download.
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+s").has_value());
    Key("Right Down Down Return");
    ASSERT_NO_FATAL_FAILURE(AnswerPackageWithDefault());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";

    for (int read = 0; read < 2 && !HasFailure(); ++read) {
        Sim("trace-clear");
        if (read == 1) {
            // Grey: Blank Check and Program want the file downloaded.
            Click(MainWindow(), kBlankCheck.x, kBlankCheck.y);
            Click(MainWindow(), kProgram.x, kProgram.y);
        }
        Click(MainWindow(), kRead.x, kRead.y);
        ASSERT_TRUE(WaitForTrace(kRead.command)) << "Read did not run (read " << read << ")";
        const XWindow offer = WaitForWindow("Confirm");
        ASSERT_NE(offer.id, 0u);
        const std::string trace = Sim("trace");
        EXPECT_EQ(trace.find(kBlankCheck.command), std::string::npos) << "Blank Check ran after the upload";
        EXPECT_EQ(trace.find(kProgram.command), std::string::npos) << "Program ran after the upload";
        Focus(offer);
        Key("alt+n");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the upload never ended";
        const std::vector<std::string> lines = WaitForLines("Uploading Driver and File ......", kReadBack);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Complete and ok") << Joined(lines);
        EXPECT_EQ(lines.back(), kReadBack) << Joined(lines);
    }
    ExpectQuillonAlive();
}

// Unplugged and plugged in again: the writer lost what was downloaded, and the
// list says so before it says the writer is back; a download brings Program back.
TEST_F(ProcessButtonsTest, AWriterPluggedInAgainSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    Sim("unplug writer=1");
    WaitForLines("Unable to connect to writer", "");
    Sim("plug writer=1");
    const std::vector<std::string> lines = WaitForLines("Unable to connect to writer", "Connected to writer");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Connected to writer") << Joined(lines);
    ASSERT_NO_FATAL_FAILURE(ExpectGreyUntilADownload("after the writer came back"));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramBack());
    ExpectQuillonAlive();
}

// A download the writer refuses: the list carries the writer's error after the
// download's start, and the next download that the writer takes brings Program back.
struct RefusedDownload {
    const char* name;
    const char* fault;
    const char* text;
};
using quillon_test::PrintTo;

class RefusedDownloadTest : public ProcessButtonsTest,
                            public ::testing::WithParamInterface<RefusedDownload> {};

TEST_P(RefusedDownloadTest, TheListSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    Sim(std::string("fault writer=1 ") + GetParam().fault);
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    WaitForLines("Downloading Driver and File ......", GetParam().text);
    ASSERT_NO_FATAL_FAILURE(ExpectGreyUntilADownload("after the refused download"));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramBack());
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedDownloadTest,
                         // The image's sum: the download's first exchanges are the writer's seal.
                         ::testing::Values(RefusedDownload{"wrong_sum", "kind=wrong-sum datakind=0",
                                                           "Data Checksum Error"},
                                           RefusedDownload{"usb_write", "kind=usb-fail call=write block=3",
                                                           "USB communication failed"}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
