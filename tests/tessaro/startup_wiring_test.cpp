// The main window as the launcher starts it: Tessaro's own installation of its
// window (the one the library does when it is loaded), then InitModule and
// ModuleEntry, offscreen, against the writer simulator in this process. Every seam
// the window, its dialogs and its writer messages rely on is filled by that start
// alone; and the behaviours that only such seams reach are driven through it.
#include "mainwin_fixture.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/IdentifyCodeDialogs.h"
#include "tessaro/mainwindow/Install.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/settings/SmartBurn.h"
#include "tessaro/settings/ToolDialogs.h"
#include "tests/support/sample_sums.h"
#include "tests/support/spare_option_bits.h"
#include "writer/protocol/WriterModels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

// The exports' window-less object is kept to the end of the process by design, and
// the record's buffers it owns sit in a packed record where a leak checker does not
// look for them: under AddressSanitizer those two allocators are not leaks here.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:mainui::NewRecordBuffer\nleak:smart::NewBlockCopy\n";
}

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;

std::vector<BYTE> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ProductionStartTest : public MainWindowTest {
protected:
    // One step of a run: called on the window's loop until it answers true.
    using Step = std::function<bool(CMainUI& main, qtview::QtMainView& view)>;

    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        MainWindowTest::SetUp();
        fs::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                      fs::copy_options::overwrite_existing);
        app().m_strAPName = "QuillonStartTest" + std::to_string(::getpid());
        sim::WriterConfig writer = StandardWriter();
        writer.pid = m_writerPid;
        writer.devType = 0x0208; // a QZ20M8 in the socket
        AddWriter(writer);
        m_factories = GetMainObjectFactories();
        m_smartRunner = smartburn::SetDialogRunner({});
        tessaro::InstallMainWindow();
    }
    void TearDown() override {
        SetMainObjectFactories(std::move(m_factories));
        smartburn::SetDialogRunner(std::move(m_smartRunner));
        MainWindowTest::TearDown();
    }

    // Runs the main window through ModuleEntry; the steps run in turn once the
    // window shows and the poll has found the writer. The last step ends the run.
    void Run(std::vector<Step> steps) {
        std::size_t next = 0;
        bool inStep = false;
        // A dialog the window opens over itself is answered by m_onModal; by a timer of
        // its own, since Qt never fires a timer again while its own slot runs.
        QTimer answerer;
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (m_onModal && modal != nullptr && qobject_cast<qtview::QtMainView*>(modal) == nullptr) {
                m_onModal(modal);
            }
        });
        answerer.start();
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            clock.Advance(250); // the poll timer runs on the test clock
            auto* main = dynamic_cast<CMainUI*>(app().m_pwndMain);
            qtview::QtMainView* view = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* v = qobject_cast<qtview::QtMainView*>(w); v != nullptr && v->isVisible()) {
                    view = v;
                }
            }
            if (main == nullptr || view == nullptr || !app().m_bIsConnect || next >= steps.size()) {
                return;
            }
            inStep = true;
            if (steps[next](*main, *view)) {
                ++next;
            }
            inStep = false;
        });
        driver.start();
        EXPECT_EQ(app().ModuleEntry(), 1u);
        EXPECT_EQ(next, steps.size()) << "the window ended before its steps did";
    }

    // The shipped sample, opened as File > Open opens it.
    static bool OpenSample(CMainUI& main) {
        const std::string path = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
        EXPECT_EQ(main.OpenMainFile(path, "", 0, 0, 0), 1);
        main.m_strMonitorFile = main.m_pApp->m_strFileName;
        main.m_tLastModify = fs::last_write_time(path);
        return true;
    }
    static Step WaitIdle() {
        return [](CMainUI& main, qtview::QtMainView&) { return main.WorkersIdle() && !main.Busy(); };
    }
    // Until the writer holds the window's download and the window is idle again. Idle
    // alone is no end: a download the window asks for itself starts from a message it
    // posts once the question before it has ended, and the window is idle in between.
    static Step WaitDownloaded() {
        auto deadline = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
        return [deadline](CMainUI& main, qtview::QtMainView&) {
            const auto now = std::chrono::steady_clock::now();
            if (!*deadline) {
                *deadline = now + std::chrono::seconds(60);
            }
            if (main.WorkersIdle() && !main.Busy() && main.m_pApp->m_dwSWState == 1) {
                return true;
            }
            if (now < **deadline) {
                return false;
            }
            ADD_FAILURE() << "the window's download never ended";
            return true;
        };
    }
    static Step Command(UINT command) {
        return [command](CMainUI&, qtview::QtMainView& view) {
            view.onCommand(command);
            return true;
        };
    }
    // Clicks a button once the window has enabled it.
    static Step Click(int id) {
        return [id](CMainUI&, qtview::QtMainView& view) {
            auto* button = qobject_cast<QAbstractButton*>(view.Control(id));
            if (!button->isEnabled()) {
                return false;
            }
            button->click();
            return true;
        };
    }
    static Step Close() {
        return [](CMainUI&, qtview::QtMainView& view) {
            view.close();
            return true;
        };
    }
    std::vector<BYTE> Chip(int area) {
        auto lock = binding.Lock();
        bool ok = false;
        const std::string reply = bus.Control("chip writer=1 area=" + std::to_string(area), ok);
        EXPECT_TRUE(ok) << reply;
        std::vector<BYTE> out;
        std::istringstream hex(reply);
        for (std::string byte; hex >> byte;) {
            if (byte.size() == 2 && std::isxdigit(static_cast<unsigned char>(byte[0])) &&
                std::isxdigit(static_cast<unsigned char>(byte[1]))) {
                out.push_back(static_cast<BYTE>(std::stoul(byte, nullptr, 16)));
            }
        }
        return out;
    }

    std::string Boxes() const {
        std::string out;
        for (const BoxCall& box : m_boxes) {
            out += box.caption + ": " + box.text + "\n";
        }
        return out;
    }

    // Answers a save dialog with `file` as a user would: typed into its name field.
    // selectFile() leaves that field alone once it has the focus, which a dialog
    // shown before the answerer's tick already gave it, and the dialog would then
    // save under the name it proposed. It is accepted only when it holds `file`.
    static void ChooseFile(QWidget* modal, const fs::path& file) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            return;
        }
        const QString name = QString::fromStdString(file.string());
        dialog->selectFile(name);
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"); edit != nullptr) {
            edit->setText(name);
        }
        if (dialog->selectedFiles() == QStringList{name}) {
            static_cast<QDialog*>(dialog)->accept(); // the file dialog checks the name
        }
    }

    std::function<void(QWidget* modal)> m_onModal;
    WORD m_writerPid = 0x8007; // a writer whose download asks for no package
    MainObjectFactories m_factories;
    smartburn::DialogRunner m_smartRunner;
};

