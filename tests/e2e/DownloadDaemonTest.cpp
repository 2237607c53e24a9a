// The main object's download of a shipped sample to writer-sim running as a
// process of its own: the sample opened, the firmware check passed, the whole
// sequence sent through the real transport, and what the daemon holds compared
// with what was sent.
#include "WriterChain.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"

#include <cstdio>

namespace e2e {
namespace {

class DownloadDaemon : public WriterChain {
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

private:
    MessageBoxHandler m_previousBoxes;
};

TEST_F(DownloadDaemon, SampleArrivesWholeInTheWriterProcess) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(ui->OpenMainFile(sample, "", 1, 0, 0), 1);
    ASSERT_EQ(ui->OnMenuDownloadEx(), 1);
    EXPECT_EQ(app.m_dwSWState, 1u);
    EXPECT_TRUE(boxes.empty());
    const std::string state = Control("state");
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
    const BYTE zeros[2] = {};
    for (const std::string& line :
         {StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen), StoreLine(16, zeros, 2),
          StoreLine(8, info.pbyFileInfo, info.dwFileInfoLen),
          StoreLine(0, info.pbyROMData, info.dwROMDataLen),
          StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    EXPECT_NE(state.find("store kind=32 "), std::string::npos) << "the package area";
    EXPECT_EQ(Control("violations").find("refused"), std::string::npos);
}

} // namespace
} // namespace e2e
