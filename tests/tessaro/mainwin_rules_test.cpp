// The main window's rules that need no writer: decorated texts, the flash
// address map, the language choice, the button rules, writer types and names.
#include "mainwin_fixture.h"

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/MainRules.h"
#include "writer/protocol/WriterModels.h"

namespace tessaro::test {
namespace {

using namespace mainui;

// ---- decorated texts ------------------------------------------------------------------

struct DecodeCase {
    const char* text;
    DecoratedText::Form form;
    const char* message;
    DWORD value;
    const char* area;
};

// Each row runs one text through SplitDecoratedText and checks all four parts. A text with neither
// marker is Plain: its whole text is the message, the value is 0 and the area is empty. "Program
// Error@@@10004@@@ROM" is the Address form, giving message "Program Error", value 0x10004 read as
// hex, and area "ROM". An empty hex field between the $$$ markers gives value 0. An Address text
// with no second marker gives an empty area.
TEST(MainRulesDecode, SplitsBothFormsAndPlainText) {
    const DecodeCase cases[] = {
        {"Program Error", DecoratedText::Form::Plain, "Program Error", 0, ""},
        {"Package mismatch ($$$1234$$$0000H)", DecoratedText::Form::Code, "Package mismatch", 0x1234, ""},
        {"Package mismatch ($$$$$$0000H)", DecoratedText::Form::Code, "Package mismatch", 0, ""},
        {"Program Error@@@10004@@@ROM", DecoratedText::Form::Address, "Program Error", 0x10004, "ROM"},
        {"Verify Error@@@1F@@@Voice", DecoratedText::Form::Address, "Verify Error", 0x1F, "Voice"},
        {"Broken@@@12", DecoratedText::Form::Address, "Broken", 0x12, ""},
    };
    for (const auto& c : cases) {
        const DecoratedText d = SplitDecoratedText(c.text);
        // Streaming the input text after each check tags a failure with the table row that caused
        // it.
        EXPECT_EQ(d.form, c.form) << c.text;
        EXPECT_EQ(d.message, c.message) << c.text;
        EXPECT_EQ(d.value, c.value) << c.text;
        EXPECT_EQ(d.area, c.area) << c.text;
    }
}

TEST(MainRulesDecode, CodeNotes) {
    EXPECT_EQ(CodeNote(0x1234, std::nullopt), "(ERR_????,SEL_????"
                                              ")");
    EXPECT_EQ(CodeNote(0x1234, WORD{0x0042}), "(ERR_1234,SEL_0042)");
    EXPECT_EQ(CodeNote(0xFFFF, WORD{0x0042}), "(ERR_????,SEL_0042)");
    // PackageSocketCode reads the word at offset 6 low byte first, so bytes 0x42, 0x01 give
    // 0x0142. A length of 6 leaves that word outside the buffer, so the result is nullopt.
    const BYTE area[] = {0, 0, 0, 5, 0, 0, 0x42, 0x01};
    EXPECT_EQ(PackageSocketCode(area, sizeof area), WORD{0x0142});
    EXPECT_EQ(PackageSocketCode(area, 6), std::nullopt);
}

// mapped is the expected return value, 1 when the address was translated and 0 when not. The
// address and area are passed in by reference and compared afterwards with mappedAddress and
// mappedArea.
struct AddressCase {
    DWORD writerType;
    DWORD address;
    const char* area;
    int mapped;
    DWORD mappedAddress;
    const char* mappedArea;
};

TEST(MainRulesDecode, FlashAddressesMapToIcMemories) {
    _stBODYINFO body{};
    body.nSizeOfCode = 2048; // words: 4096 bytes in the flash image
    // These sizes fix where each memory begins in the flash image for the rows below.
    body.nSizeOfData = 0x80;
    body.nSizeOfVoice = 0x300;
    body.nSizeOfOpt = 8;
    using namespace writer;
    // Traced for Kestrane with ROM at 0x10000: 0x10004 is byte 4 of code, so code word 2. Code
    // ends after 2048 words, 0x1000 bytes, so data starts at 0x11000 and the option area at
    // 0x11100. 64 past the option start is unmapped. For Ostrel, voice takes 0x11100 and the
    // option follows 0x300 later at 0x11400. Unmapped rows return 0, keep the address and set the
    // area to "Unknown". The area name matches regardless of case. A Voice address of 0x300 maps,
    // but 0x301 does not.
    const AddressCase cases[] = {
        {WRITER_KESTRANE, 0x10004, "ROM", 1, 2, "Code"},
        {WRITER_KESTRANE, 0x11000, "ROM", 1, 0, "Data"},
        {WRITER_KESTRANE, 0x11100, "ROM", 1, 0, "Option"},
        {WRITER_KESTRANE, 0x11100 + 64, "ROM", 0, 0x11100 + 64, "Unknown"},
        {WRITER_OSTREL, 0x11100, "ROM", 1, 0, "Voice"},
        {WRITER_OSTREL, 0x11400, "ROM", 1, 0, "Option"},
        {WRITER_KESTRANE, 0xFFFF, "ROM", 0, 0xFFFF, "Unknown"},
        {WRITER_KESTRANE, 0x300, "voice", 1, 0x300, "Voice"},
        {WRITER_KESTRANE, 0x301, "Voice", 0, 0x301, "Unknown"},
    };
    for (const auto& c : cases) {
        DWORD address = c.address;
        std::string area = c.area;
        EXPECT_EQ(TranslateRealFlashAddrToICROMAddr(address, area, &body, c.writerType), c.mapped)
            << c.address;
        EXPECT_EQ(address, c.mappedAddress) << c.address;
        EXPECT_EQ(area, c.mappedArea) << c.address;
    }
    // With bHasMXICFlash set, an address given in the Voice area is reported as Data.
    body.bHasMXICFlash = 1;
    DWORD address = 0x10;
    std::string area = "Voice";
    EXPECT_EQ(TranslateRealFlashAddrToICROMAddr(address, area, &body, writer::WRITER_KESTRANE), 1);
    EXPECT_EQ(area, "Data");
}

// ---- start-up reads -------------------------------------------------------------------------

TEST(MainRulesLanguage, ChoiceByRegistryCodePageEnglishOrFirst) {
    const std::vector<std::string> files = {"Chinese.lang", "English.lang", "German.lang"};
    // acp supplies the code page each language file declares: 65001 for German.lang and 950 for
    // every other file.
    const auto acp = [](const std::string& f) { return f == "German.lang" ? std::string("65001") : "950"; };
    // The arguments are the files, the remembered language, the system code page and that lookup.
    // A remembered file that is present wins outright.
    EXPECT_EQ(ChooseLanguage(files, "German.lang", "950", acp), "German.lang");
    // With nothing remembered, the first file in list order whose code page matches is chosen. So
    // Chinese.lang beats English.lang for 950.
    EXPECT_EQ(ChooseLanguage(files, "", "950", acp), "Chinese.lang");
    EXPECT_EQ(ChooseLanguage(files, "", "65001", acp), "German.lang");
    // No file declares 1252, so English.lang is taken. The next line shows that without
    // English.lang the first file is used.
    EXPECT_EQ(ChooseLanguage(files, "", "1252", acp), "English.lang");
    EXPECT_EQ(ChooseLanguage({"Chinese.lang", "German.lang"}, "", "1252", acp), "Chinese.lang");
    // A remembered language counts when its file is there (named without regard to
    // case), and is none chosen when it is not.
    EXPECT_EQ(ChooseLanguage(files, "german.LANG", "950", acp), "german.LANG");
    // A remembered name with no file behind it is ignored, and the choice falls through to the
    // code page rules as if nothing were remembered.
    EXPECT_EQ(ChooseLanguage(files, "Klingon.lang", "950", acp), "Chinese.lang");
    EXPECT_EQ(ChooseLanguage(files, "Klingon.lang", "1252", acp), "English.lang");
}

// An empty ini gives sound level 2 and security off. Buzzer_Sound=1 gives level 1, while both 7
// and 0 give level 3. Security Mode reads "on" as 1 and "OFF" as 0.
TEST_F(MainWindowTest, StartUpReadsBuzzerAndSecurityMode) {
    struct Case {
        const char* ini;
        int level;
        int security;
    };
    const Case cases[] = {
        {"", 2, 0},
        {"[Setting]\nBuzzer_Sound=1\nSecurity Mode=on\n", 1, 1},
        {"[Setting]\nBuzzer_Sound=7\nSecurity Mode=OFF\n", 3, 0},
        {"[Setting]\nBuzzer=0\nBuzzer_Sound=0\n", 3, 0},
    };
    for (const auto& c : cases) {
        // Each row rewrites Config.ini, clears the app's security flag and builds a fresh window.
        // This way no value left by an earlier row can make a later row pass.
        m_sandbox->Write("Config.ini", c.ini);
        app().m_bSecurityMode = 0;
        CMainUI w(app(), nullptr);
        w.ReadStartupSettings();
        EXPECT_EQ(w.m_nSoundLevel, c.level) << c.ini;
        EXPECT_EQ(app().m_bSecurityMode, c.security) << c.ini;
    }
}

// ---- button rules ---------------------------------------------------------------------------------

bool Enabled(const ButtonStates& states, int id) {
    // Returns the state of the first entry for the control. A control missing from the list
    // records a test failure and counts as disabled, so a rule that drops a control cannot pass
    // unnoticed.
    for (const auto& [control, on] : states) {
        if (control == id) {
            return on;
        }
    }
    ADD_FAILURE() << "control " << id << " not set";
    return false;
}

// Builds a snapshot of a loaded file with code and a detected IC of body type 2, with only the
// writer state varying. Every field not set here keeps its default.
UiStateSnapshot Downloaded(DWORD state) {
    UiStateSnapshot s;
    s.swState = state;
    s.hasIc = true;
    s.bodyType = 2;
    s.fileOpened = true;
    s.hasCode = true;
    return s;
}

// ops fixes the order of the six booleans in each row's expected array.
TEST(MainRulesButtons, OperationsFollowTheWriterState) {
    const int ops[] = {IDC_BTN_BLANK, IDC_BTN_PROGRAM, IDC_BTN_VERIFY,
                       IDC_BTN_LOCK,  IDC_BTN_ERASE,   IDC_BTN_READ};
    struct Case {
        const char* name;
        UiStateSnapshot state;
        std::array<bool, 6> expected;
    };
    // Security mode alone greys all six operations. Adding engineering mode to the same snapshot
    // brings all six back.
    UiStateSnapshot locked = Downloaded(1);
    locked.securityMode = true;
    UiStateSnapshot engineering = locked;
    engineering.engineeringMode = true;
    // A v61 file greys Lock and Read but keeps Blank, Program, Verify and Erase.
    UiStateSnapshot v61 = Downloaded(1);
    v61.v61File = true;
    // Writer state 1 enables every operation, state 3 leaves only Read, and state 0 enables none.
    const Case cases[] = {
        {"downloaded", Downloaded(1), {true, true, true, true, true, true}},
        {"uploaded", Downloaded(3), {false, false, false, false, false, true}},
        {"nothing", Downloaded(0), {false, false, false, false, false, false}},
        {"security", locked, {false, false, false, false, false, false}},
        {"engineering", engineering, {true, true, true, true, true, true}},
        {"v61", v61, {true, true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        const ButtonStates states = EnableMenuAndOpButtons(c.state);
        for (std::size_t i = 0; i < std::size(ops); ++i) {
            EXPECT_EQ(Enabled(states, ops[i]), c.expected[i]) << c.name << " control " << ops[i];
        }
    }
    // The same v61 snapshot also greys the auto upload check box.
    EXPECT_FALSE(Enabled(EnableMenuAndOpButtons(v61), IDC_CHK_AUTO_UPLOAD));
}

TEST(MainRulesButtons, AccessingDisablesEverythingAndTheEndRestoresByItsOwnRules) {
    const UiStateSnapshot s = Downloaded(1);
    // While the writer is being accessed, every control in the returned list is off.
    for (const auto& [id, on] : AccessWriterButtons(s, true)) {
        EXPECT_FALSE(on) << id;
    }
    // When the access ends, Program, Check IC and Reset PC come back enabled.
    const ButtonStates after = AccessWriterButtons(s, false);
    EXPECT_TRUE(Enabled(after, IDC_BTN_PROGRAM));
    EXPECT_TRUE(Enabled(after, IDC_BTN_CHECK_IC));
    EXPECT_TRUE(Enabled(after, IDC_BTN_RESET_PC));
    // The detected-IC and IC-version controls never appear in the list returned at the end of an
    // access.
    for (const auto& [id, on] : after) {
        EXPECT_NE(id, IDC_DETECTED_IC);
        EXPECT_NE(id, IDC_IC_VERSION);
    }
    // After an upload, Blank Check stays usable (no writer-state test here), Program does not.
    const ButtonStates uploaded = AccessWriterButtons(Downloaded(3), false);
    EXPECT_TRUE(Enabled(uploaded, IDC_BTN_BLANK));
    EXPECT_FALSE(Enabled(uploaded, IDC_BTN_PROGRAM));
}

// Program and Verify are refused, with a reason, exactly where their buttons are grey:
// in the window's own rules and in those around a writer access alike.
TEST(MainRulesButtons, ProgramAndVerifyAreGreyExactlyWhereTheyAreRefusedWithAReason) {
    // program and verify hold the expected refusal text. Null means the operation runs and its
    // button must be enabled.
    struct Case {
        const char* name;
        UiStateSnapshot state;
        const char* program; // the reason, or null when Program runs
        const char* verify;
    };
    // Builds Downloaded(state) and applies one change, so each row differs from a plain download
    // by exactly that change.
    const auto with = [](DWORD state, auto change) {
        UiStateSnapshot s = Downloaded(state);
        change(s);
        return s;
    };
    const char* changed = "The file shown is not the one downloaded to the writer ! Please download it.";
    const char* readBack =
        "The window shows data read from the chip ! Please download a file before Program or Verify.";
    const char* broken = "The writer holds no complete download of the file ! Please download it again.";
    const char* again =
        "The writer was connected again and may not hold the file ! Please download it again.";
    const char* partial = "Program is not available while partial programming is on !";
    // These rows show the precedence among reasons. A lost connection is reported instead of the
    // Reconnected cause. Partial programming refuses only Program. Engineering mode overrides
    // security mode.
    const Case cases[] = {
        {"downloaded", Downloaded(1), nullptr, nullptr},
        {"image changed", Downloaded(0), changed, changed},
        {"read back", Downloaded(3), readBack, readBack},
        {"stage B", Downloaded(2),
         "The writer holds a stage-B download ! Please download the file before Program or Verify.",
         "The writer holds a stage-B download ! Please download the file before Program or Verify."},
        {"download broke off", with(0, [](UiStateSnapshot& s) { s.cause = WriterDataCause::DownloadBroken; }),
         broken, broken},
        {"connected again", with(0, [](UiStateSnapshot& s) { s.cause = WriterDataCause::Reconnected; }),
         again, again},
        {"no writer",
         with(0,
              [](UiStateSnapshot& s) {
                  // With the writer disconnected, the connection message is the reason, even
                  // though a Reconnected cause is set.
                  s.connected = false;
                  s.cause = WriterDataCause::Reconnected;
              }),
         "Unable to connect to writer", "Unable to connect to writer"},
        {"no file", with(0, [](UiStateSnapshot& s) { s.fileOpened = false; }),
         "No file is loaded ! Please open a file and download it.",
         "No file is loaded ! Please open a file and download it."},
        {"partial programming", with(1, [](UiStateSnapshot& s) { s.partialProgramming = true; }), partial,
         nullptr},
        {"security mode", with(1, [](UiStateSnapshot& s) { s.securityMode = true; }),
         "Program and Verify are not available in security mode !",
         "Program and Verify are not available in security mode !"},
        {"engineering mode",
         with(1,
              [](UiStateSnapshot& s) {
                  // Engineering mode on top of security mode lets both Program and Verify run.
                  s.securityMode = true;
                  s.engineeringMode = true;
              }),
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the row in every failure reported from both loops below.
        SCOPED_TRACE(c.name);
        const std::optional<std::string> program = ChipOpRefusal(c.state, ChipOp::Program);
        const std::optional<std::string> verify = ChipOpRefusal(c.state, ChipOp::Verify);
        // value_or turns an absent refusal into "(runs)", so it compares directly with a null
        // reason in the row.
        EXPECT_EQ(program.value_or("(runs)"), c.program ? c.program : "(runs)");
        EXPECT_EQ(verify.value_or("(runs)"), c.verify ? c.verify : "(runs)");
        for (const ButtonStates& states :
             {EnableMenuAndOpButtons(c.state), AccessWriterButtons(c.state, false)}) {
            // Each button is enabled exactly when its refusal is empty. This must hold for the
            // window's own rules and for the end-of-access rules alike.
            EXPECT_EQ(Enabled(states, IDC_BTN_PROGRAM), c.program == nullptr);
            EXPECT_EQ(Enabled(states, IDC_BTN_VERIFY), c.verify == nullptr);
        }
    }
}

// Entering an access clears m_bCanCloseProgram and greys Read. Leaving it sets the flag back to 1
// and enables Read again. The flag is read through load().
TEST_F(MainWindowTest, AccessingTheWriterForbidsClosingUntilItEnds) {
    CMainUI& w = Window();
    w.UpdateUIWhenAccessWriter(1);
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 0);
    EXPECT_FALSE(view.enabled.at(IDC_BTN_READ));
    w.UpdateUIWhenAccessWriter(0);
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
    EXPECT_TRUE(view.enabled.at(IDC_BTN_READ));
}

// ---- writer types and texts ------------------------------------------------------------------------

TEST(MainRulesWriter, TypesAfterTheFirmwareCheck) {
    // CheckWriterType rewrites the type in place from the firmware word. Ostrel accepts 0x0A00
    // through 0x8FFF; below that it is unfit, and 0x9000 is too new. Ostrel plus accepts 0xBFFF
    // but rejects 0xC000 and 0xC100. Brolt accepts 0x0008 but rejects 0x0009 and 0. The Kestrane,
    // Kestrane variant and none rows keep their type.
    struct Case {
        DWORD type;
        WORD firmware;
        DWORD expected;
    };
    using namespace writer;
    const Case cases[] = {
        {WRITER_OSTREL, 0x09FF, WRITER_FIRMWARE_UNFIT},
        {WRITER_OSTREL, 0x0A00, WRITER_OSTREL},
        {WRITER_OSTREL, 0x8FFF, WRITER_OSTREL},
        {WRITER_OSTREL, 0x9000, WRITER_OSTREL_FIRMWARE_TOO_NEW},
        {WRITER_OSTREL_PLUS, 0xBFFF, WRITER_OSTREL_PLUS},
        {WRITER_OSTREL_PLUS, 0xC000, WRITER_FIRMWARE_UNFIT},
        {WRITER_OSTREL_PLUS, 0xC100, WRITER_FIRMWARE_UNFIT},
        {WRITER_KESTRANE, 0x012D, WRITER_KESTRANE},
        {WRITER_KESTRANE, 0x0110, WRITER_KESTRANE},
        {WRITER_BROLT, 0x0008, WRITER_BROLT},
        {WRITER_BROLT, 0x0009, WRITER_FIRMWARE_UNFIT},
        {WRITER_BROLT, 0x0000, WRITER_FIRMWARE_UNFIT},
        {WRITER_KESTRANE_VARIANT, 0x1234, WRITER_KESTRANE_VARIANT},
        {WRITER_NONE, 0x0000, WRITER_NONE},
    };
    for (const auto& c : cases) {
        DWORD type = c.type;
        CMainUI::CheckWriterType(type, c.firmware);
        EXPECT_EQ(type, c.expected) << c.type << " " << c.firmware;
    }
}

TEST(MainRulesWriter, NamesAndFirmwareLabel) {
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_OSTREL, 0, 0x100, false), "Ostrel");
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_OSTREL_PLUS, 0, 0x100, false), "Ostrel plus");
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_KESTRANE, 1, 0x100, true), "KestraneSC");
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_KESTRANE, 0, 0x100, true), "KestraneTrimLDO");
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_KESTRANE, 0, 0x100, false), "Kestrane");
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_KESTRANE, 0, 0x200, false), "???");
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_BROLT, 0, 0x100, false), "Brolt");
    EXPECT_EQ(CMainUI::GetWriterName(writer::WRITER_FIRMWARE_UNFIT, 0, 0x100, false), "???");
    // The firmware word prints as four upper-case hex digits. A nonzero last argument is appended
    // after an underscore in hex, so 0x13 shows as 13.
    EXPECT_EQ(FirmwareLabel("Kestrane", 0x012D, 0), "F/W: Kestrane 012D");
    EXPECT_EQ(FirmwareLabel("Kestrane", 0xE50A, 0x13), "F/W: Kestrane E50A_13");
}

