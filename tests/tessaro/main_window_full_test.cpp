// The full Qt main window over CMainUI, offscreen, against the writer simulator in
// this process: menus and language, tool tips, the output list, a Program run with
// the list and the progress bar, and the screenshots main-window.png,
// main-window-empty.png and main-window-polski.png in build/screenshots.
#include "mainwin_fixture.h"

#include "tessaro/core/controls/HexEdit.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace tessaro::test {
namespace {

// The program's application comes from qt_test_main.cpp.
void EnsureApplication() {
    ASSERT_NE(QApplication::instance(), nullptr);
}

class FullWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        EnsureApplication();
        MainWindowTest::SetUp();
        std::filesystem::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                                   std::filesystem::copy_options::overwrite_existing);
        app().m_sCurLang = "English.lang";
        pump = std::make_unique<qtview::QtPlatformPump>();
        qtView = std::make_unique<qtview::QtMainView>();
        qtMain = std::make_unique<CMainUI>(app(), qtView.get());
        qtMain->Create();
        qtView->SetHandle(qtMain->GetSafeHwnd());
        qtview::ConnectView(*qtView, *qtMain);
        ASSERT_EQ(qtMain->LoadCorrespondingDLL(1), 1);
        // What start-up does after binding.
        ASSERT_EQ(qtMain->InitLanguage(), 1);
        ASSERT_EQ(qtMain->SetMenuLang(), 1);
        qtMain->SetUILang();
        qtMain->UpdateToolTip();
        qtMain->UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, "");
        qtView->resize(1000, 700);
        qtView->show();
    }
    void TearDown() override {
        qtMain.reset();
        qtView.reset();
        pump.reset();
        MainWindowTest::TearDown();
    }
    void ServeUntilIdle() {
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            WaitAndPumpMessages(1);
        } while (!qtMain->WorkersIdle());
        QApplication::processEvents();
    }
    template <class W> W* Widget(int id) const { return qobject_cast<W*>(qtView->Control(id)); }
    void Connect() {
        AddWriter();
        qtMain->OnTimer(1);
        ServeUntilIdle();
    }
    // QZ20M8 as an opened sample would leave it, marked downloaded.
    void LoadQz20m8() {
        const _stBODYINFO* body = SelectIc("QZ20M8");
        CMemBuffer& m = qtMain->m_oMemBuffer;
        m.m_pMemCode.resize(2 * body->nSizeOfCode);
        for (std::size_t i = 0; i < m.m_pMemCode.size(); ++i) {
            m.m_pMemCode[i] = static_cast<BYTE>(i * 7 + 3);
        }
        m.m_nLenCode = static_cast<DWORD>(m.m_pMemCode.size());
        m.m_pMemOption.assign(64, 0);
        m.m_nLenOption = 64;
        m.m_pMemData.assign(body->nSizeOfData, 0x41);
        m.m_nLenData = body->nSizeOfData;
        qtMain->RefreshFileBufViews();
        qtMain->m_bHasFileOpened = 1;
        app().m_dwSWState = 1;
        qtMain->UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, "QZ20M8.MTP");
    }
    void Screenshot(const char* name) {
        QApplication::processEvents();
        const std::filesystem::path dir = SCREENSHOT_DIR;
        std::filesystem::create_directories(dir);
        const auto file = dir / name;
        ASSERT_TRUE(qtView->grab().save(QString::fromStdString(file.string())));
    }

    std::unique_ptr<qtview::QtPlatformPump> pump;
    std::unique_ptr<qtview::QtMainView> qtView;
    std::unique_ptr<CMainUI> qtMain;
};

TEST_F(FullWindowTest, ScreenshotEmpty) {
    EXPECT_EQ(Widget<QTabBar>(1018)->count(), 0);
    EXPECT_FALSE(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM)->isEnabled());
    // The menu bar: five popups, the writer commands grey without a writer.
    const auto actions = qtView->MenuBar()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "&File");
    EXPECT_FALSE(qtView->CommandAction(mainui::ID_FILE_DOWNLOAD)->isEnabled());
    EXPECT_TRUE(qtView->CommandAction(mainui::ID_FILE_OPEN)->isEnabled());
    EXPECT_EQ(qtView->CommandAction(mainui::ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));
    Screenshot("main-window-empty.png");
}

