// The engineering and small tool dialogs' controllers: switches, checks, the
// texts handed to the converter, the boxes shown, and the shell seam.
#include "tooldlg_fixture.h"

#include "platform/profile.h"
#include "tessaro/settings/AboutDlg.h"
#include "tessaro/settings/CheckOptViewer.h"
#include "tessaro/settings/ExtraFunction.h"
#include "tessaro/settings/HideFunction.h"
#include "tessaro/settings/HideSwitchPlan.h"
#include "tessaro/settings/ModifyParamDlg.h"
#include "tessaro/settings/SimplyLCMDlg.h"
#include "tessaro/settings/SplashLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the dialog tests that need the application object and the recorded message boxes
// from AppTest; it adds only a flattened view of those boxes.
class ToolDialogTest : public AppTest {
protected:
    // Flattens each recorded box to "caption: text" in the order the boxes were shown, so a whole
    // run of warnings compares against one vector; an empty vector means no box appeared.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const BoxCall& box : m_boxes) {
            out.push_back(box.caption + ": " + box.text);
        }
        return out;
    }
};

// ---- engineering switches ------------------------------------------------------------

TEST_F(ToolDialogTest, SwitchesStartWithIdentificationWriteAndLockDetectionOn) {
    // In a fresh application's hidden parameters only identification writing and lock detection
    // start at 1. A default-constructed dialog mirrors that without loading anything.
    const _HIDE_PARAM& p = app().m_stHideParam;
    EXPECT_EQ(p.m_nWriteIdentify, 1);
    EXPECT_EQ(p.m_nICLockDetect, 1);
    for (INT v :
         {p.m_nICProtection, p.m_nConnect, p.m_nRange, p.m_nSWMode, p.m_nNoSelPackage, p.m_nCoverToDIP,
          p.m_nModifyOption, p.m_OptSwitch, p.m_bK770Mode, p.m_bTrimRCode, p.m_nNoCheckID}) {
        EXPECT_EQ(v, 0);
    }
    const CHideFunction dlg;
    EXPECT_EQ(dlg.m_nWriteIdentify, 1);
    EXPECT_EQ(dlg.m_nICLockDetect, 1);
    EXPECT_EQ(dlg.m_nConnect, 0);
}

// One IC body for the switch loader. hasBody false hands the loader a null body; availableModes
// and optSize fill the body; the three bools say which radio groups start enabled; handedOptSize
// is the option size the dialog ends with.
struct BodyCase {
    const char* name;
    bool hasBody;
    BYTE availableModes;
    DWORD optSize;
    bool parallel, serial, detect;
    ULONG handedOptSize;
};
// Gives gtest the case name to print instead of a byte dump of the struct.
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class HideFunctionBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(HideFunctionBodyTest, LoadsTheBodySwitchesAndEnablesTheRadios) {
    const BodyCase& c = GetParam();
    _stBODYINFO body{};
    body.byAvaiableProgMode = c.availableModes;
    body.nSizeOfOpt = c.optSize;
    // The body asks for programming mode 1. The dialog takes it when a body is present; without a
    // body it reports 2 instead.
    body.bProgMode = 1;
    _HIDE_PARAM hide{};
    // Set in the hidden parameters rather than the body, to show that LoadSwitches copies the
    // software mode whichever body case runs.
    hide.m_nSWMode = 1;
    CHideFunction dlg;
    // Passing nullptr is how the loader learns that no IC is present.
    dlg.LoadSwitches(hide, c.hasBody ? &body : nullptr);
    EXPECT_EQ(dlg.m_nSWMode, 1);
    EXPECT_EQ(dlg.m_bHasVoice, 1);
    // The option size is not always copied. In the cases below, 64 and 17 pass through, while 16
    // and a missing body both come out as 32.
    EXPECT_EQ(dlg.m_OptSize, c.handedOptSize);
    EXPECT_EQ(dlg.IsInitiallyEnabled(CHideFunction::IDC_RADIO_PARALLEL), c.parallel);
    EXPECT_EQ(dlg.IsInitiallyEnabled(CHideFunction::IDC_RADIO_SERIAL), c.serial);
    for (int id : {CHideFunction::IDC_RADIO_DETECT_OPEN, CHideFunction::IDC_RADIO_DETECT_CLOSE,
                   CHideFunction::IDC_RADIO_POR_DISABLE, CHideFunction::IDC_RADIO_POR_ENABLE}) {
        EXPECT_EQ(dlg.IsInitiallyEnabled(id), c.detect) << id;
    }
    EXPECT_EQ(dlg.m_nProgMode, c.hasBody ? 1 : 2);
    // Hex import stays enabled for every body, including no IC at all.
    EXPECT_TRUE(dlg.IsInitiallyEnabled(CHideFunction::IDC_BTN_IMPORT_HEX));
}

// The mode byte maps to the radios as listed: 0 enables only parallel, 1 only serial, 2 both and 3
// neither. The detect and power-on-reset radios follow only whether a body exists.
INSTANTIATE_TEST_SUITE_P(Bodies, HideFunctionBodyTest,
                         ::testing::Values(BodyCase{"NoIc", false, 0, 0, false, false, false, 32},
                                           BodyCase{"ParallelOnly", true, 0, 64, true, false, true, 64},
                                           BodyCase{"SerialOnly", true, 1, 16, false, true, true, 32},
                                           BodyCase{"Both", true, 2, 17, true, true, true, 17},
                                           BodyCase{"Neither", true, 3, 32, false, false, true, 32}),
                         [](const auto& p) { return std::string(p.param.name); });

// writer is the connection state as {connected, writer type, firmware}. An empty funMap1 stands
// for a value that could not be read, and expected is the protection switch value.
struct ProtectionCase {
    const char* name;
    CHideFunction::WriterState writer;
    std::optional<ULONG> funMap1;
    int expected;
};
void PrintTo(const ProtectionCase& c, std::ostream* os) {
    *os << c.name;
}

class ICProtectionTest : public ::testing::TestWithParam<ProtectionCase> {};

// Checks the static mapping, then checks that a dialog holding the result enables both protection
// radios only for values 0 and 1; 2 and 3 leave them greyed.
TEST_P(ICProtectionTest, FollowsTheWriterAndFunMap1) {
    const ProtectionCase& c = GetParam();
    EXPECT_EQ(CHideFunction::ICProtectionFor(c.writer, c.funMap1), c.expected);
    CHideFunction dlg;
    dlg.m_nICProtection = c.expected;
    EXPECT_EQ(dlg.IsInitiallyEnabled(CHideFunction::IDC_RADIO_PROTECT_NO), c.expected < 2);
    EXPECT_EQ(dlg.IsInitiallyEnabled(CHideFunction::IDC_RADIO_PROTECT_YES), c.expected < 2);
}

