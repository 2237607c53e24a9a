// A script drives command mode while the user has one of the window's own dialogs
// or questions open: the package dialog of Select IC, the IC's warning before it,
// Code Edit, the upload's offer to save, the choosers, and the dialogs of the
// P-Timer and RFID windows. Every command that would read what the dialog holds
// half-way, change it, save, open, download, run or end the program is refused
// with a text naming the dialog; the user's file on disk, the image, the writer and
// the chip stay as they were. Once the dialog is answered the same commands run.
#include "tests/xsession/cmdmode_console.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace cmdmode_dialog_wait {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;
using xsession_cases::Contents;
using xsession_cases::kPackageTitle;

struct Refused {
    ULONG_PTR code;
    std::optional<std::string> text;
    std::uint32_t failure = 0;
};

class CmdModeDialogWait : public cmdmode_console::CmdModeSession {
protected:
    // `quillon` with its temporary files in the case's folder (an IC selection makes
    // its file there), the console connected to it.
    void Start(std::vector<std::string> env = {}) {
        fs::create_directories(TempFolder());
        env.push_back("TMPDIR=" + TempFolder().string());
        ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder({.env = env}));
        m_console->FindMainWindow(xsession::kPatience);
        ASSERT_EQ(Await("the search for the main window"), 1u) << "the main window cannot be found";
        ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    }
    // A command sent while a window the case opened is shown: its answer, and what
    // was said meanwhile is all the command said.
    std::uint32_t Answer(ULONG_PTR code, const std::optional<std::string>& text = std::nullopt) {
        m_console->ForgetTexts();
        m_console->Send(code, text);
        return Await("command " + std::to_string(code), false);
    }
    // Each command is refused, saying that `window` waits on `dialog`.
    void ExpectRefused(const std::vector<Refused>& commands, const std::string& dialog,
                       const std::string& window = "The main window") {
        for (const Refused& c : commands) {
            EXPECT_EQ(Answer(c.code, c.text), c.failure) << c.code << " said:\n" << Texts();
            EXPECT_TRUE(Said(window)) << c.code << " said:\n" << Texts();
            EXPECT_TRUE(Said("is busy: it waits for an answer in \"" + dialog + "\"")) << c.code << " said:\n"
                                                                                       << Texts();
        }
    }
    bool SaidBusy() { return Said("is busy"); }
    // A shown window left with `keys`; returns once no window's title holds
    // `titlePart` (by default its whole title).
    void LeaveWindow(const XWindow& window, const std::string& keys, const std::string& titlePart = {}) {
        Focus(window);
        Key(keys);
        WaitForWindowGone(titlePart.empty() ? window.title : titlePart);
    }
    // The window, its dialog left, answers a read again and says nothing of being busy.
    // The window may still act on the dialog's answer a moment after it went: until
    // then it is rightly busy.
    void ExpectAnswersAgain() {
        EXPECT_TRUE(xsession_cases::WaitUntil([&] {
            return Answer(CMDMODE_READ_ROM, "Program=3") != CMDMODE_FAIL;
        })) << Texts();
        EXPECT_FALSE(SaidBusy()) << Texts();
    }
    // `file` opened and downloaded by the script.
    void OpenAndDownload(const std::string& file) {
        ASSERT_EQ(Command(CMDMODE_OPEN, file), 1u) << Texts();
        ASSERT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    }
    // File > New > `newKeys` in the main window, the window of `title` that opens,
    // and its own File > Open chooser.
    void OpenNewWindowsChooser(const std::string& newKeys, const std::string& title, const std::string& shot,
                               XWindow& window, XWindow& chooser) {
        Focus(MainWindow());
        ASSERT_TRUE(OpenMenu("alt+f").has_value());
        Key(newKeys);
        window = WaitForWindow(title);
        ASSERT_NE(window.id, 0u);
        WaitUntilPainted(window, shot);
        Focus(window);
        ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "the window's File did not open";
        Key("Down Return"); // Open, below New
        chooser = WaitForWindow("Open");
        ASSERT_NE(chooser.id, 0u);
    }
    // Word `word` of the chip's code area, low byte first.
    std::vector<unsigned char> ChipWord(int word) {
        return cmdmode_console::HexBytes(
            Sim("chip writer=1 area=0 offset=" + std::to_string(2 * word) + " length=2"));
    }
};

