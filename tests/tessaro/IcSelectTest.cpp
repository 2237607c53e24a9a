// Selecting an IC without a file against the simulated writer: what reaches the
// writer and in which order, the refusals that leave an empty window, a busy
// window and a cancelled package choice, the package memory, the system-in-package
// slave and "Select IC and Process" with its empty file.
#include "IcSelectFixture.h"

#include "../support/named_case.h"
#include "common/ByteOrder.h"
#include "platform/paths.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/mainwindow/StageB.h"
#include "writer/protocol/AutoCommand.h"

#include "tests/support/named_case.h"
#include "writer/protocol/WriterModels.h"
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessaro::test {
namespace {

using quillon_test::kByName;
using quillon_test::PrintTo;

// The plain 16-bit byte sum the simulator reports for a store.
std::string StoreLine(int kind, const BYTE* data, DWORD length) {
    DWORD sum = 0;
    for (DWORD i = 0; i < length; ++i) {
        sum += data[i];
    }
    char line[96];
    std::snprintf(line, sizeof line, "store kind=%d length=%u sum=0x%04X", kind,
                  static_cast<unsigned>(length), static_cast<unsigned>(sum & 0xFFFF));
    return line;
}

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The whole download, before its seal.
const std::vector<int> kMainSequence{23, 32, 4, 16, 2, 8, 0, 5, 6};
// ... and sealed: the writer's file information with the download's seal closes it.
const std::vector<int> kSealedSequence{23, 32, 4, 16, 2, 8, 0, 5, 6, 8};

// ---- the whole selection -------------------------------------------------------------------------

TEST_F(IcSelectTest, Qz20m8ReachesTheWriterInOrderAndCountsAsAnOpenFile) {
    CMainUI& ui = Ready();
    ConverterRecorder::Bind(ui);
    ui.m_nSoundLevel = 1;
    EXPECT_EQ(Select(ui, "QZ20M8"), 1u);
    EXPECT_EQ(packageDialogs, 1);
    EXPECT_EQ(DownloadKinds(), kSealedSequence);
    const std::string state = SimState();
    const std::vector<BYTE> cleared(34, 0xFF);
    const BYTE zeros[16] = {};
    for (const std::string& line : {StoreLine(23, cleared.data(), 34), StoreLine(16, zeros, 2),
                                    StoreLine(6, zeros, 16), StoreLine(2, info.pbyPartialLockMap, 66),
                                    StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen),
                                    StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
    EXPECT_TRUE(StoredFileInformationIsSealed(info.pbyFileInfo));
    EXPECT_EQ(ui.m_bHasFileOpened, 1);
    EXPECT_EQ(ui.m_bDlPromptToSelectPack, 1);
    EXPECT_EQ(app().m_dwSWState, 1u);
    // The empty file kept by its full path, its name as its body type gives.
    EXPECT_EQ(app().m_strFileName, (platform::SystemTempFolder() / "QZ20M8.MTP").string());
    const auto& texts = ConverterRecorder::texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "BodyPropertyFlag=33"), texts.end());
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
    EXPECT_FALSE(ui.Busy());
    EXPECT_EQ(ui.m_bSwitchTrimIC, 1) << "QZ20M8's trim switch is 0";
    const auto& sizes = ConverterRecorder::trimSwitchNameSizes;
    ASSERT_FALSE(sizes.empty());
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](ULONG n) { return n == 100; }))
        << "the name buffer's real size";
    // The converter answers only a query whose code is the setting's own: a wrong
    // code would read every IC's trim switch as 0.
    const auto& answers = ConverterRecorder::trimSwitchAnswers;
    EXPECT_TRUE(std::all_of(answers.begin(), answers.end(), [](int a) { return a == 1; }))
        << "the converter refused the trim switch query";
}

TEST_F(IcSelectTest, WithoutAThreadTheStageRunsAtOnceAndAsksForNoPackage) {
    CMainUI& ui = Ready();
    EXPECT_EQ(ui.DownloadSelectICData("QZ20M8", 0), 1u);
    EXPECT_EQ(packageDialogs, 0);
    EXPECT_EQ(DownloadKinds(), kSealedSequence);
    EXPECT_EQ(ui.m_bHasFileOpened, 1);
    EXPECT_FALSE(ui.Busy());
    // Without a thread the window leaves its writer-access state too.
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
}

