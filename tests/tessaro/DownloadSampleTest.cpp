// The shipped sample files opened and downloaded to the simulated writer, what
// arrived there compared with what was sent, and the upload that reads it back.
#include "DownloadFixture.h"

#include "platform/winmsg.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/settings/PackageChoice.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tessaro::test {
namespace {

// The plain 16-bit byte sum the simulator reports for a store.
WORD Sum16(const BYTE* data, DWORD length) {
    DWORD sum = 0;
    for (DWORD i = 0; i < length; ++i) {
        sum += data[i];
    }
    return static_cast<WORD>(sum);
}

std::string StoreLine(int kind, const BYTE* data, DWORD length) {
    char line[96];
    std::snprintf(line, sizeof line, "store kind=%d length=%u sum=0x%04X", kind,
                  static_cast<unsigned>(length), Sum16(data, length));
    return line;
}

class DownloadSampleTest : public DownloadTest {
protected:
    // The command-mode caller: the worker runs on this thread, and the window's
    // output list shows its texts.
    CMainUI& OpenSample(const std::string& sample, DWORD caller = CALLER_TYPE_COPYDATA) {
        AddWriter();
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            EXPECT_EQ(app().Initlize(1, ""), 1);
        }
        info.dwCallerType = caller;
        CMainUI& ui = Window();
        Connect(ui);
        const std::string path = (platform::ProgramFolder() / sample).string();
        EXPECT_EQ(ui.OpenMainFile(path, "", 1, 0, 0), 1) << path;
        m_boxes.clear();
        ClearTrace();
        return ui;
    }
    bool StateHas(const std::string& line) {
        const std::string state = SimState();
        return state.find(line) != std::string::npos;
    }
    // The system-in-package QZ88S1 with its slave's description read, on a connected
    // writer, its second package chosen as the package dialog would: one its slave
    // lists by the same name.
    CMainUI& SipIcWithItsSlave() {
        AddWriter();
        info.dwCallerType = CALLER_TYPE_COPYDATA;
        CMainUI& ui = Window();
        Connect(ui);
        SelectIc("QZ88S1");
        ui.m_bSlaveIC = 1;
        EXPECT_EQ(ui.GetDeviceInfo("QZ88S1", 0, ""), 1);
        CSelectPackDlg::s_strPackage = "ICP-6";
        return ui;
    }
};

// The main window starts with the clone-ROM switch on (the IC list is built with
// it), the console without it; a newer writer then gets the clone request first.
class DownloadSampleClone : public DownloadSampleTest, public testing::WithParamInterface<int> {};

