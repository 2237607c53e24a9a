// The full Qt main window over CMainUI, offscreen, against the writer simulator in
// this process: menus and language, tool tips, the output list, the shipped sample
// opened and downloaded through the menu, a Program run with the list and the
// progress bar, the menu commands reaching their dialogs, the checksum display,
// and the screenshots main-window.png, main-window-empty.png and
// main-window-polski.png in build/screenshots.
#include "qt_shown_window_fixture.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/controls/CharEdit.h"
#include "tessaro/core/controls/HexEdit.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/qtview/IdentifyCodeDlg.h"
#include "tessaro/qtview/ModifyCodeDlg.h"
#include "tessaro/qtview/OutputList.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"
#include "tests/support/sample_sums.h"
#include "tests/support/screenshot.h"
#include "tests/support/shipped_ic.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

namespace tessaro::test {
namespace {

void EnsureApplication() {
    ASSERT_NE(QApplication::instance(), nullptr);
}

class FullWindowTest : public ShownMainWindowTest {
protected:
    std::string Boxes() const {
        std::string out;
        for (const BoxCall& box : m_boxes) {
            out += box.caption + ": " + box.text + "\n";
        }
        return out;
    }
    // The shipped QZ20M8 sample opened as window switching opens it, then
    // downloaded through File > Download.
    void OpenAndDownloadSample() {
        ASSERT_TRUE(qtMain->m_multiUI.openMainFile);
        BuildIcList();
        ASSERT_EQ(qtMain->m_multiUI.openMainFile(SamplePath()), 1) << Boxes();
        QApplication::processEvents();
        QAction* download = qtView->CommandAction(mainui::ID_FILE_DOWNLOAD);
        ASSERT_NE(download, nullptr);
        ASSERT_TRUE(download->isEnabled());
        download->trigger();
        ServeUntilIdle();
        ASSERT_EQ(app().m_dwSWState, 1u);
    }
    void Screenshot(const char* name) {
        QApplication::processEvents();
        quillon_test::SaveScreenshot(*qtView, name);
    }
    // The bytes of chip area `area` of the simulated writer.
    std::vector<BYTE> ChipArea(int area) {
        auto lock = binding.Lock();
        bool ok = false;
        std::istringstream hex(bus.Control("chip writer=1 area=" + std::to_string(area), ok));
        std::vector<BYTE> bytes;
        for (std::string byte; hex >> byte;)
            bytes.push_back(static_cast<BYTE>(std::stoul(byte, nullptr, 16)));
        EXPECT_TRUE(ok) << "chip area " << area;
        return bytes;
    }
    // The code and data the shipped sample gives the chip, read here from the file's
    // bytes and the shipped driver's description of the IC.
    static quillon_test::SampleAreas SampleAreas() {
        const quillon_test::IcRecord ic =
            quillon_test::ShippedIc("QZ20M8", platform::ProgramFolder(), platform::TempFolder() / "ic-data");
        std::ifstream in(SamplePath(), std::ios::binary);
        const std::vector<std::uint8_t> file(std::istreambuf_iterator<char>(in), {});
        std::optional<quillon_test::SampleAreas> areas;
        if (ic)
            areas = quillon_test::ReadSampleAreas(file, *ic);
        EXPECT_TRUE(areas) << SamplePath();
        return areas.value_or(quillon_test::SampleAreas{});
    }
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
    // Every key of the window's table is its command's in the menu bar.
    ASSERT_FALSE(mainui::AcceleratorTable().empty());
    for (const mainui::Accelerator& a : mainui::AcceleratorTable()) {
        const QAction* action = qtView->CommandAction(a.command);
        ASSERT_NE(action, nullptr) << a.keys;
        EXPECT_EQ(action->shortcut(),
                  QKeySequence(QString::fromLatin1(a.keys.data(), static_cast<int>(a.keys.size()))))
            << a.keys;
    }
    EXPECT_EQ(qtView->CommandAction(mainui::ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));
    // The status line as start-up leaves it: the operation time, a rule, the driver's version.
    EXPECT_EQ(qtView->GetDlgItemText(mainui::IDC_OP_TIME), "Operation Time:");
    EXPECT_EQ(qtView->GetDlgItemText(mainui::IDC_DRIVER_INFO), "DRV: 20241212-1200 ");
    EXPECT_TRUE(qtView->StatusRuleShown());
    Screenshot("main-window-empty.png");
}

// The rule of the status line stands only between two texts that show: no rule
// dangles beside an empty driver text or a hidden operation time (security mode).
TEST_F(FullWindowTest, StatusLineRuleOnlyBetweenTwoShownTexts) {
    const struct {
        bool timeShown;
        bool driverShown;
        const char* driver;
        bool rule;
    } rows[] = {
        {true, true, "DRV: 20241212-1200 ", true},
        {true, true, "", false},
        {true, true, " \n", false},
        {false, true, "DRV: 20241212-1200 ", false},
        {true, false, "DRV: 20241212-1200 ", false},
        {true, true, "DRV: 20241212-1200 ", true},
    };
    for (const auto& r : rows) {
        qtMain->ShowDlgItem(mainui::IDC_OP_TIME, r.timeShown);
        qtMain->ShowDlgItem(mainui::IDC_DRIVER_INFO, r.driverShown);
        qtMain->SetDlgItemText(mainui::IDC_DRIVER_INFO, r.driver);
        EXPECT_EQ(qtView->StatusRuleShown(), r.rule)
            << r.timeShown << r.driverShown << " \"" << r.driver << "\"";
    }
}

TEST_F(FullWindowTest, ScreenshotQz20m8AfterADownloadAndProgram) {
    Connect();
    auto* progress = Widget<QProgressBar>(1015);
    int highest = progress->minimum();
    QObject::connect(progress, &QProgressBar::valueChanged,
                     [&](int value) { highest = std::max(highest, value); });
    OpenAndDownloadSample();
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(Widget<QTabBar>(1018)->count(), 3);
    EXPECT_EQ(Widget<QTabBar>(1018)->currentIndex(), 0);
    EXPECT_EQ(Widget<QTabBar>(1018)->tabText(0), "Code");
    EXPECT_EQ(Widget<QTabBar>(1018)->tabText(2), "Data");
    for (int id : {mainui::IDC_BTN_BLANK, mainui::IDC_BTN_PROGRAM, mainui::IDC_BTN_VERIFY,
                   mainui::IDC_BTN_LOCK, mainui::IDC_BTN_ERASE, mainui::IDC_BTN_READ}) {
        EXPECT_TRUE(Widget<QPushButton>(id)->isEnabled()) << id;
    }
    EXPECT_EQ(Widget<QComboBox>(mainui::IDC_IC_COMBO)->count(), 2);
    EXPECT_EQ(Widget<QComboBox>(mainui::IDC_IC_COMBO)->currentText(), "QZ20M8");

    auto* list = Widget<qtview::OutputList>(1020);
    const int before = list->Count();
    qtView->CheckDlgButton(mainui::IDC_CHK_CHECK_ID, 0); // the simulated chip answers another ID
    QTest::mouseClick(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM), Qt::LeftButton);
    ServeUntilIdle();
    // Auto Erase Before Program is ticked for QZ20M8: Brisalt's texts in order.
    std::vector<std::string> lines;
    for (int i = before; i < list->Count(); ++i) {
        lines.push_back(list->Line(i).toStdString());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Erasing ......", "Complete and ok", "Programming ......",
                                               "Complete and ok"}));
    // "Complete and ok" is held to the chip: its whole code and data areas are the file's.
    const quillon_test::SampleAreas file = SampleAreas();
    EXPECT_TRUE(ChipArea(0) == file.code) << "the chip's code is not the file's";
    EXPECT_TRUE(ChipArea(2) == file.data) << "the chip's data are not the file's";
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
    EXPECT_TRUE(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM)->isEnabled());
    // The bar followed the writer's address through the whole programmed range, code,
    // option and data, to its end, and was set back afterwards.
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(progress->value(), 0);
    Screenshot("main-window.png");
}

