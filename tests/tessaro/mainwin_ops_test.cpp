// Chip operations of the main window and of the window-less object.
#include "mainwin_fixture.h"

#include "platform/profile.h"
#include "writer/protocol/WriterProtocol.h"

namespace tessaro::test {
namespace {

using namespace mainui;

// Command codes of the steps that Program may run, in the trace.
std::vector<BYTE> ProgramSteps(const std::vector<BYTE>& codes) {
    std::vector<BYTE> steps;
    for (const BYTE c : codes) {
        switch (c) {
        case writer::USB_CMD_ERASE:
        case writer::USB_CMD_ERASE_ALL:
        case writer::USB_CMD_RC_CALIBRATION:
        case writer::USB_CMD_LDO_CALIBRATION:
        case writer::USB_CMD_WRITE:
        case writer::USB_CMD_WRITE_ALL:
            steps.push_back(c);
            break;
        default:
            break;
        }
    }
    return steps;
}

class ProgramTest : public MainWindowTest {
protected:
    // A type-3 writer at `firmware`, the IC with both an RC area (as the converter
    // builds it) and LDO trim, the RC switch set and "erase before program" ticked.
    CMainUI& Prepare(WORD firmware) {
        sim::WriterConfig config = StandardWriter();
        config.fw = firmware;
        config.fwId = firmware;
        AddWriter(config);
        CMainUI& w = Window();
        SelectIc("QZ46R2");
        EXPECT_EQ(w.InitialAreaInfo("QZ46R2", 0, 0, 0, ""), 1);
        std::vector<WORD> option(32, 0);
        BYTE *ddf = nullptr, *rc = nullptr, *asic = nullptr;
        ULONG ddfLen = 0, rcLen = 0, asicLen = 0;
        EXPECT_EQ(w.GetAreaData(&ddf, &ddfLen, &rc, &rcLen, &asic, &asicLen, 0, option.data(),
                                static_cast<ULONG>(option.size() * 2), 1, 3, 0, 0, 0),
                  1);
        EXPECT_NE(rc, nullptr) << "the IC has an RC area";
        info.dwRCDataAreaLen = rcLen;
        info.pbyRCDataArea = NewRecordBuffer(rcLen);
        if (rc != nullptr) {
            std::copy(rc, rc + rcLen, info.pbyRCDataArea);
        }
        w.ReleaseAreaData(&ddf, &rc, &asic);
        w.m_bSwitchTrimIC = 1;
        view.checks[IDC_CHK_ERASE_BEFORE] = 1;
        Tick(); // connected: the firmware version is known
        EXPECT_EQ(app().m_bIsConnect, 1);
        WriterHoldsADownload();
        ClearTrace();
        return w;
    }
    static BYTE W(int code) { return static_cast<BYTE>(code); }
};

TEST_F(ProgramTest, RunsEraseRcLdoAndWriteInThisOrder) {
    CMainUI& w = Prepare(0x0110);
    EXPECT_EQ(w.OnBtnProgramEx(), 1);
    WaitIdle();
    const auto steps = ProgramSteps(CommandCodes());
    ASSERT_EQ(steps.size(), 4u) << ::testing::PrintToString(steps);
    EXPECT_TRUE(steps[0] == W(writer::USB_CMD_ERASE) || steps[0] == W(writer::USB_CMD_ERASE_ALL));
    EXPECT_EQ(steps[1], W(writer::USB_CMD_RC_CALIBRATION));
    EXPECT_EQ(steps[2], W(writer::USB_CMD_LDO_CALIBRATION));
    EXPECT_TRUE(steps[3] == W(writer::USB_CMD_WRITE) || steps[3] == W(writer::USB_CMD_WRITE_ALL));
    EXPECT_EQ(view.GetDlgItemText(IDC_TOTAL_COUNT), "1");
    EXPECT_EQ(view.GetDlgItemText(IDC_PASS_COUNT), "1");
    EXPECT_EQ(view.GetDlgItemText(IDC_FAIL_COUNT), "0");
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
}

TEST_F(ProgramTest, OlderFirmwareRunsNoLdoCalibration) {
    CMainUI& w = Prepare(0x010D);
    w.OnBtnProgramEx();
    WaitIdle();
    const auto steps = ProgramSteps(CommandCodes());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), W(writer::USB_CMD_LDO_CALIBRATION)), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), W(writer::USB_CMD_RC_CALIBRATION)), 1);
}

TEST_F(ProgramTest, FailedRcCalibrationEndsTheSequenceAndCountsAFailure) {
    CMainUI& w = Prepare(0x0110);
    Control("fault writer=1 kind=code poll=run cmd=0x17 value=0x23");
    w.OnBtnProgramEx();
    WaitIdle();
    const auto steps = ProgramSteps(CommandCodes());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), W(writer::USB_CMD_RC_CALIBRATION)), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), W(writer::USB_CMD_LDO_CALIBRATION)), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), W(writer::USB_CMD_WRITE_ALL)) +
                  std::count(steps.begin(), steps.end(), W(writer::USB_CMD_WRITE)),
              0);
    EXPECT_EQ(view.GetDlgItemText(IDC_FAIL_COUNT), "1");
    EXPECT_EQ(view.GetDlgItemText(IDC_PASS_COUNT), "0");
}

