// The smart-programming dialog offscreen: what the rules decide shows in its
// controls, the user's clicks and typing reach the rules, the writer's messages
// reach it through its window handle, and closing asks as it must.
#include "smart_view_fixture.h"

#include "platform/winmsg.h"
#include "tessaro/qtview/RangDlg.h"
#include "tessaro/settings/SpcFile.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tessaro::test {
namespace {

using namespace smartdlg;

// ---- lists ---------------------------------------------------------------------------

struct ListCase {
    const char* ic;
    std::vector<std::string> available;
};

class SmartViewLists : public SmartViewTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SmartViewLists, ShowsTheOperationsTheIcOffers) {
    Open(GetParam().ic, DialogKind::Normal);
    EXPECT_EQ(Rows(IDC_LIST_ALL), GetParam().available);
    EXPECT_TRUE(Rows(IDC_LIST_NOW).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ics, SmartViewLists,
    ::testing::Values(ListCase{"QZ20M8",
                               {"Erase", "Blank Check", "Program", "Verify", "User Specified Data", "Lock"}},
                      ListCase{"QZ12S5", {"Blank Check", "Program", "Verify", "User Specified Data", "Lock"}},
                      ListCase{"QZ24E2", {"Erase", "Program", "Verify", "User Specified Data"}}),
    [](const auto& p) { return std::string(p.param.ic); });

TEST_F(SmartViewTest, AddingAndRemovingByClicksAndDoubleClicks) {
    Open("QZ20M8", DialogKind::Normal);
    Add("Program");
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
    EXPECT_TRUE(View().isVisible());
    // Verify stays while Program is chosen; Program goes by a double click.
    ClickRow(IDC_LIST_NOW, "Verify");
    Click(IDC_REMOVE);
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
    // A double click is a press and a double-click event on the same row.
    auto* now = Ctl<QListWidget>(IDC_LIST_NOW);
    const QPoint program = now->visualItemRect(now->item(0)).center();
    QTest::mouseClick(now->viewport(), Qt::LeftButton, {}, program);
    QTest::mouseDClick(now->viewport(), Qt::LeftButton, {}, program);
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Verify"}));
    // "Reset All" pressed through the window handle, as a WM_COMMAND from the control.
    SendMessage(View().GetSafeHwnd(), WM_COMMAND, IDC_RESET_ALL, 0);
    EXPECT_TRUE(Rows(IDC_LIST_NOW).empty());
}

// ---- enabling ------------------------------------------------------------------------

struct EnablingCase {
    const char* name;
    const char* op;
    bool partial;
    std::vector<std::pair<int, bool>> enabled;
};

class SmartViewEnabling : public SmartViewTest, public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(SmartViewEnabling, TheSelectedOperationsAreasAreUsableAsTheRulesSay) {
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

TEST_F(SmartViewTest, PartialSettingShowsProgramsRangeWhenItOpens) {
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    Open("QZ20M8", DialogKind::Normal, &partial);
    Add("Program");
    ClickRow(IDC_LIST_NOW, "Program");
    EXPECT_TRUE(Ctl<QAbstractButton>(IDC_CODE)->isChecked());
    EXPECT_TRUE(Ctl<QAbstractButton>(IDC_PROG_RANGE)->isChecked());
    EXPECT_FALSE(Ctl<QAbstractButton>(IDC_PROG_ALL)->isChecked());
}

TEST_F(SmartViewTest, SelectOpensTheRangeDialogOnTheOperationsList) {
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    Open("QZ20M8", DialogKind::Normal, &partial);
    Add("Program");
    ClickRow(IDC_LIST_NOW, "Program");
    const std::vector<BYTE> before = core->m_CurOperation.Program.pbyProgram;
    ASSERT_TRUE(Ctl(IDC_PROG_SELECT)->isEnabled());
    std::string opened;
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<qtview::CRangDlg*>(QApplication::activeModalWidget())) {
            opened = dlg->windowTitle().toStdString();
            dlg->reject();
        }
    });
    Click(IDC_PROG_SELECT);
    EXPECT_FALSE(opened.empty());
    EXPECT_EQ(core->m_CurOperation.Program.pbyProgram, before); // Cancel keeps the list
}

// ---- writer messages ----------------------------------------------------------------------

