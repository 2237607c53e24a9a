// The writer poll: every second a worker thread asks the writer's status and,
// when the writer has gone or just arrived, reconnects, identifies it and
// decides whether its firmware fits.
#include "tessaro/mainwindow/MainUI.h"

#include "common/ShowMsgScope.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/StandardFirmware.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/resources/StringIds.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstring>

using namespace mainui;

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollPeriodMs = 1000;
constexpr UINT_PTR kIdentifyTimer = 2;

// Which connection text was shown last (shown once per change, not every second).
enum Filter : int {
    kShownNone = 0,
    kShownNoWriter = 1,
    kShownNoFirstModel = 2,
    kShownCheckRefused = 3,
    kShownNoLaterModel = 4,
    kShownInvalidFw = 5,
};

constexpr BYTE kStatusInitialising = 0xFD;
constexpr DWORD kDeviceInfoLength = 8;

} // namespace

void CMainUI::MySetTimer() {
    const DWORD caller = CallerType();
    if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP || m_pApp->m_stHideParam.m_nConnect) {
        return;
    }
    if (m_hWnd == nullptr) {
        return; // the window-less object has nothing to tick
    }
    m_nTimer = SetTimer(m_hWnd, kPollTimer, kPollPeriodMs);
}

void CMainUI::MyKillTimer() {
    const DWORD caller = CallerType();
    if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP) {
        return;
    }
    if (m_hWnd != nullptr) {
        KillTimer(m_hWnd, kPollTimer);
    }
    // Brisalt is not re-entrant: an operation may start only once the poll is out of it.
    WaitForPoll();
}

void CMainUI::OnTimer(UINT_PTR id) {
    if (id == kIdentifyTimer) {
        if (m_stIdentifyCode.m_nTimeWait != 0) {
            --m_stIdentifyCode.m_nTimeWait;
        } else {
            if (m_hWnd != nullptr) {
                KillTimer(m_hWnd, kIdentifyTimer);
            }
            m_bTimer2 = 0;
        }
        return;
    }
    // Nothing starts while the previous poll still runs, nor once the object is being
    // destroyed: the destructor has joined the poll's thread already when a tick that
    // an operation's end re-armed comes due in its wait for that operation.
    if (m_bEnding) {
        return;
    }
    tessaro::StartWindowWorker(m_bTimerToken, m_pollThread, m_bPollAlive, [this] { WriterTimer(); });
}

void CMainUI::DisconnectInitial() {
    m_writerDataCause.store(WriterDataCause::Reconnected);
    m_pApp->m_dwSWState = 0;
    m_pInfo->dwFwVer = 0;
    SetDlgItemText(IDC_FW_TEXT, "");
    m_pInfo->dwWriterType = writer::WRITER_NONE;
    m_pApp->m_bIsConnect = 0;
    m_bWriterIsUnderInitial = 0;
}

void CMainUI::ConnectAfresh() {
    m_dwFiltRepeatMsg = kShownNone;
    m_pApp->m_bIsConnect = 0;
    // The writer may have stayed plugged in and answering all along: a poll that only
    // asked its status would never connect it again.
    m_bConnectAfresh.store(true);
    MySetTimer();
}

int CMainUI::ShowWriterInitial(int status) {
    if (status == kStatusInitialising) {
        if (!m_bWriterIsUnderInitial) {
            SendSelf(FUN_MSG_TEXT, "Initial Writer ......");
            m_bWriterIsUnderInitial = 1;
            return 1;
        }
        return 0;
    }
    if (m_bWriterIsUnderInitial) {
        SendSelf(FUN_MSG_TEXT, "Initial Writer OK !");
        m_bWriterIsUnderInitial = 0;
        return 1;
    }
    return 0;
}

void CMainUI::CheckWriterType(DWORD& type, WORD firmware) {
    type = writer::TypeForFirmware(type, firmware, tessaro::StandardFirmwareOf(type));
}

std::string CMainUI::GetWriterName(DWORD type, BYTE firmwareType, DWORD purpose, bool trimLdoFirmware) {
    return writer::WriterName(type, firmwareType, purpose, trimLdoFirmware);
}