// Every seam is filled by the start itself: the window's handlers, the dialogs
// the main object opens, the windows it switches to, and the writer's messages.
TEST_F(ProductionStartTest, EverySeamTheWindowReliesOnIsFilled) {
    Run({[&](CMainUI& main, qtview::QtMainView& view) {
             const struct {
                 const char* name;
                 bool filled;
             } seams[] = {
                 {"view.onButton", bool(view.onButton)},
                 {"view.onCommand", bool(view.onCommand)},
                 {"view.onInitMenuPopup", bool(view.onInitMenuPopup)},
                 {"view.onTabChanged", bool(view.onTabChanged)},
                 {"view.onClose", bool(view.onClose)},
                 {"view.menuSource", bool(view.menuSource)},
                 {"view.onActivate", bool(view.onActivate)},
                 {"view.onIcChosen", bool(view.onIcChosen)},
                 {"view handle", view.GetSafeHwnd() == main.GetSafeHwnd() && view.GetSafeHwnd() != nullptr},
                 {"m_multiUI.runWindow", bool(main.m_multiUI.runWindow)},
                 {"m_multiUI.openMainFile", bool(main.m_multiUI.openMainFile)},
                 {"m_multiUI.menuDownload", bool(main.m_multiUI.menuDownload)},
                 {"m_multiUI.downloadSelectICData", bool(main.m_multiUI.downloadSelectICData)},
                 {"m_multiUI.fileNewRfid", bool(main.m_multiUI.fileNewRfid)},
                 {"m_multiUI.fileNew38T6", bool(main.m_multiUI.fileNew38T6)},
                 {"m_codeEditDialog", bool(main.m_codeEditDialog)},
                 {"m_onUpdateCommand", bool(main.m_onUpdateCommand)},
                 {"offerSaveOnExit", bool(GetMainDialogHandlers().offerSaveOnExit)},
                 {"smartProgramming", bool(GetMainDialogHandlers().smartProgramming)},
                 {"identifyCode", bool(mainui::GetIdentifyDialogHandlers().identifyCode)},
                 {"readLock", bool(mainui::GetIdentifyDialogHandlers().readLock)},
                 {"selectPackage", bool(mainui::GetWriterDialogHandlers().selectPackage)},
                 {"firmwareUpdate", bool(mainui::GetWriterDialogHandlers().firmwareUpdate)},
                 {"icSelect", bool(icselect::GetIcSelectDialog())},
                 {"hideFunction", bool(GetToolDialogHandlers().hideFunction)},
                 {"about", bool(GetToolDialogHandlers().about)},
                 {"toolFileDialog", bool(GetToolDialogHandlers().fileDialog)},
                 {"app.m_pwndMain", app().m_pwndMain == &main},
                 {"app.m_pwndControl", app().m_pwndControl == &main},
                 {"FunOperate", main.FunOperate != nullptr},
                 {"SetMsgWnd", main.SetMsgWnd != nullptr},
                 {"GetROMIndex", main.GetROMIndex != nullptr},
             };
             for (const auto& seam : seams) {
                 EXPECT_TRUE(seam.filled) << seam.name;
             }
             // The file choosers are the window's own while it runs.
             const auto open = SetOpenFileDialogHandler({});
             const auto save = SetSaveFileDialogHandler({});
             const auto folder = SetFolderDialogHandler({});
             EXPECT_TRUE(open && save && folder);
             SetOpenFileDialogHandler(open);
             SetSaveFileDialogHandler(save);
             SetFolderDialogHandler(folder);
             return true;
         },
         Close()});
    // The window's handlers leave with it.
    EXPECT_FALSE(GetMainDialogHandlers().offerSaveOnExit);
    EXPECT_FALSE(mainui::GetIdentifyDialogHandlers().identifyCode);
}

