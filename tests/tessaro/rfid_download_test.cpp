// The RFID window's rules on the main window against the simulated writer: the
// description and the ROM image with the ID block arrive, and a failed download
// leaves nothing enabled.
#include "DownloadFixture.h"

#include "platform/paths.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/qtview/RfidMainHost.h"
#include "tessaro/settings/RfidController.h"
#include "tessaro/settings/RfidOptionFile.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tessaro::test {
namespace {

class RfidDownload : public DownloadTest {
protected:
    CMainUI& Ready() {
        AddWriter();
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            EXPECT_EQ(app().Initlize(1, ""), 1);
        }
        info.dwCallerType = CALLER_TYPE_COPYDATA;
        CMainUI& ui = Window();
        Connect(ui);
        app().m_bIsConnect = 1;
        return ui;
    }
};

TEST_F(RfidDownload, IdBlockReachesTheWriterInTheRomImage) {
    CMainUI& ui = Ready();
    std::vector<std::string> boxes;
    qtview::DialogServices services;
    services.messageBox = [&boxes](QWidget*, const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
    };
    qtview::CRfidMainHost host(ui, services);
    rfid::CRFIDCore core(host);
    ASSERT_TRUE(host.SelectBody("QZ5H1"));
    ASSERT_TRUE(core.OnInitDialog(platform::ProgramFolder(), 0, ""));
    EXPECT_EQ(core.State().ics, (std::vector<std::string>{"QZ5H1", "QZ5H2", "QZ5H7"}));
    core.SetEditText("01020304050607");
    core.OnSelchangeOptionList(1);
    core.SetListRow(1);
    ClearTrace();
    ASSERT_EQ(core.OnDownloadEx(), 1) << (boxes.empty() ? SimState() : boxes.back()) << "\n"
                                      << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(app().m_dwSWState, 1u);
    const auto s = core.State();
    EXPECT_TRUE(s.program && s.verify);
    const std::string state = SimState();
    EXPECT_NE(state.find("ddf ic=QZ5H1"), std::string::npos) << state;
    const std::vector<BYTE> block{0x21, 0x43, 0x65, 0x10, 0x20, 0x30, 0x40,
                                  0x50, 0x60, 0x70, 0xF4, 0xDE, 0x01};
    // The packed record's fields are read by value: a reference to one is misaligned.
    const BYTE* romData = info.pbyROMData;
    const DWORD romLen = info.dwROMDataLen;
    ASSERT_NE(romData, nullptr);
    const std::vector<BYTE> rom(romData, romData + romLen);
    EXPECT_NE(std::search(rom.begin(), rom.end(), block.begin(), block.end()), rom.end());
    EXPECT_NE(std::find(DownloadKinds().begin(), DownloadKinds().end(), 0), DownloadKinds().end());
    // Program on the simulated chip then counts one success.
    const int passed = app().m_stPC.nOK;
    core.OnChipOp(rfid::WriterOp::Program);
    EXPECT_EQ(app().m_stPC.nOK, passed + 1) << ::testing::PrintToString(BoxTexts());

    // A transfer that fails leaves nothing in the writer: state 0, Program off,
    // and the download reports the failure.
    Control("fault writer=1 kind=usb-fail call=write count=forever");
    EXPECT_EQ(core.OnDownloadEx(), 0);
    EXPECT_EQ(app().m_dwSWState, 0u);
    EXPECT_FALSE(core.State().program);
    Control("clear writer=1");

    // Select IC and Process: the description only, state 2.
    // Select IC and Process through the main window's IC selection dialog.
    const auto previous = icselect::SetIcSelectDialog([] { return std::optional<std::string>("QZ5H2"); });
    core.OnFileIcSelect();
    icselect::SetIcSelectDialog(previous);
    EXPECT_EQ(app().m_dwSWState, 2u);
    EXPECT_EQ(core.State().ics.at(static_cast<std::size_t>(core.State().curIc)), "QZ5H2");
    // The selection's file is kept in the temporary folder by its full path, as the
    // main window keeps its own: Save never writes a same-named file where the program runs.
    EXPECT_EQ(host.FileName(), (platform::SystemTempFolder() / "QZ5H2.ROP").string());
    // Another kind of IC goes back to the main window.
    EXPECT_EQ(core.DownloadSelectICData("QZ20M8"), 1);
    EXPECT_EQ(ui.m_nMultiUIOp, rfid::OP_SELECT_IC);
    EXPECT_EQ(ui.m_strMultiUIParam, "QZ20M8");
}

// Save As and Open of option files go through the application's file dialogs:
// the save dialog gets the option-file filter and the file's name, a cancelled
// one saves nothing, a name typed without an extension gets the option files' own,
// and the file saved opens again through the open dialog.
TEST_F(RfidDownload, OptionFilesGoThroughTheApplicationsFileDialogs) {
    CMainUI& ui = Ready();
    qtview::CRfidMainHost host(ui, qtview::DialogServices{});
    rfid::CRFIDCore core(host);
    ASSERT_TRUE(host.SelectBody("QZ5H1"));
    ASSERT_TRUE(core.OnInitDialog(platform::ProgramFolder(), rfid::OP_NEW, ""));
    const std::filesystem::path typed = platform::TempFolder() / "seam";
    const std::filesystem::path file = platform::TempFolder() / "seam.ROP";
    std::filesystem::remove(file);

    std::vector<SaveFileRequest> asked;
    std::optional<std::string> answer;
    const auto previousSave = SetSaveFileDialogHandler([&](const SaveFileRequest& r) {
        asked.push_back(r);
        return answer;
    });
    EXPECT_EQ(core.OnFileSaveasEx(), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filter, rfid::kRopFilter);
    EXPECT_EQ(asked[0].proposedName, "Untitle");
    EXPECT_FALSE(std::filesystem::exists(file));

    core.SetEditText("01020304050607");
    answer = typed.string();
    EXPECT_EQ(core.OnFileSaveasEx(), 1);
    SetSaveFileDialogHandler(previousSave);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(typed));
    EXPECT_EQ(host.FileName(), file.string());

    const auto previousOpen = SetOpenFileDialogHandler([&](const OpenFileRequest&) { return file.string(); });
    core.OnFileNewRfid();
    EXPECT_EQ(core.FileOpen(0), 1);
    SetOpenFileDialogHandler(previousOpen);
    ASSERT_NE(core.CurrentConfig(), nullptr);
    EXPECT_EQ(core.CurrentConfig()->strBodyName, "QZ5H1");
    EXPECT_EQ(core.State().value.value, 0x01020304050607u);
    std::filesystem::remove(file);
}

} // namespace
} // namespace tessaro::test
