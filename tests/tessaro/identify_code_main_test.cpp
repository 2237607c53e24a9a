// The identification code's menu commands through scripted dialogs, and the
// code restored from an uploaded option area, on the main window.
#include "mainwin_fixture.h"

#include "tessaro/mainwindow/IdentifyCodeDialogs.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaro::test {
namespace {

class IdentifyCodeMenuTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_previous = mainui::SetIdentifyDialogHandlers({});
    }
    void TearDown() override {
        mainui::SetIdentifyDialogHandlers(m_previous);
        MainWindowTest::TearDown();
    }
    // A general IC with a 64-byte option area of zeros, the range "Code" chosen.
    CMainUI& GeneralIc(BYTE programIdx = 0) {
        CMainUI& m = Window();
        body = _stBODYINFO{};
        body.nSizeOfOpt = 32;
        body.byProgramIdx = programIdx;
        info.pBody = &body;
        m.m_oMemBuffer.AllocOption(64, 0x00);
        m.RefreshFileBufViews();
        view.checks.clear();
        view.checks[mainui::IDC_RANGE_CODE] = 1;
        m.m_strMonitorFile = "a.OTP";
        m.m_multiUI.menuDownload = [this] {
            ++downloads;
            return 1;
        };
        return m;
    }

    _stBODYINFO body{};
    int downloads = 0;
    mainui::IdentifyDialogHandlers m_previous;
};

TEST_F(IdentifyCodeMenuTest, DialogAnswersReachTheCodeTheCountdownAndTheOptionArea) {
    // "AB" is 0x414200: six-bit groups 0x10, 0x14, 0x08, 0x00 in words 26-29;
    // word 20's high byte: enabled (0x20) and the range the refreshed window checks
    // for an IC with an option area, Code+Option (0x08), which the checksum display
    // writes as it shows the numbers.
    const std::vector<BYTE> packedAB{0x28, 0x10, 0x14, 0x08, 0x00};
    const std::vector<BYTE> untouched{0x00, 0x00, 0x00, 0x00, 0x00};
    const struct {
        const char* name;
        BYTE programIdx;
        mainui::IdentifyCodeDialogOut answer;
        int enable;
        BYTE len;
        UINT timeWait;
        int timer2;
        int downloads;
        const char* box;
        std::vector<BYTE> option; // high bytes of words 20 and 26-29
        const char* monitor;
    } cases[] = {
        {"Code", 0, {true, "AB", 1, 0, 0}, 1, 2, 0, 0, 1, nullptr, packedAB, "a.OTP*"},
        {"PasswordKindStartsTheCountdown",
         0,
         {true, "AB", 1, 1, 0},
         1,
         2,
         20,
         1,
         1,
         nullptr,
         packedAB,
         "a.OTP*"},
        {"FourCharactersRefused",
         0,
         {true, "ABCD", 1, 0, 0},
         0,
         0,
         0,
         0,
         0,
         "Error Identification Code!",
         untouched,
         "a.OTP"},
        {"TooLongToFitAByte",
         0,
         {true, std::string(257, 'x'), 1, 0, 0},
         0,
         0,
         0,
         0,
         0,
         "Error Identification Code!",
         untouched,
         "a.OTP"},
        {"CancelKeepsTheCountdownLeft", 0, {false, "", 0, 0, 7}, 1, 3, 7, 1, 0, nullptr, untouched, "a.OTP"},
        {"CancelAtZeroStopsIt", 0, {false, "", 0, 0, 0}, 1, 3, 0, 0, 0, nullptr, untouched, "a.OTP"},
        // A type-8 IC takes the code but changes no option word and starts no download.
        {"Type8", 21, {true, "AB", 1, 0, 0}, 1, 2, 0, 0, 0, nullptr, untouched, "a.OTP*"},
    };
    for (const auto& c : cases) {
        CMainUI& m = GeneralIc(c.programIdx);
        m.m_stIdentifyCode.bEnable = 1;
        m.m_stIdentifyCode.byLen = 3;
        m.m_stIdentifyCode.pbyBuf = {'Q', 'R', 0, 0};
        std::optional<mainui::IdentifyCodeDialogIn> shown;
        mainui::SetIdentifyDialogHandlers({.identifyCode = [&](HWND, const mainui::IdentifyCodeDialogIn& in) {
            shown = in;
            return c.answer;
        }});
        m_boxes.clear();
        downloads = 0;
        m.OnIdentifyCode();
        ASSERT_TRUE(shown.has_value()) << c.name;
        EXPECT_EQ(shown->strCode, "QR") << c.name; // the code's text ends at its zero byte
        EXPECT_EQ(shown->bEnable, 1) << c.name;
        EXPECT_EQ(m.m_stIdentifyCode.bEnable, c.enable) << c.name;
        EXPECT_EQ(m.m_stIdentifyCode.byLen, c.len) << c.name;
        EXPECT_EQ(m.m_stIdentifyCode.m_nTimeWait, c.timeWait) << c.name;
        EXPECT_EQ(m.m_bTimer2, c.timer2) << c.name;
        EXPECT_EQ(downloads, c.downloads) << c.name;
        EXPECT_EQ(m.m_strMonitorFile, c.monitor) << c.name;
        const std::vector<BYTE>& opt = m.m_oMemBuffer.m_pMemOption;
        EXPECT_EQ((std::vector<BYTE>{opt[41], opt[53], opt[55], opt[57], opt[59]}), c.option) << c.name;
        if (c.box != nullptr) {
            ASSERT_EQ(m_boxes.size(), 1u) << c.name;
            EXPECT_EQ(m_boxes[0].text, c.box) << c.name;
        } else {
            EXPECT_TRUE(m_boxes.empty()) << c.name;
        }
        // Stop a countdown started here before the window goes.
        mainui::SetIdentifyDialogHandlers({});
        m.m_stIdentifyCode.m_nTimeWait = 0;
        m.OnIdentifyCode();
        EXPECT_EQ(m.m_bTimer2, 0);
        info.pBody = nullptr;
    }
}

