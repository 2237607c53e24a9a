// Leaving the window with a changed file, by File > Exit, by the close box and for
// the RFID or P-Timer window: the program asks whether to save it. Yes saves
// (through the save chooser) and goes on, No goes on and leaves the file as it
// was, and a chooser that is cancelled after Yes keeps the window, and the change,
// open. Escape leaves the window as it is, changed or not.
#include "tests/support/named_case.h"
#include "tests/support/xsession.h"

#include <sys/wait.h>

#include "tests/xsession/cases.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

enum class Way { Menu, CloseBox };
enum class Answer { Save, DontSave, CancelChooser };

struct ExitCase {
    const char* name;
    Way way;
    Answer answer;
};
using quillon_test::PrintTo;

using xsession_cases::Contents;

class ExitFixture : public xsession_cases::PrivateFolderSession {
protected:
    // Tool > Code Edit: the first code word is typed over and the dialog's OK
    // taken; the window then names the file as changed.
    void ChangeThroughCodeEdit(const fs::path& file) {
        Focus(MainWindow());
        ASSERT_TRUE(OpenMenu("alt+t").has_value());
        Key("Down Return");
        const XWindow editor = WaitForWindow("Code Edit");
        ASSERT_NE(editor.id, 0u);
        Click(editor, 53, 55); // the first word of the code view (the dialog's layout file)
        Type("12");
        Click(editor, 572, 397);                         // OK
        const XWindow notice = WaitForWindow("Warning"); // download the change to the writer
        Focus(notice);
        Key("Return");
        WaitForWindow(file.filename().string() + "*");
    }

    void Leave(Way way) {
        if (way == Way::CloseBox) {
            xsession::RequestClose(DisplayName(), MainWindow().id);
            return;
        }
        Focus(MainWindow());
        Key("alt+f");
        // The menu is then the one window besides the main one; shown a second
        // time, it comes without its window type.
        const auto menu = WaitFor([&](const XWindow& w) { return w.id != MainWindow().id; }, 10s);
        ASSERT_TRUE(menu.has_value()) << "the File menu never opened";
        Key("Up Return"); // Exit ends the menu
    }

    // The save chooser that Yes opens.
    XWindow AnswerYes() {
        Key("Return"); // Yes is the default
        const XWindow chooser = WaitForWindow("Save File");
        Focus(chooser);
        return chooser;
    }

    // In the save chooser: `file` typed, and its replacement confirmed when the
    // chooser asks before it replaces the file.
    void SaveOver(const XWindow& chooser, const fs::path& file) {
        Key("ctrl+a");
        Type(file.string());
        Key("Return");
        const auto replace =
            WaitFor([&](const XWindow& w) { return w.title == "Save File" && w.id != chooser.id; });
        ASSERT_TRUE(replace.has_value()) << "the chooser never asked to replace the file";
        Focus(*replace);
        Key("alt+y");
    }

    // The saved `file` holds what `original` held with the first code word as
    // ChangeThroughCodeEdit typed it: "12" over its first two digits.
    void ExpectTheTypedWordSaved(const fs::path& file, const std::string& original) {
        const auto before = xsession_cases::FileAreas(original, "QZ20M8", CaseFolder() / "ic-data");
        const auto after = xsession_cases::FileAreas(Contents(file), "QZ20M8", CaseFolder() / "ic-data");
        ASSERT_TRUE(before && after) << file << " is no programming file of QZ20M8";
        std::vector<std::uint8_t> code = before->code;
        ASSERT_GE(code.size(), 2u);
        code[1] = 0x12; // the word's high byte, its first two digits shown
        EXPECT_EQ(after->code, code) << "the saved code is not the typed change of the original's";
        EXPECT_EQ(after->option, before->option);
        EXPECT_EQ(after->data, before->data);
    }

    // The program started, a copy of the shipped sample opened and changed: the
    // copy, and what it held before.
    struct Changed {
        fs::path file;
        std::string original;
    };
    Changed OpenAndChange() {
        StartFromPrivateFolder();
        Changed changed{CopySample("QZ20M8.MTP"), {}};
        changed.original = Contents(changed.file);
        if (!HasFatalFailure()) {
            OpenProgrammingFile(changed.file);
            ChangeThroughCodeEdit(changed.file);
        }
        return changed;
    }
};

