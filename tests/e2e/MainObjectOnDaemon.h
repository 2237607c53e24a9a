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
#include "writer/protocol/DataKinds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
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
        // The system's shared temporary folder of the case's own: the files an IC
        // selection keeps there by name never meet another test process's.
        if (const char* tmp = std::getenv("TMPDIR"))
            m_previousTmp = tmp;
        const fs::path shared = platform::TempFolder() / "shared";
        fs::create_directories(shared);
        ::setenv("TMPDIR", shared.c_str(), 1);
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
        if (m_previousTmp)
            ::setenv("TMPDIR", m_previousTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        WriterChain::TearDown();
    }

    // The writer's file information is the record's, with the seal the download's last
    // act stored in the bytes the block leaves unused and the sums over them made again.
    void ExpectSealedFileInformation() {
        const std::vector<BYTE> stored = ParseHexText(Control("store writer=1 kind=8"));
        ASSERT_EQ(stored.size(), info.dwFileInfoLen);
        const std::size_t sealAt = writer::fileinfo::kSealAt, sealEnd = sealAt + writer::fileinfo::kSealSize;
        EXPECT_TRUE(
            std::any_of(stored.begin() + sealAt, stored.begin() + sealEnd, [](BYTE b) { return b != 0; }));
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const bool sum =
                std::any_of(std::begin(writer::fileinfo::kSums), std::end(writer::fileinfo::kSums),
                            [&](std::size_t at) { return at > sealAt && (i == at || i == at + 1); });
            if ((i < sealAt || i >= sealEnd) && !sum) {
                EXPECT_EQ(stored[i], info.pbyFileInfo[i]) << "file information byte " << i;
            }
        }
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
    std::optional<std::string> m_previousTmp;
};

} // namespace e2e