// Traced: on a Kestrane at 0x012D, 0x0B has bit 2 clear and gives 0, while 0x04 has it set and
// gives 1. The same writer at firmware 261 gives 2, an unreadable map gives 3, and a disconnected
// writer gives 2 whatever the map.
INSTANTIATE_TEST_SUITE_P(
    Writers, ICProtectionTest,
    ::testing::Values(ProtectionCase{"Type3Bit2Clear", {true, writer::WRITER_KESTRANE, 0x012D}, 0x0B, 0},
                      ProtectionCase{"Type3Bit2Set", {true, writer::WRITER_KESTRANE, 0x012D}, 0x04, 1},
                      ProtectionCase{"Type3At261", {true, writer::WRITER_KESTRANE, 261}, 0x04, 2},
                      ProtectionCase{"Type1At13", {true, writer::WRITER_OSTREL_PLUS, 13}, 0x04, 2},
                      ProtectionCase{"Type1At14", {true, writer::WRITER_OSTREL_PLUS, 14}, 0x04, 1},
                      ProtectionCase{
                          "FunMap1Unreadable", {true, writer::WRITER_KESTRANE, 0x012D}, std::nullopt, 3},
                      ProtectionCase{"NotConnected", {false, 3, 0x012D}, 0x04, 2},
                      ProtectionCase{"TypeZero", {true, writer::WRITER_OSTREL, 0x500}, 0x04, 2},
                      ProtectionCase{"Type5", {true, writer::WRITER_BROLT, 1}, 0x00, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// The engineering-mode box stays checked only when the typed password matches exactly, with case
// and trailing spaces counting, and only when the box is being checked.
TEST_F(ToolDialogTest, TheAccessCodeKeepsTheBoxCheckedOnlyWhenTypedFirst) {
    CHideFunction dlg;
    struct {
        bool checked;
        const char* password;
        bool stays;
    } const cases[] = {{true, "", false},        {true, "KV.48", false}, {true, "kv.486", false},
                       {true, "KV.486 ", false}, {true, "KV.486", true}, {false, "KV.486", false}};
    // An empty, truncated, lower-case or space-padded password unchecks the box. An unchecked box
    // never stays, even with the right code.
    for (const auto& c : cases) {
        EXPECT_EQ(dlg.OnChkK770Mode(c.checked, c.password), c.stays) << c.password;
    }
    // Masking starts only with the code's first character, at the first character.
    EXPECT_EQ(dlg.OnUpdateEditPassword("K"), std::optional<bool>(true));
    EXPECT_EQ(dlg.OnUpdateEditPassword("k"), std::optional<bool>(false));
    EXPECT_EQ(dlg.OnUpdateEditPassword("X"), std::optional<bool>(false));
    // More than one character, or none, returns nullopt, so the masking decision is made at the
    // first keystroke only.
    EXPECT_EQ(dlg.OnUpdateEditPassword("KV"), std::nullopt);
    EXPECT_EQ(dlg.OnUpdateEditPassword(""), std::nullopt);
}

// The code is read from the BasicSetting section's EngineeringAccessCode key. Once loaded, it
// replaces the built-in code both for the check and for the first-character masking.
TEST_F(ToolDialogTest, ConfigIniNamesTheAccessCodeThatCounts) {
    const std::string ini =
        m_sandbox->Write("Config.ini", "[BasicSetting]\nEngineeringAccessCode=Zq-77\n").string();
    CHideFunction dlg;
    dlg.LoadAccessCode(ini);
    EXPECT_FALSE(dlg.OnChkK770Mode(true, "KV.486"));
    EXPECT_TRUE(dlg.OnChkK770Mode(true, "Zq-77"));
    EXPECT_EQ(dlg.OnUpdateEditPassword("Z"), std::optional<bool>(true));
    EXPECT_EQ(dlg.OnUpdateEditPassword("K"), std::optional<bool>(false));
    // A file without the key, or with an empty one, keeps the default.
    for (const char* text :
         {"[BasicSetting]\nSW_NAME=Quillon\n", "[BasicSetting]\nEngineeringAccessCode=\n"}) {
        const std::string other = m_sandbox->Write("Other.ini", text).string();
        // Other.ini is rewritten with new text on each pass. Without the flush, the profile layer
        // could serve the previous file's cached value.
        platform::FlushProfileCache();
        dlg.LoadAccessCode(other);
        // With no usable key the built-in code works again, so a reload after a custom code falls
        // back to the default rather than keeping the custom one.
        EXPECT_TRUE(dlg.OnChkK770Mode(true, "KV.486")) << text;
        EXPECT_FALSE(dlg.OnChkK770Mode(true, "")) << text;
    }
}

TEST_F(ToolDialogTest, RequestButtonsSetTheirFlags) {
    // Pairs each request button with the member it raises, as a pointer to member, so one loop can
    // test every flag.
    const std::pair<int, int CHideFunction::*> cases[] = {
        {CHideFunction::IDC_BTN_EXAMINE_INI, &CHideFunction::m_bExamineINI},
        {CHideFunction::IDC_BTN_CMD_MODE, &CHideFunction::m_bCmdMode},
        {CHideFunction::IDC_BTN_MODIFY_IC_PARAM, &CHideFunction::m_bModifyICParam},
        {CHideFunction::IDC_BTN_MODIFY_VDD, &CHideFunction::m_bModifyVdd},
    };
    for (const auto& [button, flag] : cases) {
        // A fresh dialog per button means a flag left set by an earlier button cannot mask one
        // that fails to set.
        CHideFunction dlg;
        dlg.OnRequestButton(button);
        for (const auto& [other, otherFlag] : cases) {
            // Only the pressed button's flag becomes 1; the other three stay 0.
            EXPECT_EQ(dlg.*otherFlag, other == button ? 1 : 0) << button << " " << other;
        }
    }
}

TEST_F(ToolDialogTest, ImportAndSaveAsAskForTheirFiles) {
    std::vector<FileDialogRequest> requests;
    std::optional<std::string> answer = "/data/voice.hex";
    ToolDialogHandlers handlers;
    // Records each request and returns the current answer; a nullopt answer acts as a cancelled
    // dialog.
    handlers.fileDialog = [&](const FileDialogRequest& r) {
        requests.push_back(r);
        return answer;
    };
    // While this object lives, dialogs use these handlers instead of opening a window.
    ScopedToolDialogs scoped(std::move(handlers));
    CHideFunction dlg;
    // Import sets its flag and stores the chosen path. Save-as then does the same with its own
    // flag, reusing the same file-name member.
    ASSERT_TRUE(dlg.OnImportHex());
    EXPECT_EQ(dlg.m_bImportHex, 1);
    EXPECT_EQ(dlg.m_strHexFileName, "/data/voice.hex");
    answer = "/data/voice.bin";
    ASSERT_TRUE(dlg.OnSaveHex());
    EXPECT_EQ(dlg.m_bSaveHexAsBin, 1);
    EXPECT_EQ(dlg.m_strHexFileName, "/data/voice.bin");
    ASSERT_EQ(requests.size(), 2u);
    // Import asks for an existing hex file to open and save-as asks for a bin file to write, which
    // is why mustExist and save differ between the two requests.
    EXPECT_EQ(requests[0].title, "Open Hex File");
    EXPECT_EQ(requests[0].filter, "DSP Hex File (*.hex)|*.hex||");
    EXPECT_EQ(requests[0].defaultExt, "*.hex");
    EXPECT_TRUE(requests[0].mustExist);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[1].title, "Save Hex as Bin File");
    EXPECT_EQ(requests[1].filter, "Binary File (*.bin)|*.bin||");
    EXPECT_TRUE(requests[1].save);

    answer.reset(); // cancelled: nothing requested
    CHideFunction other;
    // A cancelled choice returns false and leaves both flags at 0 and the file name empty.
    EXPECT_FALSE(other.OnImportHex());
    EXPECT_FALSE(other.OnSaveHex());
    EXPECT_EQ(other.m_bImportHex + other.m_bSaveHexAsBin, 0);
    EXPECT_TRUE(other.m_strHexFileName.empty());
}

TEST_F(ToolDialogTest, WithoutHandlersEveryDialogAnswersCancelWithoutAWindow) {
    // With empty handlers no dialog shows a window: RunToolDialog answers IDCANCEL, and file
    // requests come back cancelled.
    ScopedToolDialogs none({});
    CHideFunction hide;
    CExtraFunction extra(app());
    EXPECT_EQ(RunToolDialog(hide), IDCANCEL);
    EXPECT_EQ(RunToolDialog(extra), IDCANCEL);
    EXPECT_FALSE(hide.OnImportHex());
}

// ---- applying the switches --------------------------------------------------------------

struct PlanCase {
    // change is applied to a copy of the loaded dialog. steps holds each expected announcement,
    // with " +dl" appended when the step asks for a fresh download.
    const char* name;
    std::function<void(CHideFunction&)> change;
    std::vector<std::string> steps; // announcement, "+dl" when it downloads again
};
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchPlanTest : public ::testing::TestWithParam<PlanCase> {};

// The dialog as the main window loads it for QZ20M8: an IC, protection readable (0).
CHideFunction Loaded() {
    CHideFunction d;
    d.m_nNoDetectIC = 0;
    d.m_nPowerOnReset = 1;
    d.m_nProgMode = 0;
    return d;
}

TEST_P(SwitchPlanTest, AnnouncesEachChangeInTheTablesOrder) {
    const PlanCase& c = GetParam();
    // before is the dialog as loaded and after is the edited copy; the plan is built from their
    // differences.
    const CHideFunction before = Loaded();
    CHideFunction after = before;
    c.change(after);
    std::vector<std::string> steps;
    // Turns each step into text so the whole plan, including its order, compares as one vector.
    for (const SwitchStep& step : PlanHideFunctionApply(before, after)) {
        steps.push_back(std::string(step.announcement) + (step.downloadAgain ? " +dl" : ""));
    }
    EXPECT_EQ(steps, c.steps);
}

// In these single-change cases "Examine" announces an empty string, and of these only protection,
// check-ID and RCode trim ask for a fresh download. "Several" shows that the plan follows a fixed
// table order, not the order in which the fields were set.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchPlanTest,
    ::testing::Values(
        PlanCase{"Nothing", [](CHideFunction&) {}, {}},
        PlanCase{"DebugOnly", [](CHideFunction& d) { d.m_nSWMode = 1; }, {"S/W Debug Mode"}},
        PlanCase{"Manual", [](CHideFunction& d) { d.m_nConnect = 1; }, {"Non-Auto Connect Mode"}},
        PlanCase{"Protection",
                 [](CHideFunction& d) { d.m_nICProtection = 1; },
                 {"Support Write IC Protection! +dl"}},
        PlanCase{"IdentifyOff", [](CHideFunction& d) { d.m_nWriteIdentify = 0; }, {"Write Identify : off"}},
        PlanCase{"NoCheckId", [](CHideFunction& d) { d.m_nNoCheckID = 1; }, {"Check ID: close +dl"}},
        PlanCase{"RangeByPage", [](CHideFunction& d) { d.m_nRange = 1; }, {"Partial Programming is by Page"}},
        PlanCase{"Examine", [](CHideFunction& d) { d.m_bExamineINI = 1; }, {""}},
        PlanCase{"Trim", [](CHideFunction& d) { d.m_bTrimRCode = 1; }, {"LDO Trim RCode: yes! +dl"}},
        PlanCase{"Several",
                 [](CHideFunction& d) {
                     // The fields are set in an order unlike the expected steps, yet the plan
                     // lists connect mode first and engineering mode last. The VDD request
                     // contributes an empty announcement.
                     d.m_bK770Mode = 1;
                     d.m_nProgMode = 1;
                     d.m_nSWMode = 1;
                     d.m_nPowerOnReset = 0;
                     d.m_bModifyVdd = 1;
                     d.m_nConnect = 1;
                 },
                 {"Non-Auto Connect Mode", "S/W Debug Mode", "Disable Power On Reset between Auto Op",
                  "Set Programming Mode to Serial", "", "Enter K770 engineering mode!"}}),
    [](const auto& p) { return std::string(p.param.name); });

// With no IC the body switches sit at 2, and protection values 2 and 3 mark protection as
// unavailable. Edits to those switches then yield no step at all.
TEST(SwitchPlanGuards, UnavailableSwitchesAreNeverApplied) {
    CHideFunction before;
    before.LoadSwitches(_HIDE_PARAM{}, nullptr); // no IC: the body switches are 2
    for (int protection : {2, 3}) {
        before.m_nICProtection = protection;
        CHideFunction after = before;
        after.m_nICProtection = 1;
        after.m_nNoDetectIC = 1;
        after.m_nPowerOnReset = 1;
        after.m_nProgMode = 1;
        EXPECT_TRUE(PlanHideFunctionApply(before, after).empty()) << protection;
    }
    // The range announcement for value 0 is checked directly.
    EXPECT_STREQ(RangeModeAnnouncement(0), "Partial Programming is by Partial Lock Definition");
}

// ---- IC parameters ---------------------------------------------------------------------

struct ICParamCase {
    // bodyType and voiceSize feed MakeBody. edits are the texts typed for pulse, wait count, voice
    // wait and erase wait, in that order. writes and boxes are the expected converter writes and
    // messages, and ends is what OnOK returns.
    const char* name;
    DWORD bodyType;
    DWORD voiceSize;
    CModifyICParamDlg::Edits edits;
    std::vector<std::pair<std::string, int>> writes;
    std::vector<std::string> boxes; // "caption: text"
    bool ends;
};
void PrintTo(const ICParamCase& c, std::ostream* os) {
    *os << c.name;
}

class ICParamTest : public ToolDialogTest, public ::testing::WithParamInterface<ICParamCase> {};

TEST_P(ICParamTest, ChecksAndWritesInOrder) {
    const ICParamCase& c = GetParam();
    // The application name becomes the caption of the minimum-pulse messages, as the expected
    // "Quillon: ..." boxes show.
    app().m_strAPName = "Quillon";
    FakeConverter converter;
    // "Other" appears in no expected write. "writewait" is lower case here, yet it is read as
    // WriteWait.
    converter.params = {
        {"Other", 9}, {"writewait", 100}, {"WriteWaitCount", 3}, {"VoiceWriteWait", 20}, {"EraseWait", 200}};
    const _stBODYINFO body = MakeBody(c.bodyType, c.voiceSize);
    CModifyICParamDlg dlg(app(), converter.Access());
    dlg.m_pstCurBody = &body;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_dwWritePulse, 100u); // names compare without case
    // Only changed fields are written: "Unchanged" writes nothing and "PulseOnly" writes one line.
    // Writes go in the order WriteWait, WriteWaitCount, EraseWait, VoiceWriteWait, and any refusal
    // writes nothing and makes OnOK return false.
    EXPECT_EQ(dlg.OnOK(c.edits), c.ends);
    EXPECT_EQ(converter.writes, c.writes);
    EXPECT_EQ(BoxTexts(), c.boxes);
}