class ExitSaveTest : public ExitFixture, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitSaveTest, AChangedFileIsOfferedForSaving) {
    const Changed changed = OpenAndChange();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path& file = changed.file;
    const std::string& original = changed.original;
    const pid_t quillon = xsession::WindowProcess(DisplayName(), MainWindow().id);
    ASSERT_GT(quillon, 0);

    ASSERT_NO_FATAL_FAILURE(Leave(GetParam().way));
    Focus(WaitForWindow("Confirm"));
    switch (GetParam().answer) {
    case Answer::DontSave:
        Key("alt+n");
        break;
    case Answer::Save:
        ASSERT_NO_FATAL_FAILURE(SaveOver(AnswerYes(), file));
        break;
    case Answer::CancelChooser: {
        AnswerYes();
        Key("Escape");
        WaitForWindowGone("Save File");
        // The change is still the window's, unsaved: a second exit asks again.
        WaitForWindow(file.filename().string() + "*");
        ExpectQuillonAlive();
        EXPECT_EQ(Contents(file), original);
        ASSERT_NO_FATAL_FAILURE(Leave(GetParam().way));
        Focus(WaitForWindow("Confirm"));
        Key("alt+n");
        break;
    }
    }
    // The program ends on its own once answered.
    const std::optional<int> status = xsession::WaitForExit(quillon, 60s);
    ASSERT_TRUE(status.has_value()) << "quillon did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();
    if (GetParam().answer == Answer::Save) {
        ExpectTheTypedWordSaved(file, original);
    } else {
        EXPECT_EQ(Contents(file), original) << "the file was written without a save";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitSaveTest,
                         ::testing::Values(ExitCase{"menu_save", Way::Menu, Answer::Save},
                                           ExitCase{"menu_dont_save", Way::Menu, Answer::DontSave},
                                           ExitCase{"menu_cancel_chooser", Way::Menu, Answer::CancelChooser},
                                           ExitCase{"box_save", Way::CloseBox, Answer::Save},
                                           ExitCase{"box_dont_save", Way::CloseBox, Answer::DontSave},
                                           ExitCase{"box_cancel_chooser", Way::CloseBox,
                                                    Answer::CancelChooser}),
                         [](const auto& row) { return std::string(row.param.name); });

// File > New > RFID or P-Timer gives the user interface to that window, which the
// program may end in without coming back: a changed file of the main window is
// offered for saving first. Yes saves it and goes on; a chooser cancelled after
// Yes keeps the main window, and the change, as they were.
struct NewWindowCase {
    const char* name;
    const char* keys; // in the File menu
    const char* window;
    bool saved;
};

class NewWindowTest : public ExitFixture, public ::testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewWindowTest, AChangedFileIsOfferedForSavingFirst) {
    const Changed changed = OpenAndChange();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path& file = changed.file;
    const std::string& original = changed.original;

    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key(GetParam().keys);
    Focus(WaitForWindow("Confirm"));
    const XWindow chooser = AnswerYes();
    if (GetParam().saved) {
        ASSERT_NO_FATAL_FAILURE(SaveOver(chooser, file));
        WaitForWindow(GetParam().window);
        ExpectTheTypedWordSaved(file, original);
    } else {
        Key("Escape");
        WaitForWindowGone("Save File");
        EXPECT_TRUE(WaitFor([&](const XWindow& w) {
                        return w.id == MainWindow().id &&
                               w.title.find(file.filename().string() + "*") != std::string::npos;
                    }).has_value())
            << "the main window no longer shows the changed file";
        EXPECT_FALSE(Shown(GetParam().window)) << "the other window took over from an unsaved change";
        EXPECT_EQ(Contents(file), original);
    }
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NewWindowTest,
    ::testing::Values(NewWindowCase{"ptimer_saved", "Right Down Return", "for P-Timer", true},
                      NewWindowCase{"ptimer_chooser_cancelled", "Right Down Return", "for P-Timer", false},
                      NewWindowCase{"rfid_saved", "Right Return", "for RFID", true}),
    [](const auto& row) { return std::string(row.param.name); });

