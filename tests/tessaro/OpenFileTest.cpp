// Opening programming files into the main window: every file type, the companion
// data file, the refusals that leave the window empty, the recent-file list, the
// reload when the file changes on disk, and raw .V61 images.
#include "OpenFileFixture.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/mainwindow/OpenFile.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <tuple>

namespace tessaro::test {
namespace {

using namespace fileio;

// Fixture for every test below. The base SetUp clears the remembered package choice and
// initializes the app only when its body map is missing or empty. The base TearDown drops the main
// window before clearing the package memory again.
class OpenFileTest : public OpenFileTestBase {};

// ---- successful opens ---------------------------------------------------------------------------

struct SampleCase {
    // Path relative to the program folder, joined with platform::ProgramFolder() before opening.
    const char* file;
    // Name the opened IC must report in pBody->szBody; the test also compares it with the
    // registry's LastIC value.
    const char* ic;
};

class OpenFileSampleTest : public OpenFileTest, public ::testing::WithParamInterface<SampleCase> {};

// The arguments (path, "", 1, 0, 0) are the plain open used throughout this file. Here the third
// argument is 1, and the fourth argument carries no area flags, so nothing is removed.
TEST_P(OpenFileSampleTest, OpensIntoTheWindowWithItsDeviceData) {
    const auto path = (platform::ProgramFolder() / GetParam().file).string();
    CMainUI& m = Window();
    // The box texts are streamed only on failure, so a refused open shows why in the test output.
    ASSERT_EQ(m.OpenMainFile(path, "", 1, 0, 0), 1) << ::testing::PrintToString(BoxTexts());
    // A shipped sample must open silently, with no box at all.
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(BoxTexts());
    ASSERT_NE(Val(info.pBody), nullptr);
    EXPECT_STREQ(Val(info.pBody)->szBody, GetParam().ic);
    EXPECT_EQ(m.m_bHasFileOpened, 1);
    // The app's file name and the window's monitored file both hold the full path as passed in.
    EXPECT_EQ(app().m_strFileName, path);
    EXPECT_EQ(m.m_strMonitorFile, path);
    ASSERT_FALSE(app().m_aryMRUList.empty());
    // The opened path goes to the front of the recent list.
    EXPECT_EQ(app().m_aryMRUList.front(), path);
    // The IC's hidden settings are stored under its name.
    EXPECT_EQ(platform::registry::GetString("Tessaro\\Parameter", "LastIC").value_or(""), GetParam().ic);
    // FileBuf views the loaded images; the converter's tables are the IC's.
    EXPECT_EQ(Val(info.FileBuf.pBufOfCod), m.m_oMemBuffer.m_pMemCode.data());
    // The code buffer's byte size is twice the IC's nSizeOfCode.
    EXPECT_EQ(Val(info.FileBuf.nSizeOfCod), 2 * Val(info.pBody)->nSizeOfCode);
    // LoadDDF is called only after the open has set GetAreaData, so the device description is
    // loaded for the opened IC.
    ASSERT_NE(m.GetAreaData, nullptr);
    EXPECT_EQ(m.LoadDDF(0), 1);
    EXPECT_NE(Val(info.pbyDeviceDescription), nullptr);
    EXPECT_EQ(Val(info.dwPartialLockMapLen), 66u);
    // The title shows the file.
    EXPECT_NE(view.title.find(FileNamePart(path)), std::string::npos) << view.title;
}

// Covers three shipped files: an .MTP, an .OTP and an .MTP kept under the SIP folder.
INSTANTIATE_TEST_SUITE_P(Shipped, OpenFileSampleTest,
                         ::testing::Values(SampleCase{"samples/QZ20M8.MTP", "QZ20M8"},
                                           SampleCase{"samples/QZ12S5.OTP", "QZ12S5"},
                                           SampleCase{"SIP/QZ88S1S.MTP", "QZ88S1S"}));

// An .OTP whose IC has a data area takes the data from X.MEM beside it (whatever
// the case of its name) unless the file carries a data record.
struct CompanionCase {
    // File name the companion is written under; its case differs from the .OTP's to show the
    // lookup ignores case.
    const char* memName;
    // Whether the .OTP also carries a record at the data address, which then wins over the
    // companion.
    bool dataRecord;
};

class OpenFileCompanionTest : public OpenFileTest, public ::testing::WithParamInterface<CompanionCase> {};

TEST_P(OpenFileCompanionTest, DataComesFromTheCompanionOnlyWithoutADataRecord) {
    const Bytes fromRecord = Pattern(256, 1);
    // Longer than the area, so a test that took everything would not match the expected 256 bytes.
    const Bytes fromMem = Pattern(300, 2); // longer than the area: only 256 bytes are taken
    RecFile f;
    // Head record, then a 64-byte code record at address 0; every case has code, so the data area
    // is the only thing that varies.
    f.Head(kQZ20M8.pid, kQZ20M8.oid).Bin(0, Pattern(64, 3));
    if (GetParam().dataRecord) {
        // A 256-byte record at 0x2000 fills QZ20M8's whole data area.
        f.Bin(kQZ20M8DataAddr, fromRecord);
    }
    const auto path = WriteFile("X.OTP", f.bytes);
    // The companion is written in every case, so the record-wins case proves a present .MEM is
    // ignored, not merely absent.
    WriteFile(GetParam().memName, fromMem);
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 1) << ::testing::PrintToString(BoxTexts());
    // With a record, the data equals it. Without one, it equals the first 256 of the companion's
    // 300 bytes.
    const Bytes expected = GetParam().dataRecord ? fromRecord : Bytes(fromMem.begin(), fromMem.begin() + 256);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemData, expected);
    // The data size reported to FileBuf is the IC's area size, whichever source filled it.
    EXPECT_EQ(Val(info.FileBuf.nSizeOfDat), 256u);
}