TEST_P(DownloadSampleClone, Qz20m8ArrivesWholeInTheWriter) {
    CMainUI& ui = OpenSample("samples/QZ20M8.MTP");
    app().m_bCLONEROM = GetParam();
    EXPECT_EQ(ui.OnMenuDownloadEx(), 1);
    EXPECT_EQ(app().m_dwSWState, 1u);
    // The writer's file information, with the download's seal, closes the sequence.
    const std::vector<int> kinds = GetParam() ? std::vector<int>{32, 24, 4, 16, 2, 8, 0, 5, 6, 8}
                                              : std::vector<int>{32, 4, 16, 2, 8, 0, 5, 6, 8};
    EXPECT_EQ(DownloadKinds(), kinds);
    const std::string state = SimState();
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
    const BYTE zeros[2] = {};
    for (const std::string& line : {StoreLine(16, zeros, 2), StoreLine(0, info.pbyROMData, info.dwROMDataLen),
                                    StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen),
                                    StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    EXPECT_EQ(DWORD{info.dwFileInfoLen}, 150u);
    EXPECT_TRUE(StoredFileInformationIsSealed(info.pbyFileInfo));
    EXPECT_EQ(view.Count("Writer will use 5.0V voltage to Programming"), 1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(ui.Busy());
}

INSTANTIATE_TEST_SUITE_P(CloneRom, DownloadSampleClone, testing::Values(0, 1),
                         [](const auto& row) { return row.param ? std::string("On") : std::string("Off"); });

TEST_F(DownloadSampleTest, Qz12s5CarriesItsRcArea) {
    CMainUI& ui = OpenSample("samples/QZ12S5.OTP");
    EXPECT_EQ(ui.OnMenuDownloadEx(), 1);
    EXPECT_EQ(app().m_dwSWState, 1u);
    ASSERT_GT(DWORD{info.dwRCDataAreaLen}, 2u);
    // Its first group starts with its own length and ends with its check.
    const BYTE group = info.pbyRCDataArea[0];
    ASSERT_LE(group, DWORD{info.dwRCDataAreaLen});
    EXPECT_EQ(CMainUI::CheckROMChecksum(info.pbyRCDataArea, group), 1);
    EXPECT_TRUE(StateHas(StoreLine(16, info.pbyRCDataArea, info.dwRCDataAreaLen)));
}

TEST_F(DownloadSampleTest, MainWindowDownloadRunsOnItsWorker) {
    CMainUI& ui = OpenSample("samples/QZ20M8.MTP", CALLER_TYPE_UI);
    EXPECT_EQ(ui.OnMenuDownloadEx(), 1);
    WaitIdle();
    EXPECT_EQ(app().m_dwSWState, 1u);
    EXPECT_EQ(DownloadKinds(), (std::vector<int>{32, 24, 4, 16, 2, 8, 0, 5, 6, 8}));
}

// A system-in-package IC on the default writer: the slave without RC calibration
// gets the two zero bytes as its RC area, and the record holds the main IC's areas
// again afterwards, the ones the writer stored for it.
TEST_F(DownloadSampleTest, SipIcDownloadsItsSlaveAndKeepsTheMainAreas) {
    CMainUI& ui = SipIcWithItsSlave();
    ASSERT_FALSE(HasFailure());
    const CSlaveICInfo& slave = app().m_oSlaveInfo;
    ASSERT_NE(slave.m_dwDDFSize, 0u);
    ASSERT_EQ(slave.m_dwIRCSize, 0u);
    ClearTrace();
    EXPECT_EQ(ui.OnDownload(), 1u) << (m_boxes.empty() ? "" : m_boxes.back().text);
    EXPECT_EQ(app().m_dwSWState, 1u);
    const std::vector<int> kinds = DownloadKinds();
    // The slave's parts come after the main sequence, and the seal only after them.
    ASSERT_GE(kinds.size(), 6u);
    EXPECT_EQ(std::vector<int>(kinds.end() - 6, kinds.end()), (std::vector<int>{28, 26, 27, 25, 29, 8}));
    EXPECT_TRUE(StoredFileInformationIsSealed(info.pbyFileInfo));
    const std::string state = SimState();
    const BYTE zeros[2] = {};
    for (const std::string& line :
         {StoreLine(27, zeros, 2), StoreLine(26, slave.m_pbyDDF.get(), slave.m_dwDDFSize),
          StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen),
          StoreLine(0, info.pbyROMData, info.dwROMDataLen),
          StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    EXPECT_FALSE(DWORD{info.dwDeviceDescriptionLen} == slave.m_dwDDFSize &&
                 std::memcmp(info.pbyDeviceDescription, slave.m_pbyDDF.get(), slave.m_dwDDFSize) == 0)
        << "the main IC's description is back";
    CSelectPackDlg::ResetPackageMemory();
}

TEST_F(DownloadSampleTest, SlaveTransferFailureFailsTheDownloadYetFinishesIt) {
    CMainUI& ui = SipIcWithItsSlave();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(app().m_oSlaveInfo.m_dwDDFSize, 0u);
    // For ever: the transfer is tried again after one failed call.
    Control("fault writer=1 kind=usb-fail call=any datakind=26 count=0");
    ClearTrace();
    EXPECT_EQ(ui.OnDownload(), 0);
    EXPECT_EQ(app().m_dwSWState, 0u);
    const std::vector<int> kinds = DownloadKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 28), kinds.end()) << "the slave's package area went";
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 27), 0) << "nothing after the failed description";
    EXPECT_EQ(view.Count("Writer will use 5.0V voltage to Programming"), 0) << "the download failed";
    EXPECT_NE(platform::NextTimerDelay(), platform::kNoTimer) << "the poll runs again";
    CSelectPackDlg::ResetPackageMemory();
}

TEST_F(DownloadSampleTest, OpenAndDownloadOpensThenDownloads) {
    AddWriter();
    ASSERT_EQ(app().Initlize(1, ""), 1);
    CMainUI& ui = Window();
    Connect(ui);
    const std::string path = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    auto previous = tessaro::SetOpenFileDialogHandler([&](const tessaro::OpenFileRequest&) { return path; });
    ClearTrace();
    ui.OnOpendownload();
    WaitIdle();
    tessaro::SetOpenFileDialogHandler(std::move(previous));
    EXPECT_EQ(ui.m_nMultiUIOp, 2);
    EXPECT_EQ(app().m_strFileName, path);
    EXPECT_EQ(app().m_dwSWState, 1u);
    EXPECT_FALSE(DownloadKinds().empty());
}

