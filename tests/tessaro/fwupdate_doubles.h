// Test doubles of the firmware update dialog: a scripted writer behind the
// dialog's host, the main window as a message window, and the files it reads.
#pragma once

#include "app_fixture.h"

#include "common/GlobalInfo.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/FWUpdateDlg.h"
#include "tessaro/settings/FWUpdateImage.h"
#include "writer/brisalt/Brisalt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tessaro::test {

using fwupdate::FWUpdateHost;
using fwupdate::kFwImageSize;

// One Intel HEX record.
inline std::string HexLine(unsigned address, unsigned type, const std::vector<BYTE>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = head;
    for (BYTE b : data) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
        sum += b;
    }
    char tail[4];
    std::snprintf(tail, sizeof tail, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + tail + "\n";
}

inline const std::string kGoodHex =
    HexLine(0x1200, 0, {1, 2, 3, 4}) + HexLine(0x8000, 0, {0x55}) + HexLine(0, 1, {});

// The main window as the message window: records the texts sent to it.
class MainWindowDouble : public FakeWindow {
public:
    // The handle is made before this object is: its handler reaches `lines` by address only.
    MainWindowDouble() : FakeWindow(MakeHandle(&lines)) {}
    ~MainWindowDouble() override { DestroyWindow(GetSafeHwnd()); }
    std::vector<std::string> lines;

private:
    static HWND MakeHandle(std::vector<std::string>* out) {
        return CreateWindowHandle([out](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (msg == WM_FUN_MESSAGE && lParam != 0) {
                out->emplace_back(reinterpret_cast<const char*>(lParam));
            }
            return 1;
        });
    }
};

// The writer behind the host: firmware flash, a scripted presence, failures by
// operation, and a log of everything the dialog asked of the main window.
struct WriterDouble {
    _GLOBAL_INFO* info = nullptr;
    platform::FakeClock* clock = nullptr;
    DWORD type = 3;
    DWORD status = 1;
    int inApp = 1;
    DWORD fwId = 0x0127;
    unsigned failOp = 0;
    bool corruptReadBack = false;
    unsigned absentAfterOp = 0; // after this operation the writer misses `absentFor` reconnects
    int absentFor = 0;
    DWORD typeAfterSignature = 0; // a writer that comes back as another type
    std::vector<BYTE> lcdBlock;   // what an LCD data upload returns; empty: the upload fails
    int lcdDownloadOk = 1;
    int deviceInfoOk = 1;
    bool slaveReported = false; // a failed device-data step said why itself (its slave file)
    // Where the window's title and controls go as it is emptied: the main window
    // unless the application's message window is something else then.
    const CTessaroApp* app = nullptr;
    bool kept = true;

    std::vector<BYTE> flash = std::vector<BYTE>(kFwImageSize, 0xFF);
    std::vector<std::string> log;
    std::vector<unsigned> ops;
    std::vector<std::uint64_t> opTimes;
    int reconnects = 0;
    int absentLeft = 0;
    HWND writerMsgWnd = nullptr;

    bool Did(unsigned op) const { return std::find(ops.begin(), ops.end(), op) != ops.end(); }
    bool Logged(const std::string& what) const {
        return std::find(log.begin(), log.end(), what) != log.end();
    }

    // Called on the update's thread before each operation (a test may hold it there).
    std::function<void(unsigned op)> onOperate;

    int Operate(unsigned op, int p1) {
        if (onOperate) {
            onOperate(op);
        }
        ops.push_back(op);
        opTimes.push_back(clock->Now());
        if (op == FUN_DOWNLOAD) {
            log.push_back("download " + std::to_string(p1));
        }
        if (op == failOp) {
            return FUN_NOT_DONE;
        }
        _GLOBAL_INFO& g = *info;
        switch (op) {
        case FUN_UPLOAD:
            if (lcdBlock.empty()) {
                return FUN_NOT_DONE;
            }
            std::memcpy(g.pbyTempBuf, lcdBlock.data(),
                        std::min<std::size_t>(g.dwTempBufLen, lcdBlock.size()));
            break;
        case FUN_ERASE_FW:
            std::fill(flash.begin(), flash.end() - 512, 0xFF);
            break;
        case FUN_WRITE_FW:
            std::copy_n(g.pbyTempBuf, kFwImageSize, flash.begin());
            break;
        case FUN_READ_FW:
            std::copy_n(flash.begin(), kFwImageSize, g.pbyTempBuf);
            if (corruptReadBack) {
                g.pbyTempBuf[0x4321] ^= 0x01;
            }
            break;
        case FUN_WRITE_SIGNATURE:
            if (typeAfterSignature != 0) {
                type = typeAfterSignature;
            }
            break;
        default:
            break;
        }
        if (op == absentAfterOp) {
            absentLeft = absentFor;
        }
        return 0;
    }

    FWUpdateHost Host(CUiWindow& main) {
        FWUpdateHost h;
        h.info = info;
        h.funOperate = [this](unsigned op, int p1, int, int, int, int) { return Operate(op, p1); };
        h.checkFWStatus = [this](DWORD) { return status; };
        h.inAppStatus = [this](int& bInApp, DWORD& id, bool) {
            bInApp = inApp;
            id = fwId;
            return 1;
        };
        h.reconnect = [this] {
            ++reconnects;
            if (absentLeft > 0) {
                --absentLeft;
                return DWORD{9};
            }
            return type;
        };
        h.killPoll = [this] { log.push_back("poll off"); };
        h.restartPoll = [this] { log.push_back("poll on"); };
        h.checkROMChecksum = [](const BYTE* block, DWORD length) {
            return CMainUI::CheckROMChecksum(block, length);
        };
        h.mainWindow = &main;
        h.setWriterMsgWnd = [this](HWND hwnd) { writerMsgWnd = hwnd; };
        h.downloadLCDData = [this](int mode, DWORD) {
            log.push_back("lcd " + std::to_string(mode));
            return lcdDownloadOk;
        };
        h.selectIC = [this](const std::string& ic) { log.push_back("select " + ic); };
        h.hasFileOpened = [] { return 0; };
        h.setHasFileOpened = [](int) {};
        h.openMainFile = [this](const std::string& path) { log.push_back("open " + path); };
        h.setSlaveIC = [this](int slave) { log.push_back("slave " + std::to_string(slave)); };
        h.getDeviceInfo = [this](const std::string& ic) {
            log.push_back("device info " + ic);
            return deviceInfoOk;
        };
        h.slaveFailureShown = [this] { return slaveReported; };
        h.initToEmptyUI = [this, &main] {
            log.push_back(app == nullptr || app->m_pwndControl == &main ? "empty"
                                                                        : "empty beneath another window");
        };
        h.installKeptDeviceData = [this] {
            log.push_back("install kept");
            return kept;
        };
        h.loadDeviceData = [this] {
            log.push_back("load device data");
            return 1;
        };
        return h;
    }
};

// An LCD data block as the writer returns it: length, version, its sum at the end.
inline std::vector<BYTE> LcdBlock(WORD version) {
    std::vector<BYTE> b(32, 0x11);
    b[0] = 32;
    b[1] = 0;
    b[2] = static_cast<BYTE>(version);
    b[3] = static_cast<BYTE>(version >> 8);
    WORD sum = 0;
    for (std::size_t i = 0; i + 2 < b.size(); ++i) {
        sum = static_cast<WORD>(sum + b[i]);
    }
    sum = static_cast<WORD>(-sum);
    b[30] = static_cast<BYTE>(sum);
    b[31] = static_cast<BYTE>(sum >> 8);
    return b;
}

} // namespace tessaro::test