INSTANTIATE_TEST_SUITE_P(Names, OpenFileCompanionTest,
                         ::testing::Values(CompanionCase{"X.MEM", false}, CompanionCase{"x.mem", false},
                                           CompanionCase{"X.MEM", true}));

// With no .MEM beside the file the open still succeeds; the data area keeps its blank value.
TEST_F(OpenFileTest, MissingCompanionLeavesTheBlankData) {
    RecFile f;
    f.Head(kQZ20M8.pid, kQZ20M8.oid).Bin(0, Pattern(64, 3));
    const auto path = WriteFile("Y.OTP", f.bytes);
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 1);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemData, Bytes(256, 0)); // QZ20M8's blank data byte
}

TEST_F(OpenFileTest, VoiceFileBecomesTheVoiceImageWithAWarning) {
    // 1026 bytes, two more than the 1024 the check below keeps, so the excess is dropped rather
    // than loaded.
    const Bytes voice = Pattern(1026, 4);
    const auto path = WriteFile("song.VOC", voice);
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 1) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(m.m_oMemBuffer.m_pMemVoice, Bytes(voice.begin(), voice.begin() + 1024));
    // A voice file loads no code image.
    EXPECT_EQ(m.m_oMemBuffer.m_nLenCode, 0u);
    EXPECT_EQ(m.m_strMCUAlias, "Voice Data");
    ASSERT_EQ(m_boxes.size(), 1u);
    // 1024 bytes is shown as 0.0 Mbits, with the byte count beside it.
    EXPECT_EQ(m_boxes[0].text,
              "Burn file 0.0 Mbits(1024 Bytes),pay attention to IC Rom size must Greater than "
              "or equal to file size!");
    // Only the icon bits are compared, so the buttons the box uses do not matter.
    EXPECT_EQ(m_boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
}

// ---- refused opens: each leaves the window empty --------------------------------------------------

constexpr const char* kErr18 = "ERR_0004: Invalid file format or failed to find driver !";

// File name to write; its extension chooses how the file is read.
struct RefusalCase {
    // Exact bytes written; they may be empty.
    const char* name;
    Bytes bytes;
    // Box texts expected, in the order they are shown.
    std::vector<std::string> boxes;
};

class OpenFileRefusalTest : public OpenFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OpenFileRefusalTest, ReportsAndEmptiesTheWindow) {
    // A file opened before must not survive a refused one.
    CMainUI& m = Window();
    // A good file is opened first, so the refusal must clear real state rather than find the
    // window already empty.
    ASSERT_EQ(m.OpenMainFile((platform::ProgramFolder() / "samples/QZ20M8.MTP").string(), "", 1, 0, 0), 1);
    // Only the boxes from the refused open are compared.
    m_boxes.clear();
    const auto path = WriteFile(GetParam().name, GetParam().bytes);
    EXPECT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 0);
    EXPECT_EQ(BoxTexts(), GetParam().boxes);
    ExpectEmptyWindow(m);
    // The earlier IC's name would remain in the title if the refusal left the title alone.
    EXPECT_EQ(view.title.find("QZ20M8"), std::string::npos) << "the title still shows the earlier file";
}

// A head with no data record is refused with the generic format error alone.
RefusalCase HeadOnly() {
    RecFile f;
    f.Head(kQZ20M8.pid, kQZ20M8.oid);
    return {"head.MTP", f.bytes, {kErr18}};
}
// The PID check gives its own message instead of the generic error.
RefusalCase OldFormat() {
    RecFile f;
    f.Head(0x99, kQZ20M8.oid).Bin(0, Pattern(16, 5)); // a known option id under another product id
    return {"old.MTP", f.bytes, {"The PID of burn file doesn't match, please contact to Orvane!"}};
}
// Add recomputes the checksum, so the corruption has to come after it.
RefusalCase BadChecksum() {
    RecFile f;
    f.Head(kQZ20M8.pid, kQZ20M8.oid).Bin(0, Pattern(16, 5));
    // Flipping the file's last byte, inside the code record, leaves a stored checksum that no
    // longer matches.
    f.bytes.back() ^= 0x5A;
    return {"bad.MTP", f.bytes, {"Invalid file format"}};
}

