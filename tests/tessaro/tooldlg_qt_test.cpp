// The tool dialogs' Qt views offscreen: typing, radios, the access-code masking,
// Esc and OK, the splash window, and the screenshots in build/screenshots
// (internal-functions, ic-parameters, voltage, splash, about, varrowe-locator,
// trim-switch, simple-lcm).
#include "mainwin_fixture.h"
#include "tooldlg_fixture.h"

#include "tessaro/core/controls/HexadecimalEdit.h"
#include "tessaro/mainwindow/HiddenCommands.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/qtview/FileDialogs.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"
#include "tessaro/qtview/SplashView.h"
#include "tessaro/qtview/ToolDialogViews.h"
#include "tessaro/settings/AboutDlg.h"
#include "tessaro/settings/CheckOptViewer.h"
#include "tessaro/settings/ExtraFunction.h"
#include "tessaro/settings/HideFunction.h"
#include "tessaro/settings/ModifyParamDlg.h"
#include "tessaro/settings/SimplyLCMDlg.h"
#include "tessaro/settings/SplashLayout.h"
#include "tests/support/screenshot.h"

#include "platform/clock.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace tessaro::test {
namespace {

// The Qt counterpart of the converter-backed fixture: every view here is built offscreen from a
// dialog object. Only OK hands the view's choices back to that object. SetUp asserts that a
// QApplication already exists before the main-window fixture starts, since every view needs one.
class ToolDialogQtTest : public MainWindowTest {
protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        MainWindowTest::SetUp();
        app().m_sCurLang = "English.lang"; // every dialog translates itself through it
    }
    // Same binding as the converter tests: selects the IC, has the window build its description,
    // and wraps the window's write function so each write is recorded before it is forwarded. Open
    // never clears writes.
    _stBODYINFO* Open(const std::string& ic) {
        CMainUI& w = Window();
        _stBODYINFO* body = SelectIc(ic);
        EXPECT_EQ(w.InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 1);
        const auto modify = w.ModifyInfo;
        converter = {w.GetParamInfo, [this, modify](std::string text, int area) {
                         writes.emplace_back(text, area);
                         return modify(std::move(text), area);
                     }};
        return body;
    }
    // show() plus one event pass lets the window lay out and paint before it is grabbed; a hidden
    // or unpainted widget would give an empty picture.
    static void Screenshot(QWidget& window, const char* name) {
        window.show();
        QApplication::processEvents();
        quillon_test::SaveScreenshot(window, name);
    }
    template <class W> static W* Item(const qtview::ToolDialogView& view, int id) { return view.Item<W>(id); }
    static void Click(const qtview::ToolDialogView& view, int id) {
        auto* button = view.Item<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        // A radio or check box reacts on its indicator and text only, not on the
        // whole width its layout gives it: click the indicator.
        const bool indicator = !qobject_cast<QPushButton*>(button);
        QTest::mouseClick(button, Qt::LeftButton, {},
                          indicator ? QPoint(6, button->height() / 2) : button->rect().center());
    }
    // Clearing by select-all and Delete, then typing key by key, sends the text through the edit's
    // own length limits and filters. That is why "123" ends as "12" in the voltage test, where
    // setText would have bypassed the limits.
    static void Type(const qtview::ToolDialogView& view, int id, const QString& text) {
        auto* edit = view.Item<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // converter is rebound by each Open. writes gathers every write made through it during one
    // test.
    ConverterAccess converter;
    std::vector<std::pair<std::string, int>> writes;
};

// ---- Internal Functions ------------------------------------------------------------

TEST_F(ToolDialogQtTest, InternalFunctionsWithoutAnIcDisablesTheBodySwitches) {
    // With a null body every body-dependent switch is disabled while 1197 stays enabled.
    // m_nICProtection is set before the view is built from the dialog.
    CHideFunction dlg;
    dlg.LoadSwitches(app().m_stHideParam, nullptr);
    dlg.m_nICProtection = 2;
    qtview::HideFunctionView view(dlg, app());
    view.show();
    for (int id : {1264, 1265, 1266, 1267, 1271, 1272, 1424, 1425}) {
        EXPECT_FALSE(view.Control(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(view.Control(1197)->isEnabled());
    EXPECT_TRUE(Item<QRadioButton>(view, 1440)->isChecked()); // identification write on
    EXPECT_TRUE(Item<QRadioButton>(view, 1442)->isChecked()); // lock detection on
    EXPECT_EQ(view.windowTitle(), "Internal Functions");
    EXPECT_EQ(Item<QRadioButton>(view, 1202)->text(), "By Lock Def.");
    EXPECT_EQ(Item<QRadioButton>(view, 1281)->text(), "By Page");
}

// The edit stays plain for the single "X" and turns to password echo once the typed text begins
// the code. The check box refuses to tick while the edit is empty or the code is incomplete, and
// ticks once the final "6" completes it. OK then copies the box and the two clicked radios into
// the dialog's fields as 1.
TEST_F(ToolDialogQtTest, TheAccessCodeEditMasksOnlyAfterTheCodesFirstCharacter) {
    CHideFunction dlg;
    qtview::HideFunctionView view(dlg, app());
    view.show();
    auto* edit = Item<QLineEdit>(view, CHideFunction::IDC_EDIT_PASSWORD);
    auto* box = Item<QCheckBox>(view, CHideFunction::IDC_CHK_K770);

    Click(view, CHideFunction::IDC_CHK_K770); // nothing typed
    EXPECT_FALSE(box->isChecked());
    QTest::keyClicks(edit, "X");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    Type(view, CHideFunction::IDC_EDIT_PASSWORD, "KV.48");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->displayText(), "?????");
    Click(view, CHideFunction::IDC_CHK_K770); // wrong code
    EXPECT_FALSE(box->isChecked());
    QTest::keyClicks(edit, "6");
    Click(view, CHideFunction::IDC_CHK_K770);
    EXPECT_TRUE(box->isChecked());

    Click(view, 1263); // debug
    Click(view, 1436); // full range
    Click(view, IDOK);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_bK770Mode, 1);
    EXPECT_EQ(dlg.m_nSWMode, 1);
    EXPECT_EQ(dlg.m_OptSwitch, 1);
}

// Esc rejects, and m_nSWMode stays 0 despite the click on 1263, so a choice reaches the dialog
// only through OK. Each request button then accepts at once.
TEST_F(ToolDialogQtTest, EscapeHandsNothingBackAndRequestsEndAsOk) {
    {
        CHideFunction dlg;
        qtview::HideFunctionView view(dlg, app());
        view.show();
        Click(view, 1263);
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_EQ(view.result(), QDialog::Rejected);
        EXPECT_EQ(dlg.m_nSWMode, 0);
    }
    const int requests[] = {CHideFunction::IDC_BTN_EXAMINE_INI,     CHideFunction::IDC_BTN_CMD_MODE,
                            CHideFunction::IDC_BTN_MODIFY_IC_PARAM, CHideFunction::IDC_BTN_MODIFY_VDD,
                            CHideFunction::IDC_BTN_IMPORT_HEX,      CHideFunction::IDC_BTN_SAVE_HEX};
    ToolDialogHandlers handlers;
    // The scripted chooser answers without a window: a default extension of ".bin" gives
    // "/d/xbin". This lets the import and save requests finish without a real file dialog.
    handlers.fileDialog = [](const FileDialogRequest& r) {
        return std::optional<std::string>("/d/x" + r.defaultExt.substr(1));
    };
    ScopedToolDialogs scoped(std::move(handlers));
    for (int id : requests) {
        CHideFunction dlg;
        dlg.m_bHasVoice = 1;
        qtview::HideFunctionView view(dlg, app());
        view.show();
        Click(view, 1434); // modify option: handed back with the request
        Click(view, id);
        EXPECT_EQ(view.result(), QDialog::Accepted) << id;
        EXPECT_EQ(dlg.m_nModifyOption, 1) << id;
        // The six request flags sum to exactly 1, so each button sets its own flag and no other.
        EXPECT_EQ(dlg.m_bExamineINI + dlg.m_bCmdMode + dlg.m_bModifyICParam + dlg.m_bModifyVdd +
                      dlg.m_bImportHex + dlg.m_bSaveHexAsBin,
                  1)
            << id;
    }
}

// The switches are loaded from the QZ20M8 body, and the protection is worked out as in the
// converter test, from FunMap1 and the Kestrane writer at firmware 0x012D. With that protection
// 1424 is enabled while 1271 and 1272 stay disabled.
TEST_F(ToolDialogQtTest, ScreenshotInternalFunctions) {
    const _stBODYINFO* body = Open("QZ20M8");
    CHideFunction dlg;
    dlg.LoadSwitches(app().m_stHideParam, body);
    std::optional<ULONG> funMap1;
    // Keeps the last entry named FunMap1; funMap1 stays nullopt when the converter lists none.
    for (const auto& [name, value] : EnumerateParams(converter)) {
        if (name == "FunMap1") {
            funMap1 = value;
        }
    }
    dlg.m_nICProtection = CHideFunction::ICProtectionFor({true, writer::WRITER_KESTRANE, 0x012D}, funMap1);
    qtview::HideFunctionView view(dlg, app());
    EXPECT_TRUE(view.Control(1424)->isEnabled());
    EXPECT_FALSE(view.Control(1271)->isEnabled());
    EXPECT_FALSE(view.Control(1272)->isEnabled());
    Screenshot(view, "internal-functions.png");
}

// ---- parameter dialogs ---------------------------------------------------------------

TEST_F(ToolDialogQtTest, ScreenshotIcParametersAndTyping) {
    const _stBODYINFO* body = Open("QZ20M8");
    CModifyICParamDlg dlg(app(), converter);
    dlg.m_pstCurBody = body;
    ASSERT_TRUE(dlg.OnInitDialog());
    qtview::ModifyICParamView view(dlg, app());
    // The view shows what OnInitDialog left in the dialog: 100 in 1291 and Flash in 1295.
    EXPECT_EQ(view.GetDlgItemText(1291), "100");
    EXPECT_EQ(view.GetDlgItemText(1295), "Flash");
    EXPECT_FALSE(view.Control(1293)->isEnabled());
    EXPECT_TRUE(view.Control(1294)->isEnabled());
    Screenshot(view, "ic-parameters.png");

    // Typing 3 into 1291 and pressing OK gets the too-short-pulse box: the view stays visible and
    // nothing is written. After 150 the view accepts and WriteWait alone is written.
    Type(view, 1291, "3");
    Click(view, IDOK);
    EXPECT_TRUE(view.isVisible()); // the box, and the dialog stays
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(writes.empty());
    Type(view, 1291, "150");
    Click(view, IDOK);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, int>>{{"WriteWait=150", 1}}));
}