// A changed file is offered for saving whichever way the program is left, and the
// answer Yes saves it under the name chosen in the save dialog.
TEST_F(ProductionStartTest, ExitOffersToSaveAChangedFile) {
    const struct {
        const char* way;
        Step leave;
    } cases[] = {{"close box", Close()}, {"File > Exit", Command(mainui::ID_FILE_EXIT)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const fs::path saved = m_sandbox->Root() / (std::string(c.way[0] == 'c' ? "box" : "menu") + ".MTP");
        // Each case starts as a fresh program does. The application object the cases
        // share still names the file the last case saved, which the new window never
        // opened: a window activated before its first step would ask to reload it.
        app().m_strFileName.clear();
        m_boxes.clear();
        m_nextAnswer = IDNO;
        m_onModal = [&](QWidget* modal) { ChooseFile(modal, saved); };
        Run({[&](CMainUI& main, qtview::QtMainView&) {
                 OpenSample(main);
                 m_nextAnswer = IDYES; // "save the changed file?"

                 // As Code Edit leaves it: one code byte changed, the title marked.
                 main.m_oMemBuffer.m_pMemCode[0] ^= 0xFF;
                 CMainUI::AddAsteriskEnd(main.m_strMonitorFile);
                 return true;
             },
             c.leave});
        bool asked = false;
        for (const BoxCall& box : m_boxes) {
            asked = asked || (box.caption == "Confirm" && box.text.find("QZ20M8.MTP") != std::string::npos);
            // The file just saved is no change made by another program.
            EXPECT_NE(box.caption, "Reload") << box.text;
        }
        EXPECT_TRUE(asked);
        ASSERT_TRUE(fs::exists(saved));
        const std::vector<BYTE> sample = ReadBytes(platform::ProgramFolder() / "samples" / "QZ20M8.MTP");
        EXPECT_NE(ReadBytes(saved), sample) << "the changed byte is saved";
    }
}

// Read with "Auto Upload After Read" shows the chip's bytes; a later File > Upload
// still asks before it replaces a changed file.
TEST_F(ProductionStartTest, ReadWithAutoUploadShowsTheChipsBytes) {
    std::vector<BYTE> pattern(0x40);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<BYTE>(0x5A ^ i * 7);
    }
    std::vector<BYTE> shown;
    std::size_t boxesBeforeUpload = 0;
    m_nextAnswer = IDNO;
    Run({[](CMainUI& main, qtview::QtMainView&) { return OpenSample(main); },
         Command(mainui::ID_FILE_DOWNLOAD), WaitIdle(),
         [&](CMainUI&, qtview::QtMainView& view) {
             std::string hex;
             for (const BYTE b : pattern) {
                 char text[4];
                 std::snprintf(text, sizeof text, "%02X", b);
                 hex += text;
             }
             Control("chip writer=1 area=0 offset=0 hex=" + hex);
             view.CheckDlgButton(mainui::IDC_CHK_AUTO_UPLOAD, 1);
             view.CheckDlgButton(mainui::IDC_CHK_CHECK_ID, 0);
             return true;
         },
         Click(mainui::IDC_BTN_READ), WaitIdle(),
         [&](CMainUI& main, qtview::QtMainView&) {
             shown.assign(main.m_oMemBuffer.m_pMemCode.begin(),
                          main.m_oMemBuffer.m_pMemCode.begin() +
                              std::min(pattern.size(), main.m_oMemBuffer.m_pMemCode.size()));
             // The uploaded image is changed, then File > Upload replaces it.
             CMainUI::AddAsteriskEnd(main.m_strMonitorFile);
             boxesBeforeUpload = m_boxes.size();
             return true;
         },
         Command(mainui::ID_FILE_UPLOAD), WaitIdle(), Close()});
    EXPECT_EQ(shown, pattern) << Boxes();
    const std::vector<BYTE> chip = Chip(0);
    ASSERT_GE(chip.size(), pattern.size());
    EXPECT_EQ(shown, std::vector<BYTE>(chip.begin(), chip.begin() + pattern.size()));
    bool asked = false;
    for (std::size_t i = boxesBeforeUpload; i < m_boxes.size(); ++i) {
        asked = asked || m_boxes[i].caption == "Confirm";
    }
    EXPECT_TRUE(asked) << "File > Upload after an auto upload asks to save the changed file";
}

