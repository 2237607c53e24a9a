// File > Upload in the P-Timer window, Yes to saving what came: the save chooser
// takes a name typed without an extension, the option file lands under that name
// with the chip's extension, holds the option bytes the writer kept (not the
// window's table, which a new file had cleared), and opens again in the window.
#include "tests/xsession/cases.h"

#include <sys/stat.h>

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

    // The main window connected to the writer, which holds a download of QZ20M8 that
    // may be uploaded (the upload lock lifted, a setting of the main window's file),
    // then File > New > P-Timer; `ptimer` is the P-Timer window once painted.
    void OpenPTimerOverUnlockedWriter(const std::string& shotName, XWindow& ptimer) {
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        OpenProgrammingFile(CopySample("QZ20M8.MTP"));
        ASSERT_NO_FATAL_FAILURE(UnlockUpload());
        Focus(MainWindow());
        ASSERT_TRUE(OpenMenu("alt+f").has_value());
        Key("Right Down Return"); // New > P-Timer
        ptimer = WaitForWindow("for P-Timer");
        ASSERT_NE(ptimer.id, 0u);
        WaitUntilPainted(ptimer, shotName);
    }
    // Yes to the offer to save what `what` uploaded, and `typed` typed into the save
    // chooser; returns once the chooser is gone.
    void SaveTheUploadAs(const std::string& what, const fs::path& typed) {
        const XWindow offer = WaitForWindow("Confirm");
        ASSERT_NE(offer.id, 0u) << what << " offered no save";
        Focus(offer);
        Key("Return"); // Yes
        const XWindow chooser = WaitForWindow("Save File");
        ASSERT_NE(chooser.id, 0u) << "Yes offered no save chooser";
        Focus(chooser);
        Key("ctrl+a");
        Type(typed.string());
        Key("Return");
        WaitForWindowGone("Save File");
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
    XWindow ptimer;
    ASSERT_NO_FATAL_FAILURE(OpenPTimerOverUnlockedWriter("xsession-ptimer-upload-start", ptimer));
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
    const fs::path typed = CaseFolder() / "timer";
    ASSERT_NO_FATAL_FAILURE(SaveTheUploadAs("File > Upload", typed));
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

// The chip's options come back through a Read: the options the window downloaded and
// programmed, then other options downloaded over them (the writer's store, not the
// chip, changes). The Read brings the chip's options into the writer, File > Upload
// takes them into the window and saves them, and the saved file holds the chip's.
TEST_F(PTimerUploadSave, TheChipsOptionsComeBackThroughARead) {
    XWindow ptimer;
    ASSERT_NO_FATAL_FAILURE(OpenPTimerOverUnlockedWriter("xsession-ptimer-read-start", ptimer));
    // The Program and Read buttons, where the layout file places them below the menu bar.
    constexpr int kProgramX = 223, kProgramY = 503, kReadX = 87, kReadY = 575;
    const auto download = [&] {
        Sim("trace-clear");
        ASSERT_TRUE(FileMenu(ptimer, "Down Down Down Down Return")) << "the window's File did not open";
        ASSERT_TRUE(WaitForTrace("> [8] 01 06")) << "the download never reached its last area";
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    };
    // OSC "Internal RC OSC": bit 3 of option byte 0, downloaded and programmed.
    Click(ptimer, 134, 74);
    Key("Down Return");
    ASSERT_NO_FATAL_FAILURE(download());
    Sim("trace-clear");
    Click(ptimer, kProgramX, kProgramY);
    ASSERT_TRUE(WaitForTrace("> [8] 05 ")) << "Program never reached the writer:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    // OSC back to "32K OSC", downloaded only.
    Click(ptimer, 134, 74);
    Key("Up Return");
    ASSERT_NO_FATAL_FAILURE(download());

    Sim("trace-clear");
    Click(ptimer, kReadX, kReadY);
    ASSERT_TRUE(WaitForTrace("> [8] 09 ")) << "Read never reached the writer:\n" << Sim("trace last=20");
    // The main window's "Auto Upload After Read" (on for a loaded IC) uploads what was read.
    const fs::path saved = CaseFolder() / "read.OPN";
    ASSERT_NO_FATAL_FAILURE(SaveTheUploadAs("the Read", saved));
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the Read's upload never ended";
    std::vector<unsigned char> programmed(kOptionBytes, 0);
    programmed[0] = 0x08;
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return OptionsOf(Contents(saved)) == programmed; }))
        << "the saved file does not hold the chip's option bytes";
    EXPECT_FALSE(Shown("Error")) << "the Read was refused";

    // The window shows what it saved: its title names the file, and File > Save writes
    // the table's options into it again, which are the chip's.
    EXPECT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == ptimer.id && w.title.ends_with("  -  " + saved.string());
                }).has_value())
        << "the window does not name the saved file";
    const auto inode = [&] {
        struct stat st {};
        return ::stat(saved.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t first = inode();
    ASSERT_TRUE(FileMenu(ptimer, "Down Down Down Down Down Down Return")) << "the window's File did not open";
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return inode() != first && inode() != 0; }))
        << "Save wrote nothing";
    EXPECT_EQ(OptionsOf(Contents(saved)), programmed) << "the window's table is not the chip's options";
    SaveShot(Grab(ptimer), "xsession-ptimer-read-done");
    ExpectQuillonAlive();
}

} // namespace