TEST_F(ToolDialogQtTest, ScreenshotVoltageAndTheEditLimits) {
    const _stBODYINFO* body = Open("QZ20M8");
    CModifyVDDDlg dlg(app(), converter);
    dlg.m_pstCurBody = body;
    ASSERT_TRUE(dlg.OnInitDialog());
    qtview::ModifyVddView view(dlg, app());
    // 1323 and 1324 show 6 and 5, the whole and tenth parts the dialog read for QZ20M8.
    EXPECT_EQ(view.GetDlgItemText(1323), "6");
    EXPECT_EQ(view.GetDlgItemText(1324), "5");
    Screenshot(view, "voltage.png");

    Type(view, 1319, "123"); // two characters at most
    EXPECT_EQ(view.GetDlgItemText(1319), "12");
    // 1322 holds one character, so "45" keeps only the 4.
    Type(view, 1322, "45");
    EXPECT_EQ(view.GetDlgItemText(1322), "4");
    // The 3 and 3 typed next give Program VDD 3.3, the first write "ProgramVDD=0771" (0x0303). The
    // 5 typed into 1329 ends as the last write, TrimRCVDD=1280, which is 0x0500: 5 in the high
    // byte and 0 in the low.
    Type(view, 1329, "5");
    Type(view, 1319, "3");
    Type(view, 1322, "3");
    Click(view, IDOK);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(writes.front(), (std::pair<std::string, int>{"ProgramVDD=0771", 1}));
    EXPECT_EQ(writes.back().first, "TrimRCVDD=1280");
}

