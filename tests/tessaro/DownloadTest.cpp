// The download worker's refusals, the converter settings it takes back on every
// exit, the poll around it, the package choice and the helpers it calls.
#include "DownloadFixture.h"

#include "../support/named_case.h"
#include "lathom/Lathom.h"
#include "platform/winmsg.h"

#include "tests/support/named_case.h"
#include "writer/protocol/WriterModels.h"
#include <array>
#include <cstdio>

namespace tessaro::test {
namespace {

using quillon_test::kByName;
using quillon_test::PrintTo;

// The refusal text for a firmware too old for the IC; it is shared by several refusal cases so
// each compares against the exact same string.
constexpr const char* kFwTooOld =
    "Not support this IC for this F/W version. \nPlease update F/W and try later";

// Fixture for the download worker alone. Prepare builds the object, then every test drives
// OnDownload. The fields record what the device-data build saw while it ran.
class DownloadWorkerTest : public DownloadTest {
protected:
    // The command-mode object (the worker runs on this thread) with the IC chosen
    // and described by the converter, and the device data answered by the test.
    CMainUI& Prepare(const std::string& ic, DWORD writerType, DWORD fwVer) {
        // The command-mode caller runs the worker on this thread, so OnDownload has returned only
        // after the whole worker has finished.
        CMainUI& ui = Windowless(CALLER_TYPE_COPYDATA);
        SelectIc(ic);
        EXPECT_NE(ui.InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 0) << ic;
        // Writer type and firmware are set directly rather than through Connect, so the refusal
        // checks read exactly these values.
        info.dwWriterType = writerType;
        info.dwFwVer = fwVer;
        // The device-data build is replaced. It counts the builds and snapshots ClockWidth and
        // HASRC as they are mid-build. It returns deviceDataResult, which stays 0 unless a test
        // sets it, so a download that gets this far fails with ERR_0026.
        ui.m_deviceData.loadDDF = [this, &ui](int bMustGetRC) {
            ++deviceDataBuilds;
            EXPECT_EQ(bMustGetRC, 0);
            ULONG width = 0;
            ui.GetDDFParamValue("ClockWidth", width);
            clockWidthDuringBuild = width;
            hasrcDuringBuild = Setting(ui, "HASRC", 4);
            return deviceDataResult;
        };
        // Cleared so that DownloadKinds sees only the transfers of the download under test.
        ClearTrace();
        return ui;
    }
    // Reads a description parameter and fails the test unless the read returns 1.
    ULONG Param(CMainUI& ui, const char* name) {
        ULONG value = 0;
        EXPECT_EQ(ui.GetDDFParamValue(name, value), 1) << name;
        return value;
    }

    // A converter setting by name and code (HASRC is 4).
    ULONG Setting(CMainUI& ui, const char* name, ULONG code) {
        // GetParamInfo takes a writable name buffer, so the name is copied in. snprintf truncates
        // names longer than 99 characters.
        char field[100] = {};
        std::snprintf(field, sizeof field, "%s", name);
        // Both the value and the index start as the setting's code. The value GetParamInfo leaves
        // behind is returned.
        ULONG value = code;
        int index = static_cast<int>(code);
        EXPECT_EQ(ui.GetParamInfo(field, sizeof field, &value, &index, 0), 1) << name;
        return value;
    }