// The minimum message takes the application name as its caption, while the range message uses
// "Warning".
const std::string kPulse200 = "Quillon: \"pulse time\" is at least 200us";
const std::string kPulseRange = "Warning: WritePulse value must be in the range 1-255.";

// Traced: on body type 2, a pulse of 3 gets the 200us message while 150 passes. On type 1, 3
// passes and 2 gets the 150us message. "0x96" is read as hex 150. Voice wait is checked only when
// voiceSize is nonzero, and erase wait is ignored on type 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ICParamTest,
    ::testing::Values(
        ICParamCase{"Unchanged", 2, 0, {"100", "3", "20", "200"}, {}, {}, true},
        ICParamCase{"PulseOnly", 2, 0, {"150", "3", "20", "200"}, {{"WriteWait=150", 1}}, {}, true},
        ICParamCase{
            "AllFour",
            2,
            64,
            {"150", "7", "30", "250"},
            {{"WriteWait=150", 1}, {"WriteWaitCount=7", 1}, {"EraseWait=250", 1}, {"VoiceWriteWait=30", 1}},
            {},
            true},
        ICParamCase{"VoiceIgnoredWithoutVoiceArea", 2, 0, {"100", "3", "2", "200"}, {}, {}, true},
        ICParamCase{"FlashPulseTooShort", 2, 0, {"3", "3", "20", "200"}, {}, {kPulse200}, false},
        ICParamCase{"OtpAcceptsThree", 1, 0, {"3", "3", "20", "200"}, {{"WriteWait=3", 1}}, {}, true},
        ICParamCase{"OtpTwoTooShort",
                    1,
                    0,
                    {"2", "3", "20", "200"},
                    {},
                    {"Quillon: \"pulse time\" is at least 150us"},
                    false},
        ICParamCase{"PulseZero", 2, 0, {"0", "3", "20", "200"}, {}, {kPulseRange}, false},
        ICParamCase{"Pulse256", 2, 0, {"256", "3", "20", "200"}, {}, {kPulseRange}, false},
        ICParamCase{"PulseNotANumber",
                    2,
                    0,
                    {"1a", "3", "20", "200"},
                    {},
                    {"Warning: The field \"WritePulse\" holds \"1a\", which is not a number !"},
                    false},
        ICParamCase{"PulseEmpty",
                    2,
                    0,
                    {"", "3", "20", "200"},
                    {},
                    {"Warning: The field \"WritePulse\" holds \"\", which is not a number !"},
                    false},
        ICParamCase{
            "PulseWithItsHexMark", 2, 0, {"0x96", "3", "20", "200"}, {{"WriteWait=150", 1}}, {}, true},
        ICParamCase{"VoiceNotANumber",
                    1,
                    64,
                    {"100", "3", "zz", "200"},
                    {},
                    {"Warning: The field \"VoiceWriteWait\" holds \"zz\", which is not a number !"},
                    false},
        ICParamCase{"EraseZero",
                    2,
                    0,
                    {"100", "3", "20", "0"},
                    {},
                    {"Warning: EraseWait value must be in the range 1-255."},
                    false},
        ICParamCase{"EraseTooShort", 3, 0, {"100", "3", "20", "3"}, {}, {kPulse200}, false},
        ICParamCase{"EraseIgnoredOnOtp", 1, 0, {"100", "3", "20", "0"}, {}, {}, true},
        ICParamCase{"VoiceTooShort",
                    1,
                    64,
                    {"100", "3", "2", "200"},
                    {},
                    {"Quillon: \"pulse time\" is at least 150us"},
                    false},
        ICParamCase{"WaitCountTooBig",
                    2,
                    0,
                    {"150", "70000", "20", "200"},
                    {},
                    {"Warning: WriteWaitCount value must be in the range 0-65535."},
                    false},
        ICParamCase{"WaitCountNotANumber",
                    2,
                    0,
                    {"150", "x", "20", "200"},
                    {},
                    {"Warning: The field \"WriteWaitCount\" holds \"x\", which is not a number !"},
                    false},
        ICParamCase{
            "WaitCountTop", 2, 0, {"100", "65535", "20", "200"}, {{"WriteWaitCount=65535", 1}}, {}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Types 1 to 5 have names, while 0 and 6 read as unknown. Erase wait is editable only for types 2
// to 4, and voice wait stays disabled for every body MakeBody builds from the type alone.
TEST_F(ToolDialogTest, ICKindAndEnablingFollowTheBody) {
    const std::pair<DWORD, const char*> kinds[] = {
        {0, "Unknown MCU Type"}, {1, "OTP"},    {2, "Flash"},           {3, "Flash"},
        {4, "Memory"},           {5, "Memory"}, {6, "Unknown MCU Type"}};
    for (const auto& [type, kind] : kinds) {
        EXPECT_STREQ(CModifyICParamDlg::ICKindName(type), kind);
        FakeConverter converter;
        const _stBODYINFO body = MakeBody(type);
        CModifyICParamDlg dlg(app(), converter.Access());
        dlg.m_pstCurBody = &body;
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_EQ(dlg.InitialText(CModifyICParamDlg::IDC_IC_KIND), kind);
        EXPECT_EQ(dlg.IsEditEnabled(CModifyICParamDlg::IDC_ERASE_WAIT), type >= 2 && type <= 4) << type;
        EXPECT_FALSE(dlg.IsEditEnabled(CModifyICParamDlg::IDC_VOICE_WRITE_WAIT));
    }
}

// Neither dialog has m_pstCurBody set, so each init refuses with the same "open a file" warning
// and nothing is written.
TEST_F(ToolDialogTest, ParameterDialogsWithoutAnIcEndAtOnce) {
    FakeConverter converter;
    CModifyICParamDlg params(app(), converter.Access());
    CModifyVDDDlg voltages(app(), converter.Access());
    EXPECT_FALSE(params.OnInitDialog());
    EXPECT_FALSE(voltages.OnInitDialog());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Warning: Please open a file firstly !",
                                                    "Warning: Please open a file firstly !"}));
    EXPECT_TRUE(converter.writes.empty());
}

