// The smart-programming dialog offscreen: what the rules decide shows in its
// controls, the user's clicks and typing reach the rules, the writer's messages
// reach it through its window handle, and closing asks as it must.
#include "smart_view_fixture.h"

#include "platform/paths.h"
#include "platform/winmsg.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/qtview/RangDlg.h"
#include "tessaro/qtview/SpecialDataDlg.h"
#include "tessaro/settings/RangeList.h"
#include "tessaro/settings/SpcFile.h"

#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <span>

#include <gtest/gtest.h>

namespace tessaro::test {
namespace {

using namespace smartdlg;

// ---- lists ---------------------------------------------------------------------------

struct ListCase {
    // The IC name passed to Open; it also names the test case.
    const char* ic;
    // The rows expected in the available list, in order.
    std::vector<std::string> available;
};

class SmartViewLists : public SmartViewTest, public ::testing::WithParamInterface<ListCase> {};

// The available list shows exactly the IC's operations in order, and the current list starts
// empty.
TEST_P(SmartViewLists, ShowsTheOperationsTheIcOffers) {
    Open(GetParam().ic, DialogKind::Normal);
    EXPECT_EQ(Rows(IDC_LIST_ALL), GetParam().available);
    EXPECT_TRUE(Rows(IDC_LIST_NOW).empty());
}

// QZ12S5 has no Erase, and QZ24E2 has no Blank Check and no Lock, so the lists differ from
// QZ20M8's six rows.
INSTANTIATE_TEST_SUITE_P(
    Ics, SmartViewLists,
    ::testing::Values(ListCase{"QZ20M8",
                               {"Erase", "Blank Check", "Program", "Verify", "User Specified Data", "Lock"}},
                      ListCase{"QZ12S5", {"Blank Check", "Program", "Verify", "User Specified Data", "Lock"}},
                      ListCase{"QZ24E2", {"Erase", "Program", "Verify", "User Specified Data"}}),
    [](const auto& p) { return std::string(p.param.ic); });

TEST_F(SmartViewTest, AddingAndRemovingByClicksAndDoubleClicks) {
    Open("QZ20M8", DialogKind::Normal);
    // Adding Program also brings Verify into the current list, as the check below shows.
    Add("Program");
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
    EXPECT_TRUE(View().isVisible());
    // Verify stays while Program is chosen; Program goes by a double click.
    ClickRow(IDC_LIST_NOW, "Verify");
    // Remove with Verify selected changes nothing while Program is still in the list.
    Click(IDC_REMOVE);
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
    // A double click is a press and a double-click event on the same row.
    auto* now = Ctl<QListWidget>(IDC_LIST_NOW);
    // The click point is the centre of row 0, which is Program after the add above.
    const QPoint program = now->visualItemRect(now->item(0)).center();
    QTest::mouseClick(now->viewport(), Qt::LeftButton, {}, program);
    QTest::mouseDClick(now->viewport(), Qt::LeftButton, {}, program);
    // Only Verify is left, so the double click removed Program and did not take Verify with it.
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Verify"}));
    // "Reset All" pressed through the window handle, as a WM_COMMAND from the control.
    SendMessage(View().GetSafeHwnd(), WM_COMMAND, IDC_RESET_ALL, 0);
    EXPECT_TRUE(Rows(IDC_LIST_NOW).empty());
}

// ---- enabling ------------------------------------------------------------------------

struct EnablingCase {
    // Names the generated test case.
    const char* name;
    // The operation added after Program and then selected.
    const char* op;
    // Whether the dialog opens with a partial-programming setting.
    bool partial;
    // Pairs of a control id and whether it must be enabled; controls not listed are not checked.
    std::vector<std::pair<int, bool>> enabled;
};

class SmartViewEnabling : public SmartViewTest, public ::testing::WithParamInterface<EnablingCase> {};

// Program is always added first, so Verify and User Specified Data have the list context they
// need. Clicking the operation's row makes the dialog show that operation's areas.
TEST_P(SmartViewEnabling, TheSelectedOperationsAreasAreUsableAsTheRulesSay) {
    // The same three values the writer test gives bEnable, dwStartAddr and dwEndAddr.
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    Open("QZ20M8", DialogKind::Normal, GetParam().partial ? &partial : nullptr);
    Add("Program");
    Add(GetParam().op);
    ClickRow(IDC_LIST_NOW, GetParam().op);
    for (const auto& [id, enabled] : GetParam().enabled)
        EXPECT_EQ(Ctl(id)->isEnabled(), enabled) << "control " << id;
}

INSTANTIATE_TEST_SUITE_P(
    Areas, SmartViewEnabling,
    ::testing::Values(
        EnablingCase{"Program",
                     "Program",
                     false,
                     {{IDC_CODE, true}, {IDC_PROG_RANGE, true}, {IDC_OPTION, true}, {IDC_SETTING, false}}},
        EnablingCase{"Verify", "Verify", false, {{IDC_PROG_ALL, false}, {IDC_PROG_RANGE, false}}},
        EnablingCase{"ProgramPartial", "Program", true, {{IDC_OPTION, false}, {IDC_PROG_ALL, false}}},
        EnablingCase{"UserData", "User Specified Data", false, {{IDC_CODE, false}, {IDC_SETTING, true}}}),
    [](const auto& p) { return std::string(p.param.name); });

// With a partial setting, selecting Program shows the range choice already made, with Program All
// unchecked.
TEST_F(SmartViewTest, PartialSettingShowsProgramsRangeWhenItOpens) {
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    Open("QZ20M8", DialogKind::Normal, &partial);
    Add("Program");
    ClickRow(IDC_LIST_NOW, "Program");
    EXPECT_TRUE(Ctl<QAbstractButton>(IDC_CODE)->isChecked());
    EXPECT_TRUE(Ctl<QAbstractButton>(IDC_PROG_RANGE)->isChecked());
    EXPECT_FALSE(Ctl<QAbstractButton>(IDC_PROG_ALL)->isChecked());
}

// Select must be enabled under a partial setting, and it opens the range dialog as a modal window.
TEST_F(SmartViewTest, SelectOpensTheRangeDialogOnTheOperationsList) {
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    Open("QZ20M8", DialogKind::Normal, &partial);
    Add("Program");
    ClickRow(IDC_LIST_NOW, "Program");
    // A copy of Program's range list, taken so the list can be compared after the range dialog is
    // cancelled.
    const std::vector<BYTE> before = core->m_CurOperation.Program.pbyProgram;
    ASSERT_TRUE(Ctl(IDC_PROG_SELECT)->isEnabled());
    std::string opened;
    // Click blocks inside the modal dialog's own loop, so a zero-delay timer is the way to reach
    // that dialog. It records the title and rejects the dialog.
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<qtview::CRangDlg*>(QApplication::activeModalWidget())) {
            opened = dlg->windowTitle().toStdString();
            dlg->reject();
        }
    });
    Click(IDC_PROG_SELECT);
    // A non-empty title proves the range dialog was really opened, not just that nothing failed.
    EXPECT_FALSE(opened.empty());
    EXPECT_EQ(core->m_CurOperation.Program.pbyProgram, before); // Cancel keeps the list
}