// An empty .DAT and a one-byte .VOC each get two boxes, the size message then the generic one. The
// .APF, the unknown extension and the name with no extension each get the generic one alone.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenFileRefusalTest,
    ::testing::Values(RefusalCase{"one.VOC", Bytes{1}, {"File length>flash rom size", kErr18}},
                      RefusalCase{"none.DAT", Bytes{}, {"File length>flash rom size", kErr18}},
                      RefusalCase{"code.APF", Pattern(64, 6), {kErr18}},
                      RefusalCase{"code.XYZ", Pattern(64, 6), {kErr18}},
                      RefusalCase{"noext", Pattern(64, 6), {kErr18}}, HeadOnly(), OldFormat(),
                      BadChecksum()));

// Security mode needs a program ROM wider than 13 bits.
class OpenFileSecurityTest : public OpenFileTest, public ::testing::WithParamInterface<IcIds> {};

// The mode is set on the app before the window is built and the file opened, so the open sees it.
TEST_P(OpenFileSecurityTest, NarrowProgramRomIsRefused) {
    app().m_bSecurityMode = 1;
    RecFile f;
    f.Head(GetParam().pid, GetParam().oid).Bin(0, Pattern(32, 7));
    const auto path = WriteFile("narrow.OTP", f.bytes);
    CMainUI& m = Window();
    EXPECT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"This ic doesn't support security mode. please close "
                                                   "security mode from menu/setting/security mode"});
    ExpectEmptyWindow(m);
}

// QZ10A1 and QZ12S5 are the narrow ICs listed here.
INSTANTIATE_TEST_SUITE_P(Ics, OpenFileSecurityTest, ::testing::Values(kQZ10A1, kQZ12S5));

// ---- the recent list and the reload ---------------------------------------------------------------

TEST_F(OpenFileTest, RecentEntryThatFailsIsRemoved) {
    // A 16-byte pattern under an .APF name, refused like code.APF above.
    const auto bad = WriteFile("bad.APF", Pattern(16, 8));
    const auto good = (platform::ProgramFolder() / "samples/QZ12S5.OTP").string();
    // Never written, so opening it fails because the file is missing.
    const auto gone = (Dir() / "gone.MTP").string();
    CMainUI& m = Window();
    // Order matters: the first entry fails, the second opens and the third is gone.
    app().m_aryMRUList = {bad.string(), good, gone};
    // The menu command for the first recent entry opens bad.APF; the failure drops it, shifting
    // the others up.
    m.OnFileMRU(mainui::ID_FILE_MRU_FILE1);
    EXPECT_EQ(app().m_aryMRUList, (std::vector<std::string>{good, gone}));
    // Index 1 is now gone.MTP, so OpenMRUFile indexes the list as it stands after the earlier
    // removal.
    m.OpenMRUFile(1); // a file that no longer exists
    EXPECT_EQ(app().m_aryMRUList, (std::vector<std::string>{good}));
    // The remaining entry opens and stays the only one, at the front.
    m.OpenMRUFile(0);
    EXPECT_EQ(m.m_bHasFileOpened, 1);
    EXPECT_EQ(app().m_aryMRUList, (std::vector<std::string>{good}));
    EXPECT_EQ(m.m_strMonitorFile, good);
}

// ICs that need care are named in a warning after the menu's opening.
struct WarnCase {
    // Product and option IDs written into the file's head record.
    IcIds ic;
    // Whether the last box shown must carry the "Warning!!!" caption.
    bool warned;
};

class OpenFileWarnTest : public OpenFileTest, public ::testing::WithParamInterface<WarnCase> {};

// The file is opened through the recent list, the path the warning follows.
TEST_P(OpenFileWarnTest, SpecialIcIsWarnedAboutByName) {
    RecFile f;
    f.Head(GetParam().ic.pid, GetParam().ic.oid).Bin(0, Pattern(32, 17));
    const auto path = WriteFile("warn.OTP", f.bytes);
    CMainUI& m = Window();
    // A one-entry list, so index 0 is the file just written.
    app().m_aryMRUList = {path.string()};
    m.OpenMRUFile(0);
    EXPECT_EQ(m.m_bHasFileOpened, 1);
    // Only the last box is examined, so boxes shown earlier in the open do not affect the result.
    const bool warned = !m_boxes.empty() && m_boxes.back().caption == "Warning!!!";
    EXPECT_EQ(warned, GetParam().warned) << ::testing::PrintToString(BoxTexts());
}

// The first two pairs are expected to warn; QZ12S5 must not.
INSTANTIATE_TEST_SUITE_P(Ics, OpenFileWarnTest,
                         ::testing::Values(WarnCase{{0x83, 0x038C}, true}, WarnCase{{0x31, 0x031D}, true},
                                           WarnCase{kQZ12S5, false}));

