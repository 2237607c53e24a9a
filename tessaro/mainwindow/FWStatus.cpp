// Whether the writer's firmware is the one it should run: the window-less half of
// the firmware update, which the writer poll consults on every reconnection.
#include "tessaro/mainwindow/MainUI.h"

#include "common/ShowMsgScope.h"
#include "tessaro/core/App.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/StandardFirmware.h"
#include "tessaro/resources/StringIds.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"
#include "writer/protocol/WriterProtocol.h"

using namespace mainui;

namespace {

constexpr DWORD kDeviceInfoLength = 8;

} // namespace

// The disconnect runs outside quiet's scope and only the connect inside it; the connect's int
// result is handed back cast to DWORD.
DWORD CMainUI::Reconnect() {
    FunOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
    quillon::ShowMsgScope quiet(*m_pInfo);
    return static_cast<DWORD>(FunOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0));
}

int CMainUI::InAppStatus(int& bInApp, DWORD& fwId, bool bShowMsg) {
    _GLOBAL_INFO& g = *m_pInfo;
    // A block of its own: the scratch buffer may hold what a download still needs.
    BYTE* const savedTemp = g.pbyTempBuf;
    const DWORD savedTempLen = g.dwTempBufLen;
    BYTE block[kDeviceInfoLength] = {};
    g.pbyTempBuf = block;
    g.dwTempBufLen = kDeviceInfoLength;
    // The device-info exchange fills the local 8-byte block through g.pbyTempBuf, and the caller's
    // buffer and length are put back right after, whatever the result.
    const int result = FunOperate(FUN_GET_DEVICE_INFO, 0xFF, 0, 0, 0, 0);
    g.pbyTempBuf = savedTemp;
    g.dwTempBufLen = savedTempLen;

    // The block starts zeroed, so when the exchange fills nothing the outputs come out as bInApp 0
    // and fwId 0; fwId is little-endian, so 0x34 then 0x12 gives 0x1234.
    bInApp = block[4] == writer::firmware::kSignature0 && block[5] == writer::firmware::kSignature1 ? 1 : 0;
    fwId = block[2] | (DWORD{block[3]} << 8);
    if (result != 0) {
        if (bShowMsg) {
            m_pApp->ShowMsgToUIByID(IDS_NO_WRITER_CONNECTED, "", 1, nullptr);
        }
        return 0;
    }
    return 1;
}

// Returns 0 when the firmware fits, 1 when an update is wanted, 2 when no device info came back, 3
// when the signature bytes are absent and 4 for a writer of the other-use purpose.
DWORD CMainUI::CheckFWStatus(DWORD writerType) {
    int inApp = 0;
    DWORD fwId = 0;
    if (!InAppStatus(inApp, fwId)) {
        return 2;
    }
    if (!inApp) {
        return 3;
    }
    if (writerType == writer::WRITER_OSTREL_PLUS) {
        // The Plus writer wants an update only when it is older than m_dwPlusFWVer, while a
        // standard-firmware writer wants exactly its own standard ID.
        return fwId < m_pApp->m_dwPlusFWVer ? 1 : 0;
    }
    if (writer::NeedsStandardFirmware(writerType)) {
        return fwId != tessaro::StandardFirmwareOf(writerType) ? 1 : 0;
    }
    _GLOBAL_INFO& g = *m_pInfo;
    // This query is sent before g.dwPurpose, g.dwFwVer and g.byMinVer are read below.
    FunOperate(FUN_GET_WRITER_VERSION_EX, 0xFF, 0, 0, 0, 0);
    if (g.dwPurpose == writer::WRITER_PURPOSE_OTHER_USE) {
        return 4;
    }
    const _stBODYINFO* body = m_pBodyInfo != nullptr ? m_pBodyInfo->GetCurBodyInfo() : nullptr;
    // With no body info, a customized version of 0 is passed.
    const CFWManage::Wanted wanted =
        CFWManage::WantedFW(body != nullptr ? body->dwCustomizedFWVersion : 0, m_pApp->m_bSecurityMode != 0);
    const std::string dir = m_pApp->m_sCurPath + "/WriterFW";
    // Only a CheckUpdate result of exactly 1 counts as an update; any other value gives 0.
    return CFWManage::CheckUpdate(dir, g.dwFwVer, g.byMinVer, wanted.nfw) == 1 ? 1 : 0;
}
