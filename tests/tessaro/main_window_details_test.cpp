// What a user of the Qt main window meets around the operations, offscreen against
// the writer simulator in this process: the Open dialog's files and folder, the
// operation time, radio menus, the dialogs of the Setting and Tool menus (IC
// Select, Identification Code, Simple LCM, the package choice), the counters after
// a run in another window and the reload question after the P-Timer window.
#include "qt_shown_window_fixture.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/core/controls/CharEdit.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainRules.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/qtview/FileDialogs.h"
#include "tessaro/qtview/ICSelectDlg.h"
#include "tessaro/qtview/IdentifyCodeDlg.h"
#include "tessaro/qtview/PTimerDlg.h"
#include "tessaro/qtview/SmartRun.h"
#include "tessaro/qtview/ToolDialogViews.h"
#include "tessaro/resources/Pictures.h"
#include "tessaro/settings/PTimerWindow.h"
#include "tessaro/settings/SimplyLCMDlg.h"
#include "tessaro/settings/SmartDialogView.h"
#include "tessaro/settings/ToolDialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;

class DetailsWindowTest : public ShownMainWindowTest {
protected:
    std::string Text(int id) const { return qtView->GetDlgItemText(id); }
    // The shipped sample copied into the test's folder, where its time may change.
    std::string SampleCopy() {
        const fs::path copy = m_sandbox->Root() / "work" / "QZ20M8.MTP";
        fs::create_directories(copy.parent_path());
        fs::copy_file(SamplePath(), copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    void OpenAndDownload(const std::string& path) {
        BuildIcList();
        ASSERT_EQ(qtMain->m_multiUI.openMainFile(path), 1);
        QApplication::processEvents();
        qtView->CommandAction(mainui::ID_FILE_DOWNLOAD)->trigger();
        ServeUntilIdle();
        ASSERT_EQ(app().m_dwSWState, 1u);
    }
    void Command(UINT id) {
        QAction* action = qtView->CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
    // How often the simulated writer was asked whether its operation is done.
    int OpPolls() {
        auto lock = binding.Lock();
        bool ok = false;
        const std::string state = bus.Control("state", ok);
        const std::size_t at = state.find("oppolls=");
        return at == std::string::npos ? 0 : std::atoi(state.c_str() + at + 8);
    }
    int ReloadQuestions() const {
        return static_cast<int>(std::count_if(m_boxes.begin(), m_boxes.end(),
                                              [](const BoxCall& box) { return box.caption == "Reload"; }));
    }
    std::vector<std::string> BoxCaptions() const {
        std::vector<std::string> out;
        for (const BoxCall& box : m_boxes) {
            out.push_back(box.caption + ": " + box.text);
        }
        return out;
    }
};

// ---- the Open dialog ----------------------------------------------------------------------

// The folder of a file chooser is read on its model's own thread: its rows are
// served until they arrive (the first filter lists some).
void WaitForFolder(QFileDialog& dialog) {
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr) << "not Qt's own chooser";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (list->model()->rowCount(list->rootIndex()) == 0 && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The names a file chooser lists under its current filter, once the filter applied.
QStringList Listed(QFileDialog& dialog) {
    auto* list = dialog.findChild<QListView*>("listView");
    QApplication::processEvents();
    QApplication::processEvents();
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// File > Open runs Qt's chooser in the folder of the current file, else of the
// last one, with the programming files of each filter listed whatever their case.
TEST_F(DetailsWindowTest, OpenDialogListsEachFiltersFilesInTheFolderOfTheLastFile) {
    const fs::path files = m_sandbox->Root() / "files";
    const fs::path other = m_sandbox->Root() / "other";
    for (const char* name : {"A.MTP", "b.otp", "c.btp"}) {
        m_sandbox->Write(fs::path("files") / name, "x");
    }
    m_sandbox->Write("other/d.otp", "x");
    struct Case {
        const char* what;
        std::string current, recent;
        fs::path start;
    } const cases[] = {
        {"the last file", "", (files / "A.MTP").string(), files},
        {"the current file before the last", (files / "b.otp").string(), (other / "d.otp").string(), files},
    };
    tessaro::OpenFileDialogHandler script = tessaro::SetOpenFileDialogHandler(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app().m_strFileName = c.current;
        app().AddRecentFile(c.recent);
        qtview::ScopedFileDialogs choosers(app());
        QString start;
        std::map<QString, QStringList> listed;
        WhenModal<QFileDialog>([&](QFileDialog& dialog) {
            start = dialog.directory().absolutePath();
            EXPECT_FALSE(dialog.filter().testFlag(QDir::CaseSensitive)) << "names match whatever their case";
            WaitForFolder(dialog);
            for (const QString& filter : dialog.nameFilters()) {
                dialog.selectNameFilter(filter);
                listed[filter] = Listed(dialog);
            }
            dialog.reject();
        });
        Command(mainui::ID_FILE_OPEN);
        EXPECT_EQ(start.toStdString(), c.start.string());
        EXPECT_EQ(listed["OTP/MTP Files (*.otp *.mtp)"], QStringList({"A.MTP", "b.otp"}));
        EXPECT_EQ(listed["BTP Files (*.btp)"], QStringList({"c.btp"}));
        EXPECT_GE(listed.size(), 4u) << "OTP/MTP, BTP, PND and V61 at least";
    }
    tessaro::SetOpenFileDialogHandler(std::move(script));
}

// The system's filter rows in Qt's form: patterns apart by blanks, a name's own
// parenthesised patterns replaced by those that filter.
TEST(QtFileFilterTest, RowsInQtsForm) {
    const struct {
        const char* system;
        const char* qt;
    } cases[] = {
        {"OTP/MTP Files(*.otp;*.mtp)|*.otp;*.mtp|BTP Files(*.btp)|*.btp||",
         "OTP/MTP Files (*.otp *.mtp);;BTP Files (*.btp)"},
        {"OTP/MTP Files (*.mtp)|*.mtp|(*.otp)|*.otp|", "OTP/MTP Files (*.mtp);;(*.otp)"},
        {"HEX Files|*.hex||", "HEX Files (*.hex)"},
        {"All|*.a;;*.b|", "All (*.a *.b)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qtview::QtFileFilter(c.system).toStdString(), c.qt) << c.system;
    }
}

// ---- the operation time -------------------------------------------------------------------

TEST(OperationTimeTextTest, SecondsStandApartFromTheLabel) {
    const struct {
        std::string label;
        std::uint64_t ms;
        const char* text;
    } cases[] = {
        {"Operation Time:", 31300, "Operation Time: 31.3s"},
        {"Operation Time:", 3100, "Operation Time: 3.1s"},
        {"Operation Time:", 0, "Operation Time: 0.0s"},
        {"Operation Time:", 123450, "Operation Time: 123.5s"},
        {"Czas operacji: ", 31300, "Czas operacji: 31.3s"},
        {"", 31300, "31.3s"},
        {"", 3100, " 3.1s"}, // the console's "Execution Time: %s" keeps its width
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tessaro::OperationTimeText(c.label, c.ms), c.text) << c.label << c.ms;
    }
}

// A Program that takes 31.3 s shows "Operation Time: 31.3s" beside the driver's
// date, which stands apart from the label even before any time is shown.
TEST_F(DetailsWindowTest, OperationTimeOfALongProgram) {
    EXPECT_EQ(Text(mainui::IDC_OP_TIME), "Operation Time:");
    auto* time = Widget<QLabel>(mainui::IDC_OP_TIME);
    auto* driver = Widget<QLabel>(mainui::IDC_DRIVER_INFO);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(driver, nullptr);
    QApplication::processEvents();
    EXPECT_GE(driver->x() - (time->x() + time->width()), 2 * time->fontMetrics().horizontalAdvance(' ') + 4)
        << "the driver's text must not read as the time";

    Connect();
    OpenAndDownload(SamplePath());
    Control("fault writer=1 kind=busy poll=op value=1 count=forever");
    const int polls = OpPolls();
    qtMain->OnBtnProgramEx();
    // The run has taken its start time once the writer is asked whether it is done.
    while (OpPolls() == polls) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    clock.Advance(31300);
    Control("clear writer=1");
    ServeUntilIdle();
    // Ten seconds or more (the test clock moves on inside the run too): no blank
    // of the format's width is left between the label and the seconds.
    const std::string shown = Text(mainui::IDC_OP_TIME);
    EXPECT_TRUE(std::regex_match(shown, std::regex(R"(Operation Time: [1-9][0-9]+\.[0-9]s)"))) << shown;
}

// ---- radio menus --------------------------------------------------------------------------

// Buzzer, Security Mode, LCM, the programming speed and the language are choices
// of one: each a radio group with one mark; Lock Upload stays a check box.
TEST_F(DetailsWindowTest, ExclusiveMenusAreRadioGroups) {
    Connect();
    OpenAndDownload(SamplePath());
    for (QAction* top : qtView->MenuBar()->actions()) {
        emit top->menu()->aboutToShow(); // the popups refresh their marks as they open
        for (QMenu* sub : top->menu()->findChildren<QMenu*>()) {
            emit sub->aboutToShow();
        }
    }
    QApplication::processEvents();
    for (const UINT first : {mainui::ID_BUZZER_GREAT, mainui::ID_SECURITY_ON, mainui::ID_LCM_SIMPLE}) {
        QAction* action = qtView->CommandAction(first);
        ASSERT_NE(action, nullptr) << first;
        QActionGroup* group = action->actionGroup();
        ASSERT_NE(group, nullptr) << first;
        EXPECT_TRUE(group->isExclusive());
        EXPECT_GE(group->actions().size(), 2) << first;
        int marks = 0;
        for (QAction* member : group->actions()) {
            EXPECT_TRUE(member->isCheckable()) << member->text().toStdString();
            marks += member->isChecked() ? 1 : 0;
        }
        EXPECT_EQ(marks, 1) << first;
    }
    QAction* lockUpload = qtView->CommandAction(mainui::ID_SETTING_LOCK_UPLOAD);
    ASSERT_NE(lockUpload, nullptr);
    EXPECT_EQ(lockUpload->actionGroup(), nullptr);
}

// ---- the Setting and Tool dialogs ---------------------------------------------------------

// IC Select proposes the IC the window holds, on both sides.
TEST_F(DetailsWindowTest, IcSelectProposesTheCurrentIc) {
    Connect();
    OpenAndDownload(SamplePath());
    app().m_strRecentIC = "QZ12S5,QZ20M8";
    std::string recent, all;
    WhenModal<qtview::CICSelect>([&](qtview::CICSelect& dlg) {
        recent = dlg.findChild<QComboBox*>("idc_1258")->currentText().toStdString();
        all = dlg.findChild<QComboBox*>("idc_1259")->currentText().toStdString();
        dlg.reject();
    });
    std::string chosen;
    qtview::RunICSelect(app(), qtView.get(), qtview::DialogServices::FromApp(app()), chosen);
    EXPECT_EQ(recent, "QZ20M8");
    EXPECT_EQ(all, "QZ20M8");
}

// Identification Code Setting closed with OK and nothing changed leaves the file
// unmarked and downloads nothing; a changed code still marks and downloads.
TEST_F(DetailsWindowTest, IdentificationCodeOkWithNothingChangedChangesNothing) {
    Connect();
    OpenAndDownload(SamplePath());
    const std::string title = qtView->GetWindowText();
    ClearTrace();
    WhenModal<qtview::CIdentifyCodeL>([](qtview::CIdentifyCodeL& dlg) {
        QTest::mouseClick(dlg.Ctl<QPushButton>(qtview::IDC_OK), Qt::LeftButton);
    });
    Command(mainui::ID_SETTING_ID_CODE);
    ServeUntilIdle();
    EXPECT_EQ(qtView->GetWindowText(), title);
    EXPECT_EQ(app().m_dwSWState, 1u);
    EXPECT_TRUE(CommandCodes().empty()) << "nothing went to the writer";

    WhenModal<qtview::CIdentifyCodeL>([](qtview::CIdentifyCodeL& dlg) {
        QTest::mouseClick(dlg.Ctl<QAbstractButton>(1008), Qt::LeftButton);
        auto* code = dlg.Ctl<tessaro::CCharEdit>(1443);
        code->setFocus();
        QTest::keyClicks(code, "AB");
        QTest::mouseClick(dlg.Ctl<QPushButton>(qtview::IDC_OK), Qt::LeftButton);
    });
    Command(mainui::ID_SETTING_ID_CODE);
    ServeUntilIdle();
    EXPECT_NE(qtView->GetWindowText().find('*'), std::string::npos) << qtView->GetWindowText();
    EXPECT_FALSE(CommandCodes().empty());

    // Another code of the same kind is a change.
    ClearTrace();
    WhenModal<qtview::CIdentifyCodeL>([](qtview::CIdentifyCodeL& dlg) {
        auto* code = dlg.Ctl<tessaro::CCharEdit>(1443);
        code->setFocus();
        QTest::keyClick(code, Qt::Key_Backspace);
        QTest::keyClick(code, Qt::Key_Backspace);
        QTest::keyClicks(code, "CD");
        QTest::mouseClick(dlg.Ctl<QPushButton>(qtview::IDC_OK), Qt::LeftButton);
    });
    Command(mainui::ID_SETTING_ID_CODE);
    ServeUntilIdle();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(qtMain->m_stIdentifyCode.pbyBuf.data()),
                          qtMain->m_stIdentifyCode.byLen),
              "CD");
    EXPECT_FALSE(CommandCodes().empty()) << "the new code went to the writer";

    // The code now as the dialog shows it: OK again is no change.
    ClearTrace();
    WhenModal<qtview::CIdentifyCodeL>([](qtview::CIdentifyCodeL& dlg) {
        QTest::mouseClick(dlg.Ctl<QPushButton>(qtview::IDC_OK), Qt::LeftButton);
    });
    Command(mainui::ID_SETTING_ID_CODE);
    ServeUntilIdle();
    EXPECT_TRUE(CommandCodes().empty());
}

// LCM > Simple: the window's title is a title, and the preview holds every line.
TEST_F(DetailsWindowTest, SimpleLcmWindowTitleAndWholePreview) {
    Connect();
    OpenAndDownload(SamplePath());
    std::string title;
    int previewHeight = 0;
    WhenModal<QDialog>([&](QDialog& dlg) {
        title = dlg.windowTitle().toStdString();
        for (int id : {1473, 1475, 1477, 1479}) { // every "Yes": the logo and all lines
            if (auto* yes = dlg.findChild<QAbstractButton*>(QString("idc_%1").arg(id))) {
                yes->click();
            }
        }
        QApplication::processEvents();
        previewHeight = dlg.findChild<QWidget*>("idc_1481")->height();
        dlg.reject();
    });
    qtview::InstallToolDialogViews(app()); // as the window's start installs them
    Command(mainui::ID_LCM_SIMPLE);
    ServeUntilIdle();
    EXPECT_EQ(title, "Simple LCM Setting");
    QFont font("Arial");
    font.setPointSize(15);
    const int logo = tessaro::LoadBitmapResource(CSimplyLCMDlg::kLogoBitmap).height();
    EXPECT_GE(previewHeight, logo + CSimplyLCMDlg::kPreviewLines * QFontMetrics(font).height());
}

// The texts about programs the Linux build cannot use name what a Linux user needs.
TEST_F(DetailsWindowTest, TextsNameWhatALinuxUserNeeds) {
    for (const char* key : {"Can not find Varrowe.exe.",
                            "Unable to open '%s'.\nPlease install Acrobat Reader.", "SimpleLCMSetting"}) {
        const std::string text = app().LoadLocalString(key);
        EXPECT_NE(text, key) << "English names it itself";
        for (const char* windowsOnly : {".exe", "Acrobat", "SimpleLCMSetting"}) {
            EXPECT_EQ(text.find(windowsOnly), std::string::npos) << text;
        }
    }
    EXPECT_NE(app().LoadLocalString("Unable to open '%s'.\nPlease install Acrobat Reader.").find("xdg-open"),
              std::string::npos);
}

// ---- the counters -------------------------------------------------------------------------

// Auto in the Smart Programming dialog counts in the main window too, at once.
TEST_F(DetailsWindowTest, CountersOfASmartAutoShowInTheMainWindow) {
    Connect();
    OpenAndDownload(SamplePath());
    app().m_stPC = {};
    app().UpdatePC(0, 0);
    _stBODYINFO* const body = qtMain->m_pInfo->pBody;
    CSmartProgramming core(qtMain->m_pInfo, body, SmartHostOf(*qtMain));
    qtview::SmartOpening opening{app(), *qtMain, core, *qtMain->m_pInfo, *body};
    opening.setup.icName = "QZ20M8";
    opening.fileFromIDE = qtMain->m_strSPCFilePath;
    {
        qtview::CSmartSession session(qtView.get(), opening, qtview::DialogServices::FromApp(app()));
        session.Open();
        session.View().show();
        auto click = [&](int id) {
            auto* button = session.View().Ctl<QAbstractButton>(id);
            ASSERT_NE(button, nullptr) << id;
            ASSERT_TRUE(button->isEnabled()) << id;
            QTest::mouseClick(button, Qt::LeftButton);
            while (session.Run()->WorkerRunning()) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            session.Run()->Join();
            QApplication::processEvents();
        };
        auto* all = session.View().Ctl<QListWidget>(smartdlg::IDC_LIST_ALL);
        const auto program = all->findItems("Program", Qt::MatchExactly);
        ASSERT_FALSE(program.isEmpty());
        QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, all->visualItemRect(program[0]).center());
        click(smartdlg::IDC_ADD);
        click(smartdlg::IDC_SET_WRITER);
        click(smartdlg::IDC_AUTO);
        EXPECT_EQ(session.View().Ctl<QLineEdit>(IDC_TOTAL_COUNT)->text().toStdString(), "1");
        EXPECT_EQ(Text(IDC_TOTAL_COUNT), "1") << "shown while the dialog is open";
        EXPECT_EQ(Text(IDC_PASS_COUNT), "1");
    }
    EXPECT_EQ(Text(IDC_TOTAL_COUNT), "1") << "and after it closed";
    EXPECT_EQ(Text(IDC_FAIL_COUNT), "0");
}

// ---- back from the P-Timer window ---------------------------------------------------------

// A recent file opened from the P-Timer window comes back without the question
// whether another program changed it; a real change still asks.
TEST_F(DetailsWindowTest, RecentFileFromThePTimerWindowIsNotCalledChanged) {
    Connect();
    BuildIcList();
    ASSERT_EQ(qtMain->SetMenuLang(), 1); // File > New with the P-Timer chip of the drivers
    const std::string file = SampleCopy();
    // An older file's time is what the window remembers before.
    ASSERT_EQ(qtMain->m_multiUI.openMainFile(SamplePath()), 1);
    qtMain->NoteOpenedFile(SamplePath(), 1, app().m_strFileName);
    fs::last_write_time(file, fs::last_write_time(SamplePath()) + std::chrono::hours(1));
    app().AddRecentFile(file);
    bool ran = false;
    // The P-Timer window picks the recent file; it hands it back and closes.
    std::function<void()> pick = [&] {
        auto* window = qobject_cast<qtview::CPTimerDlg*>(QApplication::activeModalWidget());
        if (window == nullptr) {
            QTimer::singleShot(10, pick);
            return;
        }
        ran = true;
        QAction* recent = window->CommandAction(ptimer::ID_PT_FILE_MRU_FIRST);
        ASSERT_NE(recent, nullptr);
        recent->trigger();
    };
    QTimer::singleShot(0, pick);
    Command(mainui::ID_FILE_NEW_PTIMER_CMD);
    ServeUntilIdle();
    for (int i = 0; i < 5; ++i) {
        WaitAndPumpMessages(5);
        QApplication::processEvents();
    }
    ASSERT_TRUE(ran);
    ASSERT_EQ(app().m_strFileName, file);
    qtView->onActivate(); // the user comes back to the window
    ServeUntilIdle();
    WaitAndPumpMessages(5);
    EXPECT_EQ(ReloadQuestions(), 0) << ::testing::PrintToString(BoxCaptions());

    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
    m_nextAnswer = IDNO;
    qtView->onActivate();
    WaitAndPumpMessages(5);
    EXPECT_EQ(ReloadQuestions(), 1) << ::testing::PrintToString(BoxCaptions());
}

} // namespace
} // namespace tessaro::test
