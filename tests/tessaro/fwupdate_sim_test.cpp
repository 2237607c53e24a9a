// The firmware update against the writer simulator in this process, through the
// real writer library, transport and main window: a writer due for an update is
// rewritten from the shipped image and restarts into it; failures of the writer
// and of the file end with their step; the firmware check and the menu open the
// Qt dialog through the main window's seam; and the dialog's screenshot
// (build/screenshots/fw-update.png) of that writer.
#include "mainwin_fixture.h"

#include "sim/common/Keys.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/qtview/FWUpdateDlg.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/settings/FWUpdateDlg.h"
#include "tessaro/settings/FWUpdateImage.h"
#include "tessaro/settings/FWUpdateTexts.h"
#include "tests/support/named_case.h"
#include "tests/support/screenshot.h"

#include "../support/fennick_images.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterProtocol.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace tessaro::test {
namespace {

using fwupdate::CFWUpdateDlg;
using fwupdate::FWUpdateHostFor;

constexpr const char* kOk = "Update F/W OK";
constexpr const char* kFailed = "ERR_0038: Update F/W Failed !";

// `want` appears in `seen` in that order, other values between allowed.
bool InOrder(const std::vector<int>& seen, const std::vector<int>& want) {
    auto it = seen.begin();
    for (int w : want) {
        it = std::find(it, seen.end(), w);
        if (it == seen.end()) {
            return false;
        }
        ++it;
    }
    return true;
}

class FWUpdateSimTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The IC list and the scan of the program folder's firmware and LCD data, as at start-up.
        ASSERT_EQ(app().Initlize(1, ""), 1);
        m_nextAnswer = IDYES;
    }
    void TearDown() override {
        dlg.reset();
        MainWindowTest::TearDown();
    }
    // A type-3 writer one firmware behind, restarting as a real one does.
    sim::WriterConfig DueWriter() {
        sim::WriterConfig c = StandardWriter();
        c.fw = 0x0127;
        c.fwId = 0x0127;
        c.restart = true;
        return c;
    }
    CFWUpdateDlg& Open() {
        dlg.emplace(app(), FWUpdateHostFor(*main));
        dlg->onChanged = [this] {
            if (texts.empty() || texts.back() != dlg->m_state.message) {
                texts.push_back(dlg->m_state.message);
            }
        };
        EXPECT_EQ(dlg->OnInitDialog(), 1);
        return *dlg;
    }
    void StartAndWait() {
        dlg->OnStart();
        dlg->WaitForUpdate();
        PumpMessages();
    }
    std::vector<BYTE> Flash() {
        auto lock = binding.Lock();
        return bus.Writer(1)->Flash();
    }
    bool SignatureValid() {
        auto lock = binding.Lock();
        return bus.Writer(1)->SignatureValid();
    }
    // Flash 0x1200-0xF7FF, the image below the signature page.
    static std::vector<BYTE> Application(const std::vector<BYTE>& flash) {
        return {flash.begin() + 0x1200, flash.begin() + 0xF800};
    }
    std::string ShippedImagePath() const {
        return (platform::ProgramFolder() / "WriterFW" / "Kestrane_012D.hex").string();
    }

    std::optional<CFWUpdateDlg> dlg;
    std::vector<std::string> texts; // the status texts, in order
};

TEST_F(FWUpdateSimTest, WriterDueForAnUpdateIsRewrittenFromTheShippedImage) {
    AddWriter(DueWriter());
    Window();
    CFWUpdateDlg& d = Open();
    EXPECT_EQ(d.m_state.rows[0].name, "Kestrane F/W");
    EXPECT_EQ(d.m_state.rows[0].current, "0127H");
    EXPECT_EQ(d.m_state.rows[0].next, "012DH");
    EXPECT_EQ(d.m_state.rows[1].name, "Kestrane LCD Data");
    EXPECT_EQ(d.m_state.rows[1].next, fwupdate::LcdVersionText(app().m_dwProLCDDataVer));

    StartAndWait();
    EXPECT_TRUE(InOrder(d.m_state.positions, {0, 1, 10, 40, 85, 90, 91, 100}))
        << ::testing::PrintToString(d.m_state.positions);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kOk), 2) << ::testing::PrintToString(texts);
    const auto image = fwupdate::LoadFirmwareImage(ShippedImagePath());
    ASSERT_TRUE(image);
    EXPECT_EQ(Application(Flash()), std::vector<BYTE>(image->begin(), image->begin() + 0xF800 - 0x1200));
    EXPECT_TRUE(SignatureValid());
    // The main window has its messages and its poll back, and the poll sees the new firmware.
    EXPECT_EQ(app().m_pwndControl, app().m_pwndMain);
    EXPECT_NE(platform::NextTimerDelay(), platform::kNoTimer);
    EXPECT_TRUE(d.m_state.startEnabled);
    EXPECT_FALSE(d.Ended());
    Tick();
    EXPECT_EQ(view.texts[mainui::IDC_FW_TEXT], "F/W: Kestrane 012D");
}

