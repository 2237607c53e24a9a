// The firmware update dialog without a window, against a scripted writer and the
// fake clock: the rows it opens with, the guards of Start and of the update
// thread, the write sequence with its step numbers and progress positions, the
// display and device data restored afterwards, and the message windows.
#include "fwupdate_doubles.h"

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/IcSelect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tessaro::test {
namespace {

using namespace fwupdate;

// The status text after a successful step, for both the firmware write and the LCD data.
constexpr const char* kOk = "Update F/W OK";
// The failure text. Failed steps append a suffix such as " (SID-05)" to it.
constexpr const char* kFailed = "ERR_0038: Update F/W Failed !";

// Each test runs the dialog against the main-window double and the scripted writer inside a
// sandbox program folder. By default, question boxes are answered IDYES.
class FWUpdateDlgTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The current path points at the sandbox, so the dialog looks for WriterFW, LCDData and
        // History under it.
        app().m_sCurPath = m_sandbox->Program().string();
        app().m_pInfo = &info;
        app().m_pwndMain = &main;
        app().m_pwndControl = &main;
        // The firmware file's name carries 012D, which the opening test expects as m_wNewFW
        // 0x012D.
        fwFile = m_sandbox->Write("prog/WriterFW/Kestrane_012D.hex", kGoodHex).string();
        app().m_strProLCDPathName = m_sandbox->Write("prog/LCDData/KestraneLCD_001B.MTP", "lcd").string();
        // The application's LCD data version 0x1B matches the "001B" in the LCD file name. A
        // writer block older than this makes the dialog offer the update.
        app().m_dwProLCDDataVer = 0x1B;
        // The revised list uses CRLF line ends. The dialog shows it with "\n" line ends.
        m_sandbox->Write("prog/History/Kestrane FW Revised List.txt", "012D: faster.\r\n0127: first.\r\n");
        // The writer double sees the same device info and fake clock as the dialog, so its op
        // times and the dialog's end time share one timeline.
        writer.info = &info;
        writer.clock = &clock;
        m_nextAnswer = IDYES;
    }
    void TearDown() override {
        // The dialog is destroyed first, while the app's window pointers still point at the
        // main-window double.
        dlg.reset();
        app().m_pwndControl = nullptr;
        app().m_pwndMain = nullptr;
        AppTest::TearDown();
    }

    // Opens the dialog; the status texts it shows are collected in `texts`.
    CFWUpdateDlg& Open(int expectShown = 1) {
        // Each call builds a new dialog in place of the previous one, so loops that open
        // repeatedly start fresh every time.
        dlg.emplace(app(), writer.Host(main));
        dlg->onChanged = [this] {
            // Records each new status message, skipping the idle "press start" text and immediate
            // repeats. As a result, texts lists only the transitions.
            if (dlg->m_state.message != kTextPressStart &&
                (texts.empty() || texts.back() != dlg->m_state.message)) {
                texts.push_back(dlg->m_state.message);
            }
        };
        dlg->onEnd = [this](int result) {
            // The end time comes from the fake clock. The restore table uses it to check the delay
            // before the dialog closes.
            endResult = result;
            endTime = clock.Now();
        };
        // OnInitDialog returns 1 when the dialog shows and 0 when it ends at once. The open table
        // passes 0 for its failing cases.
        EXPECT_EQ(dlg->OnInitDialog(), expectShown);
        return *dlg;
    }
    // Start, then the user-interface thread serves the update until it has ended.
    void StartAndWait() {
        // OnStart launches the update thread and WaitForUpdate blocks until that thread finishes.
        // PumpMessages then delivers what the thread posted, so the final state is visible.
        dlg->OnStart();
        dlg->WaitForUpdate();
        PumpMessages();
    }
    bool Shown(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The dialog is the message window no more; the buttons are usable again.
    void ExpectHandedBack() {
        // After the update the main window is again the control window and the writer's message
        // window. The poll is back on, both buttons are enabled and the progress bar is at 0.
        EXPECT_EQ(app().m_pwndControl, &main);
        EXPECT_EQ(writer.writerMsgWnd, main.GetSafeHwnd());
        EXPECT_EQ(writer.log.back(), "poll on");
        EXPECT_TRUE(dlg->m_state.startEnabled);
        EXPECT_TRUE(dlg->m_state.quitEnabled);
        EXPECT_EQ(dlg->m_state.position, 0);
    }

    platform::FakeClock clock;
    _GLOBAL_INFO info{};
    MainWindowDouble main;
    WriterDouble writer;
    std::string fwFile;
    // Held in an optional so that Open can rebuild the dialog and TearDown can destroy it
    // explicitly.
    std::optional<CFWUpdateDlg> dlg;
    std::vector<std::string> texts;
    int endResult = 0;
    std::uint64_t endTime = 0;
};

// ---- opening -------------------------------------------------------------------------------

TEST_F(FWUpdateDlgTest, RowsOfAWriterDueForAnUpdate) {
    // The writer reports LCD data 0x1A, older than the application's 0x1B.
    writer.lcdBlock = LcdBlock(0x1A);
    CFWUpdateDlg& d = Open();
    EXPECT_EQ(d.m_state.rows[0].name, "Kestrane F/W");
    // The writer double reports firmware 0127 while the file holds 012D.
    EXPECT_EQ(d.m_state.rows[0].current, "0127H");
    EXPECT_EQ(d.m_state.rows[0].next, "012DH");
    EXPECT_EQ(d.m_state.rows[1].name, "Kestrane LCD Data");
    // The LCD row shows lower-case hex digits, unlike the firmware row.
    EXPECT_EQ(d.m_state.rows[1].current, "001aH");
    EXPECT_EQ(d.m_state.rows[1].next, "001bH");
    EXPECT_EQ(d.m_state.revised, "012D: faster.\n0127: first.\n");
    EXPECT_EQ(std::filesystem::path(d.m_sFWFile), std::filesystem::path(fwFile));
    EXPECT_EQ(d.m_wNewFW, 0x012D);
    // The poll is off while the writer is asked, and on again once the dialog is ready.
    EXPECT_EQ(writer.log.front(), "poll off");
    EXPECT_EQ(writer.log.back(), "poll on");
    EXPECT_FALSE(d.Ended());
}

// One opening scenario: the writer's type, whether it runs its application, the LCD version and
// files present, and what the dialog should show or print.
struct OpenCase {
    const char* name;
    DWORD type;
    int inApp;
    DWORD lcdVersion;
    bool lcdFile;
    bool revisedList;
    int shown;
    const char* fwCurrent;
    const char* lcdCurrent;
    const char* mainLine; // what the main window's output got, "" nothing
};

class FWUpdateOpenTable : public FWUpdateDlgTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(FWUpdateOpenTable, RowsOrEnd) {
    const OpenCase& c = GetParam();
    writer.type = c.type;
    writer.inApp = c.inApp;
    writer.lcdBlock = LcdBlock(0x1B); // read only when the application runs
    app().m_dwProLCDDataVer = c.lcdVersion;
    if (!c.lcdFile) {
        // With no LCD file path the dialog still opens. Start is what reports the missing file.
        app().m_strProLCDPathName.clear();
    }
    if (!c.revisedList) {
        std::filesystem::remove(m_sandbox->Program() / "History" / "Kestrane FW Revised List.txt");
    }
    CFWUpdateDlg& d = Open(c.shown);
    // The dialog has ended exactly in the rows it refused to show, and those end with IDCANCEL.
    EXPECT_EQ(d.Ended(), c.shown == 0);
    if (c.shown) {
        EXPECT_EQ(d.m_state.rows[0].current, c.fwCurrent);
        EXPECT_EQ(d.m_state.rows[1].current, c.lcdCurrent);
        if (!c.revisedList) {
            EXPECT_EQ(d.m_state.revised, "Open revised file failed!");
        }
    } else {
        EXPECT_EQ(d.Result(), IDCANCEL);
    }
    // A refused opening writes exactly one line to the main window's output. A shown dialog writes
    // none.
    EXPECT_EQ(main.lines, c.mainLine[0] ? std::vector<std::string>{c.mainLine} : std::vector<std::string>{});
    EXPECT_EQ(writer.log.back(), "poll on");
}

// NoLcdFileStillOpens with version 0 still shows the writer's "001bH". OutdatedLcdData, where the
// application's 0x1A is older than the writer's 0x1B, refuses to open. Writer types 0 and 9 give
// the unsupported and no-writer messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, FWUpdateOpenTable,
    ::testing::Values(OpenCase{"BootLoader", 3, 0, 0x1B, true, true, 1, "???", "???", ""},
                      OpenCase{"Application", 3, 1, 0x1B, true, true, 1, "0127H", "001bH", ""},
                      OpenCase{"NoRevisedList", 3, 1, 0x1B, true, false, 1, "0127H", "001bH", ""},
                      OpenCase{"NoLcdFileStillOpens", 3, 1, 0, false, true, 1, "0127H", "001bH", ""},
                      OpenCase{"OutdatedLcdData", 3, 1, 0x1A, true, true, 0, "", "",
                               "ERR_0042: LCD FW is outdated, update failed!"},
                      OpenCase{"UnsupportedWriter", 0, 1, 0x1B, true, true, 0, "", "",
                               "Not support F/W Update function for this writer !"},
                      OpenCase{"NoWriter", 9, 1, 0x1B, true, true, 0, "", "", "No writer is connected !"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- Start's checks --------------------------------------------------------------------------

TEST_F(FWUpdateDlgTest, StartRefusesMissingFilesAndUsesTheKeptIdentifier) {
    CFWUpdateDlg& d = Open();
    const std::string lcd = app().m_strProLCDPathName;
    // The LCD data file is checked before the firmware file: its box comes first while the
    // firmware still exists.
    std::filesystem::remove(lcd);
    d.OnStart();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "ERR_0040: No F/W File found in directory \"LCDData\"");
    EXPECT_EQ(m_boxes[0].caption, "Error");
    // With both files gone, the second box names WriterFW, because the LCD message is not repeated
    // once that file is also missing.
    std::filesystem::remove(fwFile);
    d.OnStart();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, "ERR_0040: No F/W File found in directory \"WriterFW\"");
    // A refused Start launches no thread and touches nothing on the writer.
    EXPECT_FALSE(d.Running());
    EXPECT_FALSE(writer.Did(FUN_ERASE_SIGNATURE));

    // Whatever the row shows, Start writes the firmware chosen when the rows were filled.
    m_sandbox->Write("prog/WriterFW/Kestrane_012D.hex", kGoodHex);
    m_sandbox->Write("prog/LCDData/KestraneLCD_001B.MTP", "lcd");
    // Editing the row's text does not change the file or version chosen at opening, so the update
    // still succeeds.
    d.m_state.rows[0].next = "0108H_05";
    StartAndWait();
    EXPECT_TRUE(Shown(kOk));
}

// ---- the write sequence ----------------------------------------------------------------------

TEST_F(FWUpdateDlgTest, UpdateRunsEveryStepInOrderAndHandsTheWindowsBack) {
    Open();
    // Ops from the opening are dropped, so the list holds only the update's calls.
    writer.ops.clear();
    HWND duringUpdate = nullptr;
    bool busyWhileWriting = false;
    // The recording callback is chained, so texts is still collected alongside the extra checks.
    const auto record = dlg->onChanged;
    dlg->onChanged = [&] {
        // While the dialog is the control window, the writer must post its messages to the
        // dialog's window.
        if (app().m_pwndControl == &*dlg) {
            duringUpdate = writer.writerMsgWnd;
        }
        if (dlg->m_state.message == "F/W updating ......") {
            // Both buttons must be disabled while the firmware is being written.
            busyWhileWriting = !dlg->m_state.startEnabled && !dlg->m_state.quitEnabled;
        }
        record();
    };
    StartAndWait();
    EXPECT_EQ(duringUpdate, dlg->GetSafeHwnd());
    EXPECT_TRUE(busyWhileWriting);
    // The write sequence, then the device data the writer lost (none was kept but the description).
    EXPECT_EQ(writer.ops,
              (std::vector<unsigned>{FUN_ERASE_SIGNATURE, FUN_ERASE_FW, FUN_WRITE_FW, FUN_READ_FW,
                                     FUN_WRITE_SIGNATURE, FUN_DISCONNECT_WRITER, FUN_DOWNLOAD, FUN_DOWNLOAD,
                                     FUN_DOWNLOAD, FUN_DOWNLOAD, FUN_DISCONNECT_WRITER}));
    // The progress positions in order. The final 0 is the reset at the end, which ExpectHandedBack
    // also checks.
    EXPECT_EQ(dlg->m_state.positions, (std::vector<int>{0, 0, 1, 10, 40, 85, 90, 91, 100, 0}));
    // The firmware write is followed by the LCD data download, each reporting its own OK.
    EXPECT_EQ(texts, (std::vector<std::string>{"F/W updating ......", kOk, "LCD data updating......", kOk}));
    // The flash must equal the image parsed from the same file, byte for byte.
    const auto image = LoadFirmwareImage(fwFile);
    ASSERT_TRUE(image);
    EXPECT_EQ(writer.flash, *image);
    EXPECT_EQ(writer.log.front(), "poll off");
    ExpectHandedBack();
    // From the menu the dialog stays open after success; Quit ends it.
    EXPECT_FALSE(dlg->Ended());
    // Quit ends a dialog opened from the menu with IDCANCEL.
    dlg->OnExit();
    EXPECT_EQ(dlg->Result(), IDCANCEL);
}

// failOp is the writer call that fails. corruptReadBack makes the read-back differ. absentAfterOp
// is the call after which the writer disappears for a while.
struct StepCase {
    const char* name;
    unsigned failOp;
    bool corruptReadBack;
    unsigned absentAfterOp;
    const char* suffix;
};

class FWUpdateStepTable : public FWUpdateDlgTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FWUpdateStepTable, FailureNamesItsStepAndNeverValidates) {
    const StepCase& c = GetParam();
    writer.failOp = c.failOp;
    writer.corruptReadBack = c.corruptReadBack;
    writer.absentAfterOp = c.absentAfterOp;
    // How long the writer stays absent after absentAfterOp, on the fake clock.
    writer.absentFor = 400;
    Open();
    // Even with close-after-success set, a failure keeps the dialog open, as the last check shows.
    dlg->SetCloseAfterUpdaterOK();
    StartAndWait();
    EXPECT_EQ(dlg->m_state.message, std::string(kFailed) + c.suffix);
    // A firmware that was not read back whole and equal is never signed.
    if (c.failOp != FUN_WRITE_SIGNATURE && std::string(c.suffix) != " (SID-09)") {
        EXPECT_FALSE(writer.Did(FUN_WRITE_SIGNATURE));
    }
    // Every failure still disconnects the writer last.
    EXPECT_EQ(writer.ops.back(), FUN_DISCONNECT_WRITER);
    // A failed update walks through the same progress positions as a successful one, ending at 0.
    EXPECT_EQ(dlg->m_state.positions, (std::vector<int>{0, 0, 1, 10, 40, 85, 90, 91, 100, 0}));
    ExpectHandedBack();
    EXPECT_FALSE(dlg->Ended()); // a failed update never closes the dialog by itself
}

