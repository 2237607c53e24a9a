// The P-Timer window offscreen over its controller, the main window and the
// simulated writer: what a new file shows, the enabling after a download, one
// write for a double click on Program with every control changed on the GUI
// thread, File > New > P-Timer in the main window's menu, and the screenshot
// build/screenshots/ptimer.png (QZ38T6, "Internal RC OSC" chosen).
#include "IcSelectFixture.h"

#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/qtview/OptionView.h"
#include "tessaro/qtview/PTimerDlg.h"
#include "tessaro/settings/PTimerOptionTable.h"
#include "tests/support/screenshot.h"
#include "writer/protocol/WriterProtocol.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace tessaro::test {
namespace {

using namespace ptimer;

class PTimerWindow : public IcSelectTest {
protected:
    void TearDown() override {
        if (dlg) {
            dlg->Core().WaitIdle();
            app().m_pwndControl = nullptr;
            dlg.reset();
        }
        IcSelectTest::TearDown();
    }

    // The main window with a connected writer.
    CMainUI& Ready() {
        CMainUI& ui = IcSelectTest::Ready();
        app().m_strAPName = "Quillon"; // the name the window's title and files carry
        app().m_bIsConnect = 1;
        return ui;
    }
    // The window as File > New > P-Timer opens it over that main window.
    qtview::CPTimerDlg& Open(const std::function<void(CMainUI&)>& before = {}) {
        CMainUI& ui = Ready();
        // The menu the window shows, as a front end with the other windows builds it.
        ui.m_multiUI.runWindow = [](CMainUI&, int) {};
        EXPECT_EQ(ui.SetMenuLang(), 1);
        ui.m_nMultiUIOp = OP_PT_NEW;
        if (before) {
            before(ui);
        }
        qtview::DialogServices services;
        services.translate = [](const std::string& s) { return s; };
        services.messageBox = [this](QWidget*, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return answer;
        };
        dlg = std::make_unique<qtview::CPTimerDlg>(nullptr, services, ui);
        app().m_pwndControl = &dlg->Core();
        EXPECT_TRUE(dlg->OnInitDialog()) << ::testing::PrintToString(boxes);
        return *dlg;
    }
    // A menu command of the window's menu bar.
    void Command(UINT id) {
        QAction* action = dlg->CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
    QPushButton* Button(int id) const { return dlg->Ctl<QPushButton>(id); }
    bool Enabled(int id) const { return dlg->Control(id)->isEnabled(); }
    // The user picks a choice in a row of the option table.
    void Pick(DWORD row, int index) {
        QComboBox* combo = dlg->OptionTable().Combo(row);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        PumpMessages();
    }
    void Settle() {
        dlg->Core().WaitIdle();
        PumpMessages();
        QCoreApplication::processEvents();
    }
    int Writes() {
        const std::vector<BYTE> codes = CommandCodes();
        return static_cast<int>(std::count(codes.begin(), codes.end(), writer::USB_CMD_WRITE_ALL) +
                                std::count(codes.begin(), codes.end(), writer::USB_CMD_WRITE));
    }

    std::vector<std::string> boxes;
    int answer = IDOK;
    std::unique_ptr<qtview::CPTimerDlg> dlg;
};

TEST_F(PTimerWindow, NewFileShowsTheTableWithOnlyTheFileCommandsOn) {
    Open();
    const QString title = dlg->windowTitle();
    EXPECT_TRUE(title.contains(" for P-Timer  -  ") && title.endsWith("/Untitle.OPN")) << title.toStdString();
    for (DWORD row = 0; row < kOptionRows; ++row)
        ASSERT_NE(dlg->findChild<QComboBox*>(QString("idc_%1").arg(3000 + row)), nullptr) << row;
    for (int id : {IDC_PT_BLANK, IDC_PT_PROGRAM, IDC_PT_VERIFY, IDC_PT_LOCK, IDC_PT_READ, IDC_PT_SET_WRITER,
                   IDC_PT_AUTO, IDC_PT_CHK_CALIBRATION})
        EXPECT_FALSE(Enabled(id)) << id;
    for (UINT id : {ID_PT_DOWNLOAD, ID_PT_OPENDOWNLOAD, ID_PT_UPLOAD, ID_PT_FILE_SAVE}) {
        QAction* action = dlg->CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->isEnabled()) << id;
    }
    // Texts of the template and the tool tips of the operation buttons.
    EXPECT_EQ(Button(IDC_PT_SET_WRITER)->text(), "Set Writer");
    const auto* tip = dlg->Tooltip().ToolFor(Button(IDC_PT_AUTO));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->szText, "To set writer and run auto-programming");
    EXPECT_EQ(dlg->OffThreadCalls(), 0);
}