// An IC with a Trim-LDO entry on a writer that takes the record: the selection
// builds it from the entry and the option image, and the download that follows
// hands the writer exactly that record, which the writer keeps.
TEST_F(IcSelectTest, TrimLdoRecordIsBuiltAndTheDownloadHandsItToTheWriter) {
    CMainUI& ui = Ready();
    ASSERT_EQ(Select(ui, "QZ45L2", 0), 1u);
    BYTE* const built = info.pbyTrimLDO;
    ASSERT_NE(built, nullptr) << "QZ45L2 has a Trim-LDO entry and the writer runs firmware 0x12D";
    const std::vector<BYTE> record(built, built + TRIM_LDO_RECORD_SIZE);
    EXPECT_EQ(record[0], TRIM_LDO_RECORD_SIZE);

    ClearTrace();
    m_boxes.clear();
    EXPECT_EQ(ui.OnDownload(), 1) << (m_boxes.empty() ? "" : m_boxes.back().text);
    EXPECT_EQ(app().m_dwSWState, 1u);
    BYTE* const sentRecord = info.pbyTrimLDO;
    ASSERT_NE(sentRecord, nullptr);
    EXPECT_EQ(std::vector<BYTE>(sentRecord, sentRecord + TRIM_LDO_RECORD_SIZE), record);
    const std::vector<Sent> sent = Downloads(DATA_TYPE_LDO_CALIBRATION);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, record);
    const std::string state = SimState();
    const std::string line = StoreLine(DATA_TYPE_LDO_CALIBRATION, record.data(), TRIM_LDO_RECORD_SIZE);
    EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
}

struct FlagCase {
    const char* name;
    ULONG value;
    int soundLevel;
    ULONG result;
};

class IcSelectBuzzerBits : public testing::TestWithParam<FlagCase> {};

TEST_P(IcSelectBuzzerBits, SoundLevelReplacesBitsFourAndFive) {
    EXPECT_EQ(icselect::BodyPropertyFlagFor(GetParam().value, GetParam().soundLevel), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Rows, IcSelectBuzzerBits,
                         testing::Values(FlagCase{"Qz20m8Level1", 0x01, 1, 33},
                                         FlagCase{"Flag35Level1", 0x35, 1, 0x25},
                                         FlagCase{"Level3ClearsBoth", 0x35, 3, 0x05},
                                         FlagCase{"Level0SetsBoth", 0x05, 0, 0x35},
                                         FlagCase{"OtherBitsKept", 0xFF, 2, 0xDF}),
                         kByName);

// ---- refusals -----------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    const char* ic;
    bool gang; // the type-5 writer at its standard firmware
    const char* text;
};

class IcSelectRefusals : public IcSelectTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(IcSelectRefusals, LeaveAnEmptyWindowAndSendNothing) {
    const RefusalCase& c = GetParam();
    CMainUI& ui = Ready(c.gang ? GangWriter() : StandardWriter());
    ASSERT_EQ(DWORD{info.dwWriterType}, c.gang ? 5u : 3u);
    EXPECT_EQ(Select(ui, c.ic), 0u);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, c.text);
    EXPECT_EQ(m_boxes.back().caption, "Error");
    ExpectEmptyWindow(ui);
    EXPECT_TRUE(DownloadKinds().empty());
    EXPECT_FALSE(ui.Busy());
}

INSTANTIATE_TEST_SUITE_P(
    Ics, IcSelectRefusals,
    testing::Values(
        RefusalCase{"UnknownName", "QZ99Z9", false, "ERR_0028: The specfied IC is invalid !"},
        RefusalCase{"TemperatureTrimOnGangWriter", "QZ30G3", true, "Tallow is no support temperature trim"},
        RefusalCase{"ConverterCannotDescribe", "QZ95P9", false, "ERR_0030: Find or Load Driver Failed !"},
        RefusalCase{"VoiceAreaTooLarge", "QZ66V4", false,
                    "This writer cannot support this IC (IC ROM Size is too large)"}),
    kByName);

struct RomCase {
    const char* name;
    const char* ic;
    int large;
};

class IcSelectRomSize : public IcSelectTest, public testing::WithParamInterface<RomCase> {};

TEST_P(IcSelectRomSize, VoiceAreaUpTo2MiBFits) {
    CMainUI& ui = Windowless(CALLER_TYPE_COPYDATA);
    SelectIc(GetParam().ic);
    info.dwWriterType = writer::WRITER_KESTRANE;
    EXPECT_EQ(ui.CheckIfWriterROMLargeEnough(), GetParam().large);
}

INSTANTIATE_TEST_SUITE_P(Ics, IcSelectRomSize,
                         testing::Values(RomCase{"Voice2MiB", "VOICE", 1}, RomCase{"Voice4MiB", "QZ66V4", 0},
                                         RomCase{"Qz64v1", "QZ64V1", 1}),
                         kByName);

