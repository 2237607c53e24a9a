// The main window's command-mode receiver, driven with COPYDATASTRUCTs as the
// console sends them: the ROM commands on the loaded image, file comparison, IC
// selection, the three settings, and the dispatch's own rules (caller type,
// missing or unterminated texts, forwarding to another current window).
#include "OpenFileFixture.h"

#include "common/CmdModeCodes.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "tessaro/mainwindow/MainIds.h"

#include <cstdint>
#include <optional>
#include <ostream>

namespace tessaro::test {
namespace {

using Texts = std::vector<std::string>;

class CmdModeTest : public OpenFileTestBase {
protected:
    // One command as the console sends it: the text with its NUL, or no data at all.
    std::uint32_t Send(ULONG_PTR code, const std::optional<std::string>& text) {
        COPYDATASTRUCT cds{code, 0, nullptr};
        std::string copy;
        if (text) {
            copy = *text;
            cds.cbData = static_cast<DWORD>(copy.size() + 1);
            cds.lpData = copy.data();
        }
        return static_cast<std::uint32_t>(main->OnCopyData(nullptr, &cds));
    }
    // The window with a sample file loaded.
    CMainUI& Loaded(const char* sample) {
        CMainUI& m = Window();
        EXPECT_EQ(m.OpenMainFile((platform::ProgramFolder() / "samples" / sample).string(), "", 1, 0, 0), 1)
            << ::testing::PrintToString(BoxTexts());
        m_boxes.clear();
        return m;
    }
    Texts TakeBoxes() {
        Texts out = BoxTexts();
        m_boxes.clear();
        return out;
    }
};

// ---- ROM commands on the loaded QZ20M8 file ------------------------------------------------

struct RomStep {
    ULONG_PTR code;
    const char* text;
    std::uint32_t result;
    const char* message; // the one text reported, or null
};

TEST_F(CmdModeTest, RomCommandsOnTheLoadedImage) {
    CMainUI& m = Loaded("QZ20M8.MTP");
    ASSERT_EQ(Val(info.pBody)->nSizeOfCode, 0x1000u);
    ASSERT_EQ(Val(info.pBody)->nSizeOfOpt, 0x20u);
    ASSERT_EQ(Val(info.pBody)->nSizeOfData, 256u);
    const RomStep steps[] = {
        {CMDMODE_MODIFY_ROM, "Program=5:7", 1, nullptr},
        {CMDMODE_READ_ROM, "Program=5", 7, nullptr},
        {CMDMODE_MODIFY_ROM, "program = 0x5 : 9H", 1, nullptr},
        {CMDMODE_READ_ROM, "PROGRAM=5", 9, nullptr},
        {CMDMODE_MODIFY_ROM, "Program=0FFFh:1234h", 1, nullptr},
        {CMDMODE_READ_ROM, "Program=0xFFF", 0x1234, nullptr},
        {CMDMODE_MODIFY_ROM, "Program=1000h:1", 0, "Invalid address or value !"},
        {CMDMODE_MODIFY_ROM, "Data=3:1FFh", 1, nullptr},
        {CMDMODE_READ_ROM, "Data=3", 0xFF, nullptr},
        {CMDMODE_MODIFY_ROM, "Data=3:10000h", 0, "Invalid address or value !"},
        {CMDMODE_MODIFY_ROM, "Data=4:0x12", 1, nullptr},
        {CMDMODE_MODIFY_ROM, "Data=4:10000h", 0, "Invalid address or value !"},
        {CMDMODE_READ_ROM, "Data=4", 0x12, nullptr},
        {CMDMODE_MODIFY_ROM, "Flash=0:1", 0, "Invalid ROM Type !"},
        {CMDMODE_MODIFY_ALL_ROM, "Option=3FFFh", 1, nullptr},
        {CMDMODE_READ_ROM, "Option=1Fh", 0x3FFF, nullptr},
        {CMDMODE_MODIFY_ALL_ROM, "Data=10000h", 0, "Invalid value !"},
        {CMDMODE_MODIFY_ALL_ROM, "Voice=1", 0, "Invalid value !"},
        {CMDMODE_MODIFY_ALL_ROM, "Flash=1", 0, "Invalid ROM Type !"},
        {CMDMODE_READ_ROM, "Data=3", 0xFF, nullptr},
        {CMDMODE_READ_ROM, "Program=1000h", CMDMODE_FAIL, "Invalid address or value !"},
        {CMDMODE_READ_ROM, "Program=5:10000h", CMDMODE_FAIL, "Invalid address or value !"},
        {CMDMODE_READ_ROM, "Voice=0", CMDMODE_FAIL, "Invalid address or value !"},
        {CMDMODE_READ_ROM, "Flash=0", CMDMODE_FAIL, "Invalid ROM Type !"},
        {CMDMODE_MODIFY_ALL_ROM, "Program=1", 1, nullptr},
        {CMDMODE_GET_FIRST_EMPTY, "Program extra words", CMDMODE_NO_EMPTY, nullptr},
        {CMDMODE_MODIFY_ROM, "Program=7:0", 1, nullptr},
        {CMDMODE_GET_FIRST_EMPTY, "program", 7, nullptr},
        {CMDMODE_GET_FIRST_EMPTY, "Voice", CMDMODE_FAIL, "This IC has no this ROM Type !"},
        {CMDMODE_GET_FIRST_EMPTY, "Flash", CMDMODE_FAIL, "Invalid ROM Type !"},
    };
    for (const RomStep& s : steps) {
        app().m_dwSWState = 3;
        EXPECT_EQ(Send(s.code, s.text), s.result) << s.code << " " << s.text;
        EXPECT_EQ(TakeBoxes(), s.message != nullptr ? Texts{s.message} : Texts{}) << s.code << " " << s.text;
        // A successful write makes the writer's copy stale; nothing else touches it.
        const bool wrote =
            (s.code == CMDMODE_MODIFY_ROM || s.code == CMDMODE_MODIFY_ALL_ROM) && s.result == 1;
        EXPECT_EQ(app().m_dwSWState, wrote ? 0u : 3u) << s.text;
        EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_UI);
    }
    // Words are stored low byte first; a data byte keeps only its low 8 bits.
    EXPECT_EQ(m.m_oMemBuffer.m_pMemCode[2 * 0xFFF], 0x01);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemCode[2 * 0xFFF + 1], 0x00);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemCode[2 * 7], 0x00);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemData[3], 0xFF);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemData[4], 0x12);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemOption[2 * 0x1F + 1], 0x3F);
}