// ---- About, Varrowe, trim switch, simple LCD ----------------------------------------

TEST_F(ToolDialogQtTest, ScreenshotAboutWithTheSimulatedWriter) {
    // AddWriter adds the simulated writer and Tick lets the window find it, so the connect flag is
    // 1 before the About fields are filled from info and from the window's writer ID.
    AddWriter();
    CMainUI& w = Window();
    Tick();
    ASSERT_EQ(app().m_bIsConnect, 1);
    // The About title is built from m_strAPName ("About Quillon"). The name is cleared again at
    // the end of the test.
    app().m_strAPName = "Quillon";
    About about(app());
    about.m_dwHWVer = info.dwFwVer;
    about.m_byMinVer = info.byMinVer;
    about.m_strWriterType = CMainUI::GetWriterName(info.dwWriterType, info.byFwType, info.dwPurpose, false);
    std::copy(std::begin(w.m_byWriterID), std::end(w.m_byWriterID), about.m_byWriterID);
    qtview::AboutView view(about, app());
    EXPECT_EQ(view.windowTitle(), "About Quillon");
    EXPECT_EQ(view.GetDlgItemText(About::IDC_DRIVER_VERSION), "20241212-1200");
    EXPECT_EQ(view.GetDlgItemText(About::IDC_FW_VERSION), about.FirmwareText());
    // The firmware field must match FirmwareText and show the firmware in hex, containing 012D.
    EXPECT_NE(view.GetDlgItemText(About::IDC_FW_VERSION).find("012D"), std::string::npos);
    Screenshot(view, "about.png");
    app().m_strAPName.clear();
}