TEST_F(OpenFileTest, ReloadIsAskedOncePerChange) {
    // The immediately invoked lambda builds the record bytes in place for WriteFile.
    const auto path = WriteFile("r.MTP", [] {
        RecFile f;
        f.Head(kQZ20M8.pid, kQZ20M8.oid).Bin(0, Pattern(64, 9));
        return f.bytes;
    }());
    // The dialog handler answers with the written path, so OpenFile(0) opens it without a user.
    tessaro::SetOpenFileDialogHandler([&](const OpenFileRequest&) { return std::optional(path.string()); });
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenFile(0), 1);
    // The handler is cleared right away so no later code meets a dialog that answers by itself.
    tessaro::SetOpenFileDialogHandler(nullptr);
    m_boxes.clear();

    // The time stored at opening matches the file's, so no question is asked.
    m.OnFileReload(0, 0);
    EXPECT_TRUE(m_boxes.empty()) << "unchanged file";

    // Shifts the time from its current value, so touch(5) and then touch(10) give two distinct
    // changes, 5 s and then 15 s after the first.
    const auto touch = [&](int seconds) {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                                   std::chrono::seconds(seconds));
    };
    touch(5);
    // Answers the next box with No.
    m_nextAnswer = IDNO;
    m.OnFileReload(0, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Reload");
    EXPECT_EQ(m_boxes[0].text, path.string() +
                                   "\r\n\r\nThis file has been modified by another program.\nDo you want to "
                                   "reload it?");
    // After a No, the same modification time is not asked about again.
    m.OnFileReload(0, 0);
    EXPECT_EQ(m_boxes.size(), 1u) << "No is not asked again for the same change";

    // A later time is a new change and is asked about again.
    touch(10);
    m_nextAnswer = IDYES;
    // Set before the reload so the check below proves the reload keeps the 3 V choice.
    m.m_bSel3V = 1;
    m.OnFileReload(0, 0);
    // One new box, answered Yes, so the file is reopened.
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m.m_bHasFileOpened, 1);
    EXPECT_EQ(m.m_bSel3V, 1) << "the reload keeps the 3 V choice";
    // The reload leaves the activation flag cleared.
    EXPECT_EQ(m.m_bInActivate, 0);
}

// The console commands and the other windows open through the common entry: the
// file's time is kept there too, so activating the window asks about no untouched file.
TEST_F(OpenFileTest, TheCommonEntryKeepsTheFilesTimeAsOpened) {
    // Same file layout as the reload test, but opened through OpenMainFile instead of the dialog.
    const auto path = WriteFile("c.MTP", [] {
        RecFile f;
        f.Head(kQZ20M8.pid, kQZ20M8.oid).Bin(0, Pattern(64, 5));
        return f.bytes;
    }());
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 1);
    m_boxes.clear();
    // No question right after the open shows OpenMainFile stored the file's time.
    m.OnFileReload(0, 0);
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(BoxTexts());
    // Five seconds on makes a real change, which must then be asked about.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    m_nextAnswer = IDNO;
    m.OnFileReload(0, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Reload");
}

TEST_F(OpenFileTest, ReloadArrivesAsTheWindowMessage) {
    const auto path = (platform::ProgramFolder() / "samples/QZ12S5.OTP").string();
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile(path, "", 1, 0, 0), 1);
    // Clearing the stored time makes any file on disk look changed.
    m.m_tLastModify = {}; // as if the file changed since
    m_nextAnswer = IDNO;
    // The box is checked only after PumpMessages, after the activation's message has been handled.
    m.OnActivate();
    PumpMessages();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Reload");
}

// ---- package memory --------------------------------------------------------------------------------

TEST_F(OpenFileTest, PackageChosenBeforeIsReusedForTheSameIc) {
    // The first open of this IC prompts for a package and records the IC's name.
    const auto path = (platform::ProgramFolder() / "samples/QZ20M8.MTP").string();
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile(path, "", 1, 0, 0), 1);
    EXPECT_EQ(m.m_strLastMCUName, "QZ20M8");
    EXPECT_EQ(m.m_bDlPromptToSelectPack, 1);
    // The package dialog chose row 2 for this IC, at the file's programming voltage.
    m.m_nCurTrimVDD = m.m_nTrimVDD;
    // These two statics stand in for the dialog's result: a package was chosen, at row 2.
    CSelectPackDlg::s_bSelPack = 1;
    CSelectPackDlg::s_PackIndex = 2;
    // Reopening the same IC takes row 2 as the package list's default and does not prompt.
    ASSERT_EQ(m.OpenMainFile(path, "", 1, 0, 0), 1);
    EXPECT_EQ(m.m_bDlPromptToSelectPack, 0);
    EXPECT_EQ(Val(info.pBody)->stPackList.dwDefault, 2u);
    // Another IC forgets it.
    ASSERT_EQ(m.OpenMainFile((platform::ProgramFolder() / "samples/QZ12S5.OTP").string(), "", 1, 0, 0), 1);
    // Opening a different IC clears the remembered choice.
    EXPECT_EQ(CSelectPackDlg::s_bSelPack, 0);
    EXPECT_EQ(m.m_strLastMCUName, "QZ12S5");
}