// No IC: a command on the image or the IC's settings is refused with the reason the
// window shows by offering none of them. An empty text is refused without a text.
struct GuardCase {
    ULONG_PTR code;
    std::optional<std::string> text;
    std::uint32_t result;
    bool says = true; // with no IC: the no-file text; false: no text
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.code << " " << (c.text ? "\"" + *c.text + "\"" : std::string("(no data)"));
}

class CmdModeGuardTest : public CmdModeTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(CmdModeGuardTest, RefusesWithoutAnIcSayingWhy) {
    Window();
    EXPECT_EQ(Send(GetParam().code, GetParam().text), GetParam().result);
    EXPECT_EQ(BoxTexts(), GetParam().says ? Texts{mainui::kNoFileText} : Texts{});
    // With a file loaded, an empty text is refused without a text.
    if (!GetParam().says) {
        Loaded("QZ20M8.MTP");
        m_boxes.clear();
        EXPECT_EQ(Send(GetParam().code, GetParam().text), GetParam().result);
        EXPECT_TRUE(m_boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    NoIcOrEmptyText, CmdModeGuardTest,
    ::testing::Values(GuardCase{CMDMODE_MODIFY_ROM, "Program=0:1", 0},
                      GuardCase{CMDMODE_MODIFY_ROM, "", 0, false},
                      GuardCase{CMDMODE_MODIFY_ALL_ROM, "Program=1", 0},
                      GuardCase{CMDMODE_MODIFY_ALL_ROM, std::nullopt, 0, false},
                      GuardCase{CMDMODE_READ_ROM, "Program=0", CMDMODE_FAIL},
                      GuardCase{CMDMODE_READ_ROM, "", CMDMODE_FAIL, false},
                      GuardCase{CMDMODE_GET_FIRST_EMPTY, "Program", CMDMODE_FAIL},
                      GuardCase{CMDMODE_GET_FIRST_EMPTY, std::nullopt, CMDMODE_FAIL, false},
                      GuardCase{CMDMODE_MODIFY_DDF, "", 0, false}, GuardCase{CMDMODE_MODIFY_DDF, "X=1", 0},
                      GuardCase{CMDMODE_MODIFY_RC, "X=1", 0}, GuardCase{CMDMODE_SET_PROG_MODE, "S", 0},
                      GuardCase{CMDMODE_SET_ERASE, "Y", 0}, GuardCase{CMDMODE_SET_CHECK_ID, "Y", 0},
                      GuardCase{CMDMODE_DOWNLOAD, std::nullopt, 0}));

// An IC whose area buffer is missing or shorter than the IC's size: refused,
// never read or written past the buffer.
TEST_F(CmdModeTest, ShortOrMissingAreaBuffersAreRefused) {
    Window();
    SelectIc("QZ20M8");
    std::vector<BYTE> code(16, 0x5A);
    info.FileBuf.pBufOfCod = code.data();
    info.FileBuf.nSizeOfCod = static_cast<DWORD>(code.size());
    info.FileBuf.pBufOfDat = nullptr;
    info.FileBuf.nSizeOfDat = 256;
    const RomStep steps[] = {
        {CMDMODE_MODIFY_ROM, "Program=0:1", 0, "Invalid address or value !"},
        {CMDMODE_MODIFY_ROM, "Program=100h:1", 0, "Invalid address or value !"},
        {CMDMODE_MODIFY_ALL_ROM, "Program=1", 0, "Invalid address or value !"},
        {CMDMODE_READ_ROM, "Program=0", CMDMODE_FAIL, "Invalid address or value !"},
        {CMDMODE_GET_FIRST_EMPTY, "Program", CMDMODE_FAIL, "Invalid address or value !"},
        {CMDMODE_MODIFY_ROM, "Data=0:1", 0, "Invalid address or value !"},
        {CMDMODE_GET_FIRST_EMPTY, "Data", CMDMODE_FAIL, "Invalid address or value !"},
    };
    for (const RomStep& s : steps) {
        EXPECT_EQ(Send(s.code, s.text), s.result) << s.text;
        EXPECT_EQ(TakeBoxes(), Texts{s.message}) << s.text;
    }
    EXPECT_EQ(code, std::vector<BYTE>(16, 0x5A));
    info.FileBuf.pBufOfCod = nullptr;
    info.FileBuf.nSizeOfCod = 0;
}

// GetFirstEmpty looks for the area's blank: 0xFF on external MXIC flash and in
// data areas, 0x00 otherwise.
struct BlankCase {
    const char* ic;
    const char* kind;
    BYTE blank;
};

void PrintTo(const BlankCase& c, std::ostream* os) {
    *os << c.ic << " " << c.kind;
}

class CmdModeBlankTest : public CmdModeTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(CmdModeBlankTest, FindsTheAreasBlank) {
    Window();
    const _stBODYINFO* body = SelectIc(GetParam().ic);
    ASSERT_NE(body, nullptr);
    const bool voice = std::string_view(GetParam().kind) == "Voice";
    std::vector<BYTE> area(voice ? body->nSizeOfVoice : body->nSizeOfData,
                           static_cast<BYTE>(~GetParam().blank));
    ASSERT_GT(area.size(), 20u);
    area[17] = GetParam().blank;
    if (voice) {
        info.FileBuf.pBufOfVoc = area.data();
        info.FileBuf.nSizeOfVoc = static_cast<DWORD>(area.size());
    } else {
        info.FileBuf.pBufOfDat = area.data();
        info.FileBuf.nSizeOfDat = static_cast<DWORD>(area.size());
    }
    EXPECT_EQ(Send(CMDMODE_GET_FIRST_EMPTY, GetParam().kind), 17u);
    area[17] = static_cast<BYTE>(~GetParam().blank);
    EXPECT_EQ(Send(CMDMODE_GET_FIRST_EMPTY, GetParam().kind), CMDMODE_NO_EMPTY);
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(BoxTexts());
    info.FileBuf = _FILE_BUF{};
}

INSTANTIATE_TEST_SUITE_P(Areas, CmdModeBlankTest,
                         ::testing::Values(BlankCase{"VOICE", "Voice", 0xFF},
                                           BlankCase{"QZ64V1", "Voice", 0x00},
                                           BlankCase{"QZ20M8", "Data", 0xFF}));

TEST_F(CmdModeTest, GetFirstEmptyOnAnIcWithoutTheArea) {
    Loaded("QZ12S5.OTP");
    ASSERT_EQ(Val(info.pBody)->nSizeOfData, 0u);
    EXPECT_EQ(Send(CMDMODE_GET_FIRST_EMPTY, "Data"), CMDMODE_FAIL);
    EXPECT_EQ(TakeBoxes(), Texts{"This IC has no this ROM Type !"});
}

// ---- FileCompare ---------------------------------------------------------------------------

TEST_F(CmdModeTest, FileCompareReportsEachDifference) {
    Window();
    const std::string a = WriteFile("A.bin", {1, 2, 3, 4}).string();
    const std::string same = WriteFile("Same.bin", {1, 2, 3, 4}).string();
    const std::string longer = WriteFile("B.bin", {1, 2, 3, 4, 0x41}).string();
    const std::string changed = WriteFile("C.bin", {1, 0xAB, 3}).string();
    const std::string missing = (Dir() / "none.bin").string();
    struct Case {
        std::string text;
        std::uint32_t result;
        Texts lines;
    };
    const Case cases[] = {
        {"\"" + a + "\" \"" + same + "\"", 1, {"These two files are the same !"}},
        {"\"" + a + "\" \"" + longer + "\"",
         0,
         {"File is different on below position:", "FileA: " + a, "FileB: " + longer,
          "Address      FileA   FileB", "00000004 : N/A    41H", "Different Count: 1"}},
        {"\"" + a + "\"\"" + changed + "\"",
         0,
         {"File is different on below position:", "FileA: " + a, "FileB: " + changed,
          "Address      FileA   FileB", "00000001 : 02H    abH", "00000003 : 04H    N/A",
          "Different Count: 2"}},
        {"\"" + a + "\" \"" + same, 0, {}},
        {"\"" + a + "\" \"" + missing + "\"", 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(CMDMODE_FILE_COMPARE, c.text), c.result) << c.text;
        EXPECT_EQ(TakeBoxes(), c.lines) << c.text;
    }
}

// ---- SelectIC and the settings ---------------------------------------------------------------

TEST_F(CmdModeTest, SelectIcSearchesFromTheSecondEntry) {
    CMainUI& m = Loaded("QZ20M8.MTP");
    ASSERT_EQ(m.IcBoxEntries(), (Texts{"QZ20M8", "QZ20M9"}));
    EXPECT_EQ(Send(CMDMODE_SELECT_IC, "QZ99"), 0u);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ20M8");
    EXPECT_EQ(Send(CMDMODE_SELECT_IC, "QZ20M8"), 1u);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ20M8");
    EXPECT_EQ(Send(CMDMODE_SELECT_IC, "qz20m"), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ20M9");
    EXPECT_EQ(view.texts[mainui::IDC_IC_COMBO], "QZ20M9");
}

struct SettingCase {
    const char* sample;
    ULONG_PTR code;
    const char* text;
    std::uint32_t result;
    int box;     // the check box set, 0 none
    int checked; // its state afterwards
    const char* message;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.sample << " " << c.code << " " << c.text;
}

class CmdModeSettingTest : public CmdModeTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(CmdModeSettingTest, SetsTheWindowsBox) {
    const SettingCase& c = GetParam();
    Loaded(c.sample);
    const std::map<int, int> before = view.checks;
    EXPECT_EQ(Send(c.code, c.text), c.result);
    EXPECT_EQ(TakeBoxes(), c.message != nullptr ? Texts{c.message} : Texts{});
    if (c.box != 0) {
        EXPECT_EQ(view.checks[c.box], c.checked);
    } else {
        EXPECT_EQ(view.checks, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EraseAndCheckId, CmdModeSettingTest,
    ::testing::Values(
        SettingCase{"QZ12S5.OTP", CMDMODE_SET_ERASE, "Y", 0, 0, 0,
                    R"(Only Flash MCU or MCU with MXIC Flash can set "Erase before Program")"},
        SettingCase{"QZ20M8.MTP", CMDMODE_SET_ERASE, "Y", 1, mainui::IDC_CHK_ERASE_BEFORE, 1, nullptr},
        SettingCase{"QZ20M8.MTP", CMDMODE_SET_ERASE, "n", 1, mainui::IDC_CHK_ERASE_BEFORE, 0, nullptr},
        SettingCase{"QZ20M8.MTP", CMDMODE_SET_ERASE, "x", 0, 0, 0, nullptr},
        SettingCase{"QZ12S5.OTP", CMDMODE_SET_CHECK_ID, "y", 1, mainui::IDC_CHK_CHECK_ID, 1, nullptr},
        SettingCase{"QZ12S5.OTP", CMDMODE_SET_CHECK_ID, "N", 1, mainui::IDC_CHK_CHECK_ID, 0, nullptr},
        SettingCase{"QZ20M8.MTP", CMDMODE_SET_CHECK_ID, "Y", 0, 0, 0, R"(Only OTP MCU can set "Check ID")"}));

TEST_F(CmdModeTest, SetProgModeSwitchesTheIcsMode) {
    Loaded("QZ20M8.MTP");
    const struct {
        const char* text;
        std::uint32_t result;
        int mode;
    } steps[] = {{"s", 1, 1}, {"Q", 0, 1}, {"P", 1, 0}, {"S", 1, 1}};
    for (const auto& s : steps) {
        EXPECT_EQ(Send(CMDMODE_SET_PROG_MODE, s.text), s.result) << s.text;
        EXPECT_EQ(Val(info.pBody)->bProgMode, s.mode) << s.text;
    }
}

// ---- the dispatch ------------------------------------------------------------------------------

TEST_F(CmdModeTest, DispatchRules) {
    CMainUI& m = Window();
    // No structure: nothing runs, the answer is 1 and the caller type 0.
    info.dwCallerType = CALLER_TYPE_DOS_CMD;
    EXPECT_EQ(m.OnCopyData(nullptr, nullptr), 1);
    EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_UI);
    // A code outside the protocol answers 1.
    info.dwCallerType = CALLER_TYPE_DOS_CMD;
    EXPECT_EQ(Send(600, "x"), 1u);
    EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_UI);
    // Open with no data or an empty length runs with an empty text and fails.
    EXPECT_EQ(Send(CMDMODE_OPEN, std::nullopt), 0u);
    COPYDATASTRUCT empty{CMDMODE_OPEN, 0, const_cast<char*>("ignored")};
    EXPECT_EQ(m.OnCopyData(nullptr, &empty), 0);
    m_boxes.clear();

    // A command arriving inside another (served while its operation pumps) is
    // refused and leaves the running command's caller type alone.
    Loaded("QZ20M8.MTP");
    main->m_bInCopyData = true;
    info.dwCallerType = CALLER_TYPE_COPYDATA;
    EXPECT_EQ(Send(CMDMODE_READ_ROM, "Program=0"), CMDMODE_FAIL);
    EXPECT_EQ(Send(CMDMODE_MODIFY_ROM, "Program=0:1"), 0u);
    EXPECT_EQ(Send(CMDMODE_OPEN, "x.MTP"), 0u);
    EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_COPYDATA);
    EXPECT_TRUE(m_boxes.empty());
    main->m_bInCopyData = false;
    info.dwCallerType = CALLER_TYPE_UI;

    // A text without a terminator is read up to cbData only.
    const std::string path = (Dir() / "saved.MTP").string();
    Loaded("QZ20M8.MTP");
    std::string unterminated = path + "XYZ";
    COPYDATASTRUCT save{CMDMODE_SAVE_AS, static_cast<DWORD>(path.size()), unterminated.data()};
    EXPECT_EQ(main->OnCopyData(nullptr, &save), 1) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + "XYZ"));
}