// The sandbox provides a Varrowe script under Tamberlin/BIN, and the scripted folder chooser
// returns Tamberlin. The folder edit is disabled, so only the path button fills it. OK then starts
// the program once through the recorded shell seam, as folder/BIN/Varrowe; nothing actually runs.
TEST_F(ToolDialogQtTest, ScreenshotVarroweLocator) {
    ShellRecorder shell;
    const auto folder = m_sandbox->Root() / "Tamberlin";
    m_sandbox->Write("Tamberlin/BIN/Varrowe", "#!/bin/sh\n");
    ToolDialogHandlers handlers;
    handlers.folderDialog = [&](const std::string&) { return std::optional<std::string>(folder.string()); };
    ScopedToolDialogs scoped(std::move(handlers));
    CCheckOptViewer dlg(app());
    qtview::CheckOptViewerView view(dlg, app());
    EXPECT_FALSE(view.Control(CCheckOptViewer::IDC_FOLDER)->isEnabled());
    EXPECT_EQ(view.windowTitle(), "Warning");
    Click(view, CCheckOptViewer::IDC_BTN_PATH);
    EXPECT_EQ(view.GetDlgItemText(CCheckOptViewer::IDC_FOLDER), folder.string());
    Screenshot(view, "varrowe-locator.png");
    Click(view, IDOK);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    ASSERT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shell.started[0].first, (folder / "BIN" / "Varrowe").string());
}

// The flag and the radios are inverted: m_bTrimIC 1 shows No checked, and clicking Yes then OK
// stores 0.
TEST_F(ToolDialogQtTest, ScreenshotTrimSwitch) {
    CExtraFunction dlg(app());
    dlg.m_bTrimIC = 1;
    qtview::ExtraFunctionView view(dlg, app());
    EXPECT_EQ(view.windowTitle(), "Extra Function");
    EXPECT_TRUE(Item<QRadioButton>(view, CExtraFunction::IDC_RADIO_NO)->isChecked());
    Screenshot(view, "trim-switch.png");
    Click(view, CExtraFunction::IDC_RADIO_YES);
    Click(view, IDOK);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_bTrimIC, 0);
}

TEST_F(ToolDialogQtTest, ScreenshotSimpleLcm) {
    // An initial value of 0xFF shows every choice's yes radio checked.
    CSimplyLCMDlg dlg(app(), 0xFF, "");
    qtview::SimplyLcmView view(dlg, app());
    for (const auto& choice : CSimplyLCMDlg::kChoices) {
        EXPECT_TRUE(Item<QRadioButton>(view, choice.yesId)->isChecked()) << choice.yesId;
    }
    view.show();
    QTest::keyClicks(Item<QLineEdit>(view, CSimplyLCMDlg::IDC_PRODUCT_NAME), "PRODUCT LINE 7AB");
    EXPECT_EQ(dlg.GetProductName(), "PRODUCT LINE 7A"); // the 16th character is refused
    Screenshot(view, "simple-lcm.png");
    // Clicking 1478 changes m_nShowChecksum at once, before OK. After OK the result reads 0xF6,
    // which is 0xFF with bits 0 and 3 cleared.
    Click(view, 1478); // checksum: no
    EXPECT_EQ(dlg.m_nShowChecksum, 1);
    Click(view, IDOK);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetLCMResult(), 0xF6);
}

// ---- splash ----------------------------------------------------------------------------