// ---- busy, cancelled, "Select IC and Process" ----------------------------------------------------

TEST_F(IcSelectTest, BusyWindowChangesNothingAndSavesNoFile) {
    CMainUI& ui = Ready();
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    ClearTrace();
    std::vector<BYTE> record(sizeof(_GLOBAL_INFO));
    std::memcpy(record.data(), &info, sizeof info);
    const std::vector<BYTE> code = ui.m_oMemBuffer.m_pMemCode;
    const std::string fileName = app().m_strFileName;
    const int runOnThread = ui.m_bRunOnThread;
    ui.m_bProgCmdToken.store(1);
    EXPECT_EQ(ui.DownloadSelectICData("QZ12S5", 0), 1u);
    icselect::SetIcSelectDialog([] { return std::optional<std::string>("QZ12S5"); });
    ui.m_strMonitorFile = app().m_strFileName; // nothing changed to offer first
    ui.OnFileIcSelect();
    ui.m_bProgCmdToken.store(0);
    EXPECT_EQ(std::memcmp(record.data(), &info, sizeof info), 0) << "the shared record is untouched";
    EXPECT_EQ(ui.m_oMemBuffer.m_pMemCode, code);
    EXPECT_EQ(app().m_strFileName, fileName);
    EXPECT_EQ(ui.m_bRunOnThread, runOnThread) << "the worker's setting is left alone";
    EXPECT_FALSE(std::filesystem::exists(platform::SystemTempFolder() / "QZ12S5.OTP"));
    EXPECT_TRUE(DownloadKinds().empty());
}

// The package question cancelled after another IC was chosen: the file the window
// held is gone from under it by then. The chosen IC stays, with its empty image and
// nothing downloaded, under its own file in the temporary folder, and the window
// says so; Save writes that file, never the one the window named before.
TEST_F(IcSelectTest, CancelledPackageKeepsTheIcUnderItsOwnFile) {
    CMainUI& ui = Ready();
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    WaitIdle();
    // The window names a file of the user's, as after an open.
    const std::filesystem::path user = std::filesystem::path(std::getenv("HOME")) / "mine.MTP";
    ASSERT_EQ(ui.SaveToFile(user.string(), 0), 1);
    const std::string userBytes = Contents(user);
    ui.m_strMonitorFile = app().m_strFileName;
    ClearTrace();
    packageAnswer = IDCANCEL;
    EXPECT_EQ(Select(ui, "QZ12S5"), 1u);
    EXPECT_TRUE(DownloadKinds().empty());
    ASSERT_NE(Field(info.pBody), nullptr);
    EXPECT_STREQ(info.pBody->szBody, "QZ12S5");
    EXPECT_FALSE(ui.Busy());

    const std::filesystem::path kept = platform::SystemTempFolder() / "QZ12S5.OTP";
    EXPECT_EQ(app().m_strFileName, kept.string());
    EXPECT_EQ(ui.m_strMonitorFile, kept.string());
    EXPECT_TRUE(view.title.ends_with(kept.string())) << view.title;
    EXPECT_EQ(app().m_dwSWState, 0u) << "nothing of this IC is in the writer";
    EXPECT_EQ(ui.m_bHasFileOpened, 1);
    EXPECT_EQ(ui.m_oMemBuffer.m_nLenCode, 2 * info.pBody->nSizeOfCode) << "the window holds the IC's image";

    std::filesystem::remove(kept);
    EXPECT_EQ(ui.OnFileSaveEx(), 1);
    EXPECT_EQ(Contents(user), userBytes) << "Save wrote over the file named before";
    _stBODYINFO* body = nullptr;
    CMemBuffer image;
    ASSERT_EQ(ui.ReadRecFile(kept.string(), body, image, 0), 0u);
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->szBody, "QZ12S5");
    CBodyInfo::ReleaseBodyInfo(body);
}