// The main window's menu offers commands this window has no handler for: they are
// grey, never items that do nothing when chosen; the window's own stay usable.
TEST_F(PTimerWindow, MainWindowCommandsWithoutAHandlerAreGrey) {
    Open();
    int offered = 0;
    for (UINT id : {mainui::ID_TOOL_FW_UPDATE, mainui::ID_HELP_GUIDE, mainui::ID_HELP_GUIDE2,
                    mainui::ID_SETTING_DIP, mainui::ID_SECURITY_ON, mainui::ID_LCM_SIMPLE}) {
        ASSERT_FALSE(dlg->Core().HandlesCommand(static_cast<int>(id))) << id;
        if (QAction* action = dlg->CommandAction(id)) {
            ++offered;
            EXPECT_FALSE(action->isEnabled()) << id;
        }
    }
    EXPECT_GT(offered, 0);
    for (UINT id : {ID_PT_FILE_OPEN, ID_PT_FILE_SAVE, ID_PT_HELP_ABOUT, ID_PT_FILE_EXIT}) {
        EXPECT_TRUE(dlg->Core().HandlesCommand(static_cast<int>(id))) << id;
        QAction* action = dlg->CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->isEnabled()) << id;
    }
}

TEST_F(PTimerWindow, WithoutTheChipsDeviceInformationTheDownloadsAreGrey) {
    Open([](CMainUI& ui) {
        ui.m_deviceData.getDeviceInfo = [](const std::string&, ULONG, const std::string&) { return 0; };
    });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ERR_0030: Find or Load Driver Failed !"});
    EXPECT_TRUE(dlg->Core().State().loadDriverFail);
    for (UINT id : {ID_PT_DOWNLOAD, ID_PT_OPENDOWNLOAD})
        EXPECT_FALSE(dlg->CommandAction(id)->isEnabled()) << id;
    for (UINT id : {ID_PT_UPLOAD, ID_PT_FILE_OPEN, ID_PT_FILE_SAVE})
        EXPECT_TRUE(dlg->CommandAction(id)->isEnabled()) << id;
}

TEST_F(PTimerWindow, FileNewPTimerIsOfferedWithTheWindowAndTheChipInTheDrivers) {
    CMainUI& ui = Ready();
    const struct {
        bool window;
        int hasPTimer;
        bool enabled;
    } cases[] = {{true, 1, true}, {false, 1, false}, {true, 0, false}};
    for (const auto& c : cases) {
        ui.m_multiUI.runWindow = nullptr;
        if (c.window) {
            ui.m_multiUI.runWindow = [](CMainUI&, int) {};
        }
        app().m_bHasRFID = 1;
        app().m_bHasPTimer = c.hasPTimer;
        ASSERT_EQ(ui.SetMenuLang(), 1);
        ui.UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
        const CMenuModel::Item* item = ui.GetMenu()->FindItem(ID_PT_FILE_NEW_38T6);
        EXPECT_EQ(item != nullptr && item->enabled, c.enabled) << c.window << c.hasPTimer;
    }
}

TEST_F(PTimerWindow, AnOptionChangeMarksTheFileAndDrivesCalibration) {
    Open();
    Pick(0, 1);
    Settle();
    EXPECT_TRUE(Enabled(IDC_PT_CHK_CALIBRATION));
    EXPECT_TRUE(dlg->Core().State().modified);
    Pick(0, 0);
    EXPECT_FALSE(Enabled(IDC_PT_CHK_CALIBRATION));
    EXPECT_FALSE(dlg->Ctl<QCheckBox>(IDC_PT_CHK_CALIBRATION)->isChecked());
}

TEST_F(PTimerWindow, DownloadThenProgramClickedTwiceWritesOnce) {
    Open();
    Pick(17, 0xA5);
    Command(ID_PT_DOWNLOAD);
    Settle();
    ASSERT_EQ(dlg->Core().State().state, kStateOptionsInWriter) << ::testing::PrintToString(boxes);
    for (int id : {IDC_PT_PROGRAM, IDC_PT_VERIFY, IDC_PT_SET_WRITER, IDC_PT_BLANK, IDC_PT_LOCK, IDC_PT_READ})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_PT_AUTO));

    ClearTrace();
    Button(IDC_PT_PROGRAM)->click();
    Button(IDC_PT_PROGRAM)->click(); // while the first runs: refused
    Settle();
    EXPECT_EQ(Writes(), 1);
    EXPECT_FALSE(dlg->Core().State().busy);
    EXPECT_TRUE(Enabled(IDC_PT_PROGRAM));
    EXPECT_TRUE(dlg->OptionTable().Combo(0)->isEnabled());
    EXPECT_EQ(dlg->Ctl<QLineEdit>(IDC_PT_TOTAL)->text(), "1");
    EXPECT_EQ(dlg->OffThreadCalls(), 0);
}

// The option table's texts are 16 pixels high from accent to descender, as the
// window's own: bold, but not a size larger than the rest of the window.
TEST_F(PTimerWindow, OptionTableFontIsSixteenPixelsHigh) {
    Open();
    QLabel* label = dlg->OptionTable().Label(0);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->font().bold());
    EXPECT_LE(QFontMetrics(label->font()).height(), 16);
    EXPECT_GE(QFontMetrics(label->font()).height(), 12);
    EXPECT_EQ(dlg->OptionTable().Combo(0)->font(), label->font());
}

TEST_F(PTimerWindow, Screenshot_PTimer) {
    Open();
    Pick(0, 1);
    Settle();
    ASSERT_TRUE(Enabled(IDC_PT_CHK_CALIBRATION));
    dlg->show();
    QCoreApplication::processEvents();
    quillon_test::SaveScreenshot(*dlg, "ptimer.png");
    dlg->hide();
}

} // namespace
} // namespace tessaro::test
