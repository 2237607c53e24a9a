// The firmware check before a download, the writer-support check, the shipped
// standard firmware and the F/W Update command with its outside updater.
#include "DownloadFixture.h"

#include "../support/named_case.h"
#include "common/HexRecord.h"
#include "tessaro/core/FWManage.h"

#include "tests/support/named_case.h"
#include <fstream>
#include <sys/stat.h>

namespace tessaro::test {
namespace {

using quillon_test::PrintTo;

// A row of a table shows by its name in the test listing.
using quillon_test::kByName;

// These texts are the message-box texts the checks must show. The tests compare them word for
// word, so any change in wording on either side breaks the match.
constexpr const char* kUpdateToProceed = "Update Firmware to proceed";
constexpr const char* kNoFile = "ERR_0040: No F/W File found in directory \"WriterFW\"";
constexpr const char* kInvalidFw =
    "ERR_0039: Invalid F/W ! Please execute \"Menu\\Tool\\FW Update\" firstly !";
constexpr const char* kFwTooOldText =
    "Not support this IC for this F/W version. \nPlease update F/W and try later";

// Three checks run in turn on the shipped standard firmware: the "Kestrane_" standard is version
// 0x012D, its full path is Kestrane_012D.hex with version 0, and the file check finds it as
// YES_FILE.
TEST(FirmwareCheckShipped, StandardFirmwareFileIsAFirmwareImageInItsArea) {
    const std::filesystem::path folder = platform::ProgramFolder() / "WriterFW";
    ASSERT_EQ(CFWManage::GetStandardFW("Kestrane_"), 0x012Du);
    // The version starts at 0xFF, so the check for 0 proves that GetFullPath wrote it.
    BYTE version = 0xFF;
    EXPECT_EQ(CFWManage::GetFullPath(folder, 0x012D, 0, version).filename(), "Kestrane_012D.hex");
    EXPECT_EQ(version, 0);
    EXPECT_EQ(CFWManage::CheckFWFile(folder, 0x012D, 0, version), YES_FILE);

    const std::string path = (folder / "Kestrane_012D.hex").string();
    // The buffer covers exactly the firmware area: 0xF9FF - 0x1200 + 1 = 0xE800 bytes. Unwritten
    // bytes stay at 0xFF.
    std::vector<BYTE> image(0xE800, 0xFF);
    DWORD highest = 0;
    ASSERT_TRUE(
        ReadHexFile(path.c_str(), image.data(), static_cast<DWORD>(image.size()), highest, 0x1200, 0xF9FF));
    EXPECT_GT(highest, 0u);
    // The highest written offset may not pass the area's size, 0xE800.
    EXPECT_LE(highest, 0xF9FFu - 0x1200u + 1);

    // Every data record lies inside the firmware area, and the file ends with its end record.
    std::ifstream in(path);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped so that CRLF files parse the same as LF files.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A record is ':', a 2-digit count, a 4-digit address, a 2-digit type and a 2-digit
        // checksum. That makes 11 characters the shortest record, as in ":00000001FF".
        ASSERT_GE(line.size(), 11u) << line;
        const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        const unsigned address = std::stoul(line.substr(3, 4), nullptr, 16);
        const unsigned type = std::stoul(line.substr(7, 2), nullptr, 16);
        // Only data (0) and end (1) records are allowed. No extended-address record appears, so
        // the 16-bit field is the whole address.
        EXPECT_TRUE(type == 0 || type == 1) << line;
        if (type == 0) {
            EXPECT_GE(address, 0x1200u) << line;
            // A data record's last byte is address + count - 1. For example, 16 bytes at 0xF9F0
            // end at 0xF9FF, the last byte allowed.
            EXPECT_LE(address + count - 1, 0xF9FFu) << line;
        }
        last = line;
    }
    // The end record must be the file's final line, with nothing after it.
    EXPECT_EQ(last, ":00000001FF");
}

class FirmwareCheckTest : public DownloadTest {};

// The startup scan takes the standard firmware's path and version. Empty gang master and slave
// paths mean that no gang firmware file is found.
TEST_F(FirmwareCheckTest, StartupScanFindsTheStandardFirmwareAndNoGangFirmware) {
    app().GetFWInfo();
    EXPECT_EQ(std::filesystem::path(app().m_strProFWPathName).filename(), "Kestrane_012D.hex");
    EXPECT_EQ(app().m_dwProFWVer, 0x012Du);
    EXPECT_EQ(app().m_strGangMasterPathName, "");
    EXPECT_EQ(app().m_strGangSlavePathName, "");
}

// In each row, the writer's pid and firmware, the update dialog's answer, the expected result and
// boxes, and whether the dialog opened and what m_bWarningColor ends as are all checked against
// CheckFWUpdate.
struct CheckCase {
    const char* name;
    WORD pid;
    WORD fw;
    bool sandboxFolder; // a program folder without WriterFW
    int dialogAnswer;
    int expected;
    std::vector<std::string> boxes;
    bool dialogShown;
    int warningAfter; // m_bWarningColor, 1 before the check
};

class FirmwareCheckCases : public FirmwareCheckTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(FirmwareCheckCases, CheckFWUpdateBeforeADownload) {
    const CheckCase& c = GetParam();
    sim::WriterConfig config = StandardWriter();
    config.pid = c.pid;
    config.fw = c.fw;
    AddWriter(config);
    CMainUI& ui = Windowless(CALLER_TYPE_COPYDATA);
    Connect(ui);
    // The program folder is moved to one without WriterFW, so an accepted update finds no file and
    // adds kNoFile after the prompt.
    if (c.sandboxFolder) {
        app().m_sCurPath = m_sandbox->Program().string();
    }
    updateAnswer = c.dialogAnswer;
    // The warning colour is set to 1 first so the test can see whether the check clears it. In the
    // rows, only the accepted update on the old Kestrane firmware leaves it at 0.
    ui.m_bWarningColor.store(1);