TEST_F(FullWindowTest, ScreenshotQz20m8AfterADownloadAndProgram) {
    Connect();
    LoadQz20m8();
    EXPECT_EQ(Widget<QTabBar>(1018)->count(), 3);
    EXPECT_EQ(Widget<QTabBar>(1018)->tabText(2), "Data");
    for (int id : {mainui::IDC_BTN_BLANK, mainui::IDC_BTN_PROGRAM, mainui::IDC_BTN_VERIFY,
                   mainui::IDC_BTN_LOCK, mainui::IDC_BTN_ERASE, mainui::IDC_BTN_READ}) {
        EXPECT_TRUE(Widget<QPushButton>(id)->isEnabled()) << id;
    }
    EXPECT_EQ(Widget<QComboBox>(mainui::IDC_IC_COMBO)->count(), 2);
    EXPECT_EQ(Widget<QComboBox>(mainui::IDC_IC_COMBO)->currentText(), "QZ20M8");

    auto* list = Widget<QListWidget>(1020);
    const int before = list->count();
    qtView->CheckDlgButton(mainui::IDC_CHK_CHECK_ID, 0); // the simulated chip answers another ID
    QTest::mouseClick(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM), Qt::LeftButton);
    ServeUntilIdle();
    // Auto Erase Before Program is ticked for QZ20M8: Brisalt's texts in order.
    std::vector<std::string> lines;
    for (int i = before; i < list->count(); ++i) {
        lines.push_back(list->item(i)->text().toStdString());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Erasing ......", "Complete and ok", "Programming ......",
                                               "Complete and ok"}));
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
    EXPECT_TRUE(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM)->isEnabled());
    Screenshot("main-window.png");
}

TEST_F(FullWindowTest, ScreenshotPolski) {
    Connect();
    LoadQz20m8();
    qtView->CommandAction(mainui::ID_LANG_FIRST + 1)->trigger();
    EXPECT_EQ(app().m_sCurLang, "Polski.lang");
    EXPECT_EQ(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM)->text(), "Programuj");
    EXPECT_EQ(qtView->MenuBar()->actions()[0]->text(), "&Plik");
    EXPECT_TRUE(qtView->CommandAction(mainui::ID_LANG_FIRST + 1)->isChecked());
    const auto* tip = qtView->Tooltip().ToolFor(Widget<QPushButton>(mainui::IDC_BTN_BLANK));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->szText.toStdString(), "Sprawdź, czy układ jest czysty");
    Screenshot("main-window-polski.png");
}

TEST_F(FullWindowTest, ToolTipsOfTheOperationButtons) {
    struct Case {
        int id;
        const char* text;
    };
    for (const Case c :
         {Case{mainui::IDC_BTN_BLANK, "Check if IC is blank"},
          Case{mainui::IDC_IC_COMBO, "IC type in opened file or in \"Select IC and Process\""}}) {
        const auto* tip = qtView->Tooltip().ToolFor(qtView->Control(c.id));
        ASSERT_NE(tip, nullptr) << c.id;
        EXPECT_EQ(tip->szText.toStdString(), c.text);
    }
}

TEST_F(FullWindowTest, OutputListScrollsSidewaysToItsWidestLine) {
    auto* list = Widget<QListWidget>(1020);
    list->clear();
    QApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    qtMain->AddOutputLine(std::string(400, 'W'));
    QApplication::processEvents();
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(FullWindowTest, ProgramFaultNamesTheCodeAddress) {
    sim::WriterConfig config = StandardWriter();
    const _stBODYINFO* body = SelectIc("QZ12S5");
    config.devType = static_cast<WORD>(body->nOID | 0x400); // an OTP chip in the socket answers its own ID
    AddWriter(config);
    qtMain->OnTimer(1);
    ServeUntilIdle();
    qtMain->m_bHasFileOpened = 1;
    app().m_dwSWState = 1;
    qtView->CheckDlgButton(mainui::IDC_CHK_CHECK_ID, 0);
    Control("fault writer=1 kind=code poll=run value=0x23 addr=0x10004 area=0");
    qtMain->OnBtnProgramEx();
    ServeUntilIdle();
    auto* list = Widget<QListWidget>(1020);
    bool found = false;
    for (int i = 0; i < list->count(); ++i) {
        found = found || list->item(i)->text().endsWith(" (Code:Address->2H)");
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

using ModalStartTest = MainWindowTest;

// Config.ini without the File popup: "Config.ini Error!", the normal exit runs
// (it writes the settings back) and the run reports a failed start-up.
TEST_F(ModalStartTest, ConfigWithoutFileFailsTheStartThroughTheNormalExit) {
    EnsureApplication();
    AddWriter();
    WritePrivateProfileString("Main_Menu", "&File", "0", app().m_strConfigINI);
    app().m_strAPName = "QuillonConfigTest" + std::to_string(::getpid());
    EXPECT_EQ(qtview::RunMainWindowModal(app()), 0u);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, "Config.ini Error!");
    EXPECT_EQ(m_boxes.back().caption, "Error");
    EXPECT_EQ(GetPrivateProfileString("Setting", "Security Mode", "", app().m_strConfigINI), "Off");
    EXPECT_EQ(app().m_pwndMain, nullptr);
}

} // namespace
} // namespace tessaro::test