// A type-1 writer reads neither a locked chip's checksum nor the identification
// code: its download, Program and upload each say so first, and then go on.
TEST_F(ProductionStartTest, ATypeOneWriterIsWarnedAtDownloadProgramAndUpload) {
    m_nextAnswer = IDNO; // the upload's offer to save what it brought
    DWORD writerType = writer::WRITER_NONE;
    Run({[&](CMainUI& main, qtview::QtMainView&) {
             writerType = main.m_pInfo->dwWriterType;
             return OpenSample(main);
         },
         Command(mainui::ID_FILE_DOWNLOAD), WaitIdle(), Click(mainui::IDC_BTN_PROGRAM), WaitIdle(),
         Command(mainui::ID_FILE_UPLOAD), WaitIdle(), Close()});
    ASSERT_EQ(writerType, writer::WRITER_OSTREL_PLUS);
    constexpr std::string_view kNotice =
        "''Read locked IC's checksum'' and ''Identification Code'' functions are only for Kestrane Firmware "
        "V0109 or later version,\n If you need these two functions";
    int warned = 0;
    for (const BoxCall& box : m_boxes) {
        warned += box.caption == "Warning" && box.text.starts_with(kNotice) ? 1 : 0;
    }
    EXPECT_EQ(warned, 3) << Boxes();
    // The program went on after its warning.
    const std::vector<BYTE> chip = Chip(0);
    ASSERT_FALSE(chip.empty());
    EXPECT_NE(std::count(chip.begin(), chip.end(), BYTE{0xFF}), static_cast<std::ptrdiff_t>(chip.size()));
}

// Opening the sample puts the numbers the window shows, their range and the
// writer's firmware number as the code into the option data; programming leaves
// them on the chip, where "Read locked IC's checksum" finds them.
// A writer model that programs these bits.
class KestraneStartTest : public ProductionStartTest {
protected:
    KestraneStartTest() { m_writerPid = 0x8009; }
};

TEST_F(KestraneStartTest, TheChipKeepsTheChecksumTheWindowShows) {
    quillon_test::SpareOptionBits loaded;
    std::string checksum;
    std::string verifyCode;
    quillon_test::SampleSums expected;
    Run({[&](CMainUI& main, qtview::QtMainView& view) {
             OpenSample(main);
             checksum = view.GetDlgItemText(fileio::IDC_CHECKSUM);
             verifyCode = view.GetDlgItemText(fileio::IDC_VERIFY_CODE);
             loaded = quillon_test::DecodeSpareBits(main.m_oMemBuffer.m_pMemOption);
             // What the numbers must be, from the file's bytes and the IC the window chose.
             const std::vector<BYTE> bytes = ReadBytes(platform::ProgramFolder() / "samples" / "QZ20M8.MTP");
             const auto areas = quillon_test::ReadSampleAreas(bytes, *main.m_pInfo->pBody);
             EXPECT_TRUE(areas);
             if (areas) {
                 expected = quillon_test::ComputeSampleSums(*areas, *main.m_pInfo->pBody);
             }
             main.m_bDlPromptToSelectPack = 0; // the package as the file names it
             return true;
         },
         Command(mainui::ID_FILE_DOWNLOAD), WaitIdle(), Click(mainui::IDC_BTN_PROGRAM), WaitIdle(), Close()});
    char shown[2][8];
    std::snprintf(shown[0], sizeof shown[0], "%04XH", expected.checksum);
    std::snprintf(shown[1], sizeof shown[1], "%04XH", expected.verifyCode);
    EXPECT_EQ(checksum, shown[0]);
    EXPECT_EQ(verifyCode, shown[1]);
    EXPECT_EQ(loaded.checksum, expected.checksum);
    EXPECT_EQ(loaded.verifyCode, expected.verifyCode);
    EXPECT_EQ(loaded.range, 3u);
    const quillon_test::SpareOptionBits chip = quillon_test::DecodeSpareBits(Chip(1));
    EXPECT_EQ(chip.checksum, expected.checksum) << Boxes();
    EXPECT_EQ(chip.verifyCode, expected.verifyCode);
    EXPECT_EQ(chip.range, 3u);
    EXPECT_EQ(chip.code, 0x01020Du) << "firmware 0x12D as the code";
}

// The popup of the menu model that holds a command (its own list, not a sub-popup's).
const CMenuModel* PopupOf(const CMenuModel& menu, UINT command) {
    if (menu.FindCommand(command) >= 0) {
        return &menu;
    }
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (const CMenuModel* sub = menu.GetSubMenu(i)) {
            if (const CMenuModel* found = PopupOf(*sub, command)) {
                return found;
            }
        }
    }
    return nullptr;
}