// ---- Select IC and Process: the IC's warning, then the package dialog ---------------

struct SelectCase {
    const char* name;
    const char* ic;
    bool warned; // "Warning!!!" comes before the package dialog
};
void PrintTo(const SelectCase& c, std::ostream* out) {
    *out << c.name;
}

class SelectIcPackageWait : public CmdModeDialogWait, public ::testing::WithParamInterface<SelectCase> {};

// The user's file, opened and downloaded by the script, then File > Select IC and
// Process from the window: while the warning and then the package dialog wait,
// Save does not write the chosen IC's empty image over the user's file, and no
// edit, open, download, program or exit is taken.
TEST_P(SelectIcPackageWait, NothingIsSavedOpenedDownloadedOrProgrammed) {
    const SelectCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string user = Sample("QZ20M8_PACKAGE8DIP.MTP");
    const std::string other = Sample("other.MTP");
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload(user));
    const std::uint32_t word3 = Command(CMDMODE_READ_ROM, "Program=3");
    ASSERT_NE(word3, CMDMODE_FAIL) << Texts();
    const std::string userBytes = Contents(user);
    const std::string stores = Stores();
    const fs::path elsewhere = CaseFolder() / "elsewhere.MTP";

    Focus(MainWindow());
    ASSERT_NO_FATAL_FAILURE(ChooseIc(c.ic));
    if (c.warned) {
        const XWindow warning = WaitForWindow("Warning!!!");
        ASSERT_NE(warning.id, 0u);
        ExpectRefused({{CMDMODE_SAVE, std::nullopt}, {CMDMODE_SAVE_AS, elsewhere.string()}}, "Warning!!!");
        Focus(warning);
        Key("Return");
        WaitForWindowGone("Warning!!!");
    }
    const XWindow package = WaitForWindow(kPackageTitle);
    ASSERT_NE(package.id, 0u) << "the package dialog never came";
    ExpectRefused({{CMDMODE_SAVE, std::nullopt},
                   {CMDMODE_SAVE_AS, elsewhere.string()},
                   {CMDMODE_MODIFY_ROM, "Program=3:0x2222"},
                   {CMDMODE_READ_ROM, "Program=3", CMDMODE_FAIL},
                   {CMDMODE_OPEN, other},
                   {CMDMODE_DOWNLOAD, std::nullopt},
                   {CMDMODE_PROGRAM, std::nullopt},
                   {CMDMODE_SELECT_IC, "QZ20M8"},
                   {CMDMODE_EXIT, std::nullopt}},
                  kPackageTitle);
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_EQ(Stores(), stores) << "the writer was sent something";
    EXPECT_EQ(xsession_cases::ChipAreaBlank(Sim("state"), 0), std::optional<bool>(true)) << Sim("state");
    ExpectQuillonAlive();

    // The dialog left, the window answers again (with the chosen IC's image).
    LeaveWindow(package, "Escape", kPackageTitle);
    // The selection keeps the chosen IC's file a moment after the dialog went: until
    // then the window still acts on the IC dialog's answer, rightly busy.
    ExpectAnswersAgain();
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Ics, SelectIcPackageWait,
                         ::testing::Values(SelectCase{"AnotherIcWithItsWarning", "QX31D7", true},
                                           SelectCase{"TheFilesOwnIc", "QZ20M8", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the window acting on a dialog's answer --------------------------------------------

// The case's writer-sim, found by the socket it serves.
pid_t SimPid(const std::string& socket) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find("writer-sim") != std::string::npos && line.find(socket) != std::string::npos)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return -1;
}