// ---- voltages ------------------------------------------------------------------------------

struct VoltageCase {
    // edits are the ten texts, whole part then tenths, for program VDD, program VPP, verify VDD,
    // verify VPP and trim. writes are the expected converter writes, and errors is explained
    // beside it.
    const char* name;
    CModifyVDDDlg::Edits edits;
    std::vector<std::pair<std::string, int>> writes;
    std::string errors; // the box's lines after "Input Error..\n"; empty: no box
};
void PrintTo(const VoltageCase& c, std::ostream* os) {
    *os << c.name;
}

class VoltageTest : public ToolDialogTest, public ::testing::WithParamInterface<VoltageCase> {};

// The edits as QZ20M8 opens them: 5.0, 6.5, 5.0, 6.5, no trim.
CModifyVDDDlg::Edits Base() {
    return {"5", "0", "6", "5", "5", "0", "6", "5", "", ""};
}
// Returns the base edits with one or two fields replaced through pointers to members; a null
// field2 means only one change.
CModifyVDDDlg::Edits With(std::string CModifyVDDDlg::Edits::*field, const char* text,
                          std::string CModifyVDDDlg::Edits::*field2 = nullptr, const char* text2 = "") {
    CModifyVDDDlg::Edits e = Base();
    e.*field = text;
    if (field2 != nullptr) {
        e.*field2 = text2;
    }
    return e;
}
using E = CModifyVDDDlg::Edits;
// The base edits encoded as whole volts times 256 plus the tenths digit: 5.0 gives 1280 (0x0500)
// and 6.5 gives 6*256+5 = 1541 (0x0605), each written with second value 1.
const std::vector<std::pair<std::string, int>> kBaseWrites = {
    {"ProgramVDD=1280", 1}, {"ProgramVPP=1541", 1}, {"VerifyVDD=1280", 1}, {"VerifyVPP=1541", 1}};