// State the window computes shows in the window: the firmware text's warning
// colours, the Convert to DIP check mark, the rules of the IC families, the
// Bootloader box's checksum, and an emptied window that forgets the file.
TEST_F(ProductionStartTest, StateTheWindowComputesIsShown) {
    m_onModal = [](QWidget* modal) {
        // The firmware update the security mode offers: its Quit button.
        if (auto* quit = modal->findChild<QAbstractButton*>("idc_1314")) {
            quit->click();
        }
    };
    _stBODYINFO family{};
    Run({[](CMainUI& main, qtview::QtMainView& view) {
             EXPECT_FALSE(view.HasWarningColors(mainui::IDC_FW_TEXT));
             // The simulated firmware has no security mode.
             view.onCommand(mainui::ID_SECURITY_ON);
             EXPECT_TRUE(view.HasWarningColors(mainui::IDC_FW_TEXT));
             EXPECT_EQ(main.m_bWarningColor.load(), 1);
             view.onCommand(mainui::ID_SECURITY_OFF);
             EXPECT_FALSE(view.HasWarningColors(mainui::IDC_FW_TEXT));
             return true;
         },
         [](CMainUI& main, qtview::QtMainView& view) {
             OpenSample(main);
             QAction* dip = view.CommandAction(mainui::ID_SETTING_DIP);
             const CMenuModel* popup = PopupOf(*main.GetMenu(), mainui::ID_SETTING_DIP);
             EXPECT_TRUE(dip != nullptr && popup != nullptr);
             if (dip == nullptr || popup == nullptr) {
                 return true;
             }
             for (const int on : {1, 0}) {
                 main.m_bDIP = on;
                 view.onInitMenuPopup(*popup);
                 EXPECT_EQ(dip->isChecked(), on == 1);
             }
             return true;
         },
         [&](CMainUI& main, qtview::QtMainView& view) {
             _stBODYINFO* sample = main.m_pInfo->pBody;
             const struct {
                 BYTE programIdx;
                 bool idCode;    // Identification Code Setting offered
                 bool algorithm; // PreV1.04 Algorithm and the Code range offered
             } cases[] = {{sample->byProgramIdx, true, true},
                          {15, false, true},
                          {18, false, true},
                          {19, true, false},
                          {21, true, false},
                          {22, true, false}};
             for (const auto& c : cases) {
                 family = *sample;
                 family.byProgramIdx = c.programIdx;
                 main.m_pInfo->pBody = &family;
                 main.UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
                 EXPECT_EQ(view.CommandAction(mainui::ID_SETTING_ID_CODE)->isEnabled(), c.idCode)
                     << int(c.programIdx);
                 EXPECT_EQ(view.Control(mainui::IDC_CHK_PREV104)->isEnabled(), c.algorithm)
                     << int(c.programIdx);
                 EXPECT_EQ(view.Control(mainui::IDC_RANGE_CODE)->isEnabled(), c.algorithm)
                     << int(c.programIdx);
             }
             main.m_pInfo->pBody = sample;
             main.UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
             return true;
         },
         [](CMainUI& main, qtview::QtMainView& view) {
             // A bootloader image leads the code as the chip holds it while the box is
             // ticked (a BTP file's, whose download this simulated firmware refuses).
             main.m_pbyTmpBLBuffer.assign(0x400, 0xA5);
             main.m_dwTmpBLSize = 0x400;
             view.EnableDlgItem(mainui::IDC_CHK_BOOTLOADER, true);
             const std::string before = view.GetDlgItemText(fileio::IDC_CHECKSUM);
             qobject_cast<QAbstractButton*>(view.Control(mainui::IDC_CHK_BOOTLOADER))->click();
             EXPECT_NE(view.GetDlgItemText(fileio::IDC_CHECKSUM), before);
             EXPECT_EQ(view.GetDlgItemText(fileio::IDC_CHECKSUM), [&] {
                 char text[8];
                 std::snprintf(text, sizeof text, "%04XH", main.GetCheckSum(1, fileio::RANGE_ALL));
                 return std::string(text);
             }());
             return true;
         },
         WaitDownloaded(),
         [&](CMainUI& main, qtview::QtMainView&) {
             // The changed numbers went to the writer at once.
             EXPECT_EQ(main.m_pApp->m_dwSWState, 1u) << Boxes();
             main.m_pbyTmpBLBuffer.clear();
             main.m_dwTmpBLSize = 0;
             // A failed open empties the window and forgets the file's time and firmware.
             main.m_tLastModify = std::filesystem::file_time_type::clock::now();
             main.m_CustomizedFW = 1;
             EXPECT_EQ(main.OpenMainFile("/nonexistent/none.MTP", "", 0, 0, 0), 0);
             EXPECT_EQ(main.m_tLastModify, std::filesystem::file_time_type{});
             EXPECT_EQ(main.m_CustomizedFW, 0);
             return true;
         },
         Close()});
}