// A command never starts a second writer operation beside one the window's
// buttons started: the chip commands, download, upload and open answer 0 untouched.
TEST_F(CmdModeTest, WriterCommandsAreRefusedWhileAnOperationRuns) {
    AddWriter();
    Loaded("QZ20M8.MTP");
    main->m_bProgCmdToken.store(1); // held by the running operation
    ClearTrace();
    for (const ULONG_PTR code : {CMDMODE_BLANK, CMDMODE_PROGRAM, CMDMODE_VERIFY, CMDMODE_ERASE, CMDMODE_LOCK,
                                 CMDMODE_READ, CMDMODE_DOWNLOAD, CMDMODE_UPLOAD}) {
        EXPECT_EQ(Send(code, std::nullopt), 0u) << code;
        EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_UI);
    }
    EXPECT_TRUE(CommandCodes().empty()) << ::testing::PrintToString(CommandCodes());
    // Nor is another file opened under it: the loaded one stays.
    const std::string loaded = app().m_strFileName;
    const std::string other = (platform::ProgramFolder() / "samples" / "QZ12S5.OTP").string();
    EXPECT_EQ(Send(CMDMODE_OPEN, other), 0u);
    EXPECT_EQ(app().m_strFileName, loaded);
    main->m_bProgCmdToken.store(0);
    // Once it ended, the open runs, and gives the token back for the next one.
    EXPECT_EQ(Send(CMDMODE_OPEN, other), 1u) << ::testing::PrintToString(TakeBoxes());
    EXPECT_EQ(app().m_strFileName, other);
    EXPECT_EQ(main->m_bProgCmdToken.load(), 0);
}