int CMainUI::WriterTimer() {
    _GLOBAL_INFO& g = *m_pInfo;
    int notify = 1;
    const int wasConnected = m_pApp->m_bIsConnect;
    const DWORD wasState = m_pApp->m_dwSWState;
    int s = FunOperate(FUN_GET_WRITER_STATUS, 0xFF, 0, 0, 0, 0);
    // Asked to connect afresh, a writer that answers is connected as one just plugged in.
    const bool afresh = m_bConnectAfresh.exchange(false) && g.byNoWriter == 0;

    auto showOnce = [this](int filter, const char* suffix) {
        if (m_dwFiltRepeatMsg != filter) {
            m_pApp->ShowMsgToUIByID(IDS_UNABLE_TO_CONNECT, suffix, 1, nullptr);
        }
        m_dwFiltRepeatMsg = filter;
    };

    bool reconnected = false;
    if (g.byNoWriter == 1 || afresh) {
        DisconnectInitial();
        reconnected = true;
        FunOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
        DWORD u = 0;
        {
            quillon::ShowMsgScope firstOnly(g, m_dwFiltRepeatMsg == kShownNone ? 1 : 0);
            u = static_cast<DWORD>(FunOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0));
        }

        bool goOn = true;
        if (writer::ModelOf(u).reportsFirmwareStatus) {
            const DWORD status = CheckFWStatus(u);
            if (status == 2) {
                showOnce(kShownCheckRefused, " (SID-02)");
                FunOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
                goOn = false;
            } else if (status != 0 && status != 1 && status != 4) {
                if (m_dwFiltRepeatMsg != kShownInvalidFw) {
                    m_pApp->ShowMsgToUIByID(IDS_INVALID_FW, "", 1, nullptr);
                }
                m_dwFiltRepeatMsg = kShownInvalidFw;
                FunOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
                goOn = false;
            }
        }
        if (goOn) {
            s = FunOperate(FUN_GET_WRITER_STATUS, 0xFF, 0, 0, 0, 0);
            if (g.byNoWriter == 1) {
                if (writer::ModelOf(u).reportsFirmwareStatus) {
                    showOnce(kShownNoLaterModel, " (SID-02)");
                } else if (u == writer::WRITER_OSTREL) {
                    showOnce(kShownNoFirstModel, " (SID-01)");
                } else {
                    showOnce(kShownNoWriter, "");
                    SetWarningColor(0);
                }
                FunOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
            } else if (g.byNoWriter == 0) {
                m_pApp->ShowMsgToUIByID(IDS_CONNECTED, "", 1, nullptr);
                m_dwFiltRepeatMsg = kShownNone;
                FunOperate(FUN_GET_WRITER_VERSION_EX, 0xFF, 0, 0, 0, 0);

                // The scratch buffer may hold the package area a download still
                // needs: the device information goes to a block of its own.
                BYTE* const savedTemp = g.pbyTempBuf;
                const DWORD savedTempLen = g.dwTempBufLen;
                BYTE block[kDeviceInfoLength] = {};
                g.pbyTempBuf = block;
                g.dwTempBufLen = kDeviceInfoLength;
                FunOperate(FUN_GET_DEVICE_INFO, 0xFF, 0, 0, 0, 0);
                g.pbyTempBuf = savedTemp;
                g.dwTempBufLen = savedTempLen;
                m_dwCurrentFWVer = block[3] * 256u + block[2];
                m_bTrimLdoFirmware.store(block[3] == 3);

                const std::string name = GetWriterName(u, g.byFwType, g.dwPurpose, m_bTrimLdoFirmware.load());
                const DWORD icFw = [this] {
                    const std::lock_guard hold(m_icLock);
                    const _stBODYINFO* ic = m_pBodyInfo != nullptr ? m_pBodyInfo->GetCurBodyInfo() : nullptr;
                    return ic != nullptr ? ic->dwCustomizedFWVersion : 0;
                }();
                const bool securityFw = CFWManage::GetSecurityFW(icFw) == m_dwCurrentFWVer;
                const bool security = m_pApp->m_bSecurityMode != 0;
                SetWarningColor((securityFw && !security) || (!securityFw && security) ? 1 : 0);
                SetDlgItemText(IDC_FW_TEXT, FirmwareLabel(name, m_dwCurrentFWVer, g.byMinVer));

                DWORD type = u; // the record is packed: its fields are not passed by reference
                CheckWriterType(type, static_cast<WORD>(g.dwFwVer));
                g.dwWriterType = type;
                if (writer::IsUsableWriter(type, g.dwPurpose)) {
                    m_pApp->m_bIsConnect = 1;
                    notify = ShowWriterInitial(s);
                    std::memset(m_byWriterID, 0, sizeof m_byWriterID);
                    if (writer::ModelOf(type).reportsWriterId) {
                        namespace wi = writer::writerinfo;
                        g.dwPowerTableLen = wi::kSize;
                        g.pbyPowerTable = NewRecordBuffer(wi::kSize);
                        if (FunOperate(FUN_UPLOAD, DATA_TYPE_WRITER_INFORMATION, 0, 0, 0, 0) == 0) {
                            std::memcpy(m_byWriterID, g.pbyPowerTable + wi::kLongId, wi::kLongIdSize);
                        }
                        FreeRecordBuffer(g.pbyPowerTable);
                        g.pbyPowerTable = nullptr;
                    }
                } else {
                    m_pApp->ShowMsgToUIByID(IDS_NOT_SUPPORTED_FW, "", 1, nullptr);
                }
            }
        }
    } else if (g.byNoWriter == 0) {
        notify = ShowWriterInitial(s);
    } else if (g.byNoWriter == 3) {
        DisconnectInitial();
    }

    m_bTimerToken.store(0);
    if (!m_pApp->m_bSecurityMode) {
        tessaro::CUiWindow* control = m_pApp->m_pwndControl;
        if (control != nullptr && control->GetSafeHwnd() != nullptr) {
            SendMessage(control->GetSafeHwnd(), WM_FUN_MESSAGE, FUN_MSG_POLL_DONE,
                        notify || m_bWarningColor.load() ? 1 : 0);
        }
    }
    // A writer plugged in or pulled out changes what the menus allow, even when
    // it never reported an initialisation; so does a writer connected again within
    // this pass (gone and back, or another one found), which lost the download.
    const bool lostDownload = reconnected && wasState != 0;
    if (notify || m_pApp->m_bIsConnect != wasConnected || lostDownload) {
        UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
    }
    if (lostDownload && m_pApp->m_bIsConnect) {
        SayWhyChipOpsWait();
    }
    return 1;
}