// ---- removed areas and the file-information block --------------------------------------------------

struct RemoveCase {
    // Passed as OpenMainFile's fourth argument; each case sets one bit.
    DWORD flags;
    // Index into the three-entry arrays for code, option and data.
    int area; // 0 code, 1 option, 2 data
    // Address the window must remember for the removed area.
    DWORD addr;
    // Size the window must remember for the removed area.
    DWORD size;
};

class OpenFileRemoveTest : public OpenFileTest, public ::testing::WithParamInterface<RemoveCase> {};

// Removing an area zeroes both the file buffer's size and the IC's size for it. The window keeps
// the area's address and size in its temporary arrays.
TEST_P(OpenFileRemoveTest, RemovedAreaIsDroppedAndRemembered) {
    const RemoveCase& c = GetParam();
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile((platform::ProgramFolder() / "samples/QZ20M8.MTP").string(), "", 1, c.flags, 0),
              1);
    EXPECT_EQ(m.m_bHasModifyBodyInfo, 1);
    EXPECT_EQ(m.m_dwTempBodyROMAddr[c.area], c.addr);
    EXPECT_EQ(m.m_dwTempBodyROMSize[c.area], c.size);
    // Read without Val, since the values are copied into a local array, not bound to the packed
    // fields.
    const DWORD sizes[3] = {info.FileBuf.nSizeOfCod, info.FileBuf.nSizeOfOpt, info.FileBuf.nSizeOfDat};
    const DWORD icSizes[3] = {info.pBody->nSizeOfCode, info.pBody->nSizeOfOpt, info.pBody->nSizeOfData};
    for (int i = 0; i < 3; ++i) {
        // Exactly one area is zero. For flags 0x4 only the data sizes are zero, and 0x2000/256 are
        // remembered at index 2.
        EXPECT_EQ(sizes[i] == 0, i == c.area) << i;
        EXPECT_EQ(icSizes[i] == 0, i == c.area) << i;
    }
}

// Bit 0x1 removes code (0x1000 at 0), 0x2 the option area (0x20 at 0x8000), 0x4 the data area (256
// at 0x2000).
INSTANTIATE_TEST_SUITE_P(Areas, OpenFileRemoveTest,
                         ::testing::Values(RemoveCase{0x1, 0, 0x0000, 0x1000},
                                           RemoveCase{0x2, 1, 0x8000, 0x20},
                                           RemoveCase{0x4, 2, 0x2000, 256}));

struct FileInfoCase {
    // IC whose IDs go into the head record.
    IcIds ic;
    // Package name stored in the dialog's static before MakeFileInfo.
    const char* package;
    // DIP value expected in bit 0 of the information block's byte 31.
    int dip;
    // Whether byte 72 must carry the package's nonzero analog value instead of 0.
    bool ldo;
};

class OpenFileInfoTest : public OpenFileTest, public ::testing::WithParamInterface<FileInfoCase> {};

TEST_P(OpenFileInfoTest, PackageAndDipReachTheFileInformation) {
    const FileInfoCase& c = GetParam();
    RecFile f;
    f.Head(c.ic.pid, c.ic.oid).Bin(0, Pattern(32, 14));
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile(WriteFile("info.MTP", f.bytes).string(), "", 1, 0, 0), 1)
        << ::testing::PrintToString(BoxTexts());
    // Set after the open and before MakeFileInfo, so the block is built from these values and not
    // the open's.
    CSelectPackDlg::s_strPackage = c.package;
    m.m_bDIP = c.dip;
    m.MakeFileInfo(0);
    ASSERT_NE(Val(info.pbyFileInfo), nullptr);
    EXPECT_EQ(Val(info.pbyFileInfo)[31] & 1, c.dip);
    // The expected byte comes from the body info for the same package name.
    const BYTE analog = app().m_oBodyInfo.GetAnVal(c.package);
    if (c.ldo) {
        EXPECT_NE(analog, 0);
        EXPECT_EQ(Val(info.pbyFileInfo)[72], analog);
    } else {
        EXPECT_EQ(Val(info.pbyFileInfo)[72], 0);
    }
}

// One IC with two packages and DIP values, plus QZ20M8, whose byte 72 stays 0.
INSTANTIATE_TEST_SUITE_P(Ics, OpenFileInfoTest,
                         ::testing::Values(FileInfoCase{{0x45, 0x0452}, "16SOP-L", 0, true},
                                           FileInfoCase{{0x45, 0x0452}, "20SSOP-L", 1, true},
                                           FileInfoCase{kQZ20M8, "16SOP-L", 1, false}));