// The console's and the outside program's start: the library's own installation,
// InitModule, and their exports; the window-less main object they share is bound
// to every library it calls, and the outside program's window gets the writer's
// messages and the end of each operation.
class ExportStartTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        sim::WriterConfig writer = StandardWriter();
        writer.pid = 0x8007;
        AddWriter(writer);
        m_factories = GetMainObjectFactories();
        m_smartRunner = smartburn::SetDialogRunner({});
        tessaro::InstallMainWindow();
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            ASSERT_EQ(app().Initlize(1, ""), 1);
        }
    }
    void TearDown() override {
        SetMainObjectFactories(std::move(m_factories));
        smartburn::SetDialogRunner(std::move(m_smartRunner));
        MainWindowTest::TearDown();
    }
    CMainUI* Windowless() { return dynamic_cast<CMainUI*>(app().GetWindowlessMain()); }
    static void ExpectBound(const CMainUI& main) {
        const struct {
            const char* name;
            bool bound;
        } seams[] = {
            {"FunOperate", main.FunOperate != nullptr},
            {"SetMsgWnd", main.SetMsgWnd != nullptr},
            {"InitialAreaInfo", main.InitialAreaInfo != nullptr},
            {"GetAreaData", main.GetAreaData != nullptr},
            {"ReleaseAreaData", main.ReleaseAreaData != nullptr},
            {"GetParamInfo", main.GetParamInfo != nullptr},
            {"ModifyInfo", main.ModifyInfo != nullptr},
            {"GetROMIndex", main.GetROMIndex != nullptr},
            {"DecodeAPF", main.DecodeAPF != nullptr},
            {"m_pInfo", main.m_pInfo != nullptr},
        };
        for (const auto& seam : seams) {
            EXPECT_TRUE(seam.bound) << seam.name;
        }
    }

    MainObjectFactories m_factories;
    smartburn::DialogRunner m_smartRunner;
};

TEST_F(ExportStartTest, TheConsoleReachesTheWriterThroughEveryBinding) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_NE(app().DosCmdConnectWriter(), 0);
    EXPECT_NE(app().DosCmdLineInterfaceEx(2, ("/F" + sample).c_str(), ""), 0u);
    CMainUI* main = Windowless();
    ASSERT_NE(main, nullptr);
    ExpectBound(*main);
    EXPECT_EQ(main->GetSafeHwnd(), nullptr) << "the console has no window";
    // The option data carries the numbers a window would show, range code+option+data.
    const std::vector<BYTE>& option = main->m_oMemBuffer.m_pMemOption;
    ASSERT_GE(option.size(), 52u);
    const WORD word20 = static_cast<WORD>(option[40] | option[41] << 8);
    EXPECT_EQ((word20 >> 10) & 3, 3);
    EXPECT_EQ((word20 >> 8) & 3, main->GetCheckSum(1, fileio::RANGE_ALL) >> 14);
}

TEST_F(ExportStartTest, TheOutsideProgramsWindowHearsTheWriterAndEachEnd) {
    std::vector<std::pair<WPARAM, LPARAM>> heard;
    std::vector<std::string> texts;
    HWND host = CreateWindowHandle([&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_FUN_MESSAGE) {
            heard.emplace_back(wParam, lParam);
            if (wParam == FUN_MSG_TEXT && lParam != 0) {
                texts.emplace_back(reinterpret_cast<const char*>(lParam));
            }
        }
        return 0;
    });
    EXPECT_EQ(app().SetMsgWnd(host), 0u);
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    EXPECT_EQ(app().WinAppInterface(1, ("0 0 0 0 " + sample).c_str()), 1u);
    EXPECT_NE(app().WinAppInterface(2, ""), 0u);
    PumpMessages();
    CMainUI* main = Windowless();
    ASSERT_NE(main, nullptr);
    ExpectBound(*main);
    EXPECT_EQ(main->m_pInfo->dwCallerType, CALLER_TYPE_WIN_APP);
    const auto ended = [&](LPARAM op) {
        return std::count(heard.begin(), heard.end(), std::pair<WPARAM, LPARAM>{FUN_MSG_WINAPP_DONE, op});
    };
    EXPECT_EQ(ended(1), 1);
    EXPECT_EQ(ended(2), 1);
    EXPECT_FALSE(texts.empty()) << "the download's texts reach the outside window";
    EXPECT_GT(std::count_if(heard.begin(), heard.end(), [](const auto& m) { return m.first == FUN_MSG_POS; }),
              0)
        << "the writer's own progress reaches the outside window";
    DestroyWindow(host);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// Exit offers to save only a file whose name as last saved differs from the