// A type-4 writer that comes back from the update as a type-3 one has been updated.
TEST_F(FWUpdateSimTest, VariantComingBackAsKestraneIsUpdated) {
    sim::WriterConfig config = DueWriter();
    config.pid = 0x8023;
    config.resetPid = 0x8009;
    AddWriter(config);
    Window();
    Open();
    StartAndWait();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kOk), texts.end()) << ::testing::PrintToString(texts);
    EXPECT_TRUE(SignatureValid());
}

TEST_F(FWUpdateSimTest, SelectedICIsDownloadedAgainAfterTheDisplayData) {
    AddWriter(DueWriter());
    Window();
    // The writer holds the selected IC's description, as after a download.
    _stBODYINFO* body = SelectIc("QZ20M8");
    main->m_oMemBuffer.AllocOption(std::max<DWORD>(2 * body->nSizeOfOpt, 64), 0);
    main->RefreshFileBufViews();
    ASSERT_EQ(main->InitialAreaInfo("QZ20M8", 0, 0, 0, ""), 1);
    ASSERT_NE(main->LoadDDF(0), 0);
    // The record is packed: its fields are read by value.
    const BYTE* const ddf = info.pbyDeviceDescription;
    const DWORD ddfLen = info.dwDeviceDescriptionLen;
    ASSERT_NE(ddf, nullptr);
    Control("load writer=1 kind=4 hex=" + sim::common::ToHex({ddf, ddfLen}, 0, ""));
    Open();
    ClearTrace();
    StartAndWait();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kOk), 2) << ::testing::PrintToString(texts);
    std::vector<int> kinds;
    {
        auto lock = binding.Lock();
        kinds = simtrace::TransferKinds(bus, 0x01);
    }
    // The display data, then the IC's description, RC area, partial-lock map and file information.
    const auto lcd = std::find(kinds.begin(), kinds.end(), 33);
    ASSERT_NE(lcd, kinds.end()) << ::testing::PrintToString(kinds);
    EXPECT_EQ(std::vector<int>(kinds.end() - 4, kinds.end()), (std::vector<int>{4, 16, 2, 8}))
        << ::testing::PrintToString(kinds);
    bool ok = false;
    std::string state;
    {
        auto lock = binding.Lock();
        state = bus.Control("state", ok);
    }
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
}

struct SimFailureCase {
    const char* name;
    bool bootloader;
    int resetAbsent;
    const char* fault; // armed on writer 1 before Start, "" none
    const char* suffix;
};

class FWUpdateSimFailures : public FWUpdateSimTest, public ::testing::WithParamInterface<SimFailureCase> {};