TEST_F(OpenFileTest, MissingBootloaderFileIsReportedAndForgotten) {
    CMainUI& m = Window();
    // snprintf copies the name into the fixed buffer, cut to its size and terminated.
    std::snprintf(m.m_stISP.cISIPName, sizeof m.m_stISP.cISIPName, "%s", "QZISP");
    app().m_strBclPathName = "stale";
    // With no bootloader file found, the stale path is cleared and one box names the file that was
    // looked for.
    m.GetBCLInfo(0);
    EXPECT_TRUE(app().m_strBclPathName.empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Not find QZISP0150.bcl"});
    // Found without regard to case in the program folder's Misc folder.
    app().m_sCurPath = Dir().string();
    std::filesystem::create_directories(Dir() / "Misc");
    WriteFile("Misc/qzisp0151.BCL", Pattern(8, 15));
    // The file is stored in lower case with an upper-case extension and is still found.
    m.GetBCLInfo(0x151);
    EXPECT_EQ(std::filesystem::path(app().m_strBclPathName).filename(), "qzisp0151.BCL");
    // Eight pattern bytes are not a record file, so loading returns nonzero.
    EXPECT_NE(m.LoadBLFile(), 0u) << "not a record file";
}

// ---- raw .V61 images -------------------------------------------------------------------------------

TEST_F(OpenFileTest, V61FromTheMenuShowsTheVoiceOtpAlone) {
    // 100 bytes, far shorter than the code area, to show the padding.
    const Bytes image = Pattern(100, 10);
    const auto path = WriteFile("tune.V61", image);
    // ListWindow builds the window on listView, so the IC list it is given can be read back.
    CMainUI& m = ListWindow();
    ASSERT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 1) << ::testing::PrintToString(BoxTexts());
    // The list holds one entry, QZ64V1, and selects index 0.
    EXPECT_EQ(listView.icList, std::vector<std::string>{"QZ64V1"});
    EXPECT_EQ(listView.icSelected, 0);
    EXPECT_EQ(m.m_bV61File, 1);
    // The short image is padded to the IC's code area, never read past.
    ASSERT_NE(Val(info.pBody), nullptr);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemCode.size(), 2 * Val(info.pBody)->nSizeOfCode);
    EXPECT_EQ(Val(info.FileBuf.nSizeOfCod), 2 * Val(info.pBody)->nSizeOfCode);
    // The image's 100 bytes come first; byte 100 is zero padding.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), m.m_oMemBuffer.m_pMemCode.begin()));
    EXPECT_EQ(m.m_oMemBuffer.m_pMemCode[100], 0);
}

TEST_F(OpenFileTest, ShortV61ForQZ27W5GetsTheCodeFixWithinTheImage) {
    // Words 0x0F12, 0x008E: the fix applies to the first; the image is 6 bytes.
    const Bytes image{0x12, 0x0F, 0x8E, 0x00, 0x12, 0x0F};
    const auto path = WriteFile("fix.V61", image);
    // The command-line caller names the IC through m_strFileTypeForCmd; the name is given in lower
    // case here.
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    m.m_strFileTypeForCmd = "qz27w5";
    ASSERT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 1);
    ASSERT_NE(Val(info.pBody), nullptr);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ27W5");
    ASSERT_EQ(m.m_oMemBuffer.m_pMemCode.size(), 2 * Val(info.pBody)->nSizeOfCode);
    // Bytes 0x12,0x0F (word 0x0F12) become 0x1A,0x0F. Word 0x008E and the second 0x0F12 at bytes 4
    // and 5 stay as they were.
    EXPECT_EQ(Bytes(m.m_oMemBuffer.m_pMemCode.begin(), m.m_oMemBuffer.m_pMemCode.begin() + 6),
              (Bytes{0x1A, 0x0F, 0x8E, 0x00, 0x12, 0x0F}));
    EXPECT_EQ(app().m_aryMRUList.front(), path.string());
}

// A name that matches no IC refuses the raw image and leaves no file recorded.
TEST_F(OpenFileTest, V61ForAnUnknownIcIsRefused) {
    const auto path = WriteFile("x.V61", Pattern(10, 11));
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    m.m_strFileTypeForCmd = "NOSUCHIC";
    EXPECT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 0);
    EXPECT_EQ(m.m_bHasFileOpened, 0);
    EXPECT_TRUE(app().m_strFileName.empty());
}

// The IC chosen in the list applies to the loaded raw image.
struct ChoiceCase {
    // Text put in the IC combo before the selection changes.
    const char* ic;
    // Value OnSelchangeDriver must return: 1 on success, 0 on refusal.
    int result;
    // Existing comment notes this is the IC afterwards; a refused name leaves QZ64V1.
    const char* current; // the IC afterwards
    // Expected box texts; only a refusal shows one.
    std::vector<std::string> boxes;
};