TEST_F(SmartViewTest, WriterMessagesReachTheStatusAndTheBar) {
    Open("QZ20M8", DialogKind::Normal);
    const HWND hwnd = View().GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    const int range[2] = {0, 200};
    SendMessage(hwnd, WM_FUN_MESSAGE, FUN_MSG_RANGE, reinterpret_cast<LPARAM>(range));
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
    const char* name;
    bool running;
    bool modified;
    int answer;
    std::vector<std::string> captions; // of the boxes asked, in order
    bool closed;
};

class SmartViewClosing : public SmartViewTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SmartViewClosing, QuitAsksAsNeeded) {
    const CloseCase& c = GetParam();
    Open("QZ20M8", DialogKind::Normal);
    if (c.modified)
        Add("Program");
    app().m_bCanCloseProgram.store(c.running ? 0 : 1);
    m_boxes.clear();
    m_nextAnswer = c.answer;
    Click(IDC_QUIT);
    std::vector<std::string> captions;
    for (const BoxCall& box : m_boxes)
        captions.push_back(box.caption);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(View().isVisible(), !c.closed);
    if (c.closed) {
        EXPECT_EQ(View().result(), IDCANCEL);
    }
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
    app().m_bCanCloseProgram.store(0);
    m_boxes.clear();
    Click(IDC_QUIT);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Cannot exit program when the writer is running !");
    app().m_bCanCloseProgram.store(1);
}

// ---- security fields ---------------------------------------------------------------------

TEST_F(SmartViewTest, SecurityFieldsShowTheirMarksAndRefusals) {
    Open("QZ20M8", DialogKind::Security);
    auto* password = Ctl<QLineEdit>(IDC_PASSWORD);
    auto* confirm = Ctl<QLineEdit>(IDC_CONFIRM);
    EXPECT_FALSE(Ctl<QLabel>(IDC_PASSWORD_MARK)->property("tick").toBool());
    EXPECT_FALSE(Ctl<QLabel>(IDC_PASSWORD_MARK)->pixmap().isNull());
    EXPECT_EQ(Ctl<QLineEdit>(IDC_BURN_TIMES)->text().toStdString(), "10");
    EXPECT_FALSE(Ctl(IDC_OP_TIME)->isVisibleTo(&View()));
    EXPECT_FALSE(password->toolTip().isEmpty());
    QTest::keyClicks(password, "123457");
    EXPECT_TRUE(Ctl<QLabel>(IDC_PASSWORD_MARK)->property("tick").toBool());
    QTest::keyClicks(confirm, "12345");
    EXPECT_FALSE(Ctl<QLabel>(IDC_CONFIRM_MARK)->property("tick").toBool());
    QTest::keyClicks(confirm, "7");
    EXPECT_TRUE(Ctl<QLabel>(IDC_CONFIRM_MARK)->property("tick").toBool());

    m_boxes.clear();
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
    for (int id : {IDC_DRIVER, IDC_SET_WRITER, IDC_AUTO, 1273, IDC_QUIT})
        EXPECT_EQ(Ctl(id), nullptr) << id;
    EXPECT_EQ(Ctl<QLineEdit>(IDC_IC)->text().toStdString(), "QZ20M8");
    Add("Program");
    Click(IDC_OK);
    EXPECT_FALSE(View().isVisible());
    EXPECT_EQ(View().result(), IDOK);
}

TEST_F(SmartViewTest, HostTemplateOpensWithTheFilesOperations) {
    // An operation file of Program and Verify, as Save Config writes it.
    Open("QZ20M8", DialogKind::Host);
    Add("Program");
    const auto path = m_sandbox->Root() / "job.spc";
    spc::SpcFileHost files;
    files.strFileType = "QZ20M8";
    files.pInfo = &info;
    files.tempFolder = m_sandbox->Root();
    ASSERT_EQ(spc::SaveConfig(*core, files, 0, path.string()), 1);

    Open("QZ20M8", DialogKind::Host, nullptr, path.string());
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
}

// ---- the Smart button ------------------------------------------------------------------------

struct ButtonCase {
    const char* name;
    const char* ic; // empty: no device description
    int security;
    const char* form; // the template the dialog opened with
    int result;
};

class SmartViewButton : public SmartViewTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(SmartViewButton, OpensTheTemplateOfTheModeAndGivesTheWindowBack) {
    const ButtonCase& c = GetParam();
    CMainUI& w = Windowless(CALLER_TYPE_UI);
    if (*c.ic != '\0')
        SelectIc(c.ic);
    app().m_bSecurityMode = c.security;
    FakeWindow before;
    app().m_pwndControl = &before;
    std::string form;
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
} // namespace tessaro::test