// ---- writer messages ----------------------------------------------------------------------

TEST_F(SmartViewTest, WriterMessagesReachTheStatusAndTheBar) {
    Open("QZ20M8", DialogKind::Normal);
    const HWND hwnd = View().GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    // A range of 0 to 200, passed by address; the checks right after rely on each SendMessage
    // being handled before it returns.
    const int range[2] = {0, 200};
    SendMessage(hwnd, WM_FUN_MESSAGE, FUN_MSG_RANGE, reinterpret_cast<LPARAM>(range));
    // 150 inside the range set above, so the bar's value is expected to be 150.
    SendMessage(hwnd, WM_FUN_MESSAGE, FUN_MSG_POS, 150);
    const char text[] = "Writer is busy";
    SendMessage(hwnd, WM_FUN_MESSAGE, 0x101, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Ctl<QProgressBar>(IDC_PROGRESS)->maximum(), 200);
    EXPECT_EQ(Ctl<QProgressBar>(IDC_PROGRESS)->value(), 150);
    EXPECT_EQ(Ctl<QLabel>(IDC_STATUS)->text().toStdString(), text);
    // The application's counters go to the dialog while it is the current window.
    app().UpdatePC(1, 1);
    EXPECT_EQ(Ctl<QLineEdit>(1273)->text().toStdString(), "1");
}

// ---- closing -----------------------------------------------------------------------------

