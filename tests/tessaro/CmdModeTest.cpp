// The main window's command-mode receiver, driven with COPYDATASTRUCTs as the
// console sends them: the ROM commands on the loaded image, file comparison, IC
// selection, the three settings, and the dispatch's own rules (caller type,
// missing or unterminated texts, forwarding to another current window). Nobody
// answers a box on a command's road: what a command says goes to the window's
// list, and no box may wait.
#include "OpenFileFixture.h"

#include "common/CmdModeCodes.h"
#include "common/PrintfFormat.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "tessaro/core/DialogWait.h"
#include "tessaro/mainwindow/CmdModeTexts.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/Unattended.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <utility>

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
    // What the commands said since the last call, from the window's list: a box that
    // waited fails the case.
    Texts Said() {
        EXPECT_TRUE(m_boxes.empty()) << "a box waited: " << ::testing::PrintToString(BoxTexts());
        m_boxes.clear();
        return std::exchange(view.lines, {});
    }
    // The whole loaded image, to tell that a refused command left it alone.
    std::vector<std::vector<BYTE>> Image() const {
        const CMemBuffer& b = main->m_oMemBuffer;
        return {b.m_pMemCode, b.m_pMemOption, b.m_pMemData, b.m_pMemVoice};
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
        EXPECT_EQ(Said(), s.message != nullptr ? Texts{s.message} : Texts{}) << s.code << " " << s.text;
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
// window shows by offering none of them. With a file, an empty text is refused with
// what it lacks.
struct GuardCase {
    ULONG_PTR code;
    std::optional<std::string> text;
    std::uint32_t result;
    const char* withFile = nullptr; // what the command says with a file loaded; null: not sent again
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.code << " " << (c.text ? "\"" + *c.text + "\"" : std::string("(no data)"));
}

class CmdModeGuardTest : public CmdModeTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(CmdModeGuardTest, RefusesWithoutAnIcSayingWhy) {
    Window();
    EXPECT_EQ(Send(GetParam().code, GetParam().text), GetParam().result);
    EXPECT_EQ(Said(), Texts{mainui::kNoFileText});
    if (GetParam().withFile != nullptr) {
        Loaded("QZ20M8.MTP");
        const auto image = Image();
        EXPECT_EQ(Send(GetParam().code, GetParam().text), GetParam().result);
        EXPECT_EQ(Said(), Texts{GetParam().withFile});
        EXPECT_EQ(Image(), image);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NoIcOrEmptyText, CmdModeGuardTest,
    ::testing::Values(GuardCase{CMDMODE_MODIFY_ROM, "Program=0:1", 0},
                      GuardCase{CMDMODE_MODIFY_ROM, "", 0, cmdmode::kRomKindMissing},
                      GuardCase{CMDMODE_MODIFY_ALL_ROM, "Program=1", 0},
                      GuardCase{CMDMODE_MODIFY_ALL_ROM, std::nullopt, 0, cmdmode::kRomKindMissing},
                      GuardCase{CMDMODE_READ_ROM, "Program=0", CMDMODE_FAIL},
                      GuardCase{CMDMODE_READ_ROM, "", CMDMODE_FAIL, cmdmode::kRomKindMissing},
                      GuardCase{CMDMODE_GET_FIRST_EMPTY, "Program", CMDMODE_FAIL},
                      GuardCase{CMDMODE_GET_FIRST_EMPTY, std::nullopt, CMDMODE_FAIL,
                                cmdmode::kRomKindMissing},
                      GuardCase{CMDMODE_MODIFY_DDF, "", 0,
                                "ModifyDDF needs the name of a setting, an equals sign and its value !"},
                      GuardCase{CMDMODE_MODIFY_DDF, "X=1", 0}, GuardCase{CMDMODE_MODIFY_RC, "X=1", 0},
                      GuardCase{CMDMODE_SET_PROG_MODE, "S", 0}, GuardCase{CMDMODE_SET_ERASE, "Y", 0},
                      GuardCase{CMDMODE_SET_CHECK_ID, "Y", 0}, GuardCase{CMDMODE_DOWNLOAD, std::nullopt, 0}));

// A field that holds no number, or more than one, is refused before the image is
// touched, with the field, the kind and what was typed; a number out of range keeps
// the range's text. Each of these once wrote or read an element nobody named: "zz"
// and "-4" as 0, a hex address without its "h" as decimal 0, "5 7" as 5.
TEST_F(CmdModeTest, MalformedFieldsAreRefusedNamingTheField) {
    Loaded("QZ20M8.MTP");
    const RomStep steps[] = {
        {CMDMODE_MODIFY_ROM, "Program=zz:0123h", 0, R"(The address "zz" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=FFFFFFFF:1111", 0,
         R"(The address "FFFFFFFF" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=-4:4444", 0, R"(The address "-4" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "data=q:77h", 0, R"(The address "q" of Data is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=5H:zz", 0, R"(The value "zz" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=5:7 8", 0, R"(The value "7 8" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=5:7h junk", 0, R"(The value "7h junk" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=:7", 0, "The address of Program is missing !"},
        {CMDMODE_MODIFY_ROM, "Program=5:", 0, "The value of Program is missing !"},
        {CMDMODE_MODIFY_ROM, "Program", 0, "The address of Program is missing !"},
        {CMDMODE_MODIFY_ROM, "Program=0x10h:1", 0, R"(The address "0x10h" of Program is not a number !)"},
        {CMDMODE_MODIFY_ALL_ROM, "Program=%n", 0, R"(The value "%n" of Program is not a number !)"},
        {CMDMODE_MODIFY_ALL_ROM, "Data=", 0, "The value of Data is missing !"},
        {CMDMODE_MODIFY_ALL_ROM, "Option=12 34", 0, R"(The value "12 34" of Option is not a number !)"},
        {CMDMODE_READ_ROM, "Program=zz", CMDMODE_FAIL, R"(The address "zz" of Program is not a number !)"},
        {CMDMODE_READ_ROM, "Program=10FF", CMDMODE_FAIL,
         R"(The address "10FF" of Program is not a number !)"},
        {CMDMODE_READ_ROM, "Program=5:x", CMDMODE_FAIL, R"(The value "x" of Program is not a number !)"},
        // A number out of range keeps the range's text, also beyond 32 bits.
        {CMDMODE_MODIFY_ROM, "Program=100000000h:1", 0, "Invalid address or value !"},
        {CMDMODE_MODIFY_ALL_ROM, "Data=4294967296", 0, "Invalid value !"},
        // The kind is checked first: an unknown one says so whatever follows.
        {CMDMODE_MODIFY_ROM, "Flash=zz:1", 0, "Invalid ROM Type !"},
    };
    const auto image = Image();
    for (const RomStep& s : steps) {
        app().m_dwSWState = 1;
        EXPECT_EQ(Send(s.code, s.text), s.result) << s.text;
        EXPECT_EQ(Said(), Texts{s.message}) << s.text;
        EXPECT_EQ(Image(), image) << s.text;
        EXPECT_EQ(app().m_dwSWState, 1u) << s.text; // nothing became stale
    }
    // The well-formed forms still work, and name the same element.
    for (const char* text :
         {"Program=100h:1234h", "Program=0x100:0X1234", "Program=256:4660", " Program = 100H : 1234H "}) {
        main->m_oMemBuffer.m_pMemCode[0x200] = 0;
        EXPECT_EQ(Send(CMDMODE_MODIFY_ROM, text), 1u) << text;
        EXPECT_EQ(Send(CMDMODE_READ_ROM, "Program=256"), 0x1234u) << text;
        EXPECT_EQ(main->m_oMemBuffer.m_pMemCode[0x200], 0x34) << text;
        EXPECT_EQ(Said(), Texts{}) << text;
    }
}

// A voice file is as long as it is: the commands read and patch its bytes, and refuse
// beyond them, rather than refuse the whole area for not holding the IC's size.
TEST_F(CmdModeTest, VoiceCommandsWorkOnTheLoadedVoiceFile) {
    CMainUI& m = Window();
    Bytes voice(1026);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        voice[i] = static_cast<BYTE>(0x80 + (i % 64)); // no blank byte
    }
    const std::string file = WriteFile("song.VOC", voice).string();
    ASSERT_EQ(Send(CMDMODE_OPEN, file), 1u) << ::testing::PrintToString(Said());
    ASSERT_GT(Val(info.pBody)->nSizeOfVoice, 1024u);
    // The voice file's warning was said, not shown in a box that waits.
    const Texts opened = Said();
    EXPECT_TRUE(std::any_of(opened.begin(), opened.end(), [](const std::string& t) {
        return t.find("(1024 Bytes)") != std::string::npos;
    })) << ::testing::PrintToString(opened);
    const RomStep steps[] = {
        {CMDMODE_READ_ROM, "Voice=0", 0x80, nullptr},
        {CMDMODE_READ_ROM, "Voice=3", 0x83, nullptr},
        {CMDMODE_READ_ROM, "Voice=1023", 0x80 + 1023 % 64, nullptr},
        {CMDMODE_READ_ROM, "Voice=1024", CMDMODE_FAIL, "Invalid address or value !"},
        {CMDMODE_MODIFY_ROM, "Voice=3:0x55", 1, nullptr},
        {CMDMODE_READ_ROM, "Voice=3", 0x55, nullptr},
        {CMDMODE_MODIFY_ROM, "Voice=1024:1", 0, "Invalid address or value !"},
        {CMDMODE_GET_FIRST_EMPTY, "Voice", CMDMODE_NO_EMPTY, nullptr},
        {CMDMODE_MODIFY_ROM, "Voice=700:0", 1, nullptr},
        {CMDMODE_MODIFY_ROM, "Voice=701:0xFF", 1, nullptr},
    };
    for (const RomStep& s : steps) {
        EXPECT_EQ(Send(s.code, s.text), s.result) << s.text;
        EXPECT_EQ(Said(), s.message != nullptr ? Texts{s.message} : Texts{}) << s.text;
    }
    // The blank is the IC's: 0xFF on MXIC flash, else 0.
    EXPECT_EQ(Send(CMDMODE_GET_FIRST_EMPTY, "Voice"), Val(info.pBody)->bHasMXICFlash ? 701u : 700u);
    // A fill covers the file and no more.
    EXPECT_EQ(Send(CMDMODE_MODIFY_ALL_ROM, "Voice=0x5A"), 1u);
    EXPECT_EQ(m.m_oMemBuffer.m_nLenVoice, 1024u);
    EXPECT_EQ(Send(CMDMODE_READ_ROM, "Voice=1023"), 0x5Au);
    EXPECT_EQ(Said(), Texts{});
}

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
        EXPECT_EQ(Said(), Texts{s.message}) << s.text;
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
    EXPECT_EQ(Said(), Texts{"This IC has no this ROM Type !"});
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
        {"\"" + a + "\" \"" + same, 0, {cmdmode::kCompareNeedsTwoFiles}},
        // A file that cannot be read is named, with the system's reason.
        {"\"" + a + "\" \"" + missing + "\"",
         0,
         {"The file \"" + missing + "\" cannot be read: No such file or directory !"}},
        {"\"/dev/null\" \"" + Dir().string() + "\"",
         0,
         {"The file \"/dev/null\" cannot be read: not a regular file !",
          "The file \"" + Dir().string() + "\" cannot be read: Is a directory !"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(CMDMODE_FILE_COMPARE, c.text), c.result) << c.text;
        EXPECT_EQ(Said(), c.lines) << c.text;
    }
}

// ---- SelectIC and the settings ---------------------------------------------------------------

TEST_F(CmdModeTest, SelectIcSearchesFromTheSecondEntry) {
    CMainUI& m = Loaded("QZ20M8.MTP");
    ASSERT_EQ(m.IcBoxEntries(), (Texts{"QZ20M8", "QZ20M9"}));
    EXPECT_EQ(Send(CMDMODE_SELECT_IC, "QZ99"), 0u);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ20M8");
    EXPECT_EQ(Said(), Texts{R"(No IC in the list begins with "QZ99" !)"});
    // Every entry begins with nothing: an empty name picks none.
    EXPECT_EQ(Send(CMDMODE_SELECT_IC, ""), 0u);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ20M8");
    EXPECT_EQ(Said(), Texts{cmdmode::kSelectIcNeedsName});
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
    EXPECT_EQ(Said(), c.message != nullptr ? Texts{c.message} : Texts{});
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
        SettingCase{"QZ20M8.MTP", CMDMODE_SET_ERASE, "x", 0, 0, 0, R"(SetErase takes Y or N, not "x" !)"},
        SettingCase{"QZ12S5.OTP", CMDMODE_SET_CHECK_ID, "yes", 0, 0, 0,
                    R"(SetCheckID takes Y or N, not "yes" !)"},
        SettingCase{"QZ12S5.OTP", CMDMODE_SET_CHECK_ID, "y", 1, mainui::IDC_CHK_CHECK_ID, 1, nullptr},
        SettingCase{"QZ12S5.OTP", CMDMODE_SET_CHECK_ID, "N", 1, mainui::IDC_CHK_CHECK_ID, 0, nullptr},
        SettingCase{"QZ20M8.MTP", CMDMODE_SET_CHECK_ID, "Y", 0, 0, 0, R"(Only OTP MCU can set "Check ID")"}));

TEST_F(CmdModeTest, SetProgModeSwitchesTheIcsMode) {
    Loaded("QZ20M8.MTP");
    const struct {
        const char* text;
        std::uint32_t result;
        int mode;
        const char* said;
    } steps[] = {{"s", 1, 1, nullptr},
                 {"Q", 0, 1, R"(SetProgMode takes P (parallel) or S (serial), not "Q" !)"},
                 {"P", 1, 0, nullptr},
                 {"S", 1, 1, nullptr}};
    for (const auto& s : steps) {
        EXPECT_EQ(Send(CMDMODE_SET_PROG_MODE, s.text), s.result) << s.text;
        EXPECT_EQ(Val(info.pBody)->bProgMode, s.mode) << s.text;
        EXPECT_EQ(Said(), s.said != nullptr ? Texts{s.said} : Texts{}) << s.text;
    }
}

// The converter's settings are numbers (the device's name is text): a value that is
// none is refused by name, as is a name the IC has no setting of.
TEST_F(CmdModeTest, ModifyDdfAndRcSayWhatTheyRefuse) {
    Loaded("QZ20M8.MTP");
    const struct {
        ULONG_PTR code;
        const char* text;
        std::uint32_t result;
        const char* said;
    } steps[] = {
        {CMDMODE_MODIFY_DDF, "PROMwidth", 0,
         "ModifyDDF needs the name of a setting, an equals sign and its value !"},
        {CMDMODE_MODIFY_RC, "=5", 0, "ModifyRC needs the name of a setting, an equals sign and its value !"},
        {CMDMODE_MODIFY_DDF, "PROMwidth=zz", 0, R"(The value "zz" of PROMwidth is not a number !)"},
        {CMDMODE_MODIFY_DDF, "PROMwidth=", 0, "The value of PROMwidth is missing !"},
        {CMDMODE_MODIFY_DDF, "NoSuchField=1", 0,
         R"(The setting "NoSuchField" is not one that ModifyDDF can change on this IC !)"},
        {CMDMODE_MODIFY_DDF, "PROMwidth=0x0E", 1, nullptr},
        {CMDMODE_MODIFY_DDF, "DeviceName=My Chip", 1, nullptr},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Send(s.code, s.text), s.result) << s.text;
        EXPECT_EQ(Said(), s.said != nullptr ? Texts{s.said} : Texts{}) << s.text;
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
    // Open with no data or an empty length runs with an empty text and fails,
    // saying what it lacks.
    EXPECT_EQ(Send(CMDMODE_OPEN, std::nullopt), 0u);
    COPYDATASTRUCT empty{CMDMODE_OPEN, 0, const_cast<char*>("ignored")};
    EXPECT_EQ(m.OnCopyData(nullptr, &empty), 0);
    EXPECT_EQ(Said(), (Texts{cmdmode::kOpenNeedsName, cmdmode::kOpenNeedsName}));
    // A save without a name would open the chooser, which nobody answers.
    EXPECT_EQ(Send(CMDMODE_SAVE, std::nullopt), 0u);
    EXPECT_EQ(Send(CMDMODE_SAVE_AS, ""), 0u);
    EXPECT_EQ(Said(), (Texts{cmdmode::kSaveNeedsName, cmdmode::kSaveNeedsName}));

    // A command arriving inside another (served while its operation pumps) is
    // refused and leaves the running command's caller type alone.
    Loaded("QZ20M8.MTP");
    main->m_bInCopyData = true;
    info.dwCallerType = CALLER_TYPE_COPYDATA;
    EXPECT_EQ(Send(CMDMODE_READ_ROM, "Program=0"), CMDMODE_FAIL);
    EXPECT_EQ(Send(CMDMODE_MODIFY_ROM, "Program=0:1"), 0u);
    EXPECT_EQ(Send(CMDMODE_OPEN, "x.MTP"), 0u);
    EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_COPYDATA);
    // Each says why (here in a box: the running command that would answer it is
    // only pretended).
    EXPECT_EQ(BoxTexts(), Texts(3, cmdmode::kCommandRunning));
    m_boxes.clear();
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
// buttons started (or one that waits in its package dialog): the chip commands,
// download, upload, open, save and exit answer 0 untouched, nor is the image, the
// IC or a converter setting changed or saved half-way under it; each says that the
// window is busy.
TEST_F(CmdModeTest, WriterCommandsAreRefusedWhileAnOperationRuns) {
    AddWriter();
    Loaded("QZ20M8.MTP");
    main->m_bProgCmdToken.store(1); // held by the running operation
    ClearTrace();
    const auto image = Image();
    const struct {
        ULONG_PTR code;
        std::optional<std::string> text;
    } commands[] = {{CMDMODE_BLANK, std::nullopt},       {CMDMODE_PROGRAM, std::nullopt},
                    {CMDMODE_VERIFY, std::nullopt},      {CMDMODE_ERASE, std::nullopt},
                    {CMDMODE_LOCK, std::nullopt},        {CMDMODE_READ, std::nullopt},
                    {CMDMODE_DOWNLOAD, std::nullopt},    {CMDMODE_UPLOAD, std::nullopt},
                    {CMDMODE_MODIFY_ROM, "Program=0:1"}, {CMDMODE_MODIFY_ALL_ROM, "Data=0"},
                    {CMDMODE_MODIFY_DDF, "PROMwidth=1"}, {CMDMODE_SELECT_IC, "QZ20M9"},
                    {CMDMODE_SET_PROG_MODE, "S"},        {CMDMODE_SAVE_AS, (Dir() / "half.MTP").string()},
                    {CMDMODE_EXIT, std::nullopt}};
    for (const auto& c : commands) {
        EXPECT_EQ(Send(c.code, c.text), 0u) << c.code;
        EXPECT_EQ(Said(), Texts{cmdmode::kWindowBusy}) << c.code;
        EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_UI);
    }
    EXPECT_TRUE(CommandCodes().empty()) << ::testing::PrintToString(CommandCodes());
    EXPECT_EQ(Image(), image);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ20M8");
    EXPECT_FALSE(std::filesystem::exists(Dir() / "half.MTP"));
    EXPECT_FALSE(main->QuitRequested());
    // What only reads goes on.
    EXPECT_NE(Send(CMDMODE_READ_ROM, "Program=0"), CMDMODE_FAIL);
    // Nor is another file opened under it: the loaded one stays.
    const std::string loaded = app().m_strFileName;
    const std::string other = (platform::ProgramFolder() / "samples" / "QZ12S5.OTP").string();
    EXPECT_EQ(Send(CMDMODE_OPEN, other), 0u);
    EXPECT_EQ(Said(), Texts{cmdmode::kWindowBusy});
    EXPECT_EQ(app().m_strFileName, loaded);
    main->m_bProgCmdToken.store(0);
    // Once it ended, the open runs, and gives the token back for the next one.
    EXPECT_EQ(Send(CMDMODE_OPEN, other), 1u) << ::testing::PrintToString(Said());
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

// While a window waits on one of its dialogs (here the probe says Code Edit is up),
// every command but FileCompare is refused with the text that names the dialog: the
// image, the IC, the file on disk and the writer stay as they are, and a command
// already running keeps its caller type. The window in front is named when it is
// not the main one, and it is not asked.
class DialogWaitTest : public CmdModeTest {
protected:
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void SetUp() override {
        CmdModeTest::SetUp();
        m_previous = SetDialogWaitProbe([this] { return m_dialog; });
    }
    void TearDown() override {
        SetDialogWaitProbe(std::move(m_previous));
        CmdModeTest::TearDown();
    }
    std::optional<std::string> m_dialog;
    DialogWaitProbe m_previous;
};

TEST_F(DialogWaitTest, EveryCommandButFileCompareIsRefusedNamingTheDialog) {
    AddWriter();
    CMainUI& m = Loaded("QZ20M8.MTP");
    const std::string file = (Dir() / "user.MTP").string();
    ASSERT_EQ(Send(CMDMODE_SAVE_AS, file), 1u);
    Said();
    const std::string bytes = ReadAll(file);
    const std::string other = (platform::ProgramFolder() / "samples" / "QZ12S5.OTP").string();
    const std::string elsewhere = (Dir() / "elsewhere.MTP").string();
    ClearTrace();
    const auto image = Image();
    const int erase = m.IsDlgButtonChecked(mainui::IDC_CHK_ERASE_BEFORE);
    m_dialog = "Code Edit";
    const std::string said = quillon::FillStrings(cmdmode::kMainWindowWaits, {std::string_view("Code Edit")});
    const struct {
        ULONG_PTR code;
        std::optional<std::string> text;
        std::uint32_t refused;
    } commands[] = {
        {CMDMODE_OPEN, other, 0},
        {CMDMODE_DOWNLOAD, std::nullopt, 0},
        {CMDMODE_UPLOAD, file, 0},
        {CMDMODE_SAVE, std::nullopt, 0},
        {CMDMODE_SAVE_AS, elsewhere, 0},
        {CMDMODE_EXIT, std::nullopt, 0},
        {CMDMODE_SELECT_IC, "QZ20M9", 0},
        {CMDMODE_BLANK, std::nullopt, 0},
        {CMDMODE_PROGRAM, std::nullopt, 0},
        {CMDMODE_VERIFY, std::nullopt, 0},
        {CMDMODE_ERASE, std::nullopt, 0},
        {CMDMODE_LOCK, std::nullopt, 0},
        {CMDMODE_READ, std::nullopt, 0},
        {CMDMODE_MODIFY_DDF, "PROMwidth=1", 0},
        {CMDMODE_MODIFY_RC, "RC0=1", 0},
        {CMDMODE_MODIFY_ROM, "Program=3:0x2222", 0},
        {CMDMODE_MODIFY_ALL_ROM, "Data=0", 0},
        {CMDMODE_READ_ROM, "Program=3", CMDMODE_FAIL},
        {CMDMODE_GET_FIRST_EMPTY, "Program", CMDMODE_FAIL},
        {CMDMODE_SET_PROG_MODE, "S", 0},
        {CMDMODE_SET_ERASE, "N", 0},
        {CMDMODE_SET_CHECK_ID, "Y", 0},
    };
    for (const auto& c : commands) {
        EXPECT_EQ(Send(c.code, c.text), c.refused) << c.code;
        EXPECT_EQ(Said(), Texts{said}) << c.code;
        EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_UI) << c.code;
    }
    EXPECT_FALSE(m.QuitRequested());
    EXPECT_TRUE(CommandCodes().empty()) << ::testing::PrintToString(CommandCodes());
    EXPECT_EQ(Image(), image);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ20M8");
    EXPECT_EQ(app().m_strFileName, file);
    EXPECT_EQ(ReadAll(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(m.IsDlgButtonChecked(mainui::IDC_CHK_ERASE_BEFORE), erase);
    // Two files compared read nothing a dialog holds.
    EXPECT_EQ(Send(CMDMODE_FILE_COMPARE, "\"" + file + "\" \"" + file + "\""), 1u);
    Said();
    // A command that runs meanwhile keeps its caller type.
    info.dwCallerType = CALLER_TYPE_COPYDATA;
    EXPECT_EQ(Send(CMDMODE_PROGRAM, std::nullopt), 0u);
    EXPECT_EQ(Val(info.dwCallerType), CALLER_TYPE_COPYDATA);
    info.dwCallerType = CALLER_TYPE_UI;
    Said();
    // Once the dialog is answered, the same command runs.
    m_dialog.reset();
    EXPECT_EQ(Send(CMDMODE_MODIFY_ROM, "Program=3:0x2222"), 1u);
    EXPECT_EQ(Send(CMDMODE_READ_ROM, "Program=3"), 0x2222u);
}

TEST_F(DialogWaitTest, TheWindowInFrontIsNamedAndNotAsked) {
    Loaded("QZ20M8.MTP");
    StandInWindow ptimer;
    ptimer.title = "P-Timer";
    app().m_pwndControl = &ptimer;
    m_dialog = "Confirm";
    EXPECT_EQ(Send(CMDMODE_SAVE_AS, "t.OPN"), 0u);
    EXPECT_EQ(Send(CMDMODE_MODIFY_DDF, "PROMwidth=1"), 0u);
    EXPECT_TRUE(ptimer.received.empty());
    const std::string said = quillon::FillStrings(cmdmode::kWindowWaits,
                                                  {std::string_view("P-Timer"), std::string_view("Confirm")});
    EXPECT_EQ(Said(), (Texts{said, said}));
    // Waiting on nothing, it answers the command itself.
    m_dialog.reset();
    EXPECT_EQ(Send(CMDMODE_SAVE_AS, "t.OPN"), 0u);
    EXPECT_EQ(ptimer.received.size(), 1u);
    app().m_pwndControl = main.get();
}

} // namespace
} // namespace tessaro::test