TEST_F(FullWindowTest, ScreenshotPolski) {
    Connect();
    OpenAndDownloadSample();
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
    auto* list = Widget<qtview::OutputList>(1020);
    list->Clear();
    QApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    qtMain->AddOutputLine(std::string(400, 'W'));
    QApplication::processEvents();
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

// Each line that comes leaves only itself selected, and in view: the lines the user
// picked before are let go, as a list box's newest item is selected.
TEST_F(FullWindowTest, OutputListSelectsAndShowsOnlyItsNewestLine) {
    auto* list = Widget<qtview::OutputList>(1020);
    for (int i = 0; i < 50; ++i)
        qtMain->AddOutputLine("line " + std::to_string(i));
    QApplication::processEvents();
    list->selectAll();
    qtMain->AddOutputLine("the newest");
    QApplication::processEvents();
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), list->Count() - 1);
    EXPECT_EQ(list->Line(selected.front().row()), "the newest");
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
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
    WriterHoldsADownload();
    Control("fault writer=1 kind=code poll=run value=0x23 addr=0x10004 area=0");
    qtMain->OnBtnProgramEx();
    ServeUntilIdle();
    auto* list = Widget<qtview::OutputList>(1020);
    bool found = false;
    for (int i = 0; i < list->Count(); ++i) {
        found = found || list->Line(i).endsWith(" (Code:Address->2H)");
    }
    EXPECT_TRUE(found);
}