struct CloseCase {
    // Names the generated test case.
    const char* name;
    // Whether the writer is busy; it sets m_bCanCloseProgram to 0.
    bool running;
    // Whether Program is added, which makes the set unsaved.
    bool modified;
    // What the next message box is answered with.
    int answer;
    // The captions of the message boxes shown, in order.
    std::vector<std::string> captions; // of the boxes asked, in order
    // Whether the dialog is expected to have closed.
    bool closed;
};

class SmartViewClosing : public SmartViewTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SmartViewClosing, QuitAsksAsNeeded) {
    const CloseCase& c = GetParam();
    Open("QZ20M8", DialogKind::Normal);
    if (c.modified)
        Add("Program");
    // m_bCanCloseProgram set to 0 means the writer is running, and 1 means the dialog may close.
    app().m_bCanCloseProgram.store(c.running ? 0 : 1);
    // Cleared so that only the boxes shown by Quit are counted.
    m_boxes.clear();
    m_nextAnswer = c.answer;
    Click(IDC_QUIT);
    std::vector<std::string> captions;
    for (const BoxCall& box : m_boxes)
        captions.push_back(box.caption);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(View().isVisible(), !c.closed);
    if (c.closed) {
        // The dialog closes with IDCANCEL whether nothing changed or the save was declined with
        // IDNO.
        EXPECT_EQ(View().result(), IDCANCEL);
    }
    // Restored so that later tests are not refused on close.
    app().m_bCanCloseProgram.store(1);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, SmartViewClosing,
    ::testing::Values(CloseCase{"Unchanged", false, false, IDOK, {}, true},
                      CloseCase{"WriterRunning", true, true, IDOK, {"Warning"}, false},
                      CloseCase{"ModifiedCancel", false, true, IDCANCEL, {"Save Prompt"}, false},
                      CloseCase{"ModifiedNo", false, true, IDNO, {"Save Prompt"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SmartViewTest, ClosingWhileTheWriterRunsSaysSo) {
    Open("QZ20M8", DialogKind::Normal);
    // The writer is marked as running, so Quit must refuse with the exact text checked below.
    app().m_bCanCloseProgram.store(0);
    m_boxes.clear();
    Click(IDC_QUIT);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Cannot exit program when the writer is running !");
    app().m_bCanCloseProgram.store(1);
}

// ---- security fields ---------------------------------------------------------------------

TEST_F(SmartViewTest, SecurityFieldsShowTheirMarksAndRefusals) {
    // The Security template opens with the password mark showing its cross picture, 10 in the
    // burn-times field, and the operation time hidden.
    Open("QZ20M8", DialogKind::Security);
    auto* password = Ctl<QLineEdit>(IDC_PASSWORD);
    auto* confirm = Ctl<QLineEdit>(IDC_CONFIRM);
    EXPECT_FALSE(Ctl<QLabel>(IDC_PASSWORD_MARK)->property("tick").toBool());
    EXPECT_FALSE(Ctl<QLabel>(IDC_PASSWORD_MARK)->pixmap().isNull());
    EXPECT_EQ(Ctl<QLineEdit>(IDC_BURN_TIMES)->text().toStdString(), "10");
    EXPECT_FALSE(Ctl(IDC_OP_TIME)->isVisibleTo(&View()));
    EXPECT_FALSE(password->toolTip().isEmpty());
    // A password of six characters ticks its mark.
    QTest::keyClicks(password, "123457");
    EXPECT_TRUE(Ctl<QLabel>(IDC_PASSWORD_MARK)->property("tick").toBool());
    // "12345" does not match "123457", so the confirm mark stays unticked until the "7" makes the
    // two equal.
    QTest::keyClicks(confirm, "12345");
    EXPECT_FALSE(Ctl<QLabel>(IDC_CONFIRM_MARK)->property("tick").toBool());
    QTest::keyClicks(confirm, "7");
    EXPECT_TRUE(Ctl<QLabel>(IDC_CONFIRM_MARK)->property("tick").toBool());

    m_boxes.clear();
    // Typing "G", which is not a hex digit, brings one "Input Error" box and empties the field.
    QTest::keyClicks(Ctl<QLineEdit>(IDC_FILE_CODE), "12G");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Please enter a sixteen decimal number");
    EXPECT_EQ(m_boxes[0].caption, "Input Error");
    EXPECT_TRUE(Ctl<QLineEdit>(IDC_FILE_CODE)->text().isEmpty());
}

// ---- the outside host's template -------------------------------------------------------

TEST_F(SmartViewTest, HostTemplateHasOkAndCancelAndNoWriterControls) {
    Open("QZ20M8", DialogKind::Host);
    const auto labels = View().findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("Current MCU:"); }));
    // The host template has none of the writer-side controls; Ctl returns nullptr for an id that
    // does not exist.
    for (int id : {IDC_DRIVER, IDC_SET_WRITER, IDC_AUTO, 1273, IDC_QUIT})
        EXPECT_EQ(Ctl(id), nullptr) << id;
    EXPECT_EQ(Ctl<QLineEdit>(IDC_IC)->text().toStdString(), "QZ20M8");
    Add("Program");
    // OK closes the host template with IDOK, unlike Quit in the writer templates.
    Click(IDC_OK);
    EXPECT_FALSE(View().isVisible());
    EXPECT_EQ(View().result(), IDOK);
}