// NoBootLoader loses the writer after the signature erase, Compare corrupts the read-back, and
// NoRestart loses the writer after the signature is written. Each maps to its own SID suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, FWUpdateStepTable,
    ::testing::Values(StepCase{"SignatureErase", FUN_ERASE_SIGNATURE, false, 0, " (SID-01)"},
                      StepCase{"NoBootLoader", 0, false, FUN_ERASE_SIGNATURE, " (SID-02)"},
                      StepCase{"Erase", FUN_ERASE_FW, false, 0, " (SID-03)"},
                      StepCase{"Write", FUN_WRITE_FW, false, 0, " (SID-05)"},
                      StepCase{"Read", FUN_READ_FW, false, 0, " (SID-06)"},
                      StepCase{"Compare", 0, true, 0, " (SID-07)"},
                      StepCase{"Signature", FUN_WRITE_SIGNATURE, false, 0, " (SID-08)"},
                      StepCase{"NoRestart", 0, false, FUN_WRITE_SIGNATURE, " (SID-09)"}),
    [](const auto& i) { return std::string(i.param.name); });

// A damaged image is refused before anything on the writer is erased, and the
// failure says which line and why.
TEST_F(FWUpdateDlgTest, BadImageLeavesTheWriterUntouched) {
    // The images cover a missing end-of-file record, a type-06 record, and data starting one byte
    // below or ending one byte above the firmware area. All fail with SID-04 and a reason naming
    // the line.
    const std::pair<std::string, std::string> kBadFiles[] = {
        {HexLine(0x1200, 0, {1, 2, 3}), "The file has no end-of-file record."},
        {HexLine(0x1200, 0, {1}) + HexLine(0, 6, {0, 0, 0, 0}) + HexLine(0, 1, {}),
         "Line 2: a firmware image holds no record of type 06."},
        {HexLine(0x11FF, 0, {1, 2}) + HexLine(0, 1, {}),
         "Line 1: bytes 000011FFH-00001200H lie outside the firmware area 00001200H-0000F9FFH."},
        {HexLine(0xF9FF, 0, {1, 2}) + HexLine(0, 1, {}),
         "Line 1: bytes 0000F9FFH-0000FA00H lie outside the firmware area 00001200H-0000F9FFH."},
    };
    for (const auto& [bad, reason] : kBadFiles) {
        SCOPED_TRACE(bad);
        m_sandbox->Write("prog/WriterFW/Kestrane_012D.hex", bad);
        // The flash is filled with 0xA5 so that any erase or write would show.
        writer.flash.assign(kFwImageSize, 0xA5);
        texts.clear();
        Open();
        writer.ops.clear();
        StartAndWait();
        EXPECT_EQ(dlg->m_state.message, std::string(kFailed) + " (SID-04) " + reason);
        // Only the final disconnect happens: the image is checked before the signature erase.
        EXPECT_EQ(writer.ops, std::vector<unsigned>{FUN_DISCONNECT_WRITER});
        EXPECT_EQ(writer.flash, std::vector<BYTE>(kFwImageSize, 0xA5));
    }
}