    EXPECT_EQ(ui.CheckFWUpdate(0), c.expected);
    EXPECT_EQ(BoxTexts(), c.boxes);
    // The caption is checked only when the first expected box is the update prompt.
    if (!m_boxes.empty() && c.boxes.front() == kUpdateToProceed) {
        EXPECT_EQ(m_boxes.front().caption, "Warning!!!");
    }
    ASSERT_EQ(updateDialogs.size(), c.dialogShown ? 1u : 0u);
    if (c.dialogShown) {
        EXPECT_TRUE(updateDialogs.front().updateNow);
        EXPECT_EQ(updateDialogs.front().warningColor, 1);
    }
    EXPECT_EQ(ui.m_bWarningColor.load(), c.warningAfter);
}

// Gang pid 0x8043 passes at 0x0008 and is refused at 0x0009. Kestrane pid 0x8009 passes at 0x012D.
// At 0x0110 it opens the update dialog, where answer 2 gives 0 and IDOK gives 1.
INSTANTIATE_TEST_SUITE_P(
    Writers, FirmwareCheckCases,
    testing::Values(
        CheckCase{"GangAtStandard", 0x8043, 0x0008, false, 2, 1, {}, false, 1},
        CheckCase{"GangOffStandard", 0x8043, 0x0009, false, 2, 0, {kInvalidFw}, false, 1},
        CheckCase{"KestraneStandard", 0x8009, 0x012D, false, 2, 1, {}, false, 1},
        CheckCase{"KestraneOldCancelled", 0x8009, 0x0110, false, 2, 0, {kUpdateToProceed}, true, 1},
        CheckCase{"KestraneOldUpdated", 0x8009, 0x0110, false, IDOK, 1, {kUpdateToProceed}, true, 0},
        CheckCase{
            "KestraneOldNoFiles", 0x8009, 0x0110, true, IDOK, 0, {kUpdateToProceed, kNoFile}, false, 1}),
    kByName);

struct SupportCase {
    const char* name;
    DWORD writerType;
    DWORD fwVer;
    const char* ic;
    int expected;
    // This is compared by its first character only, so "" expects no box at all.
    const char* box; // empty: none
};

class DownloadWriterSupport : public FirmwareCheckTest, public testing::WithParamInterface<SupportCase> {};

TEST_P(DownloadWriterSupport, CheckThisWriterSupportThisIC) {
    const SupportCase& c = GetParam();
    CMainUI& ui = Windowless(CALLER_TYPE_COPYDATA);
    SelectIc(c.ic);
    info.dwWriterType = c.writerType;
    info.dwFwVer = c.fwVer;
    EXPECT_EQ(ui.CheckThisWriterSupportThisIC(), c.expected);
    EXPECT_EQ(BoxTexts(), (*c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}));
}

// Writer type 1 is refused for QZ20M8 at firmware 1 and 5 and accepted at 0x10. At firmware 1 it
// still accepts QZ10A1. Types 3 and 5 pass at their firmware.
INSTANTIATE_TEST_SUITE_P(Writers, DownloadWriterSupport,
                         testing::Values(SupportCase{"PlusOldFirmware", 1, 5, "QZ20M8", 0, kFwTooOldText},
                                         SupportCase{"PlusFirstFirmwareOtp", 1, 1, "QZ10A1", 1, ""},
                                         SupportCase{"PlusFirstFirmwareMtp", 1, 1, "QZ20M8", 0,
                                                     kFwTooOldText},
                                         SupportCase{"PlusNewFirmware", 1, 0x10, "QZ20M8", 1, ""},
                                         SupportCase{"Kestrane", 3, 0x12D, "QZ20M8", 1, ""},
                                         SupportCase{"Brolt", 5, 0x0008, "QZ12S5", 1, ""}),
                         kByName);