TEST_F(IdentifyCodeMenuTest, ReadLockedChecksumGetsTheRangeAndFamily) {
    CMainUI& m = GeneralIc(22); // a type-26 IC
    view.checks[mainui::IDC_RANGE_CODE] = 0;
    view.checks[mainui::IDC_RANGE_CODE_OPT] = 1;
    const struct {
        const char* name;
        bool installed;
        bool read;
        DWORD swState;
    } cases[] = {{"ChipRead", true, true, 0}, {"Closed", true, false, 3}, {"NoDialog", false, false, 3}};
    for (const auto& c : cases) {
        std::optional<mainui::ReadLockDialogIn> shown;
        mainui::IdentifyDialogHandlers handlers;
        if (c.installed) {
            handlers.readLock = [&](HWND, const mainui::ReadLockDialogIn& in) {
                shown = in;
                return mainui::ReadLockDialogOut{c.read};
            };
        }
        mainui::SetIdentifyDialogHandlers(handlers);
        app().m_dwSWState = 3;
        app().m_pwndControl = nullptr;
        m.OnReadChecksum();
        EXPECT_EQ(app().m_dwSWState, c.swState) << c.name;
        EXPECT_EQ(app().m_pwndControl, static_cast<CUiWindow*>(&m)) << c.name;
        ASSERT_EQ(shown.has_value(), c.installed) << c.name;
        if (shown) {
            EXPECT_EQ(shown->byFlag, 2) << c.name;
            EXPECT_TRUE(shown->bType26 && !shown->bType31 && !shown->bType2021 && !shown->bType8) << c.name;
        }
    }
    info.pBody = nullptr;
}

// Word 20's high byte 0x38: enabled, range Code+Option, old algorithm; the code
// field holds 'A' (0x410000: groups 0x10, 0x10, 0, 0).
TEST_F(IdentifyCodeMenuTest, UploadedOptionAreaRestoresTheCodeInTheMainWindowOnly) {
    const struct {
        const char* name;
        DWORD caller;
        int enable;
        std::vector<BYTE> code;
        int rangeCodeOpt, rangeCode, old;
    } cases[] = {
        {"MainWindow", CALLER_TYPE_UI, 1, {'A', 0}, 1, 0, 1},
        {"CommandMode", CALLER_TYPE_COPYDATA, 0, {'Q', 0}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        info.dwCallerType = c.caller;
        CMainUI& m = GeneralIc();
        std::vector<BYTE>& opt = m.m_oMemBuffer.m_pMemOption;
        opt[41] = 0x38;
        opt[53] = 0x10;
        opt[55] = 0x10;
        m.m_stIdentifyCode.bEnable = 0;
        m.m_stIdentifyCode.byLen = 1;
        m.m_stIdentifyCode.pbyBuf = {'Q', 0};
        m.RestoreIdentifyFromOpt();
        EXPECT_EQ(m.m_stIdentifyCode.bEnable, c.enable) << c.name;
        EXPECT_EQ(m.m_stIdentifyCode.pbyBuf, c.code) << c.name;
        EXPECT_EQ(view.checks[mainui::IDC_RANGE_CODE_OPT], c.rangeCodeOpt) << c.name;
        EXPECT_EQ(view.checks[mainui::IDC_RANGE_CODE], c.rangeCode) << c.name;
        EXPECT_EQ(view.checks[mainui::IDC_CHK_PREV104], c.old) << c.name;
        info.pBody = nullptr;
    }
}

} // namespace
} // namespace tessaro::test