// ---- the upload reads back what the download left --------------------------------------------

class UploadRoundTrip : public DownloadSampleTest {
protected:
    struct Loaded {
        std::vector<BYTE> code, option, data;
        std::string ic;
        DWORD package = 0;
    };
    Loaded Snapshot(CMainUI& ui) {
        Loaded l;
        l.code.assign(ui.m_oMemBuffer.m_pMemCode.begin(),
                      ui.m_oMemBuffer.m_pMemCode.begin() + ui.m_oMemBuffer.m_nLenCode);
        l.option.assign(ui.m_oMemBuffer.m_pMemOption.begin(),
                        ui.m_oMemBuffer.m_pMemOption.begin() + ui.m_oMemBuffer.m_nLenOption);
        l.data.assign(ui.m_oMemBuffer.m_pMemData.begin(),
                      ui.m_oMemBuffer.m_pMemData.begin() + ui.m_oMemBuffer.m_nLenData);
        l.ic = info.pBody != nullptr ? info.pBody->szBody : "";
        l.package = info.pBody != nullptr ? info.pBody->stPackList.dwDefault : 0;
        return l;
    }
    void ExpectSame(const Loaded& a, const Loaded& b) {
        EXPECT_EQ(a.ic, b.ic);
        EXPECT_EQ(a.package, b.package);
        EXPECT_EQ(a.code, b.code);
        // The download puts the writer's firmware number into the code field of a
        // file without a code of its own; the window clears a disabled code's field
        // as it shows the checksum. Everything else comes back as it went.
        const auto withoutDefaultCode = [](std::vector<BYTE> option) {
            for (std::size_t word = 26; word < 30 && 2 * word + 1 < option.size(); ++word) {
                option[2 * word + 1] &= 0xC0;
            }
            return option;
        };
        EXPECT_EQ(withoutDefaultCode(a.option), withoutDefaultCode(b.option));
        EXPECT_EQ(a.data, b.data);
    }
};

TEST_F(UploadRoundTrip, CommandModeReadsBackTheSameFileAndSavesItWithItsOperations) {
    CMainUI& ui = OpenSample("samples/QZ20M8.MTP");
    ui.m_byLockUpload = 0; // the user lets the writer's data be uploaded
    ASSERT_EQ(ui.OnMenuDownloadEx(), 1);
    ASSERT_EQ(app().m_dwSWState, 1u);
    const Loaded before = Snapshot(ui);
    const std::string saved = (m_sandbox->Root() / "read back.MTP").string();
    ui.m_strFileTypeForCmd = saved;
    ui.m_strSPCFilePath = (m_sandbox->Root() / "read back.spc").string();
    EXPECT_EQ(ui.OnMenuUploadEx(), 1);
    EXPECT_EQ(app().m_dwSWState, 3u);
    ExpectSame(before, Snapshot(ui));
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_TRUE(std::filesystem::exists(ui.m_strSPCFilePath));
    EXPECT_TRUE(m_boxes.empty()) << "command mode never asks";
}

TEST_F(UploadRoundTrip, MainWindowAsksAndSavesOnYes) {
    CMainUI& ui = OpenSample("samples/QZ20M8.MTP", CALLER_TYPE_UI);
    ui.m_byLockUpload = 0; // the user lets the writer's data be uploaded
    ASSERT_EQ(ui.OnMenuDownloadEx(), 1);
    WaitIdle();
    ASSERT_EQ(app().m_dwSWState, 1u);
    const Loaded before = Snapshot(ui);
    const std::string saved = (m_sandbox->Root() / "chosen.MTP").string();
    auto previous = tessaro::SetSaveFileDialogHandler([&](const tessaro::SaveFileRequest&) { return saved; });
    ui.m_strSPCFilePath = (m_sandbox->Root() / "chosen.spc").string();
    ui.m_strMonitorFile = app().m_strFileName; // nothing changed to offer first
    m_nextAnswer = IDYES;
    EXPECT_EQ(ui.OnMenuUploadEx(), 1);
    WaitIdle();
    tessaro::SetSaveFileDialogHandler(std::move(previous));
    EXPECT_EQ(app().m_dwSWState, 3u);
    ExpectSame(before, Snapshot(ui));
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, "Do you wish to save the uploaded data as file ?");
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_TRUE(std::filesystem::exists(ui.m_strSPCFilePath)) << "written before the file, on Yes";
}