TEST_F(ToolDialogQtTest, ScreenshotSplash) {
    // Progress calls made before any splash is shown are ignored. An unknown picture id, 999,
    // shows nothing, and the progress and hide calls after it do no harm.
    qtview::InstallSplashView();
    CSplashWnd::SetProgressRange(0, 100); // nothing shown yet: nothing happens
    CSplashWnd::SetProgressPos(40);
    EXPECT_EQ(qtview::CurrentSplashWindow(), nullptr);

    CSplashWnd::ShowSplashScreen(999, nullptr); // no such picture
    EXPECT_EQ(qtview::CurrentSplashWindow(), nullptr);
    CSplashWnd::SetProgressPos(40);
    CSplashWnd::HideSplashScreen();

    // Picture 317 gives a frameless 400x245 window centred horizontally on the primary screen. A
    // second Show with the same id keeps the same window instead of making another.
    CSplashWnd::ShowSplashScreen(317, nullptr);
    QWidget* splash = qtview::CurrentSplashWindow();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(400, 245));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->geometry().center().x(), screen.center().x());
    CSplashWnd::ShowSplashScreen(317, nullptr);
    EXPECT_EQ(qtview::CurrentSplashWindow(), splash);
    CSplashWnd::SetProgressRange(0, 100);
    CSplashWnd::SetProgressPos(60);
    EXPECT_EQ(qtview::CurrentSplashBar()->value(), 60);
    // The bar fills the bottom strip: 228 + 17 = 245, the window's height.
    EXPECT_EQ(qtview::CurrentSplashBar()->geometry(), QRect(0, 228, 400, 17));
    QApplication::processEvents();
    const QImage shot = splash->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(400, 245));
    ASSERT_TRUE(shot.save(QString::fromStdString(quillon_test::ScreenshotPath("splash.png").string())));
    CSplashWnd::HideSplashScreen();
    EXPECT_EQ(qtview::CurrentSplashWindow(), nullptr);
    CSplashWnd::SetProgressPos(70); // after hiding: nothing

    // The window's height is the 228 picture rows plus the progress height, so 30 gives 258. The
    // default height is restored, and the view is cleared afterwards so later tests start without
    // the splash view.
    SplashLayout::SetProgressHeight(30);
    CSplashWnd::ShowSplashScreen(317, nullptr);
    ASSERT_NE(qtview::CurrentSplashWindow(), nullptr);
    EXPECT_EQ(qtview::CurrentSplashWindow()->size(), QSize(400, 258));
    CSplashWnd::HideSplashScreen();
    SplashLayout::SetProgressHeight(SplashLayout::kDefaultProgressHeight);
    CSplashWnd::SetView({});
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Returns false so every paint still reaches the bar; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

// The fake clock starts at 0 and only Advance moves it, so the first loop runs inside one frame.
TEST_F(ToolDialogQtTest, TheSplashBarRepaintsOnlyWhenItsValueChangesAndOneFrameAtTheMost) {
    platform::FakeClock clock(0); // time moves only when the case says so
    qtview::InstallSplashView();
    CSplashWnd::ShowSplashScreen(317, nullptr);
    QProgressBar* bar = qtview::CurrentSplashBar();
    ASSERT_NE(bar, nullptr);
    QApplication::processEvents();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    CSplashWnd::SetProgressRange(0, 100);
    // The device database's reports for 3,000 driver lines within one frame: the
    // first change is painted, the others wait for the next frame.
    for (int line = 0; line < 3000; ++line) {
        CSplashWnd::SetProgressPos(line * 100 / 3000);
    }
    const int withinFrame = counter.paints;
    const int firstShown = bar->value();
    // A frame later the value held back is painted by the next call, a repeated one
    // is not painted again, and a new one is.
    std::vector<int> seen; // {value shown, paints so far} after each step
    // Each step moves 16 ms into a new frame. The 99 held back is painted (2 paints), the repeated
    // 99 is not (still 2), and 50 is (3).
    for (const int pos : {99, 99, 50}) {
        clock.Advance(16);
        CSplashWnd::SetProgressPos(pos);
        seen.insert(seen.end(), {bar->value(), counter.paints});
    }
    // The last value is painted within the frame too.
    CSplashWnd::SetProgressPos(100);
    const int last = counter.paints;
    bar->removeEventFilter(&counter);
    CSplashWnd::HideSplashScreen();
    CSplashWnd::SetView({});
    EXPECT_EQ(withinFrame, 1);
    EXPECT_LT(firstShown, 99);
    EXPECT_EQ(seen, (std::vector<int>{99, 2, 99, 2, 50, 3}));
    EXPECT_EQ(last, 4);
}