// A request of the window's waits, unread, on the simulator's side of its socket.
bool RequestWaitsAt(const std::string& socket) {
    const std::unique_ptr<FILE, int (*)(FILE*)> ss(::popen("ss -xn 2>/dev/null", "r"), &::pclose);
    if (!ss)
        return false;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, ss.get()) != nullptr) {
        std::istringstream fields(buffer);
        std::string netid, state, local;
        long recvQ = 0, sendQ = 0;
        if (fields >> netid >> state >> recvQ >> sendQ >> local && recvQ > 0 && local.rfind(socket, 0) == 0)
            return true;
    }
    return false;
}

// The case's simulator stopped while the window's next poll of the writer waits on
// it; continued when it ends.
class PollHeld {
public:
    explicit PollHeld(const std::string& socket) : m_pid(SimPid(socket)) {
        if (m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0)
            m_held = xsession_cases::WaitUntil([&] { return RequestWaitsAt(socket); });
    }
    ~PollHeld() { Release(); }
    PollHeld(const PollHeld&) = delete;
    PollHeld& operator=(const PollHeld&) = delete;
    bool Held() const { return m_held; }
    void Release() {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }

private:
    pid_t m_pid;
    bool m_held = false;
};

// The commands that would act under a window still acting on a dialog's answer.
const std::vector<Refused> kUnderAnAnswer = {{CMDMODE_MODIFY_ROM, "Program=3:0x2222"},
                                             {CMDMODE_MODIFY_ALL_ROM, "Program=0x1111"},
                                             {CMDMODE_READ_ROM, "Program=3", CMDMODE_FAIL},
                                             {CMDMODE_SAVE, std::nullopt},
                                             {CMDMODE_SET_PROG_MODE, "S"}};

// Select IC and Process, once its dialog is answered, empties the window's record;
// a poll of the writer that runs then is waited for first, the window serving what
// comes meanwhile. The edit a script sends in that moment would be taken and then
// thrown away with the record (and a Save then wrote it into the user's file): it is
// refused, naming the dialog whose answer the window is acting on, and the package
// dialog then comes as it would.
TEST_F(CmdModeDialogWait, TheSelectionsWaitForThePollRefusesEdits) {
    ASSERT_NO_FATAL_FAILURE(Start({"PINDLE_TIMEOUT_MS=40000"}));
    const std::string user = Sample("QZ20M8_PACKAGE8DIP.MTP");
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload(user));
    const std::string userBytes = Contents(user);
    PollHeld poll(SimSocket());
    ASSERT_TRUE(poll.Held()) << "no poll of the writer came";
    Focus(MainWindow());
    ASSERT_NO_FATAL_FAILURE(ChooseIc("QZ10A1"));
    ExpectRefused(kUnderAnAnswer, "IC Select");
    poll.Release();
    const XWindow package = WaitForWindow(kPackageTitle);
    ASSERT_NE(package.id, 0u) << "the package dialog never came";
    LeaveWindow(package, "Escape", kPackageTitle);
    // The selection has ended: the window answers again.
    ExpectAnswersAgain();
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    ExpectQuillonAlive();
}

// File > Open: the file chosen, the window forgets the one it shows once a running
// poll has ended. An edit or a Save sent then is refused naming the chooser, and
// the chosen file is what the window then holds.
TEST_F(CmdModeDialogWait, TheOpensWaitForThePollRefusesEdits) {
    ASSERT_NO_FATAL_FAILURE(Start({"PINDLE_TIMEOUT_MS=40000"}));
    const std::string user = Sample("QZ20M8_PACKAGE8DIP.MTP");
    const std::string chosen = Sample("chosen.MTP");
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload(user));
    const std::uint32_t word3 = Command(CMDMODE_READ_ROM, "Program=3");
    ASSERT_NE(word3, CMDMODE_FAIL) << Texts();
    ASSERT_NE(word3, 0x2222u);
    const std::string userBytes = Contents(user);
    PollHeld poll(SimSocket());
    ASSERT_TRUE(poll.Held()) << "no poll of the writer came";
    Focus(MainWindow());
    const XWindow chooser = PressForWindow("ctrl+o", "Open File");
    ASSERT_NE(chooser.id, 0u) << "File > Open showed no chooser";
    Type(chosen);
    Key("Return");
    WaitForWindowGone(chooser.title);
    ExpectRefused(kUnderAnAnswer, "Open File");
    poll.Release();
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return Answer(CMDMODE_READ_ROM, "Program=3") == word3; }))
        << Texts();
    EXPECT_FALSE(SaidBusy()) << Texts();
    EXPECT_NE(WaitForWindow("chosen.MTP").id, 0u) << "the chosen file is not the window's";
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    EXPECT_TRUE(Contents(chosen) == userBytes) << "the chosen file was written";
    ExpectQuillonAlive();
}