// Builds expected writes from the base. An entry in replace whose key, the text before '=',
// matches a base entry takes its place; a negative second value drops that entry; extra entries go
// after all four.
std::vector<std::pair<std::string, int>>
Writes(std::initializer_list<std::pair<std::string, int>> replace,
       std::initializer_list<std::pair<std::string, int>> extra = {}) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& w : kBaseWrites) {
        bool replaced = false;
        for (const auto& r : replace) {
            // Keys compare only up to '=', so {"ProgramVDD", -1} with no value still matches
            // "ProgramVDD=1280".
            if (r.first.substr(0, r.first.find('=')) == w.first.substr(0, w.first.find('='))) {
                if (r.second >= 0) {
                    out.push_back(r);
                }
                replaced = true;
            }
        }
        if (!replaced) {
            out.push_back(w);
        }
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Every accepted voltage is written even when others are refused. A refusal lists each bad field
// on its own line in one Warning box and makes OnOK return false.
TEST_P(VoltageTest, WritesAcceptedValuesAndListsRejectedOnes) {
    const VoltageCase& c = GetParam();
    FakeConverter converter;
    // These values match the base edits, yet "Unchanged" still writes all four, unlike the IC
    // parameter dialog. "verifyvdd" is lower case here, yet it is read as VerifyVDD.
    converter.params = {
        {"ProgramVDD", 0x0500}, {"ProgramVPP", 0x0605}, {"verifyvdd", 0x0500}, {"VerifyVPP", 0x0605}};
    const _stBODYINFO body = MakeBody(2);
    CModifyVDDDlg dlg(app(), converter.Access());
    dlg.m_pstCurBody = &body;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.OnOK(c.edits), c.errors.empty());
    EXPECT_EQ(converter.writes, c.writes);
    if (c.errors.empty()) {
        EXPECT_TRUE(m_boxes.empty());
    } else {
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].caption, "Warning");
        EXPECT_EQ(m_boxes[0].text, "Input Error..\n" + c.errors);
    }
}