// The checksum and verify code of the sample, and the range buttons that recompute them.
TEST_F(FullWindowTest, ChecksumDisplayFollowsTheRangeButtons) {
    auto* checksum = Widget<QLineEdit>(fileio::IDC_CHECKSUM);
    auto* verify = Widget<QLineEdit>(fileio::IDC_VERIFY_CODE);
    ASSERT_NE(checksum, nullptr);
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(checksum->text(), "");
    Connect();
    BuildIcList();
    ASSERT_EQ(qtMain->m_multiUI.openMainFile(SamplePath()), 1);
    const std::regex shown("[0-9A-F]{4}H");
    EXPECT_TRUE(Widget<QRadioButton>(mainui::IDC_RANGE_ALL)->isChecked());
    const std::string all = checksum->text().toStdString();
    EXPECT_TRUE(std::regex_match(all, shown)) << all;
    EXPECT_TRUE(std::regex_match(verify->text().toStdString(), shown)) << verify->text().toStdString();
    for (const int button : {mainui::IDC_RANGE_CODE, mainui::IDC_RANGE_CODE_OPT, mainui::IDC_RANGE_ALL}) {
        ASSERT_TRUE(Widget<QRadioButton>(button)->isEnabled()) << button;
        Widget<QRadioButton>(button)->click();
        EXPECT_TRUE(Widget<QRadioButton>(button)->isChecked()) << button;
        char text[16];
        std::snprintf(text, sizeof text, "%04XH", static_cast<unsigned>(qtMain->GetCheckSum(0, button)));
        EXPECT_EQ(checksum->text().toStdString(), text) << button;
        std::snprintf(text, sizeof text, "%04XH", static_cast<unsigned>(qtMain->GetVerifyCode(0, button)));
        EXPECT_EQ(verify->text().toStdString(), text) << button;
    }
    // The code range differs from the whole image's for the sample.
    Widget<QRadioButton>(mainui::IDC_RANGE_CODE)->click();
    EXPECT_NE(checksum->text().toStdString(), all);
    // A closed file leaves no number behind.
    info.pBody = nullptr;
    qtMain->UpdateChkSum();
    EXPECT_EQ(checksum->text(), "");
    EXPECT_EQ(verify->text(), "");
}