// File > a recent file: no dialog, but the same wait for a running poll before the
// shown file is forgotten. A command sent then is refused as one sent while the
// window works, and the recent file is what the window then shows.
TEST_F(CmdModeDialogWait, ARecentFilesWaitForThePollRefusesEdits) {
    ASSERT_NO_FATAL_FAILURE(Start({"PINDLE_TIMEOUT_MS=40000"}));
    const std::string recent = Sample("recent.MTP");
    const std::string user = Sample("QZ20M8_PACKAGE8DIP.MTP");
    ASSERT_EQ(Command(CMDMODE_OPEN, recent), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload(user));
    const std::string userBytes = Contents(user);
    PollHeld poll(SimSocket());
    ASSERT_TRUE(poll.Held()) << "no poll of the writer came";
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
    Key("2"); // recent.MTP, below the file open now
    for (const Refused& c : kUnderAnAnswer) {
        EXPECT_EQ(Answer(c.code, c.text), c.failure) << c.code << " said:\n" << Texts();
        EXPECT_TRUE(Said("The main window is busy")) << c.code << " said:\n" << Texts();
    }
    poll.Release();
    EXPECT_NE(WaitForWindow("recent.MTP").id, 0u) << "the recent file is not the window's";
    ExpectAnswersAgain();
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    ExpectQuillonAlive();
}

// ---- Code Edit ----------------------------------------------------------------------

// Tool > Code Edit open: ModifyROM is refused rather than taken and then undone by
// the dialog's OK, ReadROM reads nothing the dialog may change, and Exit does not
// end the program under it. After OK, ModifyROM's word is what Program puts on the
// chip.
TEST_F(CmdModeDialogWait, CodeEditOpenRefusesEditsAndExitThenTheEditReachesTheChip) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Its name gives the package the download takes.
    const std::string user = Sample("QZ20M8_PACKAGE8DIP.MTP");
    ASSERT_EQ(Command(CMDMODE_OPEN, user), 1u) << Texts();
    const std::uint32_t word3 = Command(CMDMODE_READ_ROM, "Program=3");
    ASSERT_NE(word3, CMDMODE_FAIL);
    ASSERT_NE(word3, 0x2222u);
    const std::string userBytes = Contents(user);

    const std::optional<XWindow> editor = OpenCodeEdit();
    ASSERT_TRUE(editor.has_value()) << "Code Edit never opened";
    ExpectRefused({{CMDMODE_MODIFY_ROM, "Program=3:0x2222"},
                   {CMDMODE_MODIFY_ALL_ROM, "Program=0x1111"},
                   {CMDMODE_READ_ROM, "Program=3", CMDMODE_FAIL},
                   {CMDMODE_GET_FIRST_EMPTY, "Program", CMDMODE_FAIL},
                   {CMDMODE_SAVE, std::nullopt},
                   {CMDMODE_DOWNLOAD, std::nullopt},
                   {CMDMODE_PROGRAM, std::nullopt},
                   {CMDMODE_EXIT, std::nullopt}},
                  "Code Edit");
    EXPECT_FALSE(Holds(0)) << "an image was sent: " << Sim("state");
    // OK takes the dialog's image, unchanged.
    Click(*editor, 572, 397);
    WaitForWindowGone("Code Edit");
    ExpectQuillonAlive();
    EXPECT_EQ(Command(CMDMODE_READ_ROM, "Program=3"), word3) << Texts();

    ASSERT_EQ(Command(CMDMODE_MODIFY_ROM, "Program=3:0x2222"), 1u) << Texts();
    ASSERT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_EQ(Command(CMDMODE_PROGRAM), 1u) << Texts();
    EXPECT_EQ(ChipWord(3), (std::vector<unsigned char>{0x22, 0x22})) << Sim("state");
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    ExpectQuillonAlive();
}