// A window standing in for the RFID window: it has no receiver and answers 0.
class StandInWindow : public RecordingView {
public:
    StandInWindow() {
        m_hWnd = CreateWindowHandle(
            [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                if (msg == WM_COPYDATA) {
                    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                    received.emplace_back(cds->dwData, static_cast<const char*>(cds->lpData));
                }
                return 0;
            },
            "");
    }
    ~StandInWindow() override { DestroyWindow(m_hWnd); }
    HWND GetSafeHwnd() const override { return m_hWnd; }
    std::vector<std::pair<ULONG_PTR, std::string>> received;

private:
    HWND m_hWnd = nullptr;
};

TEST_F(CmdModeTest, OtherCurrentWindowAnswersAllButThreeCodes) {
    Loaded("QZ20M8.MTP");
    StandInWindow rfid;
    app().m_pwndControl = &rfid;
    info.dwCallerType = CALLER_TYPE_DOS_CMD;
    EXPECT_EQ(Send(CMDMODE_OPEN, "a.MTP"), 0u);
    EXPECT_EQ(Send(CMDMODE_PROGRAM, ""), 0u);
    EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_DOS_CMD); // untouched
    using Received = std::vector<std::pair<ULONG_PTR, std::string>>;
    EXPECT_EQ(rfid.received, (Received{{CMDMODE_OPEN, "a.MTP"}, {CMDMODE_PROGRAM, ""}}));
    // 525, 526 and 534 still run on the main window.
    const std::string a = WriteFile("A.bin", {1}).string();
    EXPECT_EQ(Send(CMDMODE_FILE_COMPARE, "\"" + a + "\" \"" + a + "\""), 1u);
    EXPECT_EQ(Send(CMDMODE_MODIFY_DDF, ""), 0u);
    EXPECT_EQ(rfid.received.size(), 2u);
    EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_UI);
    app().m_pwndControl = main.get();
}

} // namespace
} // namespace tessaro::test