TEST_F(IcSelectTest, SelectIcAndProcessSavesTheEmptyFileBeforeTheTransfers) {
    CMainUI& ui = Ready();
    icselect::SetIcSelectDialog([] { return std::optional<std::string>("QZ20M8"); });
    ui.OnFileIcSelect();
    WaitIdle();
    // The user keeps the file: it lies in the system's temporary folder, not in the
    // process's private one that goes at exit.
    const std::filesystem::path saved = platform::SystemTempFolder() / "QZ20M8.MTP";
    EXPECT_EQ(saved.parent_path(), std::filesystem::path(std::getenv("HOME")) / "tmp");
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(platform::TempFolder() / "QZ20M8.MTP"));
    EXPECT_EQ(app().m_strFileName, saved.string());
    EXPECT_EQ(ui.m_strMonitorFile, saved.string());
    EXPECT_EQ(DownloadKinds(), kSealedSequence);
    EXPECT_EQ(ui.m_bHasFileOpened, 1);
    // The saved file opens again as the same empty IC.
    _stBODYINFO* body = nullptr;
    CMemBuffer image;
    EXPECT_EQ(ui.ReadRecFile(saved.string(), body, image, 0), 0u);
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->szBody, "QZ20M8");
    CBodyInfo::ReleaseBodyInfo(body);

    // A cancelled IC dialog does nothing at all.
    ClearTrace();
    icselect::SetIcSelectDialog([] { return std::nullopt; });
    ui.OnFileIcSelect();
    EXPECT_TRUE(DownloadKinds().empty());
    EXPECT_EQ(app().m_strFileName, saved.string());
}

// ---- the package memory and the automatic command ----------------------------------------------

TEST_F(IcSelectTest, SameIcAgainReusesItsPackageAnotherIcAsksAgain) {
    CMainUI& ui = Ready();
    packageIndex = 1;
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    EXPECT_EQ(packageDialogs, 1);
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    EXPECT_EQ(packageDialogs, 1) << "the same IC: no question";
    EXPECT_EQ(info.pBody->stPackList.dwDefault, 1u);
    ASSERT_EQ(Select(ui, "QZ12S5"), 1u);
    EXPECT_EQ(packageDialogs, 2);
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    EXPECT_EQ(packageDialogs, 3) << "another IC in between forgets the choice";
}

struct AutoCase {
    const char* name;
    DWORD bodyType;
    bool externalFlash;
    bool voiceChip;
    BYTE mtpCheckId;
    stageb::AutoSteps steps;
};

class StageBAutoCommand : public testing::TestWithParam<AutoCase> {};

TEST_P(StageBAutoCommand, StepsFollowTheBodyType) {
    const AutoCase& c = GetParam();
    const stageb::AutoSteps s =
        stageb::StageBAutoSteps(c.bodyType, c.externalFlash, c.voiceChip, c.mtpCheckId);
    EXPECT_EQ(s.bCheckID, c.steps.bCheckID);
    EXPECT_EQ(s.erase, c.steps.erase);
    EXPECT_EQ(s.blankCheck, c.steps.blankCheck);
    EXPECT_TRUE(s.program);
    EXPECT_EQ(s.lock, c.steps.lock);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StageBAutoCommand,
    testing::Values(AutoCase{"Otp", 1, false, false, 0, {1, false, true, true, true}},
                    AutoCase{"VoiceChipHasNoLock", 0, false, true, 0, {0, false, true, true, false}},
                    AutoCase{"MtpWithIdCheck", 2, false, false, 1, {1, true, true, true, true}},
                    AutoCase{"MtpWithoutIdCheck", 3, false, false, 0, {0, true, true, true, true}},
                    AutoCase{"Type4NoBlankNoLock", 4, false, false, 0, {0, true, false, true, false}},
                    AutoCase{"Type5NoBlankNoLock", 5, false, false, 0, {0, false, false, true, false}},
                    AutoCase{"ExternalFlashErases", 1, true, false, 0, {1, true, true, true, true}}),
    kByName);

TEST_F(IcSelectTest, VoiceChipAutoCommandHasNoLockStep) {
    CMainUI& ui = Ready();
    ASSERT_EQ(Select(ui, "qz64v1"), 1u);
    EXPECT_EQ(ui.m_bV61File, 1);
    EXPECT_EQ(app().m_strFileName, (platform::SystemTempFolder() / "QZ64V1.V61").string());
    ASSERT_GT(DWORD{info.dwAutocommandLen}, writer::autocmd::kOperation);
    const BYTE steps = info.pbyAutocommand[writer::autocmd::kOperation];
    EXPECT_EQ(steps & writer::AUTO_OP_LOCK, 0);
    EXPECT_NE(steps & writer::AUTO_OP_PROGRAM, 0);
    EXPECT_NE(steps & writer::AUTO_OP_VERIFY, 0);
}

// ---- system in package -------------------------------------------------------------------------

struct OidCase {
    const char* name;
    DWORD oid;
    bool slave;
};

class IcSelectSlaveOid : public testing::TestWithParam<OidCase> {};

TEST_P(IcSelectSlaveOid, TwoNeighbouringBitsFromBit14) {
    EXPECT_EQ(icselect::IsSlaveOid(GetParam().oid), GetParam().slave);
}