// Leaving the P-Timer window with an option file open there, left by the main
// window's file: the option file is as opened, so the program ends without a
// question, and the file stays as it was.
TEST_F(ExitFixture, ThePTimerWindowEndsWithoutAskingAboutAnUnchangedFile) {
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    const fs::path options = CopySample("QZ38T6.opn");
    const std::string original = Contents(options);
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key("Right Down Return"); // New > P-Timer
    const XWindow window = WaitForWindow("for P-Timer");
    Focus(window);
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key("Down Return"); // Open
    const XWindow chooser = WaitForWindow("Open File");
    Type(options.string());
    Key("Return");
    WaitForWindowGone(chooser.title);
    WaitForWindow("QZ38T6.opn");
    const pid_t quillon = xsession::WindowProcess(DisplayName(), window.id);
    ASSERT_GT(quillon, 0);

    Focus(window);
    Key("Escape"); // the window's Cancel, which is its Exit
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (!status && std::chrono::steady_clock::now() < deadline) {
        ASSERT_FALSE(Shown("Confirm")) << "Exit asked to save a file as it was opened";
        status = xsession::WaitForExit(quillon, 200ms);
    }
    ASSERT_TRUE(status.has_value()) << "Exit did not end quillon";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();
    EXPECT_EQ(Contents(options), original);
}

// Escape in the main window, with the file as opened and with a change: the
// window stays, asks nothing and keeps the change; Exit still ends the program
// afterwards (asking first when the file changed).
struct EscapeCase {
    const char* name;
    bool changed;
};

class EscapeTest : public ExitFixture, public ::testing::WithParamInterface<EscapeCase> {
protected:
    // A window's keys are taken in the order they come: once the menu that alt+f
    // opens is shown, the Escape before it has been handled.
    void EscapeThenOpenTheMenu() {
        Focus(MainWindow());
        Key("Escape alt+f");
        // Shown a second time, the menu comes without its window type.
        const auto menu = WaitFor([&](const XWindow& w) { return w.id != MainWindow().id; }, 10s);
        ASSERT_TRUE(menu.has_value()) << "the File menu never opened after Escape";
        Key("Escape"); // closes the menu only
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        auto menuShown = [&] {
            for (const XWindow& w : Windows()) {
                if (w.id == menu->id) {
                    return true;
                }
            }
            return false;
        };
        while (menuShown() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_FALSE(menuShown()) << "Escape did not close the menu";
    }
};

TEST_P(EscapeTest, EscapeLeavesTheWindowOpen) {
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    const fs::path file = CopySample("QZ20M8.MTP");
    const std::string original = Contents(file);
    OpenProgrammingFile(file);
    if (GetParam().changed) {
        ASSERT_NO_FATAL_FAILURE(ChangeThroughCodeEdit(file));
    }
    const pid_t quillon = xsession::WindowProcess(DisplayName(), MainWindow().id);
    ASSERT_GT(quillon, 0);

    ASSERT_NO_FATAL_FAILURE(EscapeThenOpenTheMenu());
    ASSERT_NO_FATAL_FAILURE(EscapeThenOpenTheMenu()); // and again, once the menu had the keys
    ExpectQuillonAlive();
    for (const XWindow& w : Windows()) {
        EXPECT_EQ(w.title.find("Confirm"), std::string::npos) << "Escape asked to save the file";
    }
    const std::string title = file.filename().string() + (GetParam().changed ? "*" : "");
    EXPECT_TRUE(WaitFor(
                    [&](const XWindow& w) {
                        return w.id == MainWindow().id && w.title.find(title) != std::string::npos;
                    },
                    10s)
                    .has_value())
        << "the window no longer names the file as it was";

    // Exit still ends it; a changed file is offered for saving first.
    ASSERT_NO_FATAL_FAILURE(Leave(Way::Menu));
    if (GetParam().changed) {
        Focus(WaitForWindow("Confirm"));
        Key("alt+n");
    }
    const std::optional<int> status = xsession::WaitForExit(quillon, 60s);
    ASSERT_TRUE(status.has_value()) << "Exit did not end quillon";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();
    EXPECT_EQ(Contents(file), original);
}

INSTANTIATE_TEST_SUITE_P(Files, EscapeTest,
                         ::testing::Values(EscapeCase{"unchanged", false}, EscapeCase{"changed", true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
