// The firmware update's host on the main window: its writer, its firmware status
// reads, its poll and what it restores after an update.
#include "common/ByteOrder.h"
#include "common/GlobalInfo.h"
#include "tessaro/mainwindow/DeviceData.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/FWUpdateDlg.h"

#include <algorithm>

namespace fwupdate {

namespace {

// A record buffer holding a copy of `bytes` (none when empty) in place of `old`,
// which is freed. The record is packed: its fields are passed by value.
BYTE* ReplaceRecordBuffer(BYTE* old, const std::vector<BYTE>& bytes) {
    BYTE* fresh = bytes.empty() ? nullptr : mainui::NewRecordBuffer(static_cast<DWORD>(bytes.size()));
    if (fresh != nullptr) {
        std::copy(bytes.begin(), bytes.end(), fresh);
    }
    mainui::FreeRecordBuffer(old);
    return fresh;
}

} // namespace

FWUpdateHost FWUpdateHostFor(CMainUI& ui) {
    FWUpdateHost host;
    host.info = ui.m_pInfo;
    host.funOperate = [&ui](unsigned op, int p1, int p2, int p3, int p4, int p5) {
        return ui.FunOperate != nullptr ? ui.FunOperate(op, p1, p2, p3, p4, p5) : -1;
    };
    host.checkFWStatus = [&ui](DWORD type) { return ui.CheckFWStatus(type); };
    host.inAppStatus = [&ui](int& bInApp, DWORD& fwId, bool bShowMsg) {
        return ui.InAppStatus(bInApp, fwId, bShowMsg);
    };
    host.reconnect = [&ui] { return ui.Reconnect(); };
    host.killPoll = [&ui] { ui.MyKillTimer(); };
    host.restartPoll = [&ui] { ui.MySetTimer(); };
    host.checkROMChecksum = [](const BYTE* block, DWORD length) {
        return CMainUI::CheckROMChecksum(block, length);
    };
    host.mainWindow = &ui;
    host.setWriterMsgWnd = [&ui](HWND hwnd) {
        if (ui.SetMsgWnd != nullptr) {
            ui.SetMsgWnd(hwnd);
        }
    };
    host.downloadLCDData = [&ui](int mode, DWORD limit) { return ui.DownloadLCDData(mode, limit); };
    host.selectIC = [&ui](const std::string& ic) { ui.DownloadSelectICData(ic, 0); };
    host.hasFileOpened = [&ui] { return ui.m_bHasFileOpened; };
    host.setHasFileOpened = [&ui](int opened) { ui.m_bHasFileOpened = opened; };
    host.openMainFile = [&ui](const std::string& path) { ui.OpenMainFile(path, "", 0, 0, 0); };
    host.setSlaveIC = [&ui](int slave) { ui.m_bSlaveIC = slave; };
    host.getDeviceInfo = [&ui](const std::string& ic) { return ui.GetDeviceInfo(ic, 0, ""); };
    host.slaveFailureShown = [&ui] { return ui.m_bSlaveIC != 0 && ui.m_nSlaveErr != -1; };
    host.initToEmptyUI = [&ui] { ui.InitToEmptyUI(); };
    host.installKeptDeviceData = [&ui] {
        // What a writer that lost its data gives back is no description.
        const std::vector<BYTE>& ddf = ui.m_pbyTmpDDF;
        if (ddf.size() < 2 || quillon::Le16(ddf.data()) != ddf.size()) {
            ui.m_pbyTmpDDF.clear();
            ui.m_pbyTmpRC.clear();
            return false;
        }
        _GLOBAL_INFO& g = *ui.m_pInfo;
        g.pbyDeviceDescription = ReplaceRecordBuffer(g.pbyDeviceDescription, ui.m_pbyTmpDDF);
        g.dwDeviceDescriptionLen = static_cast<DWORD>(ui.m_pbyTmpDDF.size());
        g.pbyRCDataArea = ReplaceRecordBuffer(g.pbyRCDataArea, ui.m_pbyTmpRC);
        g.dwRCDataAreaLen = static_cast<DWORD>(ui.m_pbyTmpRC.size());
        ui.m_pbyTmpDDF.clear();
        ui.m_pbyTmpRC.clear();
        return true;
    };
    host.loadDeviceData = [&ui] {
        if (ui.LoadDDF(1) == 0) {
            return 0;
        }
        // An IC without RC calibration owes the writer its kind 16 all the same: the
        // two zero bytes every device-data download sends for it.
        _GLOBAL_INFO& g = *ui.m_pInfo;
        if (g.pbyRCDataArea == nullptr || g.dwRCDataAreaLen == 0) {
            const std::vector<BYTE> zeros(devicedata::NO_RC_AREA_LEN, 0);
            g.pbyRCDataArea = ReplaceRecordBuffer(g.pbyRCDataArea, zeros);
            g.dwRCDataAreaLen = devicedata::NO_RC_AREA_LEN;
        }
        return 1;
    };
    return host;
}

} // namespace fwupdate