class OpenFileIcChoiceTest : public OpenFileTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(OpenFileIcChoiceTest, ListChoiceAppliesToTheRawImage) {
    const ChoiceCase& c = GetParam();
    const Bytes image = Pattern(300, 16);
    const auto path = WriteFile("raw.V61", image);
    CMainUI& m = ListWindow();
    ASSERT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 1);
    // The view returns this text from GetDlgItemText, which is where OnSelchangeDriver reads the
    // chosen IC.
    listView.texts[mainui::IDC_IC_COMBO] = c.ic;
    EXPECT_EQ(m.OnSelchangeDriver(), c.result);
    EXPECT_EQ(BoxTexts(), c.boxes);
    ASSERT_NE(Val(info.pBody), nullptr);
    EXPECT_STREQ(Val(info.pBody)->szBody, c.current);
    if (std::string(c.current) != "QZ64V1") {
        // The image is padded to the new IC's code area; its data area takes the
        // image's first bytes; the file counts as changed.
        const _stBODYINFO* ic = Val(info.pBody);
        // The code buffer must be at least the new IC's area, twice nSizeOfCode.
        EXPECT_GE(m.m_oMemBuffer.m_pMemCode.size(), 2 * ic->nSizeOfCode);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), m.m_oMemBuffer.m_pMemCode.begin()));
        // For an IC with a 256-byte data area, n = min(256, 300) = 256 bytes are compared.
        const std::size_t n = std::min<std::size_t>(ic->nSizeOfData, image.size());
        EXPECT_EQ(m.m_oMemBuffer.m_pMemData.size(), ic->nSizeOfData);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n),
                               m.m_oMemBuffer.m_pMemData.begin()));
        // The trailing '*' on the monitored name marks the image as changed.
        EXPECT_EQ(m.m_strMonitorFile.back(), '*');
        // After switching ICs, the next download asks for a package again.
        EXPECT_EQ(m.m_bDlPromptToSelectPack, 1);
    }
}

// Names are matched without case, and "voice data" selects QZ64V1. NOSUCH returns 0 with ERR_0028
// and keeps QZ64V1.
INSTANTIATE_TEST_SUITE_P(
    Ics, OpenFileIcChoiceTest,
    ::testing::Values(ChoiceCase{"QZ20M8", 1, "QZ20M8", {}}, ChoiceCase{"qz30g3", 1, "QZ30G3", {}},
                      ChoiceCase{"QZ64V1", 1, "QZ64V1", {}}, ChoiceCase{"voice data", 1, "QZ64V1", {}},
                      ChoiceCase{"NOSUCH", 0, "QZ64V1", {"ERR_0028: The specfied IC is invalid !"}}));

// A file that cannot be opened at all: its own text, the window emptied (also
// for .MTP and .BTP), and no second message. A missing file is named as the
// missing-file message names it everywhere.
struct UnreadableCase {
    // File name under the sandbox; it is never created.
    const char* name;
    // Caption the single box must carry, which depends on the file type.
    const char* caption;
};

class OpenFileUnreadableTest : public OpenFileTest, public ::testing::WithParamInterface<UnreadableCase> {};

