// File > Upload in the P-Timer window, Yes to saving what came: the save chooser
// takes a name typed without an extension, the option file lands under that name
// with the chip's extension, holds the option bytes the writer kept (not the
// window's table, which a new file had cleared), and opens again in the window.
#include "tests/xsession/cases.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;
using xsession_cases::Contents;

class PTimerUploadSave : public xsession_cases::UserSession {
protected:
    static constexpr std::size_t kOptionBytes = 16;

    // The window's File menu, opened from the keyboard, and `keys` in it; false when
    // the menu did not open. Shown a second time a menu comes without its window
    // type: it is the window that is neither of the two.
    bool FileMenu(const XWindow& window, const std::string& keys) {
        Focus(window);
        Key("alt+f");
        if (!WaitFor([&](const XWindow& w) { return w.id != window.id && w.id != MainWindow().id; }, 10s))
            return false;
        Key(keys);
        return true;
    }
    // The option bytes of an option file (its last record's data, before the
    // record's checksum byte); empty for a file too short to hold them.
    static std::vector<unsigned char> OptionsOf(const std::string& bytes) {
        if (bytes.size() <= kOptionBytes)
            return {};
        return {bytes.end() - 1 - kOptionBytes, bytes.end() - 1};
    }
};

TEST_F(PTimerUploadSave, TheUploadIsSavedUnderTheTypedNameWithTheChipsExtension) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    // The writer gives back what it holds only with the upload lock lifted, a
    // setting of the main window's file.
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_NO_FATAL_FAILURE(UnlockUpload());

    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key("Right Down Return"); // New > P-Timer
    const XWindow ptimer = WaitForWindow("for P-Timer");
    ASSERT_NE(ptimer.id, 0u);
    WaitUntilPainted(ptimer, "xsession-ptimer-upload-start");
    // OSC: "Internal RC OSC", bit 3 of option byte 0 (the table's first row).
    Click(ptimer, 134, 74);
    Key("Down Return");
    Sim("trace-clear");
    // File > Download.
    ASSERT_TRUE(FileMenu(ptimer, "Down Down Down Down Return")) << "the window's File did not open";
    ASSERT_TRUE(WaitForState("ddf ic=QZ38T6")) << "the download never reached the writer";
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    // A new file: the table back to its first choices, the change not saved.
    ASSERT_TRUE(FileMenu(ptimer, "Right Down Return")) << "the window's File did not open";
    const XWindow prompt = WaitForWindow("Save Prompt");
    ASSERT_NE(prompt.id, 0u);
    Focus(prompt);
    Key("alt+n");
    WaitForWindowGone("Save Prompt");

    // File > Upload.
    ASSERT_TRUE(FileMenu(ptimer, "Down Down Down Down Down Return")) << "the window's File did not open";
    const XWindow offer = WaitForWindow("Confirm");
    ASSERT_NE(offer.id, 0u);
    Focus(offer);
    Key("Return"); // Yes
    const XWindow chooser = WaitForWindow("Save File");
    ASSERT_NE(chooser.id, 0u) << "Yes offered no save chooser";
    Focus(chooser);
    const fs::path typed = CaseFolder() / "timer";
    Key("ctrl+a");
    Type(typed.string());
    Key("Return");
    WaitForWindowGone("Save File");
    const fs::path saved = CaseFolder() / "timer.OPN";
    std::vector<unsigned char> expected(kOptionBytes, 0);
    expected[0] = 0x08;
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return fs::exists(saved) || fs::exists(typed); }))
        << "Yes saved nothing";
    EXPECT_FALSE(fs::exists(typed)) << "the file was saved without the chip's extension";
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return OptionsOf(Contents(saved)) == expected; }))
        << "the saved file does not hold the writer's option bytes";
    EXPECT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == ptimer.id && w.title.ends_with("  -  " + saved.string());
                }).has_value())
        << "the window does not name the saved file";

    // The saved file opens again in the window: a new file first, so that the
    // title names the saved one only once it has opened.
    ASSERT_TRUE(FileMenu(ptimer, "Right Down Return")) << "the window's File did not open";
    ASSERT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == ptimer.id && w.title.ends_with("Untitle.OPN");
                }).has_value());
    // File > Open.
    ASSERT_TRUE(FileMenu(ptimer, "Down Return")) << "the window's File did not open";
    const XWindow open = WaitForWindow("Open");
    ASSERT_NE(open.id, 0u);
    Focus(open);
    Type(saved.string());
    Key("Return");
    WaitForWindowGone(open.title);
    EXPECT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == ptimer.id && w.title.ends_with("  -  " + saved.string());
                }).has_value())
        << "the saved file did not open";
    EXPECT_FALSE(Shown("Error")) << "the saved file was refused";
    WaitUntilPainted(ptimer, "xsession-ptimer-upload-reopened");
    ExpectQuillonAlive();
}

} // namespace
