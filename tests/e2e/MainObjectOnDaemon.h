// The main object of the window-less front ends against writer-sim running as a
// process of its own: the application started with a private Config.ini, the
// main object bound to the real transport and connected to the default writer,
// and message boxes recorded instead of shown.
#pragma once

#include "WriterChain.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

class MainObjectOnDaemon : public WriterChain {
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

} // namespace e2e