// Declined (No, or Yes and the chooser cancelled), the upload belongs to no file: not
// to the other IC's file the window named before, which Save and Export would write
// over unasked. Both ask for a name; a console's Save, which has none, is refused.
class UploadNotSaved : public UploadRoundTrip, public ::testing::WithParamInterface<int> {};

TEST_P(UploadNotSaved, BelongsToNoFile) {
    const int answer = GetParam();
    CMainUI& ui = OpenSample("samples/QZ20M8.MTP", CALLER_TYPE_UI);
    ui.m_byLockUpload = 0; // the user lets the writer's data be uploaded
    ASSERT_EQ(ui.OnMenuDownloadEx(), 1);
    WaitIdle();
    const std::filesystem::path mine = m_sandbox->Root() / "mine.OTP";
    const std::string bytes = "the user's own file of another IC";
    std::ofstream(mine, std::ios::binary) << bytes;
    app().m_strFileName = mine.string();
    ui.m_strMonitorFile = app().m_strFileName;
    std::vector<std::string> proposed;
    auto previous = tessaro::SetSaveFileDialogHandler([&](const tessaro::SaveFileRequest& r) {
        proposed.push_back(r.proposedName);
        return std::optional<std::string>();
    });
    m_nextAnswer = answer;
    EXPECT_EQ(ui.OnMenuUploadEx(), 1);
    WaitIdle();
    EXPECT_EQ(app().m_strFileName, "QZ20M8.MTP");
    EXPECT_EQ(ui.m_strMonitorFile, "QZ20M8.MTP*");
    EXPECT_EQ(ui.OnFileSaveEx(), 0);
    ui.OnFileExportToHex();
    tessaro::SetSaveFileDialogHandler(std::move(previous));
    // Yes proposed a name of the uploaded IC's kind, not the other IC's file's.
    const std::vector<std::string> asked =
        answer == IDYES ? std::vector<std::string>{"QZ20M8-read.MTP", "QZ20M8-read.MTP", "QZ20M8.HEX"}
                        : std::vector<std::string>{"QZ20M8-read.MTP", "QZ20M8.HEX"};
    EXPECT_EQ(proposed, asked);
    std::ifstream in(mine, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    EXPECT_FALSE(std::filesystem::exists(m_sandbox->Root() / "mine.HEX"));
    EXPECT_FALSE(std::filesystem::exists("QZ20M8.HEX")) << "exported beside no file";

    info.dwCallerType = CALLER_TYPE_COPYDATA;
    m_boxes.clear();
    EXPECT_EQ(ui.OnFileSaveEx(), 0);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text,
              "The data read from the writer has no file name yet: save it under a name !");
}

INSTANTIATE_TEST_SUITE_P(Answers, UploadNotSaved, ::testing::Values(IDNO, IDYES), [](const auto& row) {
    return row.param == IDYES ? std::string("YesThenCancel") : "No";
});

TEST_F(UploadRoundTrip, ChangedFileIsOfferedForSavingBeforeTheUploadReplacesIt) {
    CMainUI& ui = OpenSample("samples/QZ20M8.MTP", CALLER_TYPE_UI);
    ui.m_byLockUpload = 0; // the user lets the writer's data be uploaded
    ASSERT_EQ(ui.OnMenuDownloadEx(), 1);
    WaitIdle();
    ui.m_strMonitorFile = "changed since it was opened";
    m_nextAnswer = IDNO;
    EXPECT_EQ(ui.OnMenuUploadEx(), 1);
    WaitIdle();
    ASSERT_GE(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[0].text.find("has been modified"), std::string::npos) << m_boxes[0].text;
    EXPECT_EQ(m_boxes[1].text, "Do you wish to save the uploaded data as file ?");
}

TEST_F(UploadRoundTrip, ConsoleSavesUnderItsNameWithTheFilesOwnExtension) {
    CMainUI& first = OpenSample("samples/QZ20M8.MTP");
    first.m_byLockUpload = 0; // the user lets the writer's data be uploaded
    ASSERT_EQ(first.OnMenuDownloadEx(), 1);
    main.reset();
    CMainUI& ui = Windowless(CALLER_TYPE_DOS_CMD);
    Connect(ui);
    const std::filesystem::path folder = m_sandbox->Root() / "dir.v2";
    std::filesystem::create_directories(folder);
    app().m_strFileName = (folder / "QZ20M8.MTP").string();
    ui.m_strFileNameForCmd = (folder / "out").string();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ui.OnMenuUploadEx(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::exists(folder / "out.MTP"));
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
} // namespace tessaro::test