// ---- Security Mode: the firmware warning, then Update F/W ------------------------------

// A writer on security firmware and Security Mode switched on and off again: while
// the warning that the firmware does not fit, and then Update F/W, wait, neither
// ModifyROM nor Open nor Download is taken.
TEST_F(CmdModeDialogWait, TheSecurityFirmwareWarningAndItsUpdateHoldTheImage) {
    Sim("set writer=1 type=1 fw=0xF501");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    // Setting > Security Mode > On, then Off: the menu opens on its first entry
    // that can be chosen, in security mode Security Mode itself.
    for (const char* keys : {"Down Down Down Right Return", "Right Down Return"}) {
        Focus(MainWindow());
        Key("alt+s");
        ASSERT_TRUE(WaitFor([&](const XWindow& w) { return w.id != MainWindow().id; }).has_value())
            << "the Setting menu never opened";
        Key(keys);
    }
    const XWindow warning = WaitForWindow("Warning");
    ASSERT_NE(warning.id, 0u) << "switching the mode off said nothing of the firmware";
    ExpectRefused({{CMDMODE_MODIFY_ROM, "Program=3:0x2222"}, {CMDMODE_OPEN, Sample("QZ20M8.MTP")}},
                  warning.title);
    Focus(warning);
    Key("Return");
    const XWindow update = WaitForWindow(xsession_cases::kUpdateTitle);
    ASSERT_NE(update.id, 0u) << "Update F/W never opened";
    ExpectRefused({{CMDMODE_MODIFY_ROM, "Program=3:0x2222"}, {CMDMODE_DOWNLOAD, std::nullopt}}, update.title);
    LeaveWindow(update, "Escape", xsession_cases::kUpdateTitle);
    // Left, the window opens the file and takes the edit.
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return Answer(CMDMODE_OPEN, Sample("QZ20M8.MTP")) == 1; }))
        << Texts();
    EXPECT_EQ(Answer(CMDMODE_MODIFY_ROM, "Program=3:0x2222"), 1u) << Texts();
    EXPECT_EQ(Answer(CMDMODE_READ_ROM, "Program=3"), 0x2222u) << Texts();
    ExpectQuillonAlive();
}

// ---- Smart Programming Setting ------------------------------------------------------

// The main window's Smart Programming Setting open over a downloaded file: Save,
// an edit and Exit are refused, the text naming the main window and the dialog.
TEST_F(CmdModeDialogWait, SmartProgrammingSettingIsNamedAsTheMainWindowsDialog) {
    constexpr const char* kSmartTitle = "Smart Programming Setting";
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string user = Sample("QZ20M8_PACKAGE8DIP.MTP");
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload(user));
    const std::string userBytes = Contents(user);
    Click(MainWindow(), 226, 177); // Smart Programming Setting
    const XWindow smart = WaitForWindow(kSmartTitle);
    ASSERT_NE(smart.id, 0u) << "Smart Programming Setting never opened";
    ExpectRefused({{CMDMODE_SAVE, std::nullopt},
                   {CMDMODE_MODIFY_ROM, "Program=3:0x2222"},
                   {CMDMODE_PROGRAM, std::nullopt},
                   {CMDMODE_EXIT, std::nullopt}},
                  kSmartTitle);
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    LeaveWindow(smart, "Escape", kSmartTitle);
    ExpectAnswersAgain();
    ExpectQuillonAlive();
}