TEST_F(FWUpdateDlgTest, WaitsForTheBootLoaderOnlyWhenTheApplicationRan) {
    // Status 1 gets one more reconnect than status 3, the extra wait after the signature erase.
    for (DWORD status : {DWORD{1}, DWORD{3}}) {
        writer.status = status;
        texts.clear();
        Open();
        // Reconnects made while opening are excluded from the count.
        const int before = writer.reconnects;
        StartAndWait();
        EXPECT_TRUE(Shown(kOk));
        // The thread's own reconnect, the final restart, the read after it; and the
        // wait after the signature erase when the application ran.
        EXPECT_EQ(writer.reconnects - before, status == 1 ? 4 : 3) << status;
    }
}

TEST_F(FWUpdateDlgTest, VariantComingBackAsKestraneIsUpdated) {
    // Writer type 4 is accepted when it reports type 3 after the signature is written.
    writer.type = 4;
    writer.typeAfterSignature = 3;
    Open();
    StartAndWait();
    EXPECT_EQ(dlg->m_state.message, kOk);
}

// ---- the guards of the update thread ---------------------------------------------------------

struct GuardCase {
    // One guard scenario: the writer's status, the flash ROM id, the firmware file offered, the
    // answer to any question, and the texts and boxes expected.
    const char* name;
    DWORD status;
    BYTE flashRom;
    const char* file; // the firmware file's name
    int answer;
    std::vector<std::string> texts;
    std::vector<std::string> boxes; // "caption: text"
    bool updated;
};