// Initlize builds the IC list while the splash is shown, and the database reports progress to the
// bar. The maximum and value are read before HideSplashScreen, after which the window is gone.
TEST_F(ToolDialogQtTest, TheSplashShowsWhileTheIcListIsBuilt) {
    qtview::InstallSplashView();
    int positions = 0;
    bool seen = false;
    // The database's progress reaches the bar only while the window is shown.
    CSplashWnd::ShowSplashScreen(317, nullptr);
    ASSERT_EQ(app().Initlize(1, ""), 1);
    seen = qtview::CurrentSplashBar() != nullptr && qtview::CurrentSplashBar()->maximum() == 100;
    positions = qtview::CurrentSplashBar() != nullptr ? qtview::CurrentSplashBar()->value() : -1;
    CSplashWnd::HideSplashScreen();
    CSplashWnd::SetView({});
    EXPECT_TRUE(seen);
    EXPECT_GT(positions, 0);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// Watches top-level windows appear: the splash must come and go before the main window shows.
class ShowRecorder : public QObject {
public:
    // Splash shows are named by objectName, and any other top-level window by its class name. Each
    // non-splash QDialog that shows becomes mainWindow and records whether the splash was still up
    // at that moment.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            const QString name = watched->objectName();
            const bool splash = name == "CSplashWnd";
            order.push_back(splash ? "splash" : watched->metaObject()->className());
            if (!splash && qobject_cast<QDialog*>(watched) != nullptr) {
                splashAtMainShow = qtview::CurrentSplashWindow() != nullptr;
                mainWindow = static_cast<QWidget*>(watched);
            }
        }
        return false;
    }
    std::vector<std::string> order;
    // Starts true, so the check that it is false also fails when no dialog ever shows.
    bool splashAtMainShow = true;
    QWidget* mainWindow = nullptr;
};