// ---- the upload's offer to save -------------------------------------------------------

// File > Upload while the user's file of another IC is open: while "Do you wish to
// save the uploaded data as file ?" waits, Save and Save As write nothing and the
// user's file keeps its bytes.
TEST_F(CmdModeDialogWait, TheUploadsQuestionKeepsTheUsersFile) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The writer holds a download of QZ20M8 that may be uploaded.
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload(Sample("QZ20M8_PACKAGE8DIP.MTP")));
    // Setting > Download Setting > Lock Upload unticked: the window downloads again
    // without the lock, asking for the package unless it knows it.
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+s").has_value());
    Key("Right Down Down Return");
    if (const auto package = WaitFor([](const XWindow& w) { return w.title == kPackageTitle; }, 10s)) {
        // The package the file's name gives, 8DIP, is the first row of the list.
        Focus(*package);
        Key("Tab Home");
        Key("Return");
        WaitForWindowGone(kPackageTitle);
    }
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    const fs::path user = CaseFolder() / "mine.OTP";
    fs::copy_file(fs::path(std::getenv("QUILLON_BIN_DIR")) / "samples" / "QZ12S5.OTP", user);
    const std::string userBytes = Contents(user);
    ASSERT_EQ(Command(CMDMODE_OPEN, user.string()), 1u) << Texts();
    const fs::path elsewhere = CaseFolder() / "elsewhere.OTP";

    // File > Upload (Ctrl+U is the IC box's own key while it has the keyboard).
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
    Key("Down Down Down Down Down Return");
    const XWindow offer = WaitForWindow("Confirm");
    ASSERT_NE(offer.id, 0u) << "the upload offered no save";
    ExpectRefused({{CMDMODE_SAVE, std::nullopt},
                   {CMDMODE_SAVE_AS, elsewhere.string()},
                   {CMDMODE_UPLOAD, user.string()},
                   {CMDMODE_OPEN, user.string()},
                   {CMDMODE_READ_ROM, "Program=3", CMDMODE_FAIL},
                   {CMDMODE_EXIT, std::nullopt}},
                  "Confirm");
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    EXPECT_FALSE(fs::exists(elsewhere));
    LeaveWindow(offer, "alt+n", "Confirm");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the upload never ended";
    EXPECT_TRUE(Contents(user) == userBytes) << "the user's file was written";
    // Answered, the window saves where it is told.
    EXPECT_EQ(Command(CMDMODE_SAVE_AS, elsewhere.string()), 1u) << Texts();
    EXPECT_TRUE(fs::exists(elsewhere));
    ExpectQuillonAlive();
}

// ---- the main window's other dialogs --------------------------------------------------

struct DialogCase {
    const char* name;
    const char* keys;  // pressed in the main window
    const char* title; // of the dialog they open
};
void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

class MainDialogWait : public CmdModeDialogWait, public ::testing::WithParamInterface<DialogCase> {};

