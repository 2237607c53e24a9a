// The smart-programming dialog's controllers without a window, over shipped ICs:
// the operation lists and their questions, the area table, the partial preset, the
// firmware gate, the security fields, the Set Writer and Auto runs on their worker
// (with a host double), closing, counters and the writer messages.
#include "smart_dialog_fixture.h"

#include "../support/named_case.h"
#include "common/ByteOrder.h"
#include "tessaro/settings/RangeList.h"
#include "tessaro/settings/SmartDialogRules.h"
#include "tessaro/settings/SmartWriterRun.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/SecurityCode.h"

namespace tessaro::test {
namespace {

using quillon_test::PrintTo;

// The exact box texts that the Lock questions and the self-lock warning show; the tests compare
// them whole.
constexpr char kSelfLock[] =
    "This IC can not execute Lock separately, and the burning action will be locked automatically.";
constexpr char kNoProgramming[] = "No programming operation detected, confirm lock operation?";
constexpr char kEmptyProm[] = "Detected that PROM is empty, confirm lock operation?";

// ---- lists -------------------------------------------------------------------------------

struct OfferCase {
    const char* name;
    const char* ic;
    std::vector<SmartOp> offered;
    std::vector<SmartOp> notOffered;
};

// Runs one opening per shipped IC and checks only the list of available operations.
class SmartOffers : public SmartDialogTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(SmartOffers, AvailableListFollowsTheIcKind) {
    const OfferCase& c = GetParam();
    Open(c.ic);
    const auto ops = rules->Available();
    // RowOf returns -1 for an operation that is missing, so presence and absence are both tested
    // through the row index.
    for (SmartOp op : c.offered)
        EXPECT_NE(RowOf(ops, op), -1) << static_cast<int>(op);
    for (SmartOp op : c.notOffered)
        EXPECT_EQ(RowOf(ops, op), -1) << static_cast<int>(op);
    // The view's all-operations list must have exactly one row for each available operation.
    EXPECT_EQ(dlg.lists[IDC_LIST_ALL].size(), ops.size());
}

INSTANTIATE_TEST_SUITE_P(
    ShippedIcs, SmartOffers,
    testing::Values(
        OfferCase{"FlashOffersErase", "QZ20M8", {SmartOp::Erase, SmartOp::Lock}, {}},
        OfferCase{"OtpHasNoErase", "QZ12S5", {SmartOp::BlankCheck}, {SmartOp::Erase}},
        OfferCase{"MemoryQz9407", "QZ9407", {SmartOp::Program}, {SmartOp::BlankCheck, SmartOp::Lock}},
        OfferCase{"MemoryQz24e2", "QZ24E2", {SmartOp::Program}, {SmartOp::BlankCheck, SmartOp::Lock}},
        OfferCase{"Voice", "VOICE", {SmartOp::Program}, {SmartOp::SpecialData, SmartOp::Lock}}),
    [](const auto& row) { return std::string(row.param.name); });

// Adding Program brings Verify in after it. Removing Verify is undone while Program stays chosen.
// Erase lands before Program even though it was added last, so the chosen list keeps its own
// order, not the order of adding.
TEST_F(SmartDialogTest, ProgramBringsVerifyWhichStaysWhileProgramIsChosen) {
    Open("QZ20M8");
    Add(SmartOp::Program);
    EXPECT_EQ(rules->Chosen(), (std::vector<SmartOp>{SmartOp::Program, SmartOp::Verify}));
    EXPECT_EQ(dlg.lists[IDC_LIST_NOW], (std::vector<std::string>{"Program", "Verify"}));
    Remove(SmartOp::Verify);
    EXPECT_EQ(rules->Chosen(), (std::vector<SmartOp>{SmartOp::Program, SmartOp::Verify}));
    Add(SmartOp::Erase);
    EXPECT_EQ(rules->Chosen(), (std::vector<SmartOp>{SmartOp::Erase, SmartOp::Program, SmartOp::Verify}));
    EXPECT_EQ(rules->m_bIsModified, 1);
}

// Program's data area is cleared first. Adding and then removing BlankCheck must leave Program's
// area flags as they were: data off, program on.
TEST_F(SmartDialogTest, RemovingBlankCheckKeepsProgramsAreas) {
    Open("QZ20M8");
    Add(SmartOp::Program);
    Choose(SmartOp::Program);
    rules->OnClickBtnInField(IDC_DATA, 0);
    Add(SmartOp::BlankCheck);
    Remove(SmartOp::BlankCheck);
    EXPECT_EQ(smart->m_CurOperation.Program.bCheckData, 0);
    EXPECT_EQ(smart->m_CurOperation.Program.bCheckProgram, 1);
}

// A script of answers, the questions expected in order, and whether Lock should end up in the
// list.
struct LockAddCase {
    const char* name;
    bool withProgram;
    std::vector<int> answers;
    std::vector<std::string> questions;
    bool added;
};

class SmartLockAdd : public SmartDialogTest, public testing::WithParamInterface<LockAddCase> {};

// LoadRom(16) leaves the PROM all zero, so adding Lock asks whether to lock an empty PROM. Without
// Program it first asks about the missing programming step. Cancelling either question leaves the
// chosen list as it was.
TEST_P(SmartLockAdd, EmptyPromLockIsConfirmedQuestionByQuestion) {
    const LockAddCase& c = GetParam();
    Open("QZ20M8");
    LoadRom(16);
    if (c.withProgram)
        Add(SmartOp::Program);
    const auto before = rules->Chosen();
    dlg.answers.assign(c.answers.begin(), c.answers.end());
    Add(SmartOp::Lock);
    EXPECT_EQ(dlg.BoxTexts(), c.questions);
    auto expected = before;
    if (c.added)
        expected.push_back(SmartOp::Lock);
    EXPECT_EQ(rules->Chosen(), expected);
}

// In FirstCancelled, IDCANCEL answers the first box, so the second is never shown and only one
// text is logged.
INSTANTIATE_TEST_SUITE_P(
    Questions, SmartLockAdd,
    testing::Values(LockAddCase{"BothConfirmed", false, {IDOK, IDOK}, {kNoProgramming, kEmptyProm}, true},
                    LockAddCase{"FirstCancelled", false, {IDCANCEL}, {kNoProgramming}, false},
                    LockAddCase{
                        "SecondCancelled", false, {IDOK, IDCANCEL}, {kNoProgramming, kEmptyProm}, false},
                    LockAddCase{"WithProgramOnlyTheSecond", true, {IDOK}, {kEmptyProm}, true}),
    [](const auto& row) { return std::string(row.param.name); });

// QZ83C2 locks by itself after programming. Lock alone is refused with a warning and nothing is
// chosen. Adding Program brings both Verify and Lock. Trying to remove Lock warns again and keeps
// it last.
TEST_F(SmartDialogTest, SelfLockingIcLocksWithProgramOnly) {
    Open("QZ83C2");
    ASSERT_NE(body->bForceLockAfterProgram, 0);
    Add(SmartOp::Lock);
    ASSERT_EQ(dlg.boxes.size(), 1u);
    EXPECT_EQ(dlg.boxes[0].text, kSelfLock);
    EXPECT_EQ(dlg.boxes[0].caption, "Warning");
    EXPECT_TRUE(rules->Chosen().empty());

    Add(SmartOp::Program);
    EXPECT_EQ(dlg.boxes.back().text, "This ic will be locked after program!");
    EXPECT_EQ(rules->Chosen(), (std::vector<SmartOp>{SmartOp::Program, SmartOp::Verify, SmartOp::Lock}));

    Remove(SmartOp::Lock);
    EXPECT_EQ(dlg.boxes.back().text, kSelfLock);
    EXPECT_EQ(rules->Chosen().back(), SmartOp::Lock);
}

// ---- area table -----------------------------------------------------------------------------

struct AreaCase {
    const char* name;
    AreaFacts facts;
    SmartOp op;
    AreaValues values;
    int id;
    bool enabled;
};

// Runs without a dialog: AreaEnablingFor maps IC facts, the selected operation and its values to
// enabled flags. at() throws for an id missing from the result, so a row that names a control with
// no entry fails the test.
class SmartAreaTable : public testing::TestWithParam<AreaCase> {};

TEST_P(SmartAreaTable, ControlEnabling) {
    const AreaCase& c = GetParam();
    EXPECT_EQ(AreaEnablingFor(c.facts, c.op, c.values).enabled.at(c.id), c.enabled);
}

// A baseline IC with code, option and data areas and a partial-lock table. Each row changes one
// fact of it through With.
constexpr AreaFacts kFlash{
    .hasCode = true, .hasOption = true, .hasData = true, .bodyType = 2, .hasPartialLockTable = true};
// Program area checked with iCod 0, which goes with the All button. In the dialog tests, iCod 1 is
// the Range choice that enables Select.
constexpr AreaValues kCodeAll{.bCheckProgram = 1, .iCod = 0};
// Copies the facts and sets one bool member through a pointer to member. It stays constexpr, so
// rows such as With(kFlash, &AreaFacts::security) are built at compile time.
constexpr AreaFacts With(AreaFacts f, bool AreaFacts::*flag) {
    f.*flag = true;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SmartAreaTable,
    testing::Values(
        AreaCase{"OptionOnForProgram", kFlash, SmartOp::Program, kCodeAll, IDC_OPTION, true},
        AreaCase{"OptionOffWhilePartial", With(kFlash, &AreaFacts::partialEnabled), SmartOp::Program,
                 kCodeAll, IDC_OPTION, false},
        AreaCase{"OptionOffForLock", kFlash, SmartOp::Lock, kCodeAll, IDC_OPTION, false},
        AreaCase{"ProgramAllOffWhilePartial", With(kFlash, &AreaFacts::partialEnabled), SmartOp::Program,
                 kCodeAll, IDC_PROG_ALL, false},
        AreaCase{"RangeOnForProgram", kFlash, SmartOp::Program, kCodeAll, IDC_PROG_RANGE, true},
        AreaCase{"RangeOffForBlankCheck", kFlash, SmartOp::BlankCheck, kCodeAll, IDC_PROG_RANGE, false},
        AreaCase{"RangeOffForVerify", kFlash, SmartOp::Verify, kCodeAll, IDC_PROG_RANGE, false},
        AreaCase{"RangeOffWithType7", With(kFlash, &AreaFacts::type7), SmartOp::Program, kCodeAll,
                 IDC_PROG_RANGE, false},
        AreaCase{"RangeOffForLockInSecurity", With(kFlash, &AreaFacts::security), SmartOp::Lock, kCodeAll,
                 IDC_PROG_RANGE, false},
        AreaCase{"SelectOnlyWithRange", kFlash, SmartOp::Program, kCodeAll, IDC_PROG_SELECT, false},
        AreaCase{"SelectWithRange",
                 kFlash,
                 SmartOp::Program,
                 {.bCheckProgram = 1, .iCod = 1},
                 IDC_PROG_SELECT,
                 true},
        AreaCase{"CodeOnForLock", kFlash, SmartOp::Lock, kCodeAll, IDC_CODE, true},
        AreaCase{"CodeOffForLockSelfLocking", With(kFlash, &AreaFacts::selfLocking), SmartOp::Lock, kCodeAll,
                 IDC_CODE, false},
        AreaCase{"CodeOffForLockInSecurity", With(kFlash, &AreaFacts::security), SmartOp::Lock, kCodeAll,
                 IDC_CODE, false},
        AreaCase{"CodeOffForUserData", kFlash, SmartOp::SpecialData, kCodeAll, IDC_CODE, false},
        AreaCase{"DataOffForLockEmulated", With(kFlash, &AreaFacts::dataEmulated), SmartOp::Lock, kCodeAll,
                 IDC_DATA, false},
        AreaCase{"SettingForUserData", kFlash, SmartOp::SpecialData, {}, IDC_SETTING, true},
        AreaCase{"SettingOffWithoutUserData",
                 AreaFacts{.hasCode = true, .enableSP = false},
                 SmartOp::SpecialData,
                 {},
                 IDC_SETTING,
                 false},
        AreaCase{"SettingOffForProgram", kFlash, SmartOp::Program, kCodeAll, IDC_SETTING, false},
        AreaCase{"UserDataStateNever", kFlash, SmartOp::SpecialData, {}, IDC_USD_STATE, false}),
    [](const auto& row) { return std::string(row.param.name); });

// An IC, the host's SW state and security flag, and one control's expected enabled state after
// opening.
struct InitCase {
    const char* name;
    const char* ic;
    DWORD swState;
    bool security;
    int id;
    bool enabled;
};

class SmartInitEnabling : public SmartDialogTest, public testing::WithParamInterface<InitCase> {};

// Builds its own host and rules instead of calling Open, so swState and security are set before
// OnInitDialog reads them.
TEST_P(SmartInitEnabling, OpeningEnablesCheckIdPlugAndSetWriter) {
    const InitCase& c = GetParam();
    Smart(c.ic);
    FakeSmartHost fake(info);
    fake.swState = c.swState;
    fake.security = c.security;
    CSmartDialogRules r(*smart, info, *body, fake, dlg,
                        {.kind = c.security ? DialogKind::Security : DialogKind::Normal});
    r.OnInitDialog();
    EXPECT_EQ(dlg.enabled[c.id], c.enabled);
}

// In normal mode, SW state 1 enables Set Writer and 2 does not; security mode enables it even at
// state 0. Auto stays off until a Set Writer has succeeded.
INSTANTIATE_TEST_SUITE_P(
    Rows, SmartInitEnabling,
    testing::Values(InitCase{"SetWriterWithDataInWriter", "QZ20M8", 1, false, IDC_SET_WRITER, true},
                    InitCase{"SetWriterOffWithDescriptionOnly", "QZ20M8", 2, false, IDC_SET_WRITER, false},
                    InitCase{"SetWriterInSecurity", "QZ20M8", 0, true, IDC_SET_WRITER, true},
                    InitCase{"AutoOffBeforeSetWriter", "QZ20M8", 1, false, IDC_AUTO, false},
                    InitCase{"PlugAndBurnOn", "QZ20M8", 1, false, IDC_PLUG_BURN, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A refused range question leaves iCod at 0 and checks All again. Accepting the question switches
// to iCod 1 and enables Select.
TEST_F(SmartDialogTest, RefusedRangeForProgramFallsBackToAll) {
    Open("QZ20M8");
    Add(SmartOp::Program);
    Choose(SmartOp::Program);
    host->rangeAnswer = false;
    rules->OnClickBtnInField(IDC_PROG_RANGE, 1);
    EXPECT_EQ(host->rangeAsks, 1);
    EXPECT_EQ(smart->m_CurOperation.Program.iCod, 0);
    EXPECT_EQ(dlg.checks[IDC_PROG_ALL], 1);
    host->rangeAnswer = true;
    rules->OnClickBtnInField(IDC_PROG_RANGE, 1);
    EXPECT_EQ(smart->m_CurOperation.Program.iCod, 1);
    EXPECT_TRUE(dlg.enabled[IDC_PROG_SELECT]);
}

// With nothing selected there is no range request. Erase, Program and Lock each get a request for
// PROM, with the size expected as the code size less 0x100 in this setup. Only Lock sets the lock
// flags, and only Erase sets page erase.
TEST_F(SmartDialogTest, SelectOpensTheRangeDialogForTheChosenOperation) {
    Open("QZ20M8", {.wBLSize = 0x200});
    EXPECT_FALSE(rules->RangeRequestFor(IDC_PROG_SELECT).has_value()); // nothing selected
    Add(SmartOp::Erase);
    Add(SmartOp::Program);
    Add(SmartOp::Lock);
    struct Row {
        SmartOp op;
        bool lock, pageErase;
    };
    for (const Row& row : {Row{SmartOp::Erase, false, true}, Row{SmartOp::Program, false, false},
                           Row{SmartOp::Lock, true, false}}) {
        Choose(row.op);
        const auto request = rules->RangeRequestFor(IDC_PROG_SELECT);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->romName, "PROM");
        EXPECT_EQ(request->romSize, body->nSizeOfCode - 0x100);
        EXPECT_EQ(request->isLock, row.lock);
        EXPECT_EQ(request->isLockDef, row.lock);
        EXPECT_EQ(request->isPageErase, row.pageErase);
    }
    Choose(SmartOp::Program);
    rules->m_bIsModified = 0;
    // The range list is a count byte followed by each start and end as three little-endian bytes,
    // so this is one range from 0x000000 to 0x0000FF.
    const std::vector<BYTE> list{1, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00};
    rules->StoreSelectedRange(*rules->RangeRequestFor(IDC_PROG_SELECT), list);
    EXPECT_EQ(smart->m_CurOperation.Program.pbyProgram, list);
    EXPECT_EQ(rules->m_bIsModified, 1);
}

// Each DSP blank pair becomes one range of Program's voice list, and the voice choice iVoc becomes
// 1.
TEST_F(SmartDialogTest, DspBlankRangesBecomeProgramsVoiceRanges) {
    Open("QZ20M8", {.dspBlank = std::vector<std::pair<DWORD, DWORD>>{{0x10, 0x1F}, {0x100, 0x2FF}}});
    const _OPERATION& p = smart->m_CurOperation.Program;
    EXPECT_EQ(p.iVoc, 1);
    // The count is 2. Then 0x10 to 0x1F, then 0x100 to 0x2FF, written as 00 01 00 and FF 02 00
    // because each value takes three bytes, low byte first.
    EXPECT_EQ(p.pbyVoice, (std::vector<BYTE>{2, 0x10, 0, 0, 0x1F, 0, 0, 0x00, 0x01, 0, 0xFF, 0x02, 0}));
}

// ---- the firmware gate and the range checks before Set Writer ----------------------------------

struct GateCase {
    const char* name;
    DWORD writerType;
    DWORD fwVer;
    DWORD bodyType;
    BYTE recType;
    BYTE dataType;
    std::size_t dataBytes; // the record's data area; the block is 16 + 16 + data + 2 bytes
    int stringId;          // 0: accepted
    const char* caption;
};

// Calls the free gate function with one record and no dialog. An empty optional means the writer
// may run this set.
class SmartFirmwareGate : public testing::TestWithParam<GateCase> {};

TEST_P(SmartFirmwareGate, RefusesWhatTheFirmwareCannotRun) {
    const GateCase& c = GetParam();
    _SPECIAL_DATA sp;
    sp.byTypeCnt = 1;
    sp.spRecord[0].byRecType = c.recType;
    sp.spRecord[0].byDataType = c.dataType;
    // Only the size rows fill the data buffer; every other row leaves it empty with length 0.
    if (c.dataBytes != 0) {
        sp.pbyDataBuf[0].assign(c.dataBytes, 0);
        sp.wDataLens[0] = static_cast<WORD>(c.dataBytes);
    }
    const auto refusal = CheckIfWriterSupportTheseFunction(
        {.writerType = c.writerType, .fwVer = c.fwVer, .bodyType = c.bodyType, .sp = &sp});
    if (c.stringId == 0) {
        EXPECT_FALSE(refusal.has_value());
        return;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->stringId, c.stringId);
    EXPECT_EQ(refusal->caption, c.caption);
}

// The two size rows differ by one data byte: 4062 bytes pass and 4063 are refused with string 143.
// A type-3 writer at firmware 0x0100 refuses these record and data kinds, at 0x010D it accepts
// them, and type 5 accepts every row shown.
INSTANTIATE_TEST_SUITE_P(Table, SmartFirmwareGate,
                         testing::Values(GateCase{"Block4094Accepted", 0, 0x6804, 2, 1, 1, 4094 - 32, 0, ""},
                                         GateCase{"Block4095Refused", 0, 0x6804, 2, 1, 1, 4095 - 32, 143, ""},
                                         GateCase{"CountDownRefused", 0, 0x6804, 2, 5, 1, 0, 143, ""},
                                         GateCase{"MemoryIcRefused", 0, 0x6804, 4, 4, 1, 0, 142, ""},
                                         GateCase{"EEDataOnOldType3", 3, 0x0100, 2, 4, 2, 0, 205, "Error"},
                                         GateCase{"StepCounterOnOldType3", 3, 0x0100, 2, 6, 1, 0, 206,
                                                  "Error"},
                                         GateCase{"EEDataOnNewType3", 3, 0x010D, 2, 4, 2, 0, 0, ""},
                                         GateCase{"StepCounterOnNewType3", 3, 0x010D, 2, 6, 1, 0, 0, ""},
                                         GateCase{"GangTakesEverything", 5, 0x0100, 2, 6, 2, 0, 0, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

// The texts are compared whole, so the embedded quotes must come through intact; for 212 and 213
// only non-empty text is required.
TEST(SmartStringTable, FirmwareGateTextsAreWhole) {
    EXPECT_EQ(LoadStringResource(143),
              "Not support expression \"N-1\" and more USD records for this F/W version");
    EXPECT_EQ(LoadStringResource(206), "Only support \"N+1\" and \"N-1\" expression for this F/W version!");
    EXPECT_FALSE(LoadStringResource(212).empty());
    EXPECT_FALSE(LoadStringResource(213).empty());
}

// iCod 1 with no range list stops Set Writer before any writer call. The status names the area
// through the host's format, and the busy flag stays free.
TEST_F(SmartDialogTest, EmptyRangeListStopsWithTheAreaNamed) {
    Open("QZ20M8");
    Add(SmartOp::Program);
    smart->m_CurOperation.Program.iCod = 1;
    EXPECT_EQ(run->OnBtnSetwriter(), 0);
    EXPECT_EQ(dlg.texts[IDC_STATUS], "Range PROGRAM is null");
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(host->busy.load(), 0);
}

// The range covers words 0 to 15. Code at word 15 lies inside it and passes the check. Code at
// word 16 lies outside, so Set Writer asks an OK/Cancel question, and IDCANCEL stops it before any
// writer call.
TEST_F(SmartDialogTest, CodeOutsideTheRangesAsksAndCancelStopsBeforeTheWriter) {
    Open("QZ20M8");
    Add(SmartOp::Program);
    _OPERATION& p = smart->m_CurOperation.Program;
    p.iCod = 1;
    p.pbyProgram = {1, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00}; // words 0..15
    // LoadRom(64, 15) puts 0x12 at byte 30, the low byte of word 15.
    LoadRom(64, 15);
    EXPECT_TRUE(CheckPartialProgramFunction(smart->m_CurOperation, rom));
    LoadRom(64, 16);
    dlg.answers = {IDCANCEL};
    EXPECT_EQ(run->OnBtnSetwriter(), 0);
    ASSERT_EQ(dlg.boxes.size(), 1u);
    EXPECT_EQ(dlg.boxes[0].text, "The range does not in program configuration has code");
    EXPECT_EQ(dlg.boxes[0].type & 0x0F, MB_OKCANCEL);
    EXPECT_TRUE(host->calls.empty());
}

// ---- Set Writer and Auto with the host double ------------------------------------------------------

TEST_F(SmartDialogTest, SetWriterDownloadsTheQuickSequenceOnItsWorker) {
    // Press serves the worker until it ends. Verify alone, over a ROM of zeros, raises no box and
    // makes exactly one download call, with 253 as the first parameter.
    Open("QZ20M8");
    Add(SmartOp::Verify);
    LoadRom(64); // all zero: only a Lock would ask
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->calls[0], (std::array<int, 6>{static_cast<int>(FUN_DOWNLOAD), 253, 0, 0, 0, 0}));
    EXPECT_TRUE(dlg.boxes.empty());
    EXPECT_EQ(rules->m_bHasSetWriter, 1);
    EXPECT_TRUE(dlg.enabled[IDC_AUTO]);
    EXPECT_EQ(host->pollStops, 1);
    ExpectRestored();
}

// The writer holds the programme as it was sent: any change of the set afterwards
// takes Auto away (it would run the old programme) until the next Set Writer.
enum class SetChange { AddOperation, RemoveOperation, AreaCheckBox, CheckId, ClearAll };

// Each parameter is one kind of change made after a successful Set Writer.
class SmartChangeAfterSetWriter : public SmartDialogTest, public testing::WithParamInterface<SetChange> {};

// Every change marks the set as modified, clears m_bHasSetWriter and disables Auto. A fresh Set
// Writer enables Auto again.
TEST_P(SmartChangeAfterSetWriter, TakesAutoAwayUntilTheNextSetWriter) {
    Open("QZ20M8");
    Add(SmartOp::Erase);
    Add(SmartOp::Program);
    LoadRom(64, 3);
    ASSERT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);
    ASSERT_TRUE(dlg.enabled[IDC_AUTO]);
    switch (GetParam()) {
    case SetChange::AddOperation:
        Add(SmartOp::BlankCheck);
        break;
    case SetChange::RemoveOperation:
        Remove(SmartOp::Erase);
        break;
    case SetChange::AreaCheckBox:
        Choose(SmartOp::Program);
        rules->OnClickBtnInField(IDC_DATA, 0);
        break;
    case SetChange::CheckId:
        rules->OnCheckIdOrPlug(0, 0);
        break;
    case SetChange::ClearAll:
        rules->OnClearAllOp();
        break;
    }
    EXPECT_EQ(rules->m_bIsModified, 1);
    EXPECT_EQ(rules->m_bHasSetWriter, 0);
    EXPECT_FALSE(dlg.enabled[IDC_AUTO]);
    // ClearAll leaves nothing chosen, and Set Writer with an empty set only reports "No operation
    // is set", so that case stops here.
    if (!rules->Chosen().empty()) {
        ASSERT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);
        EXPECT_TRUE(dlg.enabled[IDC_AUTO]);
    }
}

// The name table is indexed by the enum value, so its order must follow the enum's declaration.
std::string SetChangeName(const testing::TestParamInfo<SetChange>& row) {
    static constexpr const char* kNames[] = {"AddOperation", "RemoveOperation", "AreaCheckBox", "CheckId",
                                             "ClearAll"};
    return kNames[static_cast<int>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(Changes, SmartChangeAfterSetWriter,
                         testing::Values(SetChange::AddOperation, SetChange::RemoveOperation,
                                         SetChange::AreaCheckBox, SetChange::CheckId, SetChange::ClearAll),
                         SetChangeName);

// Whether Lock drops its program area, the scripted download result, and the box expected last.
struct FaultCase {
    const char* name;
    bool lockWithoutProgram;
    int downloadResult;
    const char* box; // empty: none
};

class SmartSetWriterFaults : public SmartDialogTest, public testing::WithParamInterface<FaultCase> {};

// In both cases the run has started, so Press returns 1 and the failure ends it on the worker. The
// chosen list must survive, Set Writer must not count as done, and the restored state must hold.
TEST_P(SmartSetWriterFaults, EveryEndRestoresAndKeepsTheSet) {
    const FaultCase& c = GetParam();
    Open("QZ20M8");
    LoadRom(64, 3);
    Add(SmartOp::Program);
    Add(SmartOp::Lock);
    if (c.lockWithoutProgram)
        smart->m_CurOperation.Lock.bCheckProgram = 0;
    host->results[FUN_DOWNLOAD] = c.downloadResult;
    const auto chosen = rules->Chosen();
    dlg.boxes.clear();
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);
    EXPECT_EQ(rules->Chosen(), chosen);
    EXPECT_EQ(rules->m_bHasSetWriter, 0);
    // An empty box string means no box is checked for this row.
    if (*c.box) {
        ASSERT_FALSE(dlg.boxes.empty());
        EXPECT_EQ(dlg.boxes.back().text, c.box);
    }
    ExpectRestored();
}

INSTANTIATE_TEST_SUITE_P(Ends, SmartSetWriterFaults,
                         testing::Values(FaultCase{"LockWithoutProgramRom", true, 0,
                                                   "Setting error:not to choice program,you can't lock IC!"},
                                         FaultCase{"DownloadFails", false, 254, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

// With no operation chosen, the run reports that in a box, makes no writer call and still leaves
// everything restored.
TEST_F(SmartDialogTest, SetWriterWithNoOperationSaysSoAndReachesNoWriter) {
    Open("QZ20M8");
    LoadRom(64);
    ASSERT_TRUE(rules->Chosen().empty());
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);
    ASSERT_FALSE(dlg.boxes.empty());
    EXPECT_EQ(dlg.boxes.back().text, "No operation is set");
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(rules->m_bHasSetWriter, 0);
    ExpectRestored();
}

// A taken busy flag refuses both buttons with 0 before any writer call, and the refusal leaves the
// flag as another run holds it.
TEST_F(SmartDialogTest, SecondRunIsRefusedWhileTheBusyFlagIsTaken) {
    Open("QZ20M8");
    Add(SmartOp::Program);
    host->busy = 1;
    EXPECT_EQ(run->OnBtnSetwriter(), 0);
    EXPECT_EQ(run->OnBtnAuto(), 0);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(host->busy.load(), 1);
}

// After Set Writer, Auto makes two calls: an upload that reads the programme back, then one auto
// call with 255. The last counter update is (1, 1).
TEST_F(SmartDialogTest, AutoCountsProgramAndPlugAndBurnReachesNoWriter) {
    Open("QZ20M8");
    Add(SmartOp::Program);
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);
    host->calls.clear();
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnAuto), 1);
    // The programme is read back first: the writer's own, it runs once.
    ASSERT_EQ(host->calls.size(), 2u);
    EXPECT_EQ(host->calls[0][0], static_cast<int>(FUN_UPLOAD));
    EXPECT_EQ(host->calls[1], (std::array<int, 6>{static_cast<int>(FUN_AUTO), 255, 0, 0, 0, 0}));
    EXPECT_EQ(host->pcCalls.back(), (std::pair<int, int>{1, 1}));
    ExpectRestored();

    host->calls.clear();
    // Turning on Plug and Burn makes OnAuto return 0. The Auto button still returns 1, but it
    // reaches no writer and explains why in the status line.
    rules->OnCheckIdOrPlug(1, 0);
    EXPECT_EQ(run->OnAuto(), 0);
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnAuto), 1);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(dlg.texts[IDC_STATUS], "\"Plug and Burn\" is only for off-line programming");
    EXPECT_EQ(host->busy.load(), 0);
}

// The uploaded current-user-data bytes, the three edit texts expected, and whether the error box
// must appear.
struct NextValuesCase {
    const char* name;
    std::vector<BYTE> record;
    std::array<const char*, 3> edits;
    bool error;
};

class SmartNextValues : public SmartDialogTest, public testing::WithParamInterface<NextValuesCase> {};

TEST_P(SmartNextValues, UploadedRecordFillsTheEdits) {
    const NextValuesCase& c = GetParam();
    Open("QZ20M8");
    host->currentSP = c.record;
    info.bIsShowMsg = 7; // whatever the caller had, it comes back
    run->UpdateCurrentSP(true);
    EXPECT_EQ(INT{info.bIsShowMsg}, 7);
    ASSERT_EQ(host->showMsgDuringCall.size(), 1u);
    EXPECT_EQ(host->showMsgDuringCall[0], 0);
    // The single writer call must be the current-user-data upload, and its buffer must be gone
    // from info afterwards.
    EXPECT_EQ(host->calls[0][1], writer::DATA_TYPE_CURRENT_USER_SPECIFIED_DATA);
    EXPECT_EQ(static_cast<const BYTE*>(info.pbyCurrentSP), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dlg.texts[IDC_NEXT_SP1 + i], c.edits[i]) << i;
    EXPECT_EQ(!dlg.boxes.empty() &&
                  dlg.boxes.back().text == "ERR_0032: Obtain next user specified data failed !",
              c.error);
}

// In TwoValues the count is 2, followed by 32-bit little-endian values. 78 56 34 12 reads as
// 12345678h and 10 00 00 00 as 00000010h, each shown as eight hex digits, and the third edit stays
// empty. Counts of 4 and 0 give the error box and three empty edits.
INSTANTIATE_TEST_SUITE_P(
    Records, SmartNextValues,
    testing::Values(NextValuesCase{"TwoValues",
                                   {2, 0x78, 0x56, 0x34, 0x12, 0x10, 0, 0, 0, 0, 0, 0, 0},
                                   {"12345678h", "00000010h", ""},
                                   false},
                    NextValuesCase{"CountFour", {4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"", "", ""}, true},
                    NextValuesCase{"CountZero", std::vector<BYTE>(13, 0), {"", "", ""}, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SmartDialogTest, OperationTimeIsMeasuredOnTheMonotonicClock) {
    Open("QZ20M8");
    const std::uint64_t start = GetTickCount64();
    // Between the start and the call, the fixture's clock moves 2500 ticks of GetTickCount64,
    // which is shown as 2.5 seconds.
    clock.Advance(2500);
    run->ShowExecuteTime(start);
    const std::string text = dlg.texts[IDC_OP_TIME];
    ASSERT_EQ(text.rfind("Operation Time:", 0), 0u) << text;
    EXPECT_EQ(text.substr(std::string("Operation Time:").size()), " 2.5s");
}

// ---- security mode ----------------------------------------------------------------------------------

struct PasswordCase {
    const char* name;
    const char* password;
    const char* confirm;
    bool valid;
    bool confirmed;
};

class SmartPasswords : public SmartDialogTest, public testing::WithParamInterface<PasswordCase> {};

// The tick beside the password follows IsValidPassword. The confirm tick and m_bConfirmPass follow
// a valid password that the confirm field matches.
TEST_P(SmartPasswords, TickShowsAValidConfirmedPassword) {
    const PasswordCase& c = GetParam();
    Open("QZ20M8", {}, true);
    EXPECT_EQ(IsValidPassword(c.password), c.valid);
    run->OnChangeEditPassword(c.password);
    run->OnChangeEditConfirmPassword(c.confirm);
    EXPECT_EQ(dlg.marks[IDC_PASSWORD_MARK], c.valid);
    EXPECT_EQ(dlg.marks[IDC_CONFIRM_MARK], c.confirmed);
    EXPECT_EQ(run->m_bConfirmPass, c.confirmed ? 1 : 0);
}

// Six identical digits and the rising run 123456 are refused; 123457 breaks the run and passes.
// The falling 654321 passes, and five characters are too short.
INSTANTIATE_TEST_SUITE_P(Rows, SmartPasswords,
                         testing::Values(PasswordCase{"AllSame", "111111", "111111", false, false},
                                         PasswordCase{"RunningUp", "123456", "123456", false, false},
                                         PasswordCase{"RunBrokenLast", "123457", "123457", true, true},
                                         PasswordCase{"Descending", "654321", "654321", true, true},
                                         PasswordCase{"ConfirmDiffers", "654321", "654320", true, false},
                                         PasswordCase{"Short", "65432", "65432", false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A non-hex file code raises an Input Error box and clears both the field and the stored code. A
// burn limit above 130000 is refused and the field goes back to the last good value, 500; an empty
// field or 0 becomes 10.
TEST_F(SmartDialogTest, FileCodeAndBurnLimitFieldsRefuseBadInput) {
    Open("QZ20M8", {}, true);
    run->OnChangeEditFileCode("12G");
    ASSERT_EQ(dlg.boxes.size(), 1u);
    EXPECT_EQ(dlg.boxes[0].text, "Please enter a sixteen decimal number");
    EXPECT_EQ(dlg.boxes[0].caption, "Input Error");
    EXPECT_EQ(dlg.texts[IDC_FILE_CODE], "");
    EXPECT_TRUE(run->m_strFileCode.empty());

    run->OnChangeEditBurntimes("500");
    run->OnChangeEditBurntimes("130001");
    EXPECT_EQ(dlg.boxes.back().text, "Please enter an integer no more than 130000");
    EXPECT_EQ(dlg.texts[IDC_BURN_TIMES], "500");
    EXPECT_EQ(run->GetLimitBurnTimes(), 500u);
    for (const char* text : {"", "0"}) {
        run->OnChangeEditBurntimes(text);
        EXPECT_EQ(dlg.texts[IDC_BURN_TIMES], "10") << text;
        EXPECT_EQ(run->GetLimitBurnTimes(), 10u);
    }
}

// For example, 0x3231 + 0x3A5C = 0x6C8D, whose complement 0x9372 is stored low byte first as 0x72,
// 0x93.
TEST(SmartSecurityCode, TransformMatchesTheHandComputedWords) {
    // "123457": words 0x3231, 0x3433, 0x3735; "1A2B": 0x4131, 0x4232; each word
    // becomes ~(word + 0x3A5C).
    EXPECT_EQ(writer::TransformSecurityText<6>("123457"),
              (std::array<BYTE, 6>{0x72, 0x93, 0x70, 0x91, 0x6E, 0x8E}));
    EXPECT_EQ(writer::TransformSecurityText<4>("1A2B"), (std::array<BYTE, 4>{0x72, 0x84, 0x71, 0x83}));
    // Restoring the transformed bytes must give back the original text.
    const auto t = writer::TransformSecurityText<6>("654321");
    const auto back = writer::RestoreSecurityBytes<6>(std::span<const BYTE, 6>(t));
    EXPECT_EQ(std::string(back.begin(), back.end()), "654321");
}

struct SecurityRefusalCase {
    const char* name;
    const char* password;
    const char* fileCode;
    const char* identify; // password-mode code; empty: off
    const char* box;
};

class SmartSecurityRefusals : public SmartDialogTest,
                              public testing::WithParamInterface<SecurityRefusalCase> {};

// Each bad field refuses Set Writer with an Error box before any step: no writer call, no host
// step in `order`, and the busy flag stays free.
TEST_P(SmartSecurityRefusals, RefusedBeforeAnythingIsSent) {
    const SecurityRefusalCase& c = GetParam();
    Open("QZ20M8", {}, true);
    Add(SmartOp::Program);
    run->OnChangeEditPassword(c.password);
    run->OnChangeEditConfirmPassword(c.password);
    run->OnChangeEditFileCode(c.fileCode);
    if (*c.identify)
        host->identify = {.bEnable = 1, .nType = 1, .text = c.identify};
    EXPECT_EQ(run->OnBtnSetwriter(), 0);
    ASSERT_FALSE(dlg.boxes.empty());
    EXPECT_EQ(dlg.boxes.back().text, c.box);
    EXPECT_EQ(dlg.boxes.back().caption, "Error");
    EXPECT_TRUE(host->calls.empty());
    EXPECT_TRUE(host->order.empty());
    EXPECT_EQ(host->busy.load(), 0);
}

// 123456 fails IsValidPassword, so there is no password. "1A2" is one character short of the file
// code, and the password-mode code "AB" has only two characters.
INSTANTIATE_TEST_SUITE_P(
    Rows, SmartSecurityRefusals,
    testing::Values(SecurityRefusalCase{"NoPassword", "123456", "1A2B", "", "Please set the password!"},
                    SecurityRefusalCase{"ShortFileCode", "123457", "1A2", "",
                                        "FileCode must be 4 characters"},
                    SecurityRefusalCase{"ShortPasswordModeCode", "123457", "1A2B", "AB",
                                        "Password length small than three in password mode!"}),
    [](const auto& row) { return std::string(row.param.name); });

// Security mode adds Lock on its own with a Prompt box and then runs its host steps in a fixed
// order. It sends the transformed password and file code, the identify code's first character, and
// the burn limit inside the command block. The saved serial record holds only transformed bytes.
TEST_F(SmartDialogTest, SecuritySetWriterAddsLockAndKeepsNoClearPassword) {
    Open("QZ20M8", {}, true);
    LoadRom(64, 1);
    Add(SmartOp::Program);
    run->OnChangeEditPassword("123457");
    run->OnChangeEditConfirmPassword("123457");
    run->OnChangeEditFileCode("1A2B");
    run->OnChangeEditBurntimes("250");
    host->identify = {.bEnable = 1, .nType = 1, .text = "XYZ"};
    dlg.folder = "/sn-folder";
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);

    ASSERT_FALSE(dlg.boxes.empty());
    EXPECT_EQ(dlg.boxes[0].text,
              "In order to protect your interests, security programming will automatically set Lock IC!");
    EXPECT_EQ(dlg.boxes[0].caption, "Prompt");
    EXPECT_EQ(rules->Chosen().back(), SmartOp::Lock);
    EXPECT_EQ(smart->m_CurOperation.Lock.bCheckProgram, 1);

    // 3V check, firmware check, LCD data with the limit 250, opening the main file, and then the
    // download, in that order.
    EXPECT_EQ(host->order, (std::vector<std::string>{"3V", "fw", "lcd", "open", "download"}));
    EXPECT_EQ(host->lcdLimit, 250u);
    EXPECT_EQ(host->password, (std::array<BYTE, 6>{0x72, 0x93, 0x70, 0x91, 0x6E, 0x8E}));
    EXPECT_EQ(host->fileCode, (std::array<BYTE, 4>{0x72, 0x84, 0x71, 0x83}));
    EXPECT_EQ(Funs(), (std::vector<int>{static_cast<int>(FUN_DOWNLOAD), static_cast<int>(FUN_RESET_WRITER)}));
    EXPECT_EQ(host->calls[1][1], 255);
    // The first option write puts the identify code's first character, 'X', into bits 0 to 7 of
    // word 0x3B. The last one writes 2 into the two bits from bit 4 of word 0x38.
    EXPECT_EQ(host->optBits.front(), (std::array<unsigned, 4>{0x3B, 0, 8, 'X'}));
    EXPECT_EQ(host->optBits.back(), (std::array<unsigned, 4>{0x38, 4, 2, 2}));
    const auto block = std::vector<BYTE>(info.pbyAutocommand, info.pbyAutocommand + info.dwAutocommandLen);
    ASSERT_GE(block.size(), 17u);
    // Bytes 13 to 16 of the command block, read little-endian, hold the burn limit of 250.
    EXPECT_EQ(quillon::Le32(&block[13]), 250u);

    ASSERT_EQ(host->snRecords.size(), 1u);
    EXPECT_EQ(dlg.folderAsks, 1);
    const auto& sn = host->snRecords[0];
    EXPECT_EQ(sn[0], "/sn-folder");
    // The password field is the hex text of the transformed bytes, the same six bytes the host
    // received.
    EXPECT_EQ(sn[2], "729370916E8E");
    for (const std::string& field : sn)
        EXPECT_EQ(field.find("123457"), std::string::npos) << field;
    // The password-mode field must not contain the identify text.
    EXPECT_EQ(sn[4].find("XYZ"), std::string::npos);
    ExpectRestored();
}

// A failed LCD download ends the security run with a box before any writer call. Set Writer does
// not count as done, and the restored state holds.
TEST_F(SmartDialogTest, FailedDisplayDataEndsTheSecurityRunRestored) {
    Open("QZ20M8", {}, true);
    Add(SmartOp::Program);
    Add(SmartOp::Lock);
    run->OnChangeEditPassword("654321");
    run->OnChangeEditConfirmPassword("654321");
    run->OnChangeEditFileCode("00FF");
    host->lcdOk = false;
    EXPECT_EQ(Press(&CSmartWriterRun::OnBtnSetwriter), 1);
    EXPECT_EQ(dlg.boxes.back().text, "Update LCD data Failed!");
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(rules->m_bHasSetWriter, 0);
    ExpectRestored();
}

// ---- closing, counters, messages ------------------------------------------------------------------------

TEST_F(SmartDialogTest, ClosingAsksAsTheStateRequires) {
    // Closing is refused with a warning while the program cannot close. An unmodified set closes
    // without a question. A modified set asks: Cancel stays open, Yes saves and closes, No closes
    // without saving.
    Open("QZ20M8");
    host->canClose = false;
    EXPECT_FALSE(rules->OnCancel());
    EXPECT_EQ(dlg.boxes.back().text, "Cannot exit program when the writer is running !");
    EXPECT_EQ(dlg.boxes.back().caption, "Warning");
    host->canClose = true;
    EXPECT_TRUE(rules->OnCancel()); // unmodified: no question
    Add(SmartOp::Program);
    // `saves` counts across the rows, so it stays at 1 after IDNO: only the IDYES row saved.
    for (const auto& [answer, closes, saves] :
         {std::tuple{IDCANCEL, false, 0}, std::tuple{IDYES, true, 1}, std::tuple{IDNO, true, 1}}) {
        dlg.answers = {answer};
        EXPECT_EQ(rules->OnCancel(), closes) << answer;
        EXPECT_EQ(dlg.boxes.back().text, "Do you wish to save the current operations ?");
        EXPECT_EQ(dlg.boxes.back().caption, "Save Prompt");
        EXPECT_EQ(host->saves, saves) << answer;
    }
}

TEST_F(SmartDialogTest, ResetZeroesTheCountersOnlyOnYes) {
    Open("QZ20M8");
    host->pcCalls.clear();
    // The first reset gets IDNO and makes no counter call; the second gets IDYES and sends one
    // update of (2, 0).
    dlg.answers = {IDNO, IDYES};
    rules->OnBtnResetPc();
    EXPECT_TRUE(host->pcCalls.empty());
    rules->OnBtnResetPc();
    EXPECT_EQ(dlg.boxes.back().text, "Will reset the counter, do you wish continue ?");
    EXPECT_EQ(host->pcCalls, (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST_F(SmartDialogTest, WriterMessagesReachStatusProgressAndButtons) {
    Open("QZ20M8");
    rules->CommMessage(0x100, reinterpret_cast<LPARAM>("Programming ......"));
    EXPECT_EQ(dlg.texts[IDC_STATUS], "[Programming ......]");
    const int range[2] = {0, 80};
    // The range message passes a pointer to two ints, lower then upper; the position message
    // passes the value itself.
    rules->CommMessage(0x110, reinterpret_cast<LPARAM>(range));
    rules->CommMessage(0x111, 40);
    EXPECT_EQ(dlg.range, (std::pair<int, int>{0, 80}));
    EXPECT_EQ(dlg.pos, 40);
    dlg.enabled[IDC_SET_WRITER] = false;
    rules->CommMessage(0x113, 0);
    EXPECT_TRUE(dlg.enabled[IDC_SET_WRITER]);
    dlg.enabled[IDC_AUTO] = true;
    rules->CommMessage(0x113, 1);
    EXPECT_FALSE(dlg.enabled[IDC_AUTO]);
    // While the busy flag is taken, the same message that enabled Set Writer above leaves it
    // disabled.
    host->busy = 1;
    dlg.enabled[IDC_SET_WRITER] = false;
    rules->CommMessage(0x113, 0);
    EXPECT_FALSE(dlg.enabled[IDC_SET_WRITER]);
    host->busy = 0;
}

struct AutoRuleCase {
    const char* name;
    bool busy;
    DWORD writerType;
    int hasSetWriter;
    bool security;
    bool k770;
    bool enabled;
};

class SmartAutoRule : public SmartDialogTest, public testing::WithParamInterface<AutoRuleCase> {};

// Auto follows idle, writer type, a completed Set Writer and the security mode. The program may
// close exactly when the dialog is not busy.
TEST_P(SmartAutoRule, AutoOnlyWhenIdleAndProgrammed) {
    const AutoRuleCase& c = GetParam();
    Open("QZ20M8", {}, c.security);
    host->k770 = c.k770;
    info.dwWriterType = c.writerType;
    rules->m_bHasSetWriter = c.hasSetWriter;
    rules->UpdateUIWhenAccessWriter(c.busy);
    EXPECT_EQ(dlg.enabled[IDC_AUTO], c.enabled);
    EXPECT_EQ(host->canClose, !c.busy);
}

// Only Ready and SecurityK770 enable Auto: a busy dialog, writer type 5, no Set Writer, or
// security mode without K770 each keep it off.
INSTANTIATE_TEST_SUITE_P(Rows, SmartAutoRule,
                         testing::Values(AutoRuleCase{"Ready", false, 3, 1, false, false, true},
                                         AutoRuleCase{"Busy", true, 3, 1, false, false, false},
                                         AutoRuleCase{"GangWriter", false, 5, 1, false, false, false},
                                         AutoRuleCase{"NothingSent", false, 3, 0, false, false, false},
                                         AutoRuleCase{"Security", false, 3, 1, true, false, false},
                                         AutoRuleCase{"SecurityK770", false, 3, 1, true, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace tessaro::test