INSTANTIATE_TEST_SUITE_P(Rows, IcSelectSlaveOid,
                         testing::Values(OidCase{"Bits14And15", 0xC000, true},
                                         OidCase{"Bit14", 0x4000, false}, OidCase{"Bit15", 0x8000, false},
                                         OidCase{"Bits13And14", 0x6000, false},
                                         OidCase{"Qz88s1", 0xC081, true},
                                         OidCase{"Bits16And17", 0x30000, true}),
                         kByName);

TEST_F(IcSelectTest, SipIcOnAGangWriterIsRefusedBeforeItsOwnDescription) {
    CMainUI& ui = Ready(GangWriter());
    ConverterRecorder::Bind(ui);
    Select(ui, "QZ88S1");
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"This writer cannot support this IC! Please use Kestrane"}));
    EXPECT_EQ(ui.m_nSlaveErr, 2);
    EXPECT_TRUE(ConverterRecorder::inits.empty());
    ExpectEmptyWindow(ui);
}

TEST_F(IcSelectTest, SipIcSendsItsSlaveAfterTheMainSequenceAndKeepsItsOwnAreas) {
    CMainUI& ui = Ready();
    packageIndex = 1; // the IC's second package, which its slave lists by the same name
    packageName = "ICP-6";
    ASSERT_EQ(Select(ui, "QZ88S1"), 1u) << (m_boxes.empty() ? "" : m_boxes.back().text);
    std::vector<int> expected = kMainSequence;
    expected.insert(expected.end(), {28, 26, 27, 25, 29, 8}); // sealed once the slave's parts are in
    EXPECT_EQ(DownloadKinds(), expected);
    // The record holds the main IC's description again, the one stored as kind 4.
    const std::string state = SimState();
    EXPECT_NE(state.find(StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen)),
              std::string::npos)
        << state;
    EXPECT_NE(state.find(StoreLine(0, info.pbyROMData, info.dwROMDataLen)), std::string::npos) << state;
    const CSlaveICInfo& slave = app().m_oSlaveInfo;
    ASSERT_NE(slave.m_dwDDFSize, 0u);
    EXPECT_NE(state.find(StoreLine(26, slave.m_pbyDDF.get(), slave.m_dwDDFSize)), std::string::npos) << state;
    EXPECT_FALSE(DWORD{info.dwDeviceDescriptionLen} == slave.m_dwDDFSize &&
                 std::memcmp(info.pbyDeviceDescription, slave.m_pbyDDF.get(), slave.m_dwDDFSize) == 0);
    EXPECT_EQ(ui.m_bHasFileOpened, 1);
}

// The main sequence broken at the programme: the slave's parts are not sent after it,
// and the writer holds no slave to program.
TEST_F(IcSelectTest, SipIcWhoseMainSequenceBrokeSendsNoSlave) {
    CMainUI& ui = Ready();
    packageIndex = 1;
    packageName = "ICP-6";
    {
        auto lock = binding.Lock();
        bool ok = false;
        bus.Control("fault writer=1 kind=usb-fail call=write datakind=0 count=forever", ok);
        ASSERT_TRUE(ok);
    }
    Select(ui, "QZ88S1");
    for (const int kind : DownloadKinds())
        EXPECT_TRUE(kind < 25 || kind > 29) << "slave kind " << kind << " sent after the main sequence broke";
    EXPECT_EQ(SimState().find("ddf die=slave"), std::string::npos) << SimState();
}

// ---- the Save Config button reopens through the main window ---------------------------------------

TEST_F(IcSelectTest, SaveConfigInSecurityModeReopensAndReloadsThroughTheMainWindow) {
    CMainUI& ui = Ready();
    const std::string path = (m_sandbox->Root() / "part.MTP").string();
    std::filesystem::copy_file(platform::ProgramFolder() / "samples" / "QZ20M8.MTP", path);
    app().m_strFileName = path;
    app().m_bSecurityMode = 1;
    spc::SaveButtonHost host = SaveButtonHostOf(ui, app());
    int saves = 0;
    host.Save = [&] {
        ++saves;
        return 1;
    };
    m_nextAnswer = IDYES;
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(app().m_strFileName, path);
    ASSERT_NE(Field(info.pBody), nullptr) << "the file was opened again";
    EXPECT_STREQ(info.pBody->szBody, "QZ20M8");
    ULONG flash1 = 0;
    ASSERT_EQ(ui.GetDDFParamValue("DataAddrInFlash1", flash1), 1);
    EXPECT_EQ(flash1, 0x10000u);
    ASSERT_NE(Field(info.pbyDeviceDescription), nullptr) << "the description was reloaded";
    app().m_bSecurityMode = 0;
}

} // namespace
} // namespace tessaro::test
