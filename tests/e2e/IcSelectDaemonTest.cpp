// IC selection by the main object against writer-sim running as a process of its
// own: the IC chosen by name, its empty images and device data built, and every
// block of the stage-B download held by the daemon afterwards.
#include "WriterChain.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "writer/brisalt/Brisalt.h"

#include <cstdio>

namespace e2e {
namespace {

class IcSelectDaemon : public WriterChain {
protected:
    void SetUp() override {
        WriterChain::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_previousBoxes =
            platform::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
                boxes.push_back(text);
                return IDOK;
            });
        // The package dialog as a console answers it: the IC's own default package.
        m_previousDialogs =
            mainui::SetWriterDialogHandlers({.selectPackage = [this](mainui::PackageDialogState&) {
                ++packageDialogs;
                return IDOK;
            }});
        ASSERT_TRUE(app.InitInstance(platform::ProgramFolder()));
        app.m_strConfigINI = (platform::TempFolder() / "Config.ini").string();
        WritePrivateProfileString("Main_Menu", "&File", "1", app.m_strConfigINI);
        app.m_strAPName.clear();
        app.InitModule(&info);
        ASSERT_EQ(app.Initlize(1, ""), 1);
        info.dwCallerType = CALLER_TYPE_COPYDATA;
        ui = std::make_unique<CMainUI>(app, nullptr);
        ASSERT_EQ(ui->LoadCorrespondingDLL(1), 1);
        info.dwWriterType = static_cast<DWORD>(ui->FunOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0));
        ui->FunOperate(FUN_GET_WRITER_VERSION_EX, 0xFF, 0, 0, 0, 0);
        ASSERT_EQ(DWORD{info.dwWriterType}, 3u);
    }
    void TearDown() override {
        ui.reset();
        mainui::SetWriterDialogHandlers(std::move(m_previousDialogs));
        platform::SetMessageBoxHandler(std::move(m_previousBoxes));
        WriterChain::TearDown();
    }

    static std::string StoreLine(int kind, const BYTE* data, DWORD length) {
        DWORD sum = 0;
        for (DWORD i = 0; i < length; ++i) {
            sum += data[i];
        }
        char line[96];
        std::snprintf(line, sizeof line, "store kind=%d length=%u sum=0x%04X", kind,
                      static_cast<unsigned>(length), static_cast<unsigned>(sum & 0xFFFF));
        return line;
    }

    CTessaroApp app;
    _GLOBAL_INFO info{};
    std::unique_ptr<CMainUI> ui;
    std::vector<std::string> boxes;
    int packageDialogs = 0;

private:
    MessageBoxHandler m_previousBoxes;
    mainui::WriterDialogHandlers m_previousDialogs;
};

TEST_F(IcSelectDaemon, SelectedIcArrivesWholeInTheWriterProcess) {
    ASSERT_EQ(ui->DownloadSelectICData("QZ20M8", 1), 1u);
    while (!ui->WorkersIdle()) {
        Doevents();
    }
    EXPECT_EQ(packageDialogs, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(ui->m_bHasFileOpened, 1);
    const std::string state = Control("state");
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
    const BYTE zeros[16] = {};
    for (const std::string& line :
         {StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen), StoreLine(16, zeros, 2),
          StoreLine(2, info.pbyPartialLockMap, info.dwPartialLockMapLen),
          StoreLine(8, info.pbyFileInfo, info.dwFileInfoLen),
          StoreLine(0, info.pbyROMData, info.dwROMDataLen),
          StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen), StoreLine(6, zeros, 16)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    for (const char* kind : {"store kind=23 length=34 ", "store kind=32 "}) {
        EXPECT_NE(state.find(kind), std::string::npos) << kind << "\n" << state;
    }
    EXPECT_EQ(Control("violations").find("refused"), std::string::npos);
}

} // namespace
} // namespace e2e
