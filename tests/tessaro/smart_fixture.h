// A window-less smart-programming object for an IC of the shipped driver, with the
// main window's bound converter described for that IC.
#pragma once

#include "mainwin_fixture.h"

#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/settings/SmartProgramming.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tessaro::test {

class SmartTest : public MainWindowTest {
protected:
    // The object for `ic`, the converter describing it.
    CSmartProgramming& Smart(const std::string& ic) {
        smart.reset();
        CMainUI& w = Windowless(CALLER_TYPE_UI);
        body = SelectIc(ic);
        EXPECT_EQ(w.InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 1) << ic;
        smart = std::make_unique<CSmartProgramming>(&info, body, SmartHostOf(w));
        return *smart;
    }
    std::vector<BYTE> Block() const {
        return info.pbyAutocommand == nullptr
                   ? std::vector<BYTE>{}
                   : std::vector<BYTE>(info.pbyAutocommand, info.pbyAutocommand + info.dwAutocommandLen);
    }
    std::vector<BYTE> UserBlock() const {
        return info.pbySpecialData == nullptr
                   ? std::vector<BYTE>{}
                   : std::vector<BYTE>(info.pbySpecialData, info.pbySpecialData + info.dwSpecialDataLen);
    }
    // A loaded data area of `size` bytes whose last `blank` bytes are the IC's blank value.
    void LoadData(DWORD size, DWORD blank) {
        data.assign(size, 0x5A);
        std::fill(data.end() - blank, data.end(), body->byDataNULL);
        info.FileBuf.pBufOfDat = data.data();
        info.FileBuf.nSizeOfDat = size;
    }
    void TearDown() override {
        smart.reset();
        info.FileBuf.pBufOfDat = nullptr;
        info.FileBuf.nSizeOfDat = 0;
        MainWindowTest::TearDown();
    }

    _stBODYINFO* body = nullptr;
    std::vector<BYTE> data;
    std::unique_ptr<CSmartProgramming> smart;
};

inline std::string Hex(std::span<const BYTE> bytes) {
    std::string out;
    char b[4];
    for (BYTE v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    return out;
}

} // namespace tessaro::test