// A good file is opened first; the missing one, opened with 0 as the third argument, must still
// empty the window.
TEST_P(OpenFileUnreadableTest, ReportedOnceAndTheWindowEmptied) {
    CMainUI& m = Window();
    ASSERT_EQ(m.OpenMainFile((platform::ProgramFolder() / "samples/QZ20M8.MTP").string(), "", 1, 0, 0), 1);
    m_boxes.clear();
    EXPECT_EQ(m.OpenMainFile((Dir() / GetParam().name).string(), "", 0, 0, 0), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    // The message uses the name as given, not the full path.
    EXPECT_EQ(m_boxes[0].text, std::string("ERR_0003: Failed to find ") + GetParam().name);
    EXPECT_EQ(m_boxes[0].caption, GetParam().caption);
    ExpectEmptyWindow(m);
}

// .MTP and .BTP use the caption "Error"; .OTP and .PND use "Open file Error".
INSTANTIATE_TEST_SUITE_P(Types, OpenFileUnreadableTest,
                         ::testing::Values(UnreadableCase{"gone.MTP", "Error"},
                                           UnreadableCase{"gone.BTP", "Error"},
                                           UnreadableCase{"gone.OTP", "Open file Error"},
                                           UnreadableCase{"gone.PND", "Open file Error"}));

// A path that names something no file is read from, whichever kind of file it names and
// whether the open checks first: one box that says what is wrong with the whole path,
// never an encoding problem nor a damaged file. The check that comes first leaves the
// window as it was; a read that fails empties it.
struct NotAFileCase {
    // Label of the kind, also printed as the test's parameter name; "through_a_file" changes the
    // path opened.
    const char* name;
    // Makes the thing at `path` (its folder exists).
    void (*make)(const std::filesystem::path& path);
    // Message prefix, followed by a space and the full path.
    const char* says;
    // Existing comment: when non-empty, it is added in parentheses after the path.
    const char* reason; // the system's words after the path, or ""
};
// Prints only the kind's label in gtest output instead of the raw struct bytes.
void PrintTo(const NotAFileCase& c, std::ostream* out) {
    *out << c.name;
}

// File name created under the sandbox.
struct NamedAs {
    const char* file;
    // OpenMainFile's third argument: 1 for the check before reading, 0 for a read that fails.
    int checkFirst;
};
// Printed as the name plus "checked" or "read", so combined cases can be told apart.
void PrintTo(const NamedAs& n, std::ostream* out) {
    *out << n.file << (n.checkFirst ? " checked" : " read");
}

// Combine gives three kinds by five names, fifteen cases.
class OpenFileNotAFileTest : public OpenFileTest,
                             public ::testing::WithParamInterface<std::tuple<NotAFileCase, NamedAs>> {};

TEST_P(OpenFileNotAFileTest, NamesWhatIsWrongWithThePath) {
    const auto& [kind, as] = GetParam();
    CMainUI& m = Window();
    const std::string earlier = (platform::ProgramFolder() / "samples/QZ20M8.MTP").string();
    ASSERT_EQ(m.OpenMainFile(earlier, "", 1, 0, 0), 1);
    m_boxes.clear();
    const std::filesystem::path path = Dir() / as.file;
    kind.make(path);
    // For "through_a_file" the made thing is a regular file, so the open targets a path inside it.
    const std::filesystem::path named =
        std::string(kind.name) == "through_a_file" ? path / "inner.MTP" : path;
    EXPECT_EQ(m.OpenMainFile(named.string(), "", as.checkFirst, 0, 0), 0);
    ASSERT_EQ(m_boxes.size(), 1u) << ::testing::PrintToString(BoxTexts());
    // For example: "ERR_0049: The file cannot be read: <dir>/x.MTP/inner.MTP (Not a directory)".
    const std::string reason = *kind.reason != '\0' ? std::string(" (") + kind.reason + ")" : "";
    EXPECT_EQ(m_boxes[0].text, kind.says + (" " + named.string()) + reason);
    // A check before reading keeps the earlier file open; a failed read empties the window.
    if (as.checkFirst) {
        EXPECT_EQ(m.m_bHasFileOpened, 1);
        EXPECT_EQ(app().m_strFileName, earlier);
    } else {
        ExpectEmptyWindow(m);
    }
}

// The folder and FIFO cases share the ERR_0048 text with no reason; only the path through a file
// gets the system's reason.
const NotAFileCase kNotAFile[] = {
    {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
     "ERR_0048: Not a file to read (a folder, a device or a pipe):", ""},
    {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     "ERR_0048: Not a file to read (a folder, a device or a pipe):", ""},
    {"through_a_file",
     [](const std::filesystem::path& p) { std::ofstream(p) << "a file where a folder should be"; },
     "ERR_0049: The file cannot be read:", "Not a directory"},
};

// Five names cover the checked .MTP and the read .MTP, .OTP, .VOC and .V61.
INSTANTIATE_TEST_SUITE_P(Kinds, OpenFileNotAFileTest,
                         ::testing::Combine(::testing::ValuesIn(kNotAFile),
                                            ::testing::Values(NamedAs{"x.MTP", 1}, NamedAs{"x.MTP", 0},
                                                              NamedAs{"x.OTP", 0}, NamedAs{"x.VOC", 0},
                                                              NamedAs{"x.V61", 0})));

// The data area of a code file that lies beside it and cannot be read refuses the
// open: going on would download blank data in place of the user's.
TEST_F(OpenFileTest, ACompanionThatCannotBeReadRefusesTheOpen) {
    // A valid .OTP for QZ20M8, whose data area would take its data from Z.MEM.
    RecFile f;
    f.Head(kQZ20M8.pid, kQZ20M8.oid).Bin(0, Pattern(64, 3));
    const auto path = WriteFile("Z.OTP", f.bytes);
    const std::filesystem::path mem = Dir() / "Z.MEM";
    // A folder named like the companion exists beside the file but cannot be read as one.
    std::filesystem::create_directory(mem);
    CMainUI& m = Window();
    EXPECT_EQ(m.OpenMainFile(path.string(), "", 1, 0, 0), 0);
    ASSERT_EQ(m_boxes.size(), 1u) << ::testing::PrintToString(BoxTexts());
    // The single box names the companion's path, not the .OTP's.
    EXPECT_EQ(m_boxes[0].text,
              "ERR_0048: Not a file to read (a folder, a device or a pipe): " + mem.string());
    ExpectEmptyWindow(m);
}

// CompanionMemFile returns an empty optional until a .MEM with the same stem exists.
TEST_F(OpenFileTest, CompanionLookupIgnoresCase) {
    const auto code = WriteFile("Mixed.OTP", Pattern(4, 12));
    EXPECT_FALSE(openfile::CompanionMemFile(code).has_value());
    WriteFile("MIXED.mem", Pattern(4, 13));
    const auto found = openfile::CompanionMemFile(code);
    ASSERT_TRUE(found.has_value());
    // The path found keeps the name's case as it is on disk.
    EXPECT_EQ(found->filename(), "MIXED.mem");
}

} // namespace
} // namespace tessaro::test