    // Counts how many times the device data was built.
    int deviceDataBuilds = 0;
    int deviceDataResult = 0;
    ULONG clockWidthDuringBuild = 0;
    ULONG hasrcDuringBuild = 0;
};

// One row per writer and firmware. The row name comes from name through kByName.
struct RefusalCase {
    const char* name;
    const char* ic;
    DWORD writerType;
    DWORD fwVer;
    const char* lastBox; // the refusal; empty when the download reaches the device data
};

class DownloadRefusals : public DownloadWorkerTest, public testing::WithParamInterface<RefusalCase> {};

// A non-empty lastBox must stop the download before the device data is built (builds 0). An empty
// one lets it reach the build (builds 1) and fail there with the driver text. Either way, nothing
// is transferred.
TEST_P(DownloadRefusals, RefusedBeforeAnyTransferWithTheExactText) {
    const RefusalCase& c = GetParam();
    CMainUI& ui = Prepare(c.ic, c.writerType, c.fwVer);
    EXPECT_EQ(ui.OnDownload(), 0);
    const std::string expected = *c.lastBox ? c.lastBox : "ERR_0026: Download driver failed !";
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, expected);
    EXPECT_EQ(m_boxes.back().caption, "Error");
    EXPECT_EQ(deviceDataBuilds, *c.lastBox ? 0 : 1);
    EXPECT_TRUE(DownloadKinds().empty());
    EXPECT_FALSE(ui.Busy());
}

// The rows pair up across a boundary. On writer type 3, QZ21P2 is refused at 0x107 but passes at
// 0x108. On type 5, 0xE123 passes and 0xF000 is refused. Writer type 0 gets its own text.
INSTANTIATE_TEST_SUITE_P(Writers, DownloadRefusals,
                         testing::Values(RefusalCase{"PlusWithOldFirmware", "QZ20M8", 1, 5, kFwTooOld},
                                         RefusalCase{"RecentIcOnKestrane107", "QZ21P2", 3, 0x107, kFwTooOld},
                                         RefusalCase{"RecentIcOnKestrane108", "QZ21P2", 3, 0x108, ""},
                                         RefusalCase{"RecentIcOnBroltClass2", "QZ21P2", 5, 0xE123, ""},
                                         RefusalCase{"RecentIcOnBroltClass0", "QZ21P2", 5, 0xF000, kFwTooOld},
                                         RefusalCase{"RecentIcOnOstrel", "QZ21P2", 0, 0x0A07,
                                                     "Does not support this IC"}),
                         kByName);

// The one refusal before the device data that the user sees as a warning.
TEST_F(DownloadWorkerTest, IcLargerThanTheWriterTakesIsRefusedWithAWarning) {
    // Unlike the refusals above, this one produces exactly one box, captioned Warning rather than
    // Error, and it still comes before any build.
    CMainUI& ui = Prepare("QZ66V4", 3, 0x12D); // a 4 MiB voice area
    EXPECT_EQ(ui.OnDownload(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes.back().text, "This writer cannot support this IC (IC ROM Size is too large)");
    EXPECT_EQ(m_boxes.back().caption, "Warning");
    EXPECT_EQ(deviceDataBuilds, 0);
    EXPECT_TRUE(DownloadKinds().empty());
    EXPECT_FALSE(ui.Busy());
}

// Security mode moves the data areas down by DataSize1 before the description is
// built: the first data address through the converter's numeric setting, the others
// as description texts.
TEST_F(DownloadWorkerTest, SecurityModeMovesTheDataAreasDownByDataSize1) {
    CMainUI& ui = Prepare("QZ20M8", 3, 0x12D);
    const ULONG size1 = Param(ui, "DataSize1");
    const ULONG flash0 = Param(ui, "DataAddrInFlash0");
    const ULONG flash2 = Param(ui, "DataAddrInFlash2");
    ASSERT_NE(size1, 0u);
    // The hook must be a plain function pointer, so the lambda is captureless (converted with
    // unary +). It records into a static vector instead, which is cleared first because it
    // outlives each test.
    static std::vector<std::array<ULONG, 3>> settings;
    settings.clear();
    ui.ModifyINIValue = reinterpret_cast<CMainUI::GenericFn>(+[](BYTE code, ULONG value, ULONG chip) -> int {
        settings.push_back({code, value, chip});
        return 1;
    });
    ui.m_strCustomMcuName = "QZ71K3";
    app().m_bSecurityMode = 1;
    // Security mode is switched off right after the call. The expectations that follow read the
    // description as the download left it.
    EXPECT_EQ(ui.OnDownload(), 0); // the device data this test answers fails the download
    app().m_bSecurityMode = 0;
    EXPECT_EQ(deviceDataBuilds, 1);
    // Exactly one numeric setting is expected: code 16, the first data address minus DataSize1,
    // chip 0. For example, 0x20000 with DataSize1 0x1000 gives 0x1F000.
    EXPECT_EQ(settings, (std::vector<std::array<ULONG, 3>>{{16, flash0 - size1, 0}}));
    EXPECT_EQ(Param(ui, "DataAddrInFlash1"), 0x10000u);
    EXPECT_EQ(Param(ui, "DataAddrInFlash2"), flash2 - size1);
}

TEST_F(DownloadWorkerTest, FailedDeviceDataPutsEveryConverterChangeBack) {
    CMainUI& ui = Prepare("QZ12S5", 3, 0x12D);
    ui.m_bSwitchTrimIC = 0; // the trim setting turns HASRC off for the build
    // A speed index of at least 0 ensures there is a speed to add into ClockWidth during the
    // build.
    ASSERT_GE(app().m_nCurSpeedIdx, 0);
    const ULONG width = Param(ui, "ClockWidth");
    const ULONG hasrc = Setting(ui, "HASRC", 4);
    ASSERT_NE(hasrc, 0u) << "an IC with RC calibration";
    // Running twice shows the restore holds on repeated failure, not only on the first. A change
    // left over from attempt 0 would show in attempt 1's values.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ui.OnDownload(), 0);
        EXPECT_NE(clockWidthDuringBuild, width) << "the speed is added for the build";
        EXPECT_EQ(hasrcDuringBuild, 0u);
        EXPECT_EQ(Param(ui, "ClockWidth"), width) << "attempt " << attempt;
        EXPECT_EQ(Setting(ui, "HASRC", 4), hasrc) << "attempt " << attempt;
    }
    // One driver-failed box per attempt, and no others.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>(2, "ERR_0026: Download driver failed !")));
}

TEST_F(DownloadWorkerTest, FailedDeviceDataPutsThe3VoltVoltagesBack) {
    // With m_bSel3V on, the build must see a different ProgramVDD. Afterwards both voltages must
    // read as before.
    CMainUI& ui = Prepare("QZ45L2", 3, 0x12D); // programming set 0x13: 3 V programming at 3.2 V
    const ULONG program = Param(ui, "ProgramVDD");
    const ULONG verify = Param(ui, "VerifyVDD");
    ui.m_bSel3V = 1;
    ULONG programDuringBuild = 0;
    // This overrides Prepare's hook, so deviceDataBuilds is not counted in this test.
    ui.m_deviceData.loadDDF = [&](int) {
        programDuringBuild = Param(ui, "ProgramVDD");
        return 0;
    };
    EXPECT_EQ(ui.OnDownload(), 0);
    EXPECT_NE(programDuringBuild, program);
    EXPECT_EQ(Param(ui, "ProgramVDD"), program);
    EXPECT_EQ(Param(ui, "VerifyVDD"), verify);
}

TEST_F(DownloadWorkerTest, PollIsOffForTheWholeDownloadAndBackAfterEveryExit) {
    // The command-mode caller runs the worker on the window's own thread, whose
    // timers show whether the poll is set.
    info.dwCallerType = CALLER_TYPE_COPYDATA;
    CMainUI& window = Window();
    SelectIc("QZ20M8");
    ASSERT_NE(window.InitialAreaInfo("QZ20M8", 0, 0, 0, ""), 0);
    bool pollOffDuringBuild = false;
    window.m_deviceData.loadDDF = [&](int) {
        // No pending timer while the description is built means the poll was switched off before
        // the build.
        pollOffDuringBuild = platform::NextTimerDelay() == platform::kNoTimer;
        return 0;
    };
    // Firmware 5 on writer type 1 is refused, as in the refusal rows. 0x12D on type 3 reaches the
    // build and fails there. MySetTimer arms the poll before each download.
    for (const DWORD fw : {DWORD{5}, DWORD{0x12D}}) { // a refusal, then the device data failing
        info.dwWriterType = fw == 5 ? 1 : 3;
        info.dwFwVer = fw;
        window.MySetTimer();
        ASSERT_NE(platform::NextTimerDelay(), platform::kNoTimer);
        EXPECT_EQ(window.OnDownload(), 0);
        EXPECT_NE(platform::NextTimerDelay(), platform::kNoTimer) << "firmware " << fw;
    }
    EXPECT_TRUE(pollOffDuringBuild);
}

TEST_F(DownloadWorkerTest, CancelledPackageChoiceEndsSilentlyWithTheBuzzerLevelBack) {
    CMainUI& ui = Prepare("QZ20M8", 3, 0x12D);
    ui.m_bDlPromptToSelectPack = 1;
    // m_nSoundLevel must end holding m_nPecvSound's 3, not the 1 it had before the download.
    ui.m_nPecvSound = 3;
    ui.m_nSoundLevel = 1;
    packageAnswer = IDCANCEL;
    EXPECT_EQ(ui.OnDownload(), 0);
    EXPECT_EQ(packageDialogs, 1);
    EXPECT_EQ(ui.m_nSoundLevel, 3);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(deviceDataBuilds, 0);
    EXPECT_FALSE(ui.Busy());
}

TEST_F(DownloadWorkerTest, AcceptedPackageChoiceIsKeptAndNotAskedAgainWhenTurnedOff) {
    CMainUI& ui = Prepare("QZ20M8", 3, 0x12D);
    ui.m_bDlPromptToSelectPack = 1;
    // The package handler writes this name into the dialog's default and answers IDOK. Both
    // downloads still fail at the device data.
    packageChoice = "SOP8";
    EXPECT_EQ(ui.OnDownload(), 0);
    EXPECT_EQ(ui.m_strDefaultPackage, "SOP8");
    ui.m_bDlPromptToSelectPack = 0;
    EXPECT_EQ(ui.OnDownload(), 0);
    // With prompting off, the second download takes the remembered package without opening the
    // dialog, so the count stays at 1.
    EXPECT_EQ(packageDialogs, 1);
}

TEST_F(DownloadWorkerTest, SecondDownloadFromTheWindowStartsNothing) {
    AddWriter();
    CMainUI& ui = Window();
    Connect(ui);
    SelectIc("QZ20M8");
    int builds = 0;
    ui.m_deviceData.loadDDF = [&](int) { return ++builds, 0; };
    ClearTrace();
    // A held command token makes the menu call return 1 while starting no build and sending no
    // command. The token is cleared afterwards.
    ui.m_bProgCmdToken.store(1);
    EXPECT_EQ(ui.OnMenuDownloadEx(), 1);
    EXPECT_EQ(builds, 0);
    EXPECT_TRUE(CommandCodes().empty());
    ui.m_bProgCmdToken.store(0);
}

// ---- the helpers ---------------------------------------------------------------------------

TEST_F(DownloadWorkerTest, Option3VSetsTheProgramVoltageBitOnlyForLowVoltageIcs) {
    for (const auto& [ic, changes] : {std::pair{"QY40L9", true}, std::pair{"QZ20M8", false}}) {
        CMainUI& ui = Prepare(ic, 3, 0x12D);
        const _stBODYINFO* body = info.pBody;
        // The option area is zeroed to 64 bytes so that only CheckOption3V's write can appear.
        ui.m_oMemBuffer.m_pMemOption.assign(64, 0);
        ui.m_oMemBuffer.m_nLenOption = 64;
        ui.m_nTrimVDD = 2;
        ui.CheckOption3V();
        // Option words are two bytes, low byte first. For example, wProgramVDDAddr 5 reads bytes
        // 10 and 11.
        const std::size_t at = std::size_t{body->wProgramVDDAddr} * 2;
        const WORD word =
            static_cast<WORD>(ui.m_oMemBuffer.m_pMemOption[at] | ui.m_oMemBuffer.m_pMemOption[at + 1] << 8);
        EXPECT_EQ(word, changes ? body->wProgramVDDMask : 0) << ic;
        EXPECT_EQ(ui.m_nTrimVDD, changes ? 1 : 2) << ic;
    }
}

TEST_F(DownloadWorkerTest, SpecialIcWarningByExactName) {
    CMainUI& ui = Windowless(CALLER_TYPE_COPYDATA);
    // Four names yield two boxes expected. The lowercase copy of QZ83C2 is among them, so the
    // match is expected to be exact.
    for (const char* name : {"QX31D7", "QZ83C2", "qz83c2", "QZ20M8"}) {
        ui.ShowSpecialICWarn(name);
    }
    ASSERT_EQ(m_boxes.size(), 2u);
    for (const BoxCall& box : m_boxes) {
        EXPECT_EQ(box.text, "STR_SPEICAL_IC_WARNING0");
        EXPECT_EQ(box.caption, "Warning!!!");
    }
}

TEST_F(DownloadWorkerTest, PackageAreaGoesOnlyToAKestrane) {
    AddWriter();
    CMainUI& ui = Windowless(CALLER_TYPE_COPYDATA);
    Connect(ui);
    // A 34-byte area whose first byte holds its own length.
    std::vector<BYTE> area(34, 0);
    area[0] = 34;
    ClearTrace();
    // Writer types 1 and 5 report success yet transfer nothing.
    for (const DWORD type : {DWORD{1}, DWORD{5}}) {
        info.dwWriterType = type;
        EXPECT_EQ(ui.DownloadASICData(area.data(), 34, false), 1);
    }
    EXPECT_TRUE(DownloadKinds().empty());
    info.dwWriterType = writer::WRITER_KESTRANE;
    EXPECT_EQ(ui.DownloadASICData(area.data(), 34, false), 1);
    EXPECT_EQ(ui.DownloadASICData(area.data(), 34, true), 1);
    // Only the WRITER_KESTRANE calls reach the writer, leaving the kinds 32 then 28.
    EXPECT_EQ(DownloadKinds(), (std::vector<int>{32, 28}));
    EXPECT_EQ(static_cast<const void*>(info.pbyTempBuf), nullptr) << "the block stays the caller's";
}

} // namespace
} // namespace tessaro::test