// The fixture clock advances 12300 after start is read, and ShowExecuteTime reports that span as
// 12.3 seconds with one decimal.
TEST_F(MainWindowTest, ExecuteTimeCountsTheMonotonicTick) {
    CMainUI& w = Window();
    const std::uint64_t start = GetTickCount64();
    clock.Advance(12300);
    w.ShowExecuteTime(start);
    EXPECT_EQ(view.GetDlgItemText(IDC_OP_TIME), "Operation Time: 12.3s");
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// Each message goes through WM_FUN_MESSAGE with the text pointer as LPARAM, and the last output
// line is then checked. pBody and the Kestrane type give the address decoding the same layout as
// the flash-address test, so 0x10004 is shown as code word 2H.
TEST_F(MainWindowTest, WriterMessagesReachTheOutputListAndProgressBar) {
    CMainUI& w = Window();
    _stBODYINFO body{};
    body.nSizeOfCode = 2048;
    info.pBody = &body;
    info.dwWriterType = writer::WRITER_KESTRANE;
    struct Case {
        WPARAM code;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {FUN_MSG_TEXT, "Connected to writer", "Connected to writer"},
        {FUN_MSG_TEXT, "Program Error@@@10004@@@ROM", "Program Error (Code:Address->2H)"},
        {FUN_MSG_TEXT, "Package mismatch ($$$1234$$$0000H)",
         "Package mismatch(ERR_????,SEL_???"
         "?)"},
        {FUN_MSG_TEXT_TRANSLATED, "Already @@@1@@@ translated", "Already @@@1@@@ translated"},
    };
    for (const auto& c : cases) {
        SendMessage(w.GetSafeHwnd(), WM_FUN_MESSAGE, c.code, reinterpret_cast<LPARAM>(c.text));
        ASSERT_FALSE(view.lines.empty());
        EXPECT_EQ(view.lines.back(), c.line) << c.text;
    }
    // The range goes by pointer to a two-int array, while the position goes as the value itself.
    const int range[2] = {0, 100};
    SendMessage(w.GetSafeHwnd(), WM_FUN_MESSAGE, FUN_MSG_RANGE, reinterpret_cast<LPARAM>(range));
    SendMessage(w.GetSafeHwnd(), WM_FUN_MESSAGE, FUN_MSG_POS, 42);
    EXPECT_EQ(view.range, std::make_pair(0, 100));
    EXPECT_EQ(view.position, 42);
    const std::size_t listed = view.lines.size();
    // FUN_MSG_POLL_DONE adds no output line.
    SendMessage(w.GetSafeHwnd(), WM_FUN_MESSAGE, FUN_MSG_POLL_DONE, 1);
    EXPECT_EQ(view.lines.size(), listed) << "the poll's end is only forwarded";
    // body is a local, so pBody is cleared before the test returns. This way the fixture's info
    // does not keep a pointer to it.
    info.pBody = nullptr;
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// With nothing in the languages folder, InitLanguage returns 0 and shows exactly one message box,
// carrying the ERR_0001 text.
TEST_F(MainWindowTest, InitLanguageListsTheFolderSortedAndChoosesOne) {
    CMainUI& w = Window();
    app().m_strLangPath = (m_sandbox->Program() / "languages").string();
    EXPECT_EQ(w.InitLanguage(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "ERR_0001: No language file found !");

    // The files are written out of order to show that m_aryLang comes back sorted.
    WriteLanguage("Zulu.lang", {});
    WriteLanguage("English.lang", {});
    WriteLanguage("Basque.lang", {});
    // Clearing the remembered language makes the choice fall to the code page rules. With no
    // match, English.lang is taken.
    app().m_sCurLang.clear();
    // A locale whose code page (932) none of the files declares.
    const ScopedLocale locale("ja_JP.UTF-8");
    EXPECT_EQ(w.InitLanguage(), 1);
    EXPECT_EQ(app().m_aryLang, (std::vector<std::string>{"Basque.lang", "English.lang", "Zulu.lang"}));
    EXPECT_EQ(app().m_sCurLang, "English.lang");
}

} // namespace
} // namespace tessaro::test