// While the dialog waits, Save As writes nothing; once it is left, the same Save As writes.
TEST_P(MainDialogWait, SaveAsWaitsForTheDialog) {
    const DialogCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    const fs::path saved = CaseFolder() / "saved.MTP";
    Focus(MainWindow());
    const XWindow dialog = PressForWindow(c.keys, c.title);
    ASSERT_NE(dialog.id, 0u) << c.keys << " opened no \"" << c.title << "\"";
    ExpectRefused({{CMDMODE_SAVE_AS, saved.string()}, {CMDMODE_SET_PROG_MODE, "S"}}, dialog.title);
    EXPECT_FALSE(fs::exists(saved));
    LeaveWindow(dialog, "Escape");
    // A download the dialog belonged to ends on its worker a moment after the
    // dialog went: until then the window is rightly still busy.
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return Answer(CMDMODE_SAVE_AS, saved.string()) == 1; }))
        << Texts();
    EXPECT_TRUE(fs::exists(saved));
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, MainDialogWait,
                         ::testing::Values(DialogCase{"OpenChooser", "ctrl+o", "Open File"},
                                           DialogCase{"IcSelect", "ctrl+i", "IC Select"},
                                           DialogCase{"DownloadPackage", "ctrl+d", kPackageTitle}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the P-Timer and RFID windows -------------------------------------------------------

// The P-Timer window's File > Open chooser and its question before a new file: Save
// As, which the window answers itself, is refused naming the window and what it
// waits on; answered, the window saves.
TEST_F(CmdModeDialogWait, ThePTimerWindowsChooserHoldsItsCommands) {
    ASSERT_NO_FATAL_FAILURE(Start());
    XWindow ptimer, chooser;
    ASSERT_NO_FATAL_FAILURE(OpenNewWindowsChooser("Right Down Return", // New > P-Timer
                                                  "for P-Timer", "xsession-cmdmode-wait-ptimer", ptimer,
                                                  chooser));
    const fs::path saved = CaseFolder() / "timer.OPN";
    ExpectRefused({{CMDMODE_SAVE_AS, saved.string()}, {CMDMODE_EXIT, std::nullopt}}, chooser.title,
                  "for P-Timer");
    EXPECT_FALSE(fs::exists(saved));
    LeaveWindow(chooser, "Escape");
    EXPECT_EQ(Answer(CMDMODE_SAVE_AS, saved.string()), 1u) << Texts();
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_FALSE(SaidBusy()) << Texts();

    // A choice changed, then File > New: while "Save Prompt" asks whether to save the
    // change, Save As writes nothing.
    Click(ptimer, 134, 74); // OSC, the table's first row
    Key("Down Return");
    // Shown a second time, the menu comes without its window type: it is the window
    // that is neither of the two.
    Focus(ptimer);
    Key("alt+f");
    ASSERT_TRUE(WaitFor([&](const XWindow& w) { return w.id != ptimer.id && w.id != MainWindow().id; }, 10s))
        << "the window's File did not open";
    Key("Right Down Return"); // New
    const XWindow prompt = WaitForWindow("Save Prompt");
    ASSERT_NE(prompt.id, 0u) << "the changed choice was not offered for saving";
    const fs::path again = CaseFolder() / "again.OPN";
    ExpectRefused({{CMDMODE_SAVE_AS, again.string()}, {CMDMODE_OPEN, saved.string()}}, prompt.title,
                  "for P-Timer");
    EXPECT_FALSE(fs::exists(again));
    LeaveWindow(prompt, "alt+n", "Save Prompt");
    EXPECT_EQ(Answer(CMDMODE_SAVE_AS, again.string()), 1u) << Texts();
    EXPECT_TRUE(fs::exists(again));
    ExpectQuillonAlive();
}

// The RFID window's File > Open chooser: a device-description edit, which the main
// window answers while the RFID window is in front, is refused naming the chooser;
// a file comparison, which reads only the two files, is answered.
TEST_F(CmdModeDialogWait, TheRfidWindowsChooserHoldsTheMainWindowsEdits) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    XWindow rfid, chooser;
    ASSERT_NO_FATAL_FAILURE(OpenNewWindowsChooser("Right Return", // New > RFID
                                                  "for RFID", "xsession-cmdmode-wait-rfid", rfid, chooser));
    ExpectRefused({{CMDMODE_MODIFY_DDF, "DeviceName=X"}, {CMDMODE_MODIFY_RC, "RC0=1"}}, chooser.title,
                  "for RFID");
    const std::string sample = Sample("compared.MTP");
    EXPECT_EQ(Answer(CMDMODE_FILE_COMPARE, "\"" + sample + "\" \"" + sample + "\""), 1u) << Texts();
    EXPECT_FALSE(SaidBusy()) << Texts();
    LeaveWindow(chooser, "Escape");
    Answer(CMDMODE_MODIFY_RC, "RC0=1");
    EXPECT_FALSE(SaidBusy()) << Texts();
    ExpectQuillonAlive();
}

} // namespace
} // namespace cmdmode_dialog_wait