TEST_F(SmartViewTest, HostTemplateOpensWithTheFilesOperations) {
    // An operation file of Program and Verify, as Save Config writes it.
    Open("QZ20M8", DialogKind::Host);
    // Adding Program gives the set Program and Verify, which SaveConfig writes out.
    Add("Program");
    const auto path = m_sandbox->Root() / "job.spc";
    spc::SpcFileHost files;
    files.strFileType = "QZ20M8";
    files.pInfo = &info;
    files.tempFolder = m_sandbox->Root();
    // SaveConfig returns 1 when it has written the file at path.
    ASSERT_EQ(spc::SaveConfig(*core, files, 0, path.string()), 1);

    // Opening again with the file's path fills the current list from that file instead of starting
    // empty.
    Open("QZ20M8", DialogKind::Host, nullptr, path.string());
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
}

// ---- the Smart button ------------------------------------------------------------------------

struct ButtonCase {
    // Names the generated test case.
    const char* name;
    const char* ic; // empty: no device description
    // Becomes m_bSecurityMode and also the last argument to RunSmartProgramming.
    int security;
    const char* form; // the template the dialog opened with
    // The value RunSmartProgramming must return.
    int result;
};

class SmartViewButton : public SmartViewTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(SmartViewButton, OpensTheTemplateOfTheModeAndGivesTheWindowBack) {
    const ButtonCase& c = GetParam();
    // The window is created before the mode is set, and an IC is selected only when the case names
    // one.
    CMainUI& w = Windowless(CALLER_TYPE_UI);
    if (*c.ic != '\0')
        SelectIc(c.ic);
    app().m_bSecurityMode = c.security;
    FakeWindow before;
    // The window that is current before the run; the dialog must take its place while open and
    // give it back afterwards.
    app().m_pwndControl = &before;
    std::string form;
    // The timer reaches the modal dialog, records its object name as the template used, and
    // presses Quit. With nothing changed, Quit closes the dialog without a prompt.
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<qtview::CSmartProgrammingDlg*>(QApplication::activeModalWidget())) {
            form = dlg->objectName().toStdString();
            EXPECT_EQ(app().m_pwndControl, dlg);
            SendMessage(dlg->GetSafeHwnd(), WM_COMMAND, IDC_QUIT, 0);
        }
    });
    m_boxes.clear();
    EXPECT_EQ(qtview::RunSmartProgramming(app(), w, nullptr, "QZ20M8", c.security != 0), c.result);
    EXPECT_EQ(form, c.form);
    EXPECT_EQ(app().m_pwndControl, &before);
    // Without a device description, no dialog opens, the result is 3 and only the "Can't find" box
    // is shown.
    if (*c.ic == '\0') {
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Can't find the mcu information in drv file!");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SmartViewButton,
                         ::testing::Values(ButtonCase{"NoDescription", "", 0, "", 3},
                                           ButtonCase{"Normal", "QZ20M8", 0, "SmartProgramming", IDCANCEL},
                                           ButtonCase{"Security", "QZ20M8", 1, "SmartProgrammingSecurity",
                                                      IDCANCEL}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the "Setting" editor's boot-loader size ------------------------------------------

TEST_F(SmartViewTest, SettingKeepsTheBootloaderOfIspOrOfTheBtpType) {
    struct Case {
        WORD ispSize;
        BYTE btpType;
        WORD expected;
    };
    // A non-zero ISP size wins over the type, as 0x800 with 'e' gives 0x400. With no ISP size, 'e'
    // and 'f' give 1024, 'q' and 'r' give 2048, and type 0 gives 0.
    const Case cases[] = {{0x800, 'e', 0x400}, {0, 'e', 1024}, {0, 'f', 1024},
                          {0, 'q', 2048},      {0, 'r', 2048}, {0, 0, 0}};
    CMainUI& w = Windowless(CALLER_TYPE_UI);
    for (const Case& c : cases) {
        w.m_stISP.wBLSize = c.ispSize;
        w.m_stBtp.byType = c.btpType;
        EXPECT_EQ(qtview::SettingBootloaderSize(w), c.expected) << c.ispSize << " " << c.btpType;
    }
}

} // namespace

// ---- the main window's services ------------------------------------------------------------

// The user-data editor opened by "Setting" names a record's area by the converter's
// slot of it, as the writer reads it: a memory IC's "Data" is not ROM type 3's slot.
TEST_F(SmartViewTest, SettingStoresTheConvertersSlotOfTheField) {
    Open("QZ9407", DialogKind::Normal);
    // The converter's slot for ROM type 3 on this IC, which the record must store instead of the 3
    // itself.
    const BYTE slot = opening->main.GetROMIndex(3);
    ASSERT_NE(slot, 0);
    ASSERT_NE(slot, 3); // otherwise the look-up could not be told from the ROM type
    Add("User Specified Data");
    ClickRow(IDC_LIST_NOW, "User Specified Data");
    bool accepted = false;
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<qtview::CSpecialData*>(QApplication::activeModalWidget())) {
            // The radio button with id 1068 picks "Use Expression" before the dialog is accepted.
            dlg->Ctl<QRadioButton>(1068)->click(); // "Use Expression": "N+1" from 1
            dlg->accept();
            accepted = dlg->result() == QDialog::Accepted;
        }
    });
    Click(IDC_SETTING);
    // On failure, the first message box's text is shown, because a box may have stopped the
    // accept.
    ASSERT_TRUE(accepted) << (m_boxes.empty() ? "" : m_boxes[0].text);
    const _SP_RECORD& record = core->m_CurOperation.spSpecialData.spRecord[0];
    // Record type 4 is what the test expects to be stored after choosing the expression.
    EXPECT_EQ(record.byRecType, 4);
    EXPECT_EQ(record.byDataType, slot);
}