// ---- the F/W Update command ----------------------------------------------------------------

class FirmwareCheckUpdateCommand : public FirmwareCheckTest {
protected:
    // The gang writer (pid 0x8043, firmware 0x0008) is added before the window opens. The language
    // set here becomes the updater's LANG= argument.
    CMainUI& GangWriterWindow() {
        sim::WriterConfig config = StandardWriter();
        config.pid = 0x8043;
        config.fw = 0x0008;
        AddWriter(config);
        CMainUI& ui = Window();
        app().m_sCurLang = "English.lang";
        return ui;
    }
    // Messages are pumped while the updater runs so its completion is delivered. One last pump
    // handles whatever was posted as it ended.
    void WaitForUpdater(CMainUI& ui) {
        while (ui.FirmwareUpdaterRunning()) {
            WaitAndPumpMessages(5);
        }
        PumpMessages();
    }
};

TEST_F(FirmwareCheckUpdateCommand, GangWriterStartsTheUpdaterWithThreeArguments) {
    CMainUI& ui = GangWriterWindow();
    ui.OnToolFwUpdate();
    WaitForUpdater(ui);
    ASSERT_EQ(launched.size(), 1u);
    // The updater is Dunmarrow in the program's current folder.
    EXPECT_EQ(launched[0].program, app().m_sCurPath + "/Dunmarrow");
    // None of the firmware files ships, so both paths are empty; nothing is quoted.
    EXPECT_EQ(launched[0].args, (std::vector<std::string>{"MFW=", "SFW=", "LANG=English.lang"}));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(ui.Busy());
}

TEST_F(FirmwareCheckUpdateCommand, UpdaterThatCannotStartIsReportedAndNothingWaits) {
    CMainUI& ui = GangWriterWindow();
    // The recording launcher now fails to start the program. That must give the missing-program
    // box and leave nothing running or busy.
    launchStarts = false;
    ui.OnToolFwUpdate();
    EXPECT_FALSE(ui.FirmwareUpdaterRunning());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The update program does not exist!!!"}));
    EXPECT_FALSE(ui.Busy());
}

TEST_F(FirmwareCheckUpdateCommand, BusyWriterIsNotTouched) {
    CMainUI& ui = GangWriterWindow();
    ClearTrace();
    // While the command token is held, the command sends no writer command and launches nothing.
    // The token is cleared afterwards so the window is not left holding it.
    ui.m_bProgCmdToken.store(1);
    ui.OnToolFwUpdate();
    EXPECT_TRUE(CommandCodes().empty());
    EXPECT_TRUE(launched.empty());
    ui.m_bProgCmdToken.store(0);
}

TEST_F(FirmwareCheckUpdateCommand, RealUpdaterGetsPathsWithBlanksAndQuotesAsSingleArguments) {
    // An empty launcher makes the command start a real process. The script writes each argument it
    // receives on its own line to args.txt beside itself, so the test reads back exactly what
    // arrived.
    mainui::SetOutsideProgramLauncher({});
    CMainUI& ui = GangWriterWindow();
    const std::filesystem::path folder = m_sandbox->Program();
    const std::filesystem::path script = m_sandbox->Write(
        "prog/Dunmarrow",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    app().m_sCurPath = folder.string();
    // These paths hold blanks, double quotes and a semicolon. Each must still reach the updater as
    // one argument, unchanged.
    app().m_strGangMasterPathName = (folder / "FW dir/Brolt_Master_FW_\"A\" 1.HEX").string();
    app().m_strGangSlavePathName = (folder / "FW dir/Brolt_Slave_FW_;rm 1.HEX").string();

    ui.OnToolFwUpdate();
    WaitForUpdater(ui);
    std::ifstream in(folder / "args.txt");
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) {
        args.push_back(line);
    }
    EXPECT_EQ(args, (std::vector<std::string>{"MFW=" + app().m_strGangMasterPathName,
                                              "SFW=" + app().m_strGangSlavePathName, "LANG=English.lang"}));
}

// With the real launcher and a sandbox program folder that has no Dunmarrow, the same
// missing-program text appears.
TEST_F(FirmwareCheckUpdateCommand, MissingRealUpdaterShowsItsText) {
    mainui::SetOutsideProgramLauncher({});
    CMainUI& ui = GangWriterWindow();
    app().m_sCurPath = m_sandbox->Program().string();
    ui.OnToolFwUpdate();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The update program does not exist!!!"}));
}

} // namespace
} // namespace tessaro::test