// The program's own Config.ini replaces the test's copy before the real start-up runs. The filter
// is installed on the whole application so that it sees every window.
TEST_F(ToolDialogQtTest, TheStartUpShowsTheSplashBeforeTheMainWindow) {
    std::filesystem::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                               std::filesystem::copy_options::overwrite_existing);
    ShowRecorder recorder;
    qApp->installEventFilter(&recorder);
    QTimer closer;
    // RunMainWindowModal blocks until the main window ends. The timer fires inside that loop and
    // closes the window once it is visible, which is how the run returns 1.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (recorder.mainWindow != nullptr && recorder.mainWindow->isVisible()) {
            recorder.mainWindow->close(); // the close box: the window ends
        }
    });
    closer.start(10);
    EXPECT_EQ(qtview::RunMainWindowModal(app()), 1u);
    qApp->removeEventFilter(&recorder);
    ASSERT_GE(recorder.order.size(), 2u);
    EXPECT_EQ(recorder.order.front(), "splash");
    EXPECT_FALSE(recorder.splashAtMainShow);
    EXPECT_EQ(qtview::CurrentSplashWindow(), nullptr);
    CSplashWnd::SetView({});
    SetToolDialogHandlers({});
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// The handlers stand in for the dialogs and return IDCANCEL, so each key only records which dialog
// it would open. Voltage gets the QZ20M8 body because the IC was selected before the keys were
// sent.
TEST_F(ToolDialogQtTest, TheEngineeringKeysOpenTheirDialogsFromTheMainWindow) {
    qtview::QtPlatformPump pump;
    qtview::QtMainView mainView;
    CMainUI window(app(), &mainView);
    window.Create();
    mainView.SetHandle(window.GetSafeHwnd());
    qtview::ConnectView(mainView, window);
    ASSERT_EQ(window.LoadCorrespondingDLL(1), 1);
    SelectIc("QZ20M8");
    std::vector<std::string> opened;
    ToolDialogHandlers handlers;
    handlers.hideFunction = [&](CHideFunction&) {
        opened.push_back("internal functions");
        return IDCANCEL;
    };
    handlers.modifyVdd = [&](CModifyVDDDlg& d) {
        opened.push_back(d.m_pstCurBody != nullptr ? "voltage" : "voltage without IC");
        return IDCANCEL;
    };
    ScopedToolDialogs scoped(std::move(handlers));
    mainView.show();
    mainView.activateWindow();
    // Waiting for activation matters because the key clicks reach the window's shortcuts only once
    // it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainView));
    QTest::keyClick(&mainView, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(&mainView, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(opened, (std::vector<std::string>{"internal functions", "voltage"}));
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// The real main window with the real tool dialogs: each command opened from its
// menu entry or key, the dialog grabbed once it shows, then closed.
class MainWindowDialogTest : public ToolDialogQtTest {
protected:
    // Config.ini is copied before the window is made. The view handle, the connection, the real
    // tool dialog views, the converter library, the language and the menus are then set up in that
    // order; the window is shown and activated before any test sends keys.
    void SetUp() override {
        ToolDialogQtTest::SetUp();
        std::filesystem::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                                   std::filesystem::copy_options::overwrite_existing);
        pump = std::make_unique<qtview::QtPlatformPump>();
        mainView = std::make_unique<qtview::QtMainView>();
        window = std::make_unique<CMainUI>(app(), mainView.get());
        window->Create();
        mainView->SetHandle(window->GetSafeHwnd());
        qtview::ConnectView(*mainView, *window);
        qtview::InstallToolDialogViews(app());
        ASSERT_EQ(window->LoadCorrespondingDLL(1), 1);
        ASSERT_EQ(window->InitLanguage(), 1);
        ASSERT_EQ(window->SetMenuLang(), 1);
        window->SetUILang();
        mainView->resize(1000, 700);
        mainView->show();
        mainView->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainView.get()));
    }
    // The window was given a pointer to the view, so it is destroyed first, then the view, then
    // the pump. The seams and splash view are cleared before the base TearDown.
    void TearDown() override {
        SetToolDialogHandlers({});
        CSplashWnd::SetView({});
        window.reset();
        mainView.reset();
        pump.reset();
        ToolDialogQtTest::TearDown();
    }
    // The IC selected and its description built, as opening a file leaves them.
    void Select(const std::string& ic) {
        SelectIc(ic);
        ASSERT_EQ(window->InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 1);
    }
    // Runs `open`; the modal dialog it shows is saved as `name` and closed. The title seen.
    std::string OpenAndGrab(const std::function<void()>& open, const char* name) {
        std::string title;
        QTimer grabber;
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible() || !title.empty()) {
                return;
            }
            title = modal->windowTitle().toStdString();
            quillon_test::SaveScreenshot(*modal, name);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        grabber.start(20);
        open();
        return title;
    }
    // A key on the main window, active again after the previous dialog.
    void Key(int key, Qt::KeyboardModifiers modifiers) {
        mainView->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainView.get()));
        QTest::keyClick(mainView.get(), Qt::Key(key), modifiers);
    }
    // Triggers the same QAction the menu entry would, so the window's command handling runs
    // without opening the menu.
    void Command(UINT command) {
        QAction* action = mainView->CommandAction(command);
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }

    std::unique_ptr<qtview::QtPlatformPump> pump;
    std::unique_ptr<qtview::QtMainView> mainView;
    std::unique_ptr<CMainUI> window;
};

TEST_F(MainWindowDialogTest, ScreenshotEngineeringKeys) {
    Select("QZ20M8");
    const auto ctrlAltShift = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    EXPECT_EQ(OpenAndGrab([&] { Key(Qt::Key_T, ctrlAltShift); }, "main-internal-functions.png"),
              "Internal Functions");
    EXPECT_EQ(OpenAndGrab([&] { Key(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier); }, "main-voltage.png"),
              "Modify Voltage (Valid for Kestrane)");
    // Ctrl+Shift+F1 is tried with QZ12S5 selected and opens the Extra Function dialog.
    Select("QZ12S5");
    EXPECT_EQ(OpenAndGrab([&] { Key(Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier); },
                          "main-trim-switch.png"),
              "Extra Function");
}