class FWUpdateGuardTable : public FWUpdateDlgTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(FWUpdateGuardTable, AskOrRefuseBeforeAnythingIsErased) {
    const GuardCase& c = GetParam();
    writer.fwId = 0x50; // too old to hold LCD data: nothing is restored afterwards
    writer.status = c.status;
    // With flash ROM 'J', the OldFirmwareOnFlashJ row refuses an old firmware file with an error
    // box.
    info.byFlashRomID = c.flashRom;
    m_nextAnswer = c.answer;
    Open();
    // The file is replaced after opening, so Start's guards judge the version in this name.
    dlg->m_sFWFile = m_sandbox->Write(std::string("prog/WriterFW/") + c.file, kGoodHex).string();
    StartAndWait();
    std::vector<std::string> boxes;
    for (const BoxCall& b : m_boxes) {
        boxes.push_back(b.caption + ": " + b.text);
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(texts, c.texts);
    // The signature erase is the first write step, so it marks whether the update began.
    EXPECT_EQ(writer.Did(FUN_ERASE_SIGNATURE), c.updated);
    ExpectHandedBack();
}

// Status 0 asks whether to update an already newest firmware, and status 4 asks about firmware
// made for another purpose. IDNO stops before any erase. Status 2 shows "SID-02" appended without
// a space, and no box.
INSTANTIATE_TEST_SUITE_P(
    Cases, FWUpdateGuardTable,
    ::testing::Values(
        GuardCase{"OldFirmwareOnFlashJ",
                  1,
                  'J',
                  "OstrelPlus_0108.HEX",
                  IDOK,
                  {},
                  {"Error: The hardware can't use the old version of FW"},
                  false},
        GuardCase{
            "NewFirmwareOnFlashJ", 1, 'J', "Kestrane_012D.hex", IDOK, {"F/W updating ......", kOk}, {}, true},
        GuardCase{"NewestDeclined",
                  0,
                  'A',
                  "Kestrane_012D.hex",
                  IDNO,
                  {"F/W Version is newest !"},
                  {"Warning: F/W Version is newest !\nDo you still wish to update?"},
                  false},
        GuardCase{"NewestAccepted",
                  0,
                  'A',
                  "Kestrane_012D.hex",
                  IDYES,
                  {"F/W Version is newest !", "F/W updating ......", kOk},
                  {"Warning: F/W Version is newest !\nDo you still wish to update?"},
                  true},
        GuardCase{
            "OtherPurposeDeclined",
            4,
            'A',
            "Kestrane_012D.hex",
            IDNO,
            {"ERR_0034: Not supported F/W version !"},
            {"Warning: The F/W version in writer is not for programming Orvane 8 bits MCU.\nDo you wish "
             "to update to the F/W version for Orvane 8 bits MCU? "},
            false},
        GuardCase{"NoDeviceInformation",
                  2,
                  'A',
                  "Kestrane_012D.hex",
                  IDOK,
                  {"No writer is connected !SID-02"},
                  {},
                  false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(FWUpdateDlgTest, WriterGoneBeforeStart) {
    Open();
    writer.ops.clear();
    // The writer's type changes after opening. The thread checks it again and stops before any
    // write call.
    writer.type = 0;
    StartAndWait();
    EXPECT_EQ(texts, std::vector<std::string>{"Not support F/W Update function for this writer !"});
    EXPECT_TRUE(writer.ops.empty());
    ExpectHandedBack();
}

// ---- after the update ------------------------------------------------------------------------

struct RestoreCase {
    // One restore scenario: results of the LCD download and device-info load, connect mode,
    // expected texts, boxes, log tail and last ops.
    const char* name;
    int lcdOk;
    int deviceInfoOk;
    int manualConnect;
    std::vector<std::string> texts;
    std::vector<std::string> boxes; // "caption: text", shown by the restore
    std::vector<std::string> log;   // from the LCD download on
    std::vector<unsigned> lastOps;
    bool keptByWriter = true;   // the writer gave its description back after the update
    bool slaveReported = false; // the failed device data said why itself
};

class FWUpdateRestoreTable : public FWUpdateDlgTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(FWUpdateRestoreTable, DisplayAndDeviceDataComeBack) {
    const RestoreCase& c = GetParam();
    _stBODYINFO body{};
    std::strcpy(body.szBody, "QZ20M8");
    // The body's id has two neighbouring high bits set, so it counts as a slave chip, as "slave 1"
    // in the logs shows.
    body.nOID = 0x3u << 20;
    info.pBody = &body;
    // Firmware 012D is new enough to hold LCD data, unlike the guard table's 0x50, so the restore
    // runs.
    writer.fwId = 0x012D;
    writer.lcdDownloadOk = c.lcdOk;
    writer.deviceInfoOk = c.deviceInfoOk;
    writer.slaveReported = c.slaveReported;
    writer.app = &app();
    writer.kept = c.keptByWriter;
    // A non-zero manual-connect setting makes the update end with a connect after the last
    // disconnect.
    app().m_stHideParam.m_nConnect = c.manualConnect;
    Open();
    dlg->SetCloseAfterUpdaterOK();
    // The opening's log is cleared, so the slice below starts at the update's own entries.
    writer.log.clear();
    StartAndWait();
    EXPECT_EQ(texts, c.texts);
    std::vector<std::string> boxes;
    for (const BoxCall& b : m_boxes) {
        boxes.push_back(b.caption + ": " + b.text);
    }
    EXPECT_EQ(boxes, c.boxes);
    // The slice starts where the slave mark is cleared for the LCD download. It is set back before
    // the device data is loaded.
    std::vector<std::string> log(std::find(writer.log.begin(), writer.log.end(), "slave 0"),
                                 writer.log.end());
    EXPECT_EQ(log, c.log);
    // Only the tail of the ops is compared, as long as the row's expected list.
    const std::vector<unsigned> last(writer.ops.end() - static_cast<long>(c.lastOps.size()),
                                     writer.ops.end());
    EXPECT_EQ(last, c.lastOps);
    // The update counts whatever became of the data: the dialog closes with IDOK
    // 3000 ms after the thread's end.
    EXPECT_EQ(endResult, IDOK);
    EXPECT_GE(endTime, writer.opTimes.back() + 3000);
    // body is a local that info outlives, so the pointer is cleared before body goes away.
    info.pBody = nullptr;
}

// A failed LCD download still restores the device data. WriterLostItsData adds "load device data"
// before the four downloads. DriverFailed shows ERR_0030, logs "empty" and downloads nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FWUpdateRestoreTable,
    ::testing::Values(
        RestoreCase{"Restored",
                    1,
                    1,
                    0,
                    {"F/W updating ......", kOk, "LCD data updating......", kOk},
                    {},
                    {"slave 0", "lcd 0", "slave 1", "device info QZ20M8", "install kept", "download 4",
                     "download 16", "download 2", "download 8", "poll on"},
                    {FUN_DOWNLOAD, FUN_DOWNLOAD, FUN_DOWNLOAD, FUN_DOWNLOAD, FUN_DISCONNECT_WRITER}},
        RestoreCase{"LcdFailed",
                    0,
                    1,
                    0,
                    {"F/W updating ......", kOk, "LCD data updating......", "Update LCD data Failed!"},
                    {},
                    {"slave 0", "lcd 0", "slave 1", "device info QZ20M8", "install kept", "download 4",
                     "download 16", "download 2", "download 8", "poll on"},
                    {FUN_DOWNLOAD, FUN_DISCONNECT_WRITER}},
        RestoreCase{"ManualConnect",
                    1,
                    1,
                    1,
                    {"F/W updating ......", kOk, "LCD data updating......", kOk},
                    {},
                    {"slave 0", "lcd 0", "slave 1", "device info QZ20M8", "install kept", "download 4",
                     "download 16", "download 2", "download 8", "poll on"},
                    {FUN_DISCONNECT_WRITER, FUN_CONNECT_WRITER}},
        RestoreCase{"WriterLostItsData",
                    1,
                    1,
                    0,
                    {"F/W updating ......", kOk, "LCD data updating......", kOk},
                    {},
                    {"slave 0", "lcd 0", "slave 1", "device info QZ20M8", "install kept", "load device data",
                     "download 4", "download 16", "download 2", "download 8", "poll on"},
                    {FUN_DOWNLOAD, FUN_DISCONNECT_WRITER},
                    false},
        RestoreCase{"DriverFailed",
                    1,
                    0,
                    0,
                    {"F/W updating ......", kOk, "LCD data updating......", kOk},
                    {"Error: ERR_0030: Find or Load Driver Failed !"},
                    {"slave 0", "lcd 0", "slave 1", "device info QZ20M8", "empty", "poll on"},
                    // The writer runs the new firmware all the same: it is handed back
                    // to the poll, which reads that firmware, as after a restore.
                    {FUN_WRITE_SIGNATURE, FUN_DISCONNECT_WRITER, FUN_DISCONNECT_WRITER}},
        // The slave chip's step named its file in its own box: no second one follows.
        RestoreCase{"SlaveFileFailed",
                    1,
                    0,
                    0,
                    {"F/W updating ......", kOk, "LCD data updating......", kOk},
                    {},
                    {"slave 0", "lcd 0", "slave 1", "device info QZ20M8", "empty", "poll on"},
                    {FUN_WRITE_SIGNATURE, FUN_DISCONNECT_WRITER, FUN_DISCONNECT_WRITER},
                    true,
                    true}),
    [](const auto& i) { return std::string(i.param.name); });

// The update restores the slave-chip mark with the IC selection's own rule.
TEST(FWUpdateSlaveIC, TwoNeighbouringHighBitsMarkASlaveChip) {
    // Only r.oid's bit pattern decides the mark.
    struct Row {
        DWORD oid;
        int slave;
    };
    // Bits 13-14 do not mark a slave chip, while bits 14-15 and 30-31 do. 0x55555555 has many bits
    // set but no two adjacent, and bit 31 alone is a single bit.
    for (const Row& r : {Row{0, 0}, Row{0x3u << 13, 0}, Row{0x3u << 14, 1}, Row{0x3u << 30, 1},
                         Row{0x5555'5555u, 0}, Row{0x1u << 31, 0}}) {
        EXPECT_EQ(icselect::IsSlaveOid(r.oid) ? 1 : 0, r.slave) << std::hex << r.oid;
    }
}

} // namespace
} // namespace tessaro::test