// Traced against the limits: VDD takes 2.1 to 7.0 (2.1 gives 513, 7.0 gives 1792), and VPP refuses
// 0.0 and 14.1 but takes 14.0 (3584). Trim takes 1 to 10 and is written as TrimRCVDD with second
// value 0 (10.0 gives 2560). "A", "b" and "15" are refused as tenths, and so are tenths without a
// whole part.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoltageTest,
    ::testing::Values(
        VoltageCase{"Unchanged", Base(), kBaseWrites, ""},
        VoltageCase{"ProgramVdd20", With(&E::programVddInt, "2"), Writes({{"ProgramVDD", -1}}),
                    "ProgramVDD range is 2.1V ~ 7V\n"},
        VoltageCase{"ProgramVdd21", With(&E::programVddInt, "2", &E::programVddDec, "1"),
                    Writes({{"ProgramVDD=0513", 1}}), ""},
        VoltageCase{"ProgramVdd70", With(&E::programVddInt, "7"), Writes({{"ProgramVDD=1792", 1}}), ""},
        VoltageCase{"ProgramVdd71", With(&E::programVddInt, "7", &E::programVddDec, "1"),
                    Writes({{"ProgramVDD", -1}}), "ProgramVDD range is 2.1V ~ 7V\n"},
        VoltageCase{"ProgramVpp140", With(&E::programVppInt, "14", &E::programVppDec, "0"),
                    Writes({{"ProgramVPP=3584", 1}}), ""},
        VoltageCase{"ProgramVpp141", With(&E::programVppInt, "14", &E::programVppDec, "1"),
                    Writes({{"ProgramVPP", -1}}), "ProgramVPP range is 0.1V ~ 14V\n"},
        VoltageCase{"VerifyVdd20", With(&E::verifyVddInt, "2"), Writes({{"VerifyVDD", -1}}),
                    "VerifyVDD range is 2.1V ~ 7V\n"},
        VoltageCase{"VerifyVpp00", With(&E::verifyVppInt, "0", &E::verifyVppDec, "0"),
                    Writes({{"VerifyVPP", -1}}), "VerifyVPP range is 0.1V ~ 14V\n"},
        VoltageCase{"TrimWholeOnly", With(&E::trimInt, "5"), Writes({}, {{"TrimRCVDD=1280", 0}}), ""},
        VoltageCase{"TrimTenthsOnly", With(&E::trimDec, "5"), Writes({}), "TrimVDD range is 1V ~ 10V\n"},
        VoltageCase{"Trim100", With(&E::trimInt, "10", &E::trimDec, "0"), Writes({}, {{"TrimRCVDD=2560", 0}}),
                    ""},
        VoltageCase{"Trim101", With(&E::trimInt, "10", &E::trimDec, "1"), Writes({}),
                    "TrimVDD range is 1V ~ 10V\n"},
        VoltageCase{"TrimTenths15", With(&E::trimInt, "5", &E::trimDec, "15"), Writes({}),
                    "TrimVDD range is 1V ~ 10V\n"},
        VoltageCase{"HexTenths", With(&E::programVddDec, "A"), Writes({{"ProgramVDD", -1}}),
                    "ProgramVDD range is 2.1V ~ 7V\n"},
        VoltageCase{"TwoRejected", With(&E::programVddInt, "9", &E::verifyVppDec, "b"),
                    Writes({{"ProgramVDD", -1}, {"VerifyVPP", -1}}),
                    "ProgramVDD range is 2.1V ~ 7V\nVerifyVPP range is 0.1V ~ 14V\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// An OK that writes one voltage and refuses another keeps the dialog open; the voltage
// written stays written whatever ends the dialog, and the dialog says so.
TEST_F(ToolDialogTest, AVoltageWrittenBeforeARefusalIsKnown) {
    FakeConverter converter;
    // VPP at 0 leaves only the two VDD fields live, as the next test checks.
    converter.params = {{"ProgramVDD", 0x0500}, {"ProgramVPP", 0}, {"VerifyVDD", 0x0500}, {"VerifyVPP", 0}};
    const _stBODYINFO body = MakeBody(2);
    CModifyVDDDlg dlg(app(), converter.Access());
    dlg.m_pstCurBody = &body;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_FALSE(dlg.Written());
    // Program VDD 9.0 is out of range and refused, while verify VDD 4.5 is accepted and written as
    // 4*256+5 = 1029 before OnOK returns false.
    EXPECT_FALSE(dlg.OnOK({"9", "0", "", "", "4", "5", "", "", "", ""}));
    EXPECT_EQ(converter.writes, (std::vector<std::pair<std::string, int>>{{"VerifyVDD=1029", 1}}));
    // Written() reports that the converter has already changed, so the caller can tell whatever
    // closes the dialog next.
    EXPECT_TRUE(dlg.Written());
}

TEST_F(ToolDialogTest, AVoltageTheIcLacksIsNeitherCheckedNorWritten) {
    FakeConverter converter;
    converter.params = {{"ProgramVDD", 0x0500}, {"ProgramVPP", 0}, {"VerifyVDD", 0x0500}, {"VerifyVPP", 0}};
    const _stBODYINFO body = MakeBody(2);
    CModifyVDDDlg dlg(app(), converter.Access());
    dlg.m_pstCurBody = &body;
    ASSERT_TRUE(dlg.OnInitDialog());
    // VPP at 0 in the converter disables both VPP fields, VDD stays editable, and the trim field
    // opens empty.
    for (int id : {CModifyVDDDlg::IDC_PROGRAM_VPP_INT, CModifyVDDDlg::IDC_PROGRAM_VPP_DEC,
                   CModifyVDDDlg::IDC_VERIFY_VPP_INT, CModifyVDDDlg::IDC_VERIFY_VPP_DEC}) {
        EXPECT_FALSE(dlg.IsEditEnabled(id)) << id;
    }
    EXPECT_TRUE(dlg.IsEditEnabled(CModifyVDDDlg::IDC_VERIFY_VDD_INT));
    EXPECT_EQ(dlg.InitialText(CModifyVDDDlg::IDC_TRIM_INT), "");
    // Empty VPP texts are neither checked nor written; VDD 5.0 and 5.1 go out as 1280 and 1281.
    EXPECT_TRUE(dlg.OnOK({"5", "0", "", "", "5", "1", "", "", "", ""}));
    EXPECT_EQ(converter.writes,
              (std::vector<std::pair<std::string, int>>{{"ProgramVDD=1280", 1}, {"VerifyVDD=1281", 1}}));
    // Length limits per field: two characters for a whole part and one for tenths, while the trim
    // tenths field reports 0.
    EXPECT_EQ(CModifyVDDDlg::MaxChars(CModifyVDDDlg::IDC_PROGRAM_VDD_INT), 2);
    EXPECT_EQ(CModifyVDDDlg::MaxChars(CModifyVDDDlg::IDC_VERIFY_VPP_DEC), 1);
    EXPECT_EQ(CModifyVDDDlg::MaxChars(CModifyVDDDlg::IDC_TRIM_DEC), 0);
}

// ---- About -------------------------------------------------------------------------------------

TEST_F(ToolDialogTest, AboutShowsTheDriverTheFirmwareAndTheWriterId) {
    // Sets the name so the title reads "About Quillon".
    app().m_strAPName = "Quillon";
    // Only the second and third values reach the driver text, joined by a dash.
    _DRIVER_INFO driver{7, 20241212, 1200};
    About about(app());
    about.m_pstDriverInfo = &driver;
    about.m_strWriterType = "Kestrane";
    EXPECT_EQ(about.Title(), "About Quillon");
    EXPECT_EQ(about.DriverText(), "20241212-1200");
    struct {
        DWORD fw;
        BYTE minor;
        const char* text;
    } const firmware[] = {{0xE50A, 0x13, "Kestrane E50A_13"},
                          {0x012D, 0, "Kestrane 012D"},
                          {0x0A, 0x05, "Kestrane 000A_05"},
                          {0, 0x13, "Kestrane N/A"}};
    // Firmware shows as four zero-padded hex digits, plus "_" and a two-digit minor only when the
    // minor is nonzero: 0x0A with 5 gives "000A_05" and 0x012D with 0 gives "012D". Firmware 0
    // gives "N/A" whatever the minor.
    for (const auto& f : firmware) {
        about.m_dwHWVer = f.fw;
        about.m_byMinVer = f.minor;
        EXPECT_EQ(about.FirmwareText(), f.text);
    }
    about.m_strWriterType = "???";
    about.m_dwHWVer = 0;
    EXPECT_EQ(about.FirmwareText(), "??? N/A");

    // Fills the 20 ID bytes with 0 to 9 twice and sets the last to 12. The IDs print in groups of
    // four bytes, each byte in decimal, so the last group reads "67812".
    for (int i = 0; i < 20; ++i) {
        about.m_byWriterID[i] = static_cast<BYTE>(i % 10);
    }
    about.m_byWriterID[19] = 12;
    const std::pair<DWORD, const char*> ids[] = {{3, "0123-4567-8901-2345-67812"},
                                                 {5, "0123-4567-8901-2345-67812"},
                                                 {1, "N/A"},
                                                 {0, "N/A"},
                                                 {4, "N/A"}};
    // Only writer types 3 and 5 show the ID; 0, 1 and 4 show "N/A".
    for (const auto& [type, text] : ids) {
        about.m_dwWriterType = type;
        EXPECT_EQ(about.WriterIdText(), text) << type;
    }
}

// ---- Varrowe locator ------------------------------------------------------------------------------

class VarroweTest : public ToolDialogTest {
protected:
    // Each test gets a Config.ini holding an earlier path, and a job file name with a space and
    // quotes, so the tests can check that the name reaches the program unaltered.
    void SetUp() override {
        ToolDialogTest::SetUp();
        app().m_strConfigINI =
            m_sandbox->Write("Config.ini", "[OPTIONVIEW_EXE]\nPath=/old/Varrowe\n").string();
        app().m_strFileName = "/srv/job files/my \"board\".MTP";
    }
    // Reads the remembered path back from the file. The cache is flushed first because the dialog
    // has written the file since it was last read.
    std::string RememberedPath() {
        platform::FlushProfileCache();
        return ::GetPrivateProfileString("OPTIONVIEW_EXE", "Path", "<none>", app().m_strConfigINI);
    }
};

// The chosen folder may be the project folder or its BIN folder, with or without a trailing slash,
// and the BIN folder and the program name match in any case.
TEST_F(VarroweTest, FindsTheProgramInTheBinFolderWithoutRegardToCase) {
    struct {
        const char* program; // below the root
        const char* chosen;  // the folder the user names, below the root
    } const cases[] = {{"tam/BIN/Varrowe", "tam"},
                       {"tam/BIN/Varrowe", "tam/BIN"},
                       {"tam/BIN/Varrowe", "tam/BIN/"},
                       {"tam/bin/varrowe", "tam"},
                       {"tam/Bin/VARROWE", "tam/Bin"}};
    for (const auto& c : cases) {
        // Cleared on each pass so only this case's spelling of the path exists on disk.
        fs::remove_all(m_sandbox->Root() / "tam");
        const fs::path program = m_sandbox->Write(c.program, "#!/bin/sh\n");
        const auto found = CCheckOptViewer::FindProgram((m_sandbox->Root() / c.chosen).string());
        ASSERT_TRUE(found.has_value()) << c.chosen;
        EXPECT_TRUE(fs::equivalent(*found, program)) << c.chosen;
    }
    fs::remove_all(m_sandbox->Root() / "tam");
    // Neither a different program inside BIN nor the right name outside BIN is found, and neither
    // is an empty folder path.
    m_sandbox->Write("tam/BIN/Other", "");
    m_sandbox->Write("tam/Varrowe", ""); // not in BIN
    EXPECT_FALSE(CCheckOptViewer::FindProgram((m_sandbox->Root() / "tam").string()));
    EXPECT_FALSE(CCheckOptViewer::FindProgram(""));
}

// Pointing at a folder that does not exist makes OnOk empty the remembered path, show one warning
// and start nothing.
TEST_F(VarroweTest, AMissingProgramClearsTheRememberedPathAndSaysSo) {
    ShellRecorder shell;
    CCheckOptViewer dlg(app());
    dlg.m_strFolder = (m_sandbox->Root() / "nothing").string();
    dlg.OnOk();
    EXPECT_EQ(RememberedPath(), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Warning: Can not find Varrowe.exe."});
    EXPECT_TRUE(shell.started.empty());
}

// The folder dialog returns the project folder. OnOk then finds the program in its BIN folder,
// stores its full path in Config.ini, and starts it with the open job file as its one argument.
TEST_F(VarroweTest, AFoundProgramIsRememberedAndStartedWithTheFile) {
    ShellRecorder shell;
    const fs::path program = m_sandbox->Write("tam/BIN/Varrowe", "#!/bin/sh\n");
    std::vector<std::string> titles;
    ToolDialogHandlers handlers;
    // Records the title asked for and answers with the project folder.
    handlers.folderDialog = [&](const std::string& title) {
        titles.push_back(title);
        return std::optional<std::string>((m_sandbox->Root() / "tam").string());
    };
    ScopedToolDialogs scoped(std::move(handlers));
    CCheckOptViewer dlg(app());
    ASSERT_TRUE(dlg.OnBtnPath());
    EXPECT_EQ(titles, std::vector<std::string>{"Select project location..."});
    dlg.OnOk();
    EXPECT_EQ(RememberedPath(), program.string());
    ASSERT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shell.started[0].first, program.string());
    EXPECT_EQ(shell.started[0].second, std::vector<std::string>{app().m_strFileName});
    EXPECT_TRUE(m_boxes.empty());
}

// ---- trim switch, simple LCD -----------------------------------------------------------------------

TEST_F(ToolDialogTest, TheTrimChoiceComesFromTheWindowOrTheConverter) {
    struct {
        int switchTrimIC;
        ULONG converter;
        int choice;
    } const cases[] = {{-1, 0, 0}, {-1, 1, 1}, {-1, 7, 1}, {1, 1, 0}, {0, 0, 1}};
    // ChoiceFor: a switch of -1 defers to the converter, where 0 gives choice 0 and any nonzero
    // value gives 1. A set switch is inverted, 1 to 0 and 0 to 1, and SwitchFor inverts back. A
    // new dialog starts at -1.
    for (const auto& c : cases) {
        EXPECT_EQ(CExtraFunction::ChoiceFor(c.switchTrimIC, c.converter), c.choice)
            << c.switchTrimIC << " " << c.converter;
    }
    EXPECT_EQ(CExtraFunction::SwitchFor(0), 1);
    EXPECT_EQ(CExtraFunction::SwitchFor(1), 0);
    EXPECT_EQ(CExtraFunction(app()).Title(), "Extra Function");
    EXPECT_EQ(CExtraFunction(app()).m_bTrimIC, -1);
}

TEST_F(ToolDialogTest, TheLcdSettingByteRoundTrips) {
    struct {
        BYTE in;
        int choice; // -1: as opened, 0: all "Yes", 1: all "No"
        BYTE out;
    } const cases[] = {
        {0xFF, -1, 0xFE}, {0xE1, 1, 0xE0}, {0x00, 0, 0x1E}, {0x1F, -1, 0x1E}, {0xA5, -1, 0xA4}};
    // The choices move bits 1 to 4 (mask 0x1E): all "Yes" sets them, all "No" clears them, and bit
    // 0 comes out clear in every case here. 0xFF opens with every choice at 0 and returns 0xFE,
    // 0xA5 returns 0xA4, and 0xE1 with every "No" returns 0xE0.
    for (const auto& c : cases) {
        CSimplyLCMDlg dlg(app(), c.in, "LINE 7");
        dlg.OnInitDialog();
        // 0xFF is the one input checked to open with every choice at 0.
        if (c.in == 0xFF) {
            for (const auto& choice : CSimplyLCMDlg::kChoices) {
                EXPECT_EQ(dlg.*choice.member, 0);
            }
        }
        if (c.choice >= 0) {
            for (const auto& choice : CSimplyLCMDlg::kChoices) {
                dlg.*choice.member = c.choice;
            }
        }
        dlg.OnOK();
        EXPECT_EQ(dlg.GetLCMResult(), c.out) << int(c.in);
    }
}

// Names longer than 15 characters are cut to 15, both when given to the constructor and when
// typed.
TEST_F(ToolDialogTest, TheProductNameKeepsFifteenCharactersAndThePreviewFollowsTheChoices) {
    CSimplyLCMDlg dlg(app(), 0x1E, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(dlg.GetProductName(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(dlg.OnChangeProductname("0123456789abcdef"), "0123456789abcde");
    dlg.OnInitDialog();
    // With 0x1E every choice opens as 0, so the logo shows and five pieces are drawn.
    auto preview = dlg.DrawPreview();
    EXPECT_TRUE(preview.logo);
    std::vector<std::string> texts;
    for (const auto& piece : preview.pieces) {
        // Each piece becomes text@line, with "+" when it continues the previous piece on the same
        // line.
        texts.push_back(piece.text + "@" + std::to_string(piece.line) + (piece.follows ? "+" : ""));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"0123456789abcde@0", "E+P+V+@2", "Lock@2+", "Checksum: XXXX@3",
                                               "VerifyCod: XXXX@4"}));
    // The product name is drawn in 0xA000A0 and the lock text in kRed.
    EXPECT_EQ(preview.pieces[0].rgb, 0xA000A0u);
    EXPECT_EQ(preview.pieces[2].rgb, CSimplyLCMDlg::kRed);
    // Setting these three choices to 1 drops the logo and the setting and checksum lines, leaving
    // the name and the verify code.
    dlg.m_nShowOrvaneLogo = 1;
    dlg.m_nShowSmartSetting = 1;
    dlg.m_nShowChecksum = 1;
    preview = dlg.DrawPreview();
    EXPECT_FALSE(preview.logo);
    ASSERT_EQ(preview.pieces.size(), 2u);
    EXPECT_EQ(preview.pieces[1].text, "VerifyCod: XXXX");
}

TEST(SplashLayoutTest, TheWindowIsCentredWithTheBarBelowThePicture) {
    EXPECT_EQ(SplashLayout::ProgressHeight(), 17);
    // The window is the picture plus the bar, centred: x = (1920-400)/2 = 760, height = 228+17 =
    // 245, and y = (1080-245)/2 = 417 with the half dropped. The bar spans the full width from the
    // picture's bottom edge at y 228.
    EXPECT_EQ(SplashLayout::Window(400, 228, 1920, 1080), (SplashLayout::Rect{760, 417, 400, 245}));
    EXPECT_EQ(SplashLayout::Bar(400, 228), (SplashLayout::Rect{0, 228, 400, 17}));
    // The bar height is static and shared by all layouts, so it is put back to the default to keep
    // later tests at 17.
    SplashLayout::SetProgressHeight(30);
    EXPECT_EQ(SplashLayout::Window(400, 228, 800, 600).height, 258);
    SplashLayout::SetProgressHeight(SplashLayout::kDefaultProgressHeight);
    // Only the low 16 bits count, so 0x10064 becomes 0x64 = 100.
    EXPECT_EQ(SplashLayout::Range16(0x10064), 100);
}

// Each step in order on one bar: whether it asks for a repaint, and the value then shown.
TEST(SplashLayoutTest, TheBarRedrawsOnlyWhenItsValueChanges) {
    enum Kind { kPos, kRange };
    struct Step {
        Kind kind;
        int a;
        int b;
        bool redraw;
        int value;
    };
    // In the range steps, 0x10000..0x10032 reduces to 0..50, the range already set, so no redraw
    // follows. The reversed range after it then shows 9.
    const Step steps[] = {
        {kPos, 0, 0, false, 0},               // a new bar already shows 0
        {kPos, 1, 0, true, 1},                //
        {kPos, 1, 0, false, 1},               // the same percentage from the next driver line
        {kPos, 100, 0, true, 100},            // the upper end is a value
        {kPos, 101, 0, false, 100},           // beyond the range: not taken
        {kPos, -1, 0, false, 100},            //
        {kRange, 0, 100, false, 100},         // the same range
        {kRange, 0, 50, true, -1},            // the value falls outside: the bar empties
        {kPos, -1, 0, false, -1},             // below the range, even though the empty bar holds it
        {kPos, 0, 0, true, 0},                //
        {kRange, 0x10000, 0x10032, false, 0}, // as the 16-bit values the bar keeps
        {kRange, 10, 5, true, 9},             // upper below lower: lower is the one value
        {kPos, 10, 0, true, 10},              //
        {kPos, 5, 0, false, 10},              //
    };
    // One bar carries through every step, so each expectation depends on the state left by the
    // steps before it.
    SplashProgress bar;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        // SetPos and SetRange each return whether a repaint is needed.
        const bool redraw = s.kind == kPos ? bar.SetPos(s.a) : bar.SetRange(s.a, s.b);
        EXPECT_EQ(redraw, s.redraw) << "step " << i;
        EXPECT_EQ(bar.Value(), s.value) << "step " << i;
    }
}

// ---- the shell seam --------------------------------------------------------------------------------

TEST(ShellSeamTest, XdgOpenStatusesMapToShellResults) {
    // Of the statuses listed, only 3 is remapped, to 31; 0 becomes SHELL_RESULT_OK and the others
    // pass through unchanged.
    const std::pair<int, int> cases[] = {{0, SHELL_RESULT_OK}, {3, 31}, {2, 2}, {1, 1}, {4, 4}};
    for (const auto& [status, result] : cases) {
        EXPECT_EQ(ShellResultFromXdgOpenStatus(status), result) << status;
    }
    EXPECT_TRUE(ShellSucceeded(SHELL_RESULT_OK));
    // 31 counts as failure.
    EXPECT_FALSE(ShellSucceeded(31));
}

// Fixture that runs the real shell calls against programs written into the sandbox.
class RealShellTest : public AppTest {
protected:
    // A stub program in a folder of its own that writes its arguments, one per line.
    fs::path Stub(const std::string& name, const std::string& body) {
        // Every stub lands in the sandbox's stubs folder, which the document test later makes the
        // whole PATH.
        const fs::path file = m_sandbox->Write(fs::path("stubs") / name, "#!/bin/sh\n" + body);
        // Owner read, write and execute, so the script can be run as a program.
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    // The polling loop below treats empty text as not yet written.
    std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(RealShellTest, ProgramsGetTheirArgumentsIntactAndDocumentsTheOpenersResult) {
    const fs::path out = m_sandbox->Root() / "args.txt";
    const fs::path program =
        Stub("Varrowe", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + "'\n");
    // Spaces, quotes and a semicolon: a single intact line in args.txt shows the name was passed
    // as one argument, neither split nor interpreted by a shell.
    const std::string file = "/srv/job files/my \"board\"; rm -rf x.MTP";
    EXPECT_EQ(StartProgramForReal(program.string(), {file}), SHELL_RESULT_OK);
    // The start can return before the stub has written, so the file is polled every 10 ms for up
    // to 500 tries, about five seconds.
    for (int i = 0; i < 500 && Read(out).empty(); ++i) {
        ::usleep(10000);
    }
    EXPECT_EQ(Read(out), file + "\n");
    // A path that does not exist gives not-found.
    EXPECT_EQ(StartProgramForReal((m_sandbox->Root() / "none").string(), {}), SHELL_ERR_FILE_NOT_FOUND);

    // Documents: the opener is found on PATH; its exit status decides.
    const fs::path doc = m_sandbox->Write("Manual/guide(1252).pdf", "%PDF-1.4\n");
    ScopedEnv env;
    // The stubs folder is the entire PATH, so the only xdg-open found is the stub.
    env.Set("PATH", (m_sandbox->Root() / "stubs").string());
    for (const auto& [status, result] : {std::pair{0, SHELL_RESULT_OK}, {3, 31}, {4, 4}}) {
        // Rewritten on each pass to exit with the given status; the result follows the same
        // mapping as ShellResultFromXdgOpenStatus.
        Stub("xdg-open", "exit " + std::to_string(status) + "\n");
        EXPECT_EQ(OpenDocumentForReal(doc.string()), result) << status;
    }
    // A missing document gives not-found whatever the opener would do.
    EXPECT_EQ(OpenDocumentForReal((m_sandbox->Root() / "missing.pdf").string()), SHELL_ERR_FILE_NOT_FOUND);
    fs::remove(m_sandbox->Root() / "stubs" / "xdg-open");
    // With the stub removed, PATH holds no opener at all.
    EXPECT_EQ(OpenDocumentForReal(doc.string()), SHELL_ERR_NO_ASSOCIATION); // no opener at all
}

TEST_F(RealShellTest, TheSeamReplacesTheRealCalls) {
    {
        // The recorder answers every call with 31 and records it, so nothing real is opened or
        // started while it lives.
        ShellRecorder shell(31);
        EXPECT_EQ(ShellOpenDocument("/x/guide.pdf"), 31);
        EXPECT_EQ(ShellStartProgram("/x/sollum", {}), 31);
        EXPECT_EQ(shell.opened, std::vector<std::string>{"/x/guide.pdf"});
        ASSERT_EQ(shell.started.size(), 1u);
        EXPECT_EQ(shell.started[0].first, "/x/sollum");
    }
    // Once the recorder is gone the call reaches the real implementation, which finds no such
    // file.
    EXPECT_EQ(ShellOpenDocument((m_sandbox->Root() / "missing.pdf").string()), SHELL_ERR_FILE_NOT_FOUND);
}

} // namespace
} // namespace tessaro::test