TEST_F(MainWindowDialogTest, ScreenshotMenuDialogs) {
    Select("QZ20M8");
    app().m_strAPName = "Quillon";
    EXPECT_EQ(OpenAndGrab([&] { Command(mainui::ID_LCM_SIMPLE); }, "main-simple-lcm.png"),
              "SimpleLCMSetting");
    EXPECT_EQ(OpenAndGrab([&] { Command(mainui::ID_APP_ABOUT); }, "main-about.png"), "About Quillon");
    app().m_strAPName.clear();
    // No Varrowe anywhere: the locator.
    WritePrivateProfileString("OPTIONVIEW_EXE", "Path", "", app().m_strConfigINI);
    // The entry is grey until a file is open; its command is what the entry sends.
    EXPECT_EQ(
        OpenAndGrab([&] { window->OnHiddenCommand(mainui::ID_TOOL_VARROWE); }, "main-varrowe-locator.png"),
        "Warning");
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// A popup of the menu bar (or of a popup), by its text.
QMenu* FindPopup(const QList<QAction*>& actions, const QString& text) {
    // Matches the action text exactly, mnemonic ampersand included ("&Setting"), and only actions
    // carrying a submenu. Returns nullptr when there is none.
    for (QAction* action : actions) {
        if (action->text() == text && action->menu() != nullptr) {
            return action->menu();
        }
    }
    return nullptr;
}

// The popup is shown at the origin and events are processed so it is laid out and painted before
// the grab. It is hidden afterwards so the next popup opens alone.
QImage GrabPopup(QMenu* menu) {
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    QImage image = menu->grab().toImage();
    menu->hide();
    return image;
}

TEST_F(MainWindowDialogTest, ScreenshotSettingAndHelpMenus) {
    AddWriter();
    window->OnTimer(1); // connected: the writer's entries are enabled
    // The do-while pumps at least once, alternating Qt events and the platform's messages until
    // the window's workers are idle, so the connection is settled before the menus are enabled.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        WaitAndPumpMessages(1);
    } while (!window->WorkersIdle());
    Select("QZ20M8");
    window->EnableMenuAndOp();
    QMenu* setting = FindPopup(mainView->MenuBar()->actions(), "&Setting");
    ASSERT_NE(setting, nullptr);
    // The Setting popup and, beside it, the popups it opens.
    std::vector<QImage> parts{GrabPopup(setting)};
    for (const char* name : {"Download Setting", "Buzzer", "Security Mode", "LCM"}) {
        QMenu* sub = FindPopup(setting->actions(), name);
        ASSERT_NE(sub, nullptr) << name;
        parts.push_back(GrabPopup(sub));
    }
    int width = 0;
    int height = 0;
    // Each part takes its width plus an 8-pixel gap. Parts 200 and 150 wide make a sheet
    // 200+8+150+8 = 366 wide, as tall as the tallest part.
    for (const QImage& part : parts) {
        width += part.width() + 8;
        height = std::max(height, part.height());
    }
    // White fill keeps the gaps, and the area below shorter parts, white.
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        // The painter is scoped so that it ends before the sheet is saved.
        QPainter painter(&sheet);
        int x = 0;
        for (const QImage& part : parts) {
            painter.drawImage(x, 0, part);
            x += part.width() + 8;
        }
    }
    ASSERT_TRUE(
        sheet.save(QString::fromStdString(quillon_test::ScreenshotPath("main-setting-menu.png").string())));
    QMenu* help = FindPopup(mainView->MenuBar()->actions(), "&Help");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(GrabPopup(help).save(
        QString::fromStdString(quillon_test::ScreenshotPath("main-help-menu.png").string())));
}

// The running window puts Qt's choosers behind the file seams, but never over a
// chooser already installed (a script like this one), and gives the seams back.
TEST_F(ToolDialogQtTest, FileChoosersKeepAnInstalledHandlerAndComeBack) {
    // The scripted open chooser is installed and the save seam is emptied; the returned handlers
    // keep what was there before so both can be restored at the end.
    const auto scripted = [](const OpenFileRequest&) { return std::optional<std::string>("/tmp/a.MTP"); };
    const OpenFileDialogHandler before = SetOpenFileDialogHandler(scripted);
    const SaveFileDialogHandler saveBefore = SetSaveFileDialogHandler(nullptr);
    {
        qtview::ScopedFileDialogs choosers(app());
        EXPECT_EQ(ShowOpenFileDialog({}), std::optional<std::string>("/tmp/a.MTP"));
        // Set returns the previous handler, so swapping in nullptr reads the installed chooser and
        // setting it again puts it back.
        const SaveFileDialogHandler installed = SetSaveFileDialogHandler(nullptr);
        EXPECT_TRUE(static_cast<bool>(installed)) << "an empty seam gets Qt's chooser";
        SetSaveFileDialogHandler(installed);
    }
    // Once choosers goes out of scope the save seam is empty again, while the open seam still
    // answers with the scripted path.
    EXPECT_FALSE(static_cast<bool>(SetSaveFileDialogHandler(nullptr))) << "the empty seam comes back";
    EXPECT_EQ(ShowOpenFileDialog({}), std::optional<std::string>("/tmp/a.MTP"));
    SetOpenFileDialogHandler(before);
    SetSaveFileDialogHandler(saveBefore);
}

} // namespace
} // namespace tessaro::test
