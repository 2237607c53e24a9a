// The window-less main object holding a code image of any size of a hand-made IC
// description (no shipped IC reaches many MiB), filled with random bytes.
#pragma once

#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"

#include <cstring>
#include <memory>
#include <random>

namespace bench {

struct LoadedImage {
    explicit LoadedImage(DWORD codeBytes) {
        std::memset(&body, 0, sizeof body);
        std::strcpy(body.szBody, "BENCHIMG");
        body.nBodyType = 2;
        body.nPID = 0x7F;
        body.nOID = 0x07F1;
        body.nSizeOfCode = codeBytes / 2;
        body.nAddrOfOpt = codeBytes / 2;
        body.nSizeOfOpt = 0x20;
        main = std::make_unique<CMainUI>(app, nullptr);
        main->AttachAppData(&app.m_oBodyInfo, &info);
        info.dwCallerType = CALLER_TYPE_DOS_CMD;
        info.pBody = &body;
        CMemBuffer& image = main->m_oMemBuffer;
        image.AllocCode(codeBytes, 0);
        image.AllocOption(64, 0);
        std::mt19937 gen(7);
        for (BYTE& b : image.m_pMemCode) {
            b = static_cast<BYTE>(gen());
        }
        main->RefreshFileBufViews();
    }
    ~LoadedImage() { info.pBody = nullptr; }
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;

    CTessaroApp app;
    _GLOBAL_INFO info{};
    _stBODYINFO body;
    std::unique_ptr<CMainUI> main;
};

} // namespace bench