// The option tab marks the digits the IC ignores.
TEST_F(FullWindowTest, OptionTabMarksIgnoredDigits) {
    BuildIcList();
    ASSERT_EQ(qtMain->m_multiUI.openMainFile(SamplePath()), 1) << Boxes();
    ASSERT_FALSE(qtMain->m_ignoreArray.empty()) << "the sample's IC ignores option bits";
    auto* tabs = Widget<QTabBar>(1018);
    auto* hex = Widget<tessaro::CHexEdit>(1017);
    EXPECT_FALSE(hex->Model().IsDigitIgnored(qtMain->m_ignoreArray.front().wOffset, 0) &&
                 tabs->currentIndex() == 0)
        << "the code tab shows no ignore marks";
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_EQ(tabs->tabText(1), "Option");
    for (const _stIGNORE& entry : qtMain->m_ignoreArray) {
        for (int digit = 0; digit < 4; ++digit) {
            const bool masked = ((entry.wMask >> (12 - 4 * digit)) & 0xF) != 0;
            EXPECT_EQ(hex->Model().IsDigitIgnored(entry.wOffset, digit), masked)
                << "word " << entry.wOffset << " digit " << digit;
        }
    }
}

// Choosing an IC in the list reaches the logic once, however often the window
// was refreshed before.
TEST_F(FullWindowTest, IcListChoiceIsForwardedOnce) {
    int chosen = 0;
    qtView->onIcChosen = [&] { ++chosen; };
    for (int i = 0; i < 3; ++i) {
        qtView->SetHexBlue(i % 2 == 0);
    }
    qtView->SetIcList({"QZ20M8", "QZ20M9"}, 0);
    auto* combo = Widget<QComboBox>(mainui::IDC_IC_COMBO);
    emit combo->activated(1);
    EXPECT_EQ(chosen, 1);
}

// Identification Code Setting runs its Qt dialog; OK writes the code into the
// option area and downloads again through the window's download hook.
TEST_F(FullWindowTest, IdentificationCodeDialogFromTheMenu) {
    Connect();
    OpenAndDownloadSample();
    ClearTrace();
    app().m_dwSWState = 0;
    QAction* command = qtView->CommandAction(mainui::ID_SETTING_ID_CODE);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    WhenModal<qtview::CIdentifyCodeL>([](qtview::CIdentifyCodeL& dlg) {
        QTest::mouseClick(dlg.Ctl<QAbstractButton>(1008), Qt::LeftButton);
        auto* code = dlg.Ctl<tessaro::CCharEdit>(1443);
        code->setFocus();
        QTest::keyClicks(code, "AB");
        QTest::mouseClick(dlg.Ctl<QPushButton>(qtview::IDC_OK), Qt::LeftButton);
    });
    command->trigger();
    ServeUntilIdle();
    EXPECT_EQ(qtMain->m_stIdentifyCode.bEnable, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(qtMain->m_stIdentifyCode.pbyBuf.data()),
                          qtMain->m_stIdentifyCode.byLen),
              "AB");
    EXPECT_EQ(app().m_dwSWState, 1u) << "downloaded again with the new code";
    EXPECT_FALSE(CommandCodes().empty());

    // Cancel leaves the code as it was.
    WhenModal<qtview::CIdentifyCodeL>([](qtview::CIdentifyCodeL& dlg) { dlg.reject(); });
    command->trigger();
    ServeUntilIdle();
    EXPECT_EQ(qtMain->m_stIdentifyCode.byLen, 2);
}

// Code Edit runs its dialog over a copy; OK takes the copy back as a changed
// file the writer does not hold yet, Cancel changes nothing.
TEST_F(FullWindowTest, CodeEditFromTheMenu) {
    Connect();
    OpenAndDownloadSample();
    QAction* command = qtView->CommandAction(mainui::ID_TOOL_CODE_EDIT);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    const std::string title = qtView->GetWindowText();

    WhenModal<qtview::CModifyCodeUI>([](qtview::CModifyCodeUI& dlg) { dlg.reject(); });
    command->trigger();
    QApplication::processEvents();
    EXPECT_EQ(app().m_dwSWState, 1u);
    EXPECT_EQ(qtView->GetWindowText(), title);

    m_boxes.clear();
    WhenModal<qtview::CModifyCodeUI>([](qtview::CModifyCodeUI& dlg) {
        dlg.m_oMemBuffer.m_pMemCode[0] ^= 0xFF;
        dlg.accept();
    });
    const BYTE before = qtMain->m_oMemBuffer.m_pMemCode[0];
    command->trigger();
    QApplication::processEvents();
    EXPECT_EQ(qtMain->m_oMemBuffer.m_pMemCode[0], static_cast<BYTE>(before ^ 0xFF));
    EXPECT_EQ(app().m_dwSWState, 0u);
    EXPECT_FALSE(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM)->isEnabled());
    EXPECT_NE(qtView->GetWindowText().find('*'), std::string::npos) << qtView->GetWindowText();
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text,
              "You need to execute 'Menu/File/Download' to download your setting to writer");
    EXPECT_EQ(m_boxes.back().caption, "Warning");
}