TEST_P(FWUpdateSimFailures, EndWithTheirStepAndTheWriterDisconnected) {
    const SimFailureCase& c = GetParam();
    sim::WriterConfig config = DueWriter();
    config.bootloader = c.bootloader;
    config.resetAbsent = c.resetAbsent;
    AddWriter(config);
    Window();
    Open();
    if (c.fault[0] != '\0') {
        Control(std::string("fault writer=1 ") + c.fault);
    }
    StartAndWait();
    EXPECT_EQ(dlg->m_state.message, std::string(kFailed) + c.suffix);
    if (std::string(c.suffix) == " (SID-07)") {
        EXPECT_FALSE(SignatureValid()); // a firmware that did not read back equal is never validated
    }
    EXPECT_TRUE(dlg->m_state.startEnabled);
    EXPECT_TRUE(dlg->m_state.quitEnabled);
    EXPECT_EQ(app().m_pwndControl, app().m_pwndMain);
    EXPECT_NE(platform::NextTimerDelay(), platform::kNoTimer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FWUpdateSimFailures,
    ::testing::Values(
        // The signature page's erase is the first feature report of the update.
        SimFailureCase{"SignatureErase", false, 1, "kind=erase-fail page=124", " (SID-01)"},
        SimFailureCase{"ReadBackDiffers", false, 1, "kind=readback addr=0x4321", " (SID-07)"},
        // The first reset is the restart into the boot loader, the second the final one.
        SimFailureCase{"NeverBackAfterTheFinalReset", false, 1, "kind=reset-absent at=2", " (SID-09)"},
        // From the boot loader there is no restart to wait for until the end.
        SimFailureCase{"BootLoaderNeverBack", true, 1000, "", " (SID-09)"}),
    [](const auto& i) { return std::string(i.param.name); });

// A file the firmware image rule refuses never costs the writer its firmware: the
// update stops at step 4 before anything is erased, and says which line and why.
// The shipped image with one line added, changed or taken away.
struct BadImageCase {
    const char* name;
    std::function<void(std::vector<std::string>& lines)> damage; // the lines without their ends
    const char* reason;
};

class FWUpdateBadImage : public FWUpdateSimTest, public ::testing::WithParamInterface<BadImageCase> {};

std::string Line(unsigned type, unsigned address, const std::vector<unsigned char>& data, bool bad = false) {
    std::string line = fennicktest::HexLine(type, address, data, bad);
    return line.substr(0, line.size() - 2);
}

TEST_P(FWUpdateBadImage, LeavesTheFirmwareAndItsSignature) {
    const BadImageCase& c = GetParam();
    std::ifstream shipped(ShippedImagePath(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(shipped, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    ASSERT_EQ(lines.back(), ":00000001FF");
    c.damage(lines);
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    AddWriter(DueWriter());
    Window();
    Open();
    const std::vector<BYTE> before = Flash();
    ASSERT_TRUE(SignatureValid());
    dlg->m_sFWFile = m_sandbox->Write("Kestrane_012D.hex", text).string();
    StartAndWait();
    EXPECT_EQ(dlg->m_state.message, std::string(kFailed) + " (SID-04) " + c.reason);
    EXPECT_EQ(Flash(), before);
    EXPECT_TRUE(SignatureValid());
}

const std::vector<unsigned char> kByte = {0xA5};
using quillon_test::PrintTo; // the rows show by name

INSTANTIATE_TEST_SUITE_P(
    Files, FWUpdateBadImage,
    ::testing::Values(
        BadImageCase{"NoEndRecord", [](auto& l) { l.pop_back(); }, "The file has no end-of-file record."},
        BadImageCase{"UnknownTypeMidFile", [](auto& l) { l.insert(l.begin() + 1, Line(6, 0, {})); },
                     "Line 2: a firmware image holds no record of type 06."},
        BadImageCase{"RecordJustPastTheArea", [](auto& l) { l.insert(l.end() - 1, Line(0, 0xFA00, kByte)); },
                     "Line 66: bytes 0000FA00H-0000FA00H lie outside the firmware area 00001200H-0000F9FFH."},
        BadImageCase{"RecordAt0x10000000",
                     [](auto& l) {
                         l.insert(l.end() - 1, Line(4, 0, {0x10, 0x00}));
                         l.insert(l.end() - 1, Line(0, 0, kByte));
                     },
                     "Line 67: bytes 10000000H-10000000H lie outside the firmware area 00001200H-0000F9FFH."},
        BadImageCase{"BadChecksum", [](auto& l) { l[2] = Line(0, 0x1220, kByte, true); },
                     "Line 3: the checksum does not match."},
        BadImageCase{"RecordAfterTheEnd", [](auto& l) { l.push_back(Line(0, 0x1200, kByte)); },
                     "Line 67 follows the end-of-file record."},
        // Intel HEX gives the end-of-file record no data and the address 0000.
        BadImageCase{"EndRecordWithAByte", [](auto& l) { l.back() = ":0100000101FD"; },
                     "Line 66: an end-of-file record must hold no data."},
        BadImageCase{"EndRecordAtAddress0001", [](auto& l) { l.back() = Line(1, 1, {}); },
                     "Line 66: an end-of-file record must have the address 0000."},
        // A record over another's bytes: which one was meant cannot be told.
        BadImageCase{"RecordOverAnEarlierOne", [](auto& l) { l.insert(l.end() - 1, Line(0, 0x1210, kByte)); },
                     "Line 66: bytes 00001210H-00001210H were already placed by line 2."},
        // A line whose record mark is another character is no record, whatever follows it.
        BadImageCase{"DataRecordMarkedBySemicolon", [](auto& l) { l[2][0] = ';'; },
                     "Line 3 is not an Intel HEX record."},
        BadImageCase{"EndRecordMarkedByX", [](auto& l) { l.back()[0] = 'X'; },
                     "Line 66 is not an Intel HEX record."}),
    [](const auto& p) { return std::string(p.param.name); });

// Under Polski the reason is shown in Polish as well.
TEST_F(FWUpdateSimTest, BadImageIsNamedInTheUsersLanguage) {
    AddWriter(DueWriter());
    Window();
    app().m_sCurLang = "Polski.lang";
    Open();
    dlg->m_sFWFile = m_sandbox->Write("Kestrane_012D.hex", Line(0, 0x1200, kByte, true) + "\r\n").string();
    StartAndWait();
    app().m_sCurLang = "English.lang";
    EXPECT_EQ(
        dlg->m_state.message,
        "ERR_0038: Aktualizacja F/W nie powiodła się ! (SID-04) Wiersz 1: suma kontrolna się nie zgadza.");
}

TEST_F(FWUpdateSimTest, NewestFirmwareDeclinedLeavesTheWriter) {
    AddWriter(); // already at the standard firmware
    Window();
    Open();
    const std::vector<BYTE> before = Flash();
    m_nextAnswer = IDNO;
    StartAndWait();
    EXPECT_EQ(dlg->m_state.message, "F/W Version is newest !");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "F/W Version is newest !\nDo you still wish to update?");
    EXPECT_EQ(m_boxes[0].caption, "Warning");
    EXPECT_EQ(Flash(), before);
    EXPECT_TRUE(dlg->m_state.startEnabled);
}

// The file written is the one whose version the dialog shows: the newest file of a
// C/D identifier, and in newest-file mode the newest of an E/F identifier, never the
// name the table's minor version gives. The folder is the test's own; a file that
// must not be written holds an image without an end record.
struct WrittenFileCase {
    const char* name;
    DWORD icFirmware;
    int newestMode;
    std::vector<std::pair<const char*, bool>> files; // name, good image
    const char* shown;
};

class FWUpdateFileTest : public FWUpdateSimTest, public ::testing::WithParamInterface<WrittenFileCase> {};

TEST_P(FWUpdateFileTest, FirmwareWrittenIsTheFileShown) {
    const WrittenFileCase& c = GetParam();
    std::ifstream shipped(ShippedImagePath(), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    const auto image = fwupdate::LoadFirmwareImage(ShippedImagePath());
    ASSERT_TRUE(image);
    for (const auto& [file, valid] : c.files)
        m_sandbox->Write(std::filesystem::path("prog/WriterFW") / file,
                         valid ? good : ":0412000001020304DE\n");
    AddWriter(DueWriter());
    Window();
    app().m_sCurPath = m_sandbox->Program().string();
    _stBODYINFO* body = SelectIc("QZ20M8");
    const DWORD kept = body->dwCustomizedFWVersion;
    body->dwCustomizedFWVersion = c.icFirmware;
    CFWManage::m_GetMaxVer = c.newestMode;
    CFWUpdateDlg& d = Open();
    body->dwCustomizedFWVersion = kept;
    CFWManage::m_GetMaxVer = 0;
    EXPECT_EQ(d.m_state.rows[0].next, c.shown);
    StartAndWait();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kOk), texts.end()) << ::testing::PrintToString(texts);
    EXPECT_EQ(Application(Flash()), std::vector<BYTE>(image->begin(), image->begin() + 0xF800 - 0x1200));
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, FWUpdateFileTest,
    ::testing::Values(
        WrittenFileCase{"CustomisedNewest", 0xC200, 0, {{"Kestrane_C200_04.hex", true}}, "C200H_04"},
        WrittenFileCase{"NewestFileMode",
                        0xE50A,
                        1,
                        {{"Kestrane_E50A_13.hex", false}, {"Kestrane_E50A_2B.hex", true}},
                        "E50AH_2B"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FWUpdateSimTest, NoWriterNeverShowsTheDialog) {
    Window();
    dlg.emplace(app(), FWUpdateHostFor(*main));
    EXPECT_EQ(dlg->OnInitDialog(), 0);
    EXPECT_EQ(dlg->Result(), IDCANCEL);
    EXPECT_EQ(view.Count("No writer is connected !"), 1);
    EXPECT_NE(platform::NextTimerDelay(), platform::kNoTimer);
}

// The main window's two ways in, with the Qt dialog in the seam: the firmware
// check before a download and Tool > F/W Update.
class FWUpdateSeamTest : public FWUpdateSimTest {
protected:
    // Runs `open` while the dialog that it opens is driven: Start, and once the
    // update has ended, Quit when `quit` is set.
    void Drive(bool quit, const std::function<void()>& open) {
        qtview::QtPlatformPump pump;
        qtview::ScopedFWUpdateDialog seam(app(), *main);
        bool started = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* view = qobject_cast<qtview::CFWUpdateView*>(QApplication::activeModalWidget());
            if (view == nullptr) {
                return;
            }
            ++shownTicks;
            if (!started) {
                started = true;
                QTest::mouseClick(view->Ctl<QPushButton>(fwupdate::IDC_START), Qt::LeftButton);
            } else if (quit && view->Control(fwupdate::IDC_QUIT)->isEnabled() &&
                       view->GetDlgItemText(fwupdate::IDC_MESSAGE) == kOk) {
                QTest::mouseClick(view->Ctl<QPushButton>(fwupdate::IDC_QUIT), Qt::LeftButton);
            }
        });
        timer.start(2);
        open();
    }
    int shownTicks = 0;
};

TEST_F(FWUpdateSeamTest, FirmwareCheckUpdatesAndGoesOn) {
    AddWriter(DueWriter());
    Window();
    int result = -1;
    Drive(false, [&] { result = main->CheckFWUpdate(0); });
    EXPECT_EQ(result, 1);
    EXPECT_GT(shownTicks, 0);
    EXPECT_TRUE(SignatureValid());
    EXPECT_EQ(main->m_bWarningColor.load(), 0);
}

// A download's worker thread runs the check: the dialog is the GUI thread's, which
// serves the worker while it waits.
TEST_F(FWUpdateSeamTest, FirmwareCheckFromAWorkerShowsTheDialogOnTheGuiThread) {
    AddWriter(DueWriter());
    Window();
    int result = -1;
    Drive(false, [&] {
        std::atomic<bool> alive = true;
        std::thread worker([&] {
            result = main->CheckFWUpdate(0);
            alive = false;
        });
        while (alive) {
            QCoreApplication::processEvents();
            WaitAndPumpMessages(5);
        }
        worker.join();
    });
    EXPECT_EQ(result, 1);
    EXPECT_GT(shownTicks, 0);
    EXPECT_TRUE(SignatureValid());
}

TEST_F(FWUpdateSeamTest, MenuDialogStaysUntilQuit) {
    AddWriter(DueWriter());
    Window();
    Drive(true, [&] { main->OnToolFwUpdate(); });
    EXPECT_GT(shownTicks, 0);
    EXPECT_TRUE(SignatureValid());
    EXPECT_EQ(app().m_pwndControl, app().m_pwndMain);
    EXPECT_NE(platform::NextTimerDelay(), platform::kNoTimer);
}

TEST_F(FWUpdateSimTest, Screenshot_FwUpdate) {
    ASSERT_NE(QApplication::instance(), nullptr);
    AddWriter(DueWriter());
    Window();
    CFWUpdateDlg& d = Open();
    qtview::DialogServices services;
    services.translate = [](const std::string& text) { return text; };
    services.translateFormat = services.translate;
    qtview::CFWUpdateView view(nullptr, services, d.m_state);
    view.Open();
    view.show();
    QApplication::processEvents();
    // The writer's firmware and the shipped one side by side, and the prompt to start.
    EXPECT_EQ(view.windowTitle().toStdString(), "Update F/W");
    const auto* table = view.findChild<QTreeWidget*>("idc_1409");
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = table->topLevelItem(0);
    EXPECT_EQ(row->text(0).toStdString(), "Kestrane F/W");
    EXPECT_EQ(row->text(2).toStdString(), "012DH"); // the shipped firmware
    EXPECT_NE(row->text(1), row->text(2)) << "an update that changes nothing is offered";
    const auto* prompt = view.findChild<QLabel*>("idc_1313");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text().toStdString(), "Press \"Start\" key to update F/W...");
    quillon_test::SaveScreenshot(view, "fw-update.png");
}

} // namespace
} // namespace tessaro::test