// The voice IC's set never goes to the temporary file: Save Config asks where it
// goes ("Save Operation File"), and a cancelled choice writes nothing.
TEST_F(SmartViewTest, VoiceSaveConfigAsksForTheOperationFile) {
    Open("VOICE", DialogKind::Normal);
    Add("Program");
    // A voice data file name in the temporary folder, for Save Config to take.
    app().m_strFileName = (platform::TempFolder() / "voice.bin").string();
    const std::string chosen = (platform::TempFolder() / "voice.spc").string();
    std::vector<tessaro::SaveFileRequest> asked;
    std::optional<std::string> answer = chosen;
    // The handler stands in for the save-file dialog: it logs each request and returns answer,
    // where an empty optional means cancelled. The handler it replaces is put back at the end.
    auto previous = tessaro::SetSaveFileDialogHandler([&](const tessaro::SaveFileRequest& r) {
        asked.push_back(r);
        return answer;
    });
    // The same answer of Yes goes to each message box that Save Config shows.
    m_nextAnswer = IDYES;
    Click(IDC_SAVE_CONFIG);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Operation File");
    EXPECT_EQ(asked[0].filter, "Operation File(*.spc)|*.spc|");
    EXPECT_TRUE(std::filesystem::is_regular_file(chosen));
    // The temporary operation file spc::kTempName must not appear for the voice IC.
    EXPECT_FALSE(std::filesystem::exists(platform::TempFolder() / spc::kTempName));
    spc::SpcFileHost reader;
    // LoadSPCFile returning 1 shows that the chosen file reads back as an operation file.
    EXPECT_EQ(spc::LoadSPCFile(*core, reader, chosen, 1), 1);

    std::filesystem::remove(chosen);
    // With no answer, the dialog counts as cancelled: it is asked a second time and no file is
    // written.
    answer.reset();
    Click(IDC_SAVE_CONFIG);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(chosen));
    tessaro::SetSaveFileDialogHandler(std::move(previous));
}