// A writer plugged in enables the writer commands at the next poll, one pulled
// out greys them again, though neither reported an initialisation.
TEST_F(FullWindowTest, WriterCommandsFollowThePlug) {
    const UINT commands[] = {mainui::ID_FILE_OPEN_DOWNLOAD, mainui::ID_FILE_SELECT_IC};
    for (const UINT command : commands) {
        ASSERT_NE(qtView->CommandAction(command), nullptr) << command;
        EXPECT_FALSE(qtView->CommandAction(command)->isEnabled()) << command;
    }
    Connect();
    ASSERT_EQ(app().m_bIsConnect, 1);
    for (const UINT command : commands) {
        EXPECT_TRUE(qtView->CommandAction(command)->isEnabled()) << command;
    }
    {
        auto lock = binding.Lock();
        ASSERT_TRUE(bus.RemoveWriter(1));
    }
    for (int poll = 0; poll < 3 && app().m_bIsConnect != 0; ++poll) {
        qtMain->OnTimer(1);
        ServeUntilIdle();
    }
    ASSERT_EQ(app().m_bIsConnect, 0);
    for (const UINT command : commands) {
        EXPECT_FALSE(qtView->CommandAction(command)->isEnabled()) << command;
    }
}

// Open and Download asks for the file, opens it and downloads it.
TEST_F(FullWindowTest, OpenAndDownloadFromTheMenu) {
    BuildIcList();
    Connect();
    const std::string path = SamplePath();
    auto previous = tessaro::SetOpenFileDialogHandler([&](const tessaro::OpenFileRequest&) { return path; });
    QAction* command = qtView->CommandAction(mainui::ID_FILE_OPEN_DOWNLOAD);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled()) << "enabled once a writer is connected";
    command->trigger();
    ServeUntilIdle();
    tessaro::SetOpenFileDialogHandler(std::move(previous));
    EXPECT_EQ(app().m_strFileName, path);
    EXPECT_EQ(app().m_dwSWState, 1u);
    EXPECT_TRUE(Widget<QPushButton>(mainui::IDC_BTN_PROGRAM)->isEnabled());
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

// The whole start as ModuleEntry runs it leaves the driver's version on the status
// line, with the rule between it and the operation time.
TEST_F(ModalStartTest, TheStartedWindowShowsTheDriverVersion) {
    EnsureApplication();
    std::filesystem::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                               std::filesystem::copy_options::overwrite_existing);
    app().m_strAPName = "QuillonDriverLine" + std::to_string(::getpid());
    std::string driver;
    bool rule = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* main = dynamic_cast<CMainUI*>(app().m_pwndMain);
        HWND window = FindWindow(app().m_strAPName.c_str(), nullptr);
        qtview::QtMainView* view = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<qtview::QtMainView*>(top);
                shown != nullptr && shown->isVisible()) {
                view = shown;
            }
        }
        if (main != nullptr && window != nullptr && view != nullptr && driver.empty()) {
            driver = main->GetDlgItemText(mainui::IDC_DRIVER_INFO);
            rule = view->StatusRuleShown();
            PostMessage(window, WM_CLOSE, 0, 0);
        }
    });
    closer.start(10);
    EXPECT_EQ(qtview::RunMainWindowModal(app()), 1u);
    EXPECT_EQ(driver, "DRV: 20241212-1200 ");
    EXPECT_TRUE(rule);
}

} // namespace
} // namespace tessaro::test