// application's, letter case aside; answered No, the program ends unsaved.
TEST_F(ProductionStartTest, ExitOffersToSaveOnlyAChangedFile) {
    const struct {
        const char* name;
        std::string (*monitor)(const std::string& file);
        bool offered;
    } cases[] = {
        {"the same file in other letters",
         [](const std::string& file) {
             std::string upper = file;
             std::transform(upper.begin(), upper.end(), upper.begin(),
                            [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
             return upper;
         },
         false},
        {"a changed file", [](const std::string& file) { return file + "*"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_nextAnswer = IDNO;
        Run({[&](CMainUI& main, qtview::QtMainView&) {
                 OpenSample(main);
                 main.m_strMonitorFile = c.monitor(main.m_pApp->m_strFileName);
                 return true;
             },
             Command(mainui::ID_FILE_EXIT)});
        const auto asked = std::count_if(m_boxes.begin(), m_boxes.end(),
                                         [](const BoxCall& box) { return box.caption == "Confirm"; });
        EXPECT_EQ(asked, c.offered ? 1 : 0) << Boxes();
    }
}

// The file saved on the way out is the file the window knows: its time is
// taken, so the window never takes its own save for a change made elsewhere.
TEST_F(ProductionStartTest, AnExitSaveKeepsTheSavedFilesTime) {
    const fs::path saved = m_sandbox->Root() / "exit.MTP";
    m_nextAnswer = IDNO;
    m_onModal = [&](QWidget* modal) { ChooseFile(modal, saved); };
    std::optional<fs::file_time_type> kept;
    std::string reloadBoxes;
    Run({[&](CMainUI& main, qtview::QtMainView&) {
             OpenSample(main); // the time of the shipped sample, older than any save
             main.m_oMemBuffer.m_pMemCode[0] ^= 0xFF;
             CMainUI::AddAsteriskEnd(main.m_strMonitorFile);
             m_nextAnswer = IDYES;
             return true;
         },
         [&](CMainUI& main, qtview::QtMainView& view) {
             view.close();
             kept = main.m_tLastModify;
             // The window comes to the front again before its loop ends.
             const std::size_t before = m_boxes.size();
             m_nextAnswer = IDNO;
             main.OnFileReload(0, 0);
             for (std::size_t i = before; i < m_boxes.size(); ++i) {
                 reloadBoxes += m_boxes[i].caption + ": " + m_boxes[i].text + "\n";
             }
             return true;
         }});
    ASSERT_TRUE(fs::exists(saved)) << Boxes();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, fs::last_write_time(saved));
    EXPECT_EQ(reloadBoxes, "");
}

// An operation's worker may save the file the window watches and take its new time
// only after the save: an activation in between must not ask to reload the window's
// own file. While an operation runs, activation asks nothing; once it has ended, a
// change made elsewhere is asked about.
TEST_F(ProductionStartTest, AFileChangedDuringAnOperationIsAskedAboutOnlyAfterIt) {
    const fs::path watched = m_sandbox->Root() / "watched.MTP";
    fs::copy_file(platform::ProgramFolder() / "samples" / "QZ20M8.MTP", watched);
    const auto reloadQuestions = [this] {
        return std::count_if(m_boxes.begin(), m_boxes.end(),
                             [](const BoxCall& box) { return box.caption == "Reload"; });
    };
    std::ptrdiff_t whileOperating = -1, afterwards = -1;
    m_nextAnswer = IDNO;
    Run({[](CMainUI& main, qtview::QtMainView&) { return OpenSample(main); }, WaitIdle(),
         [&](CMainUI& main, qtview::QtMainView&) {
             main.WatchFile(watched.string(), fs::file_time_type{}); // changed since, as seen
             main.m_bProgCmdToken.store(1);
             main.OnFileReload(0, 0);
             main.m_bProgCmdToken.store(0);
             whileOperating = reloadQuestions();
             main.OnFileReload(0, 0);
             afterwards = reloadQuestions();
             return true;
         },
         Close()});
    EXPECT_EQ(whileOperating, 0) << Boxes();
    EXPECT_EQ(afterwards, 1) << Boxes();
}

// A command the window greys while an operation runs is refused then, also when a
// poll's update has shown it again: a chooser opened beside the operation's worker
// would let the open take away the IC record that worker reads.
TEST_F(ProductionStartTest, ACommandGreyedDuringAnOperationIsRefusedWhateverTheMenuShows) {
    int choosers = 0;
    m_onModal = [&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            ++choosers;
            static_cast<QDialog*>(dialog)->reject();
        }
    };
    const struct {
        const char* name;
        UINT command;
        bool operating;
        int choosers; // the file choosers the command opened
    } cases[] = {
        {"Open while operating", mainui::ID_FILE_OPEN, true, 0},
        {"Open and Download while operating", mainui::ID_FILE_OPEN_DOWNLOAD, true, 0},
        {"Save as while operating", mainui::ID_FILE_SAVE_AS, true, 0},
        {"Open while idle", mainui::ID_FILE_OPEN, false, 1},
    };
    Run({[](CMainUI& main, qtview::QtMainView&) { return OpenSample(main); }, WaitIdle(),
         [&](CMainUI& main, qtview::QtMainView& view) {
             for (const auto& c : cases) {
                 SCOPED_TRACE(c.name);
                 choosers = 0;
                 main.m_bProgCmdToken.store(c.operating ? 1 : 0);
                 if (QAction* action = view.CommandAction(c.command)) {
                     action->setEnabled(true); // as a poll's late update may show it
                 }
                 view.onCommand(c.command);
                 main.m_bProgCmdToken.store(0);
                 EXPECT_EQ(choosers, c.choosers);
             }
             return true;
         },
         Close()});
}

// Yes to the save, then the save chooser cancelled: the changes would be lost
// with the program, so the window stays, still showing the file as changed.
TEST_F(ProductionStartTest, ACancelledExitSaveKeepsTheWindow) {
    m_nextAnswer = IDNO;
    m_onModal = [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            static_cast<QDialog*>(dialog)->reject();
        }
    };
    bool stayed = false;
    Run({[&](CMainUI& main, qtview::QtMainView&) {
             OpenSample(main);
             CMainUI::AddAsteriskEnd(main.m_strMonitorFile);
             m_nextAnswer = IDYES;
             return true;
         },
         Command(mainui::ID_FILE_EXIT),
         [&](CMainUI& main, qtview::QtMainView& view) {
             stayed = !main.QuitRequested() && view.isVisible() && main.m_strMonitorFile.back() == '*';
             m_nextAnswer = IDNO;
             return true;
         },
         Close()});
    EXPECT_TRUE(stayed) << Boxes();
}

// The ID of a type-8 IC is its product id's low byte under its option id's low
// byte, and the chip answers that form: the window names the IC when the chip
// answers it, and not when the chip answers the option id alone.
TEST_F(ProductionStartTest, CheckNamesAType8IcByItsProductAndOptionIds) {
    constexpr WORD kPid = 0x12A7, kOid = 0x00C3;
    constexpr BYTE kType8 = 21;
    const struct {
        WORD chip;
        bool named;
    } rows[] = {{0xC3A7, true}, {kOid, false}};
    _stBODYINFO selected{};
    _stBODYINFO* sample = nullptr;
    std::vector<std::string> detected;
    std::vector<Step> steps{[](CMainUI& main, qtview::QtMainView&) { return OpenSample(main); },
                            Command(mainui::ID_FILE_DOWNLOAD), WaitIdle(),
                            [&](CMainUI& main, qtview::QtMainView&) {
                                CBodyIDMap::BasePtr base(new _stBODYINFOBASE{});
                                std::snprintf(base->szBody, sizeof base->szBody, "%s", "QTEST8");
                                base->nPID = kPid;
                                base->nOID = kOid;
                                base->nBodyType = main.m_pInfo->pBody->nBodyType;
                                base->byProgramIdx = kType8;
                                EXPECT_TRUE(main.m_pApp->m_pBodyMap->Add("QTEST8", std::move(base)));
                                sample = main.m_pInfo->pBody;
                                selected = *sample;
                                std::snprintf(selected.szBody, sizeof selected.szBody, "%s", "QTEST8");
                                selected.nPID = kPid;
                                selected.nOID = kOid;
                                selected.byProgramIdx = kType8;
                                main.m_pInfo->pBody = &selected;
                                return true;
                            }};
    for (const auto& row : rows) {
        steps.push_back([&](CMainUI&, qtview::QtMainView&) {
            char chip[48];
            std::snprintf(chip, sizeof chip, "set writer=1 devtype=0x%04X", unsigned{row.chip});
            Control(chip);
            return true;
        });
        steps.push_back(Click(mainui::IDC_BTN_CHECK_IC));
        steps.push_back(WaitIdle());
        steps.push_back([&](CMainUI&, qtview::QtMainView& view) {
            detected.push_back(view.GetDlgItemText(mainui::IDC_DETECTED_IC));
            return true;
        });
    }
    steps.push_back([&](CMainUI& main, qtview::QtMainView&) {
        main.m_pInfo->pBody = sample;
        return true;
    });
    steps.push_back(Close());
    Run(std::move(steps));
    ASSERT_EQ(detected.size(), std::size(rows)) << Boxes();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(detected[i] == "QTEST8", rows[i].named) << std::hex << rows[i].chip << ": " << detected[i];
    }
}

// The console's window-less object ends without a dialog, whatever changed.
TEST_F(ExportStartTest, TheConsoleExitsWithoutOfferingToSave) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_NE(app().DosCmdConnectWriter(), 0);
    EXPECT_NE(app().DosCmdLineInterfaceEx(2, ("/F" + sample).c_str(), ""), 0u);
    CMainUI* main = Windowless();
    ASSERT_NE(main, nullptr);
    main->m_strMonitorFile = app().m_strFileName + "*";
    m_boxes.clear();
    main->FileExit();
    for (const BoxCall& box : m_boxes) {
        EXPECT_NE(box.caption, "Confirm") << box.text;
    }
    EXPECT_TRUE(main->QuitRequested());
}

} // namespace
} // namespace tessaro::test