TEST_F(ProgramTest, SecondClickWhileProgrammingAddsNoWrite) {
    CMainUI& w = Prepare(0x0110);
    // The writer stays busy until the fault is cleared: the second click meets the first
    // run. Time stands meanwhile, so the run's busy limit cannot end it first on a slow machine.
    Control("fault writer=1 kind=busy poll=op value=1 count=forever");
    clock.Hold(true);
    EXPECT_EQ(w.OnBtnProgramEx(), 1);
    EXPECT_EQ(w.OnBtnProgramEx(), 1); // refused quietly while the first runs
    Control("clear writer=1");
    clock.Hold(false);
    WaitIdle();
    const auto steps = ProgramSteps(CommandCodes());
    EXPECT_EQ(std::count_if(
                  steps.begin(), steps.end(),
                  [](BYTE c) { return c == W(writer::USB_CMD_WRITE) || c == W(writer::USB_CMD_WRITE_ALL); }),
              1);
    EXPECT_EQ(view.GetDlgItemText(IDC_TOTAL_COUNT), "1");
}

TEST_F(ProgramTest, CloseBoxDuringProgramIsRefusedAndExitWritesTheSettingsAfterwards) {
    CMainUI& w = Prepare(0x0110);
    // The writer stays busy until the fault is cleared: the close box meets the run, which
    // time standing keeps from ending at its busy limit first.
    Control("fault writer=1 kind=busy poll=op value=1 count=forever");
    clock.Hold(true);
    w.OnBtnProgramEx();
    // The worker has disabled the window before its first writer request.
    while (app().m_bCanCloseProgram.load() != 0 && w.Busy()) {
        WaitAndPumpMessages(1);
    }
    w.OnClose();
    EXPECT_FALSE(w.QuitRequested());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, "Cannot exit program when the writer is running !");
    EXPECT_EQ(m_boxes.back().caption, "Warning");
    Control("clear writer=1");
    clock.Hold(false);
    WaitIdle();

    w.ReadStartupSettings(); // a Config.ini without the keys, the Buzzer popup kept
    w.OnClose();
    EXPECT_TRUE(w.QuitRequested());
    EXPECT_EQ(GetPrivateProfileString("Setting", "Buzzer_Sound", "", app().m_strConfigINI), "2");
    EXPECT_EQ(GetPrivateProfileString("Setting", "Security Mode", "", app().m_strConfigINI), "Off");
}

TEST_F(MainWindowTest, ExitWithTheBuzzerPopupSwitchedOffKeepsLevelThree) {
    m_sandbox->Write("Config.ini", "[Setting]\nBuzzer=0\n");
    CMainUI& w = Window();
    w.ReadStartupSettings();
    w.FileExit();
    EXPECT_EQ(GetPrivateProfileString("Setting", "Buzzer_Sound", "", app().m_strConfigINI), "3");
}

TEST_F(MainWindowTest, CommandModeOperationIsRefusedWhileAButtonStartedOneRuns) {
    AddWriter();
    CMainUI& w = Window();
    Tick();
    // The writer stays busy until the fault is cleared: the command meets the run, which
    // time standing keeps from ending at its busy limit first.
    Control("fault writer=1 kind=busy poll=op value=1 count=forever");
    clock.Hold(true);
    w.OnBtnBlankEx();
    info.dwCallerType = CALLER_TYPE_COPYDATA;
    EXPECT_EQ(w.OnBtnVerifyEx(), 0);
    info.dwCallerType = CALLER_TYPE_UI;
    Control("clear writer=1");
    clock.Hold(false);
    WaitIdle();
}

// ---- identifying the chip ------------------------------------------------------------------

TEST_F(MainWindowTest, WindowlessExamineProceedsBecauseCheckIdReadsUnchecked) {
    sim::WriterConfig config = StandardWriter();
    config.devType = 0x0303;
    AddWriter(config);
    CMainUI& w = Windowless(CALLER_TYPE_UI);
    w.Reconnect();
    SelectIc("QZ20M8");
    EXPECT_EQ(w.ExamineIC(), 1);
}

TEST_F(MainWindowTest, MismatchedChipIsListedAndStopsTheOperation) {
    sim::WriterConfig config = StandardWriter();
    config.devType = 0x0303;
    AddWriter(config);
    CMainUI& w = Window();
    Tick();
    SelectIc("QZ20M8");
    view.checks[IDC_CHK_CHECK_ID] = 1;
    ClearTrace();
    EXPECT_EQ(w.OnBlank(), 0);
    PumpMessages();
    EXPECT_EQ(view.Count("Driver is mismatched with the IC type ! (Read ID:303h)"), 1);
    const auto codes = CommandCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<BYTE>(writer::USB_CMD_BLANK_CHECK_ALL)), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<BYTE>(writer::USB_CMD_BLANK_CHECK)), 0);
}

struct OtpCase {
    const char* name;
    const char* devType; // empty: the simulator's default chip
    const char* text;
};

class OtpIdentifyTest : public MainWindowTest, public ::testing::WithParamInterface<OtpCase> {};

TEST_P(OtpIdentifyTest, CheckIcNamesWhatIsWrong) {
    sim::WriterConfig config = StandardWriter();
    if (*GetParam().devType != '\0') {
        config.devType = static_cast<WORD>(std::stoul(GetParam().devType, nullptr, 16));
    }
    AddWriter(config);
    CMainUI& w = Window();
    Tick();
    _stBODYINFO* body = SelectIc("QZ10A1");
    ASSERT_NE(body, nullptr);
    body->byNoDetectIC = 0;
    EXPECT_EQ(w.CheckIC(0, nullptr), 0);
    PumpMessages();
    EXPECT_EQ(view.Count(GetParam().text), 1);
    EXPECT_EQ(view.GetDlgItemText(IDC_DETECTED_IC), "N/A");
}

INSTANTIATE_TEST_SUITE_P(Cases, OtpIdentifyTest,
                         ::testing::Values(OtpCase{"no_chip", "0", "No IC in writer"},
                                           OtpCase{"default_chip", "", "No IC in writer"},
                                           OtpCase{"unknown_id", "0477",
                                                   "Unable to identify this IC (No ID)"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace tessaro::test