// The voice IC's driver carries DSP information: Program's voice records, built from
// its blank ranges, move their chip address as the writer expects; nothing else moves.
TEST_F(SmartViewTest, DspVoiceRecordsAreRemapped) {
    Open("VOICE", DialogKind::Normal);
    ASSERT_TRUE(core->Host().bHasDspInfo);
    Add("Program");
    // The blank ranges the Smart button hands over for a DSP IC.
    const smart::Range blank{0x100, 0x1FFF};
    // One range, 0x100 to 0x1FFF, encoded into the list format that Program's voice field holds.
    auto list = smart::EncodeRangeList(std::span<const smart::Range>(&blank, 1));
    ASSERT_TRUE(list);
    core->m_CurOperation.Program.iVoc = 1;
    core->m_CurOperation.Program.pbyVoice = *list;
    // Builds the auto-command block and copies it out of info, because the next build reuses that
    // buffer.
    auto build = [&] {
        EXPECT_TRUE(core->MakeAutoCommandData(0)) << core->LastError();
        return std::vector<BYTE>(info.pbyAutocommand, info.pbyAutocommand + info.dwAutocommandLen);
    };
    const std::vector<BYTE> remapped = build();
    // Read back (an operation file, the writer's programme), the user's ranges return.
    ASSERT_EQ(core->ParseAutoCommand(remapped), 1) << core->LastError();
    EXPECT_EQ(core->m_CurOperation.Program.pbyVoice, *list);
    // With DSP info turned off, the same set builds the block without remapping, which serves as
    // the reference.
    core->Host().bHasDspInfo = false;
    const std::vector<BYTE> plain = build();
    ASSERT_EQ(remapped.size(), plain.size());
    // Reads three bytes as a little-endian 24-bit value.
    auto le24 = [](const BYTE* p) { return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16; };
    // A 16-bit little-endian offset at bytes 9 and 10, where the records start; byte 11 gives the
    // record count.
    const std::size_t segment = plain[9] | (plain[10] << 8);
    int moved = 0;
    // Each record is 11 bytes. Bytes 0 to 6 must not change, and bytes 7 to 9 hold the address
    // that may move.
    for (std::size_t r = 0; r < plain[11]; ++r) {
        const BYTE* a = &plain[segment + 11 * r];
        const BYTE* b = &remapped[segment + 11 * r];
        const DWORD flash = le24(a + 4);
        EXPECT_TRUE(std::equal(a, a + 7, b)) << "record " << r;
        if (le24(a + 7) != le24(b + 7)) {
            ++moved;
            // A moved address gains flash/4 and loses flash, masked to 24 bits. For example, with
            // flash 0x1000 an address of 0x2000 becomes 0x1400.
            EXPECT_EQ(le24(b + 7), (le24(a + 7) + flash / 4 - flash) & 0xFFFFFF) << "record " << r;
        }
    }
    EXPECT_GT(moved, 0);
}

// With a partial-programming setting the dialog offers no way to choose the range:
// removing every programming operation and adding Program again must give the
// writer the same partial programme, not the whole ROM.
TEST_F(SmartViewTest, PartialRangeComesBackWithTheNextProgrammingOperation) {
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    Open("QZ20M8", DialogKind::Normal, &partial);
    // Builds the auto-command block and copies it from info, as the writer would receive it.
    auto block = [&] {
        EXPECT_TRUE(core->MakeAutoCommandData(0)) << core->LastError();
        return std::vector<BYTE>(info.pbyAutocommand, info.pbyAutocommand + info.dwAutocommandLen);
    };
    Add("Program");
    const std::vector<BYTE> first = block();
    // Program is removed before Verify because Verify cannot be removed while Program is in the
    // list.
    for (const char* op : {"Program", "Verify"}) {
        ClickRow(IDC_LIST_NOW, op);
        Click(IDC_REMOVE);
    }
    EXPECT_TRUE(Rows(IDC_LIST_NOW).empty());
    Add("Program");
    // The block rebuilt after adding Program again is byte for byte the first one.
    EXPECT_EQ(block(), first);
    // Program, Erase and Lock all carry iCod 1 again after Program is added back.
    EXPECT_EQ(core->m_CurOperation.Program.iCod, 1);
    EXPECT_EQ(core->m_CurOperation.Erase.iCod, 1);
    EXPECT_EQ(core->m_CurOperation.Lock.iCod, 1);
}

} // namespace tessaro::test
