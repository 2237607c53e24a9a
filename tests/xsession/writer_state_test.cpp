// "Complete and ok" is a promise about the chip in the socket of the writer the window
// downloaded to. The real window, two simulated writers: when the writer the window
// downloaded to is pulled out and the poll finds the other one in the same pass, Program
// greys, the list says why, and a click on it reaches no writer; a writer left plugged
// in while the connection was switched to Non-Auto and back is connected again at once
// and usable. Every success is read back from the simulated chips against the file.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace writer_state {
namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

constexpr int kProgramX = 226, kProgramY = 69;
constexpr const char* kWrite = "> [8] 05 "; // the whole-chip Write that Program sends
constexpr const char* kReconnected =
    "The writer was connected again and may not hold the file ! Please download it again.";

class WriterStateTest : public XSession {
protected:
    // The bytes of a control answer's hexadecimal text.
    static std::vector<unsigned char> HexBytes(const std::string& hex) {
        std::string digits;
        for (const char c : hex) {
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                digits.push_back(c);
            }
        }
        std::vector<unsigned char> bytes;
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
            bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }
    // Whether a writer's chip code area is blank throughout.
    bool ChipBlank(int writer) {
        const std::vector<unsigned char> bytes =
            HexBytes(Sim("chip writer=" + std::to_string(writer) + " area=0"));
        return !bytes.empty() &&
               std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0xFF; });
    }
    // Waits until the list holds `first` and, after it, `then` ("" for anything).
    bool WaitForLines(const std::string& first, const std::string& then = "") {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        std::vector<std::string> lines;
        do {
            lines = MessageLines();
            const auto at = std::find(lines.rbegin(), lines.rend(), first);
            if (at != lines.rend() && (then.empty() || std::find(lines.rbegin(), at, then) != at)) {
                return true;
            }
            std::this_thread::sleep_for(300ms);
        } while (std::chrono::steady_clock::now() < deadline && !HasFailure());
        std::string all;
        for (const std::string& line : lines) {
            all += "  " + line + "\n";
        }
        ADD_FAILURE() << "the list never said \"" << first << "\" then \"" << then << "\":\n" << all;
        return false;
    }
    void StartWithTheSample() {
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    }
    void DownloadAndWait() {
        ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }
    // Program reaches the chip of `writer` and leaves there the sample the user opened:
    // the chip's whole code and data areas, against the file's bytes.
    void ExpectProgramOn(int writer) {
        Sim("trace-clear");
        Click(MainWindow(), kProgramX, kProgramY);
        ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not run:\n" << Sim("trace last=20");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
        const std::string chip = "chip writer=" + std::to_string(writer) + " area=";
        EXPECT_EQ(xsession_cases::ChipDiffersFromSample(Sim(chip + "0"), Sim(chip + "2"), "QZ20M8.MTP",
                                                        "QZ20M8", CaseFolder() / "ic-data"),
                  "")
            << "writer " << writer << "'s chip does not hold the file";
    }
};

// Writer 1 holds the download and is pulled out; the poll connects writer 2 in the
// same pass. Program greys with its reason in the list, a click on it sends no Write
// to any writer, and both chips stay blank; a download to writer 2 brings it back.
TEST_F(WriterStateTest, AnotherWriterFoundAfterAnUnplugIsNotProgrammed) {
    Sim("add pid=0x8009");
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    Sim("unplug writer=1");
    ASSERT_TRUE(WaitForLines("Connected to writer", kReconnected));
    // A grey button takes no click: the handler, which would refuse it and say why
    // once more, never hears of it.
    const auto reasons = [this] {
        const std::vector<std::string> lines = MessageLines();
        return std::count(lines.begin(), lines.end(), std::string(kReconnected));
    };
    const auto before = reasons();
    Sim("trace-clear");
    Click(MainWindow(), kProgramX, kProgramY);
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the window stopped polling";
    EXPECT_EQ(Sim("trace").find(kWrite), std::string::npos) << "Program still ran:\n" << Sim("trace");
    EXPECT_EQ(reasons(), before) << "Program was not grey";
    EXPECT_TRUE(ChipBlank(2));
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    ASSERT_NO_FATAL_FAILURE(ExpectProgramOn(2));
    ExpectQuillonAlive();
}

// Non-Auto and back to Auto while the writer stays plugged in: the writer is connected
// again at once (the list says so), and Download and Program work without a replug.
TEST_F(WriterStateTest, BackToAutoConnectionConnectsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    const auto switchConnection = [this](const char* key, const char* announced) {
        Focus(MainWindow());
        const XWindow dialog = PressForWindow("ctrl+alt+shift+t", "Internal Functions");
        ASSERT_NE(dialog.id, 0u);
        Focus(dialog);
        Key(std::string(key) + " Return");
        WaitForWindowGone("Internal Functions");
        ASSERT_TRUE(WaitForLines(announced));
    };
    // The group's radio buttons: an arrow moves to the other one and checks it; a
    // space checks the one with the focus, wherever the dialog put it first.
    ASSERT_NO_FATAL_FAILURE(switchConnection("Right space", "Non-Auto Connect Mode"));
    ASSERT_NO_FATAL_FAILURE(switchConnection("Left space", "Auto Connect Mode"));
    ASSERT_TRUE(WaitForLines("Auto Connect Mode", "Connected to writer"));
    // Download is there at once, and still after the menus were refreshed by its end.
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    ASSERT_NO_FATAL_FAILURE(DownloadAndWait());
    ASSERT_NO_FATAL_FAILURE(ExpectProgramOn(1));
    ExpectQuillonAlive();
}

} // namespace
} // namespace writer_state
