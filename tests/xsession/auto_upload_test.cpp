// Read with "Auto Upload After Read" (ticked by the window once an IC is
// loaded): the window uploads what the chip holds at once and offers to save
// it; declined, the window holds the chip's bytes as a changed file, and the
// File > Upload that follows asks to save that change before it replaces it.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;

constexpr const char* kUpload = "> [8] 82"; // the host asks the writer for a stored area

using xsession_cases::Contents;

class AutoUploadTest : public xsession_cases::UserSession {
protected:
    std::string Listed() const {
        std::string shown;
        for (const XWindow& w : Windows()) {
            shown += " [" + w.title + "|" + w.type + "]";
        }
        return shown;
    }
};

TEST_F(AutoUploadTest, ReadShowsTheChipsBytesAndTheNextUploadAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const fs::path sample = CopySample("QZ20M8.MTP");
    OpenProgrammingFile(sample);
    ASSERT_NO_FATAL_FAILURE(UnlockUpload());
    // A programmed chip: its option words are the file's.
    Sim("trace-clear");
    Click(main, 226, 69); // Program
    ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not end well on the chip:\n"
                                             << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";

    // The chip holds other bytes than the file.
    std::string pattern, hex;
    for (int i = 0; i < 64; ++i) {
        const auto b = static_cast<unsigned char>(0x5A ^ (i * 7));
        pattern.push_back(static_cast<char>(b));
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", unsigned{b});
        hex += digits;
    }
    ASSERT_EQ(Contents(sample).find(pattern), std::string::npos);
    Sim("chip writer=1 area=0 offset=0 hex=" + hex);

    Sim("trace-clear");
    Click(main, 364, 97); // Read (the layout file's place)
    ASSERT_TRUE(WaitForTrace("< [8] 00 09")) << "Read did not end well on the chip:\n"
                                             << Sim("trace last=20");
    // The upload follows at once and offers to save what it brought.
    const XWindow offer = WaitForWindow("Confirm");
    EXPECT_NE(Sim("trace").find(kUpload), std::string::npos) << "Read uploaded nothing";
    Focus(offer);
    Key("alt+n");
    const auto changed = WaitFor([](const XWindow& w) { return !w.title.empty() && w.title.back() == '*'; });
    ASSERT_TRUE(changed.has_value()) << "the uploaded image is not shown as a changed file:" << Listed();
    WaitUntilPainted(main, "xsession-auto-upload-read");

    // File > Upload: the change is offered for saving before anything is uploaded.
    Sim("trace-clear");
    Focus(main);
    Key("ctrl+u");
    const XWindow prompt = WaitForWindow("Confirm");
    EXPECT_EQ(Sim("trace").find(kUpload), std::string::npos) << "Upload replaced the changed image unasked";
    Focus(prompt);
    Key("Return"); // Yes: the save chooser
    const XWindow chooser = WaitForWindow("Save File");
    Focus(chooser);
    const fs::path saved = CaseFolder() / "read.MTP";
    Key("ctrl+a");
    Type(saved.string());
    Key("Return");
    WaitForWindowGone("Save File");
    // What the window held, saved: the chip's bytes.
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (Contents(saved).find(pattern) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(Contents(saved).find(pattern), std::string::npos) << "the window did not hold the chip's bytes";

    // The upload then runs and offers its own save: declined.
    const XWindow after = WaitForWindow("Confirm");
    EXPECT_NE(Sim("trace").find(kUpload), std::string::npos);
    Focus(after);
    Key("alt+n");
    ExpectQuillonAlive();
}

} // namespace
