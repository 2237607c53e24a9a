// CMainUI's life cycle: construction, binding of the libraries, ending the
// program, the shared record, the window's messages and its controls.
#include "tessaro/mainwindow/MainUI.h"

#include "common/Finally.h"
#include "common/WriterNumberTexts.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/DevDbInit.h"
#include "tessaro/core/ServingWait.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/resources/StringTable.h"
#include "writer/brisalt/Brisalt.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

using namespace mainui;

namespace mainui {

BYTE* NewRecordBuffer(DWORD length) {
    return length != 0 ? new BYTE[length]() : nullptr;
}

void FreeRecordBuffer(BYTE* buffer) {
    delete[] buffer;
}

} // namespace mainui

int Doevents() {
    PumpMessages();
    return 0;
}

namespace {

// String-table ids of the binding's failures.

// Binds one export into a member pointer; false when it is missing.
template <class Fn> bool Bind(HMODULE module, const char* name, Fn& target) {
    target = platform::GetProc<Fn>(module, name);
    return target != nullptr;
}

} // namespace

CMainUI::CMainUI(CTessaroApp& app, tessaro::CUiWindow* view)
    : m_pApp(&app), m_pBodyInfo(&app.m_oBodyInfo), m_pInfo(app.m_pInfo),
      m_pView(view != nullptr ? view : &m_nullView), m_bWindowless(view == nullptr),
      m_uiThread(std::this_thread::get_id()) {
    if (m_pInfo != nullptr) {
        m_pInfo->bIsShowMsg = 1;
    }
    // The smart-programming file lives in this process's private temporary folder.
    m_strSPCDefaultPath = (platform::TempFolder() / "spc.tmp").string();
    m_strSPCFilePath = m_strSPCDefaultPath;
    app.m_pwndMain = this;
    app.m_pwndControl = this;
    app.m_pMainObject = this;
}

CMainUI::~CMainUI() {
    // Nothing may still be inside Brisalt when it is released.
    if (m_nTimer != 0 && m_hWnd != nullptr) {
        KillTimer(m_hWnd, m_nTimer);
        m_nTimer = 0;
    }
    m_bEnding = true;
    WaitForPoll();
    tessaro::JoinWindowWorker(m_pollThread, m_bPollAlive);
    tessaro::JoinWindowWorker(m_opThread, m_bOpAlive);

    RemoveSPC();
    ReleaseGlobalInfoResource();
    UnloadLibraries();

    if (m_pApp->m_pwndMain == this) {
        m_pApp->m_pwndMain = nullptr;
    }
    if (m_pApp->m_pwndControl == this) {
        m_pApp->m_pwndControl = nullptr;
    }
    if (m_pApp->m_pMainObject == this) {
        m_pApp->m_pMainObject = nullptr;
    }
    if (m_hWnd != nullptr) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

void CMainUI::UnloadLibraries() {
    if (m_hDDF != nullptr) {
        FreeLibrary(m_hDDF);
        m_hDDF = nullptr;
    }
    if (m_hBrisalt != nullptr) {
        FreeLibrary(m_hBrisalt);
        m_hBrisalt = nullptr;
    }
    // Orrisk stays loaded, as its codec may be in use elsewhere in the process.
}

void CMainUI::WaitForPoll() {
    const bool ownStep = std::this_thread::get_id() == m_uiThread && !m_bInCopyData;
    if (ownStep) {
        ++m_nOwnStepWaits;
    }
    const quillon::Finally done([this, ownStep] {
        if (ownStep) {
            --m_nOwnStepWaits;
        }
    });
    while (m_bTimerToken.load() != 0) {
        WaitAndPumpMessages(1);
    }
}

bool CMainUI::HasUserInterface() const {
    return m_pApp->m_pwndControl == m_pApp->m_pwndMain;
}

void CMainUI::AttachAppData(CBodyInfo* bodyInfo, _GLOBAL_INFO* info) {
    m_pBodyInfo = bodyInfo;
    m_pInfo = info;
}

// ---- start-up ------------------------------------------------------------------

void CMainUI::Create() {
    if (m_hWnd != nullptr) {
        return;
    }
    m_uiThread = std::this_thread::get_id();
    m_hWnd = CreateWindowHandle(
        [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            switch (msg) {
            case WM_FUN_MESSAGE:
                return CommMessage(wParam, lParam);
            case WM_TIMER:
                OnTimer(wParam);
                return 0;
            case WM_CLOSE:
                OnClose();
                return 0;
            case WM_RELOAD_FILE:
                return OnFileReload(wParam, lParam);
            case WM_COPYDATA:
                // The result is a 32-bit value (0xF0000000 is a failed read), never sign-extended.
                return static_cast<LRESULT>(static_cast<std::uint32_t>(OnCopyData(
                    reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam))));
            default:
                return 0;
            }
        },
        m_pApp->m_strAPName);
}

int CMainUI::OnInitDialog() {
    Create();
    CSplashWnd::ShowSplashScreen(317, m_hWnd);
    if (!m_pApp->Initlize(1, "")) {
        CSplashWnd::HideSplashScreen();
        return 0;
    }
    if (!LoadCorrespondingDLL(1) || !InitLanguage()) {
        CSplashWnd::HideSplashScreen();
        return 0;
    }
    ReadStartupSettings();
    if (!SetMenuLang()) {
        // A start-up failure ends through the normal exit.
        CSplashWnd::HideSplashScreen();
        FileExit();
        return 0;
    }
    SetUILang();
    UpdateToolTip();
    UpdateUI(1, 0, 0, 0, 0, 1, 0, 1, "");
    m_pApp->UpdatePC(0, 0);
    ShowDriverVersion();
    ShowDlgItem(IDC_SECURITY_MODE, m_pApp->m_bSecurityMode != 0);
    m_bAutoCheck = 1;
    MySetTimer();
    CSplashWnd::HideSplashScreen();
    return 1;
}

void CMainUI::ShowDriverVersion() {
    if (const _DRIVER_INFO* driver = m_pBodyInfo != nullptr ? m_pBodyInfo->GetDriverInfo() : nullptr;
        driver != nullptr) {
        SetDlgItemText(IDC_DRIVER_INFO, FormatDriverVersion(*driver));
    }
}

int CMainUI::InitLanguage() {
    const std::vector<std::string> files = ListLanguageFiles(m_pApp->m_strLangPath);
    if (files.empty()) {
        m_pApp->ShowMsgByID(IDS_NO_LANGUAGE_FILE, "Error", 1, "", 1, m_hWnd);
        return 0;
    }
    m_pApp->m_aryLang = files;
    // The system's code page comes from the locale's language.
    m_pApp->m_sCurLang =
        ChooseLanguage(files, m_pApp->m_sCurLang, SystemCodePage(), [this](const std::string& file) {
            return GetPrivateProfileString("descriptor", "ACP", "", m_pApp->m_strLangPath + "/" + file);
        });
    return 1;
}

void CMainUI::ReadStartupSettings() {
    const std::string& ini = m_pApp->m_strConfigINI;
    if (BuzzerMenuKept(ini)) {
        m_nSoundLevel = ReadBuzzerSound(ini, m_nSoundLevel);
        m_nPecvSound = m_nSoundLevel;
    }
    m_pApp->m_bSecurityMode = ReadSecurityMode(ini, m_pApp->m_bSecurityMode);
}

// ---- binding ----------------------------------------------------------------------

int CMainUI::BindFailure(int stringId, const char* caption) {
    m_pApp->ShowMsgByID(stringId, caption, 1, "", 1, m_hWnd);
    // A window-less caller (console, outside program) gets the text and a failed
    // result; ending the program is the main window's business only.
    if (!m_bWindowless) {
        FileExit();
    }
    return 0;
}

int CMainUI::LoadCorrespondingDLL(int bWriter) {
    // Each library is bound once per object; later calls only hand Brisalt the
    // record and the message window again.
    if (m_hEncrypt == nullptr) {
        HMODULE module = LoadLibrary("Orrisk.dll");
        if (module == nullptr) {
            return BindFailure(IDS_LOAD_ORRISK_FAILED);
        }
        if (!Bind(module, "EncodeAPF", EncodeAPF) || !Bind(module, "DecodeAPF", DecodeAPF)) {
            FreeLibrary(module);
            return BindFailure(IDS_LOAD_ORRISK_FAILED);
        }
        m_hEncrypt = module;
    }
    if (m_hDDF == nullptr) {
        HMODULE module = LoadLibrary("Lathom.dll");
        if (module == nullptr) {
            return BindFailure(IDS_FIND_NO_LATHOM);
        }
        const bool ok =
            Bind(module, "InitialAreaInfo", InitialAreaInfo) && Bind(module, "GetAreaData", GetAreaData) &&
            Bind(module, "ReleaseAreaData", ReleaseAreaData) &&
            Bind(module, "MakeROMRangedFormat", MakeROMRangedFormat) &&
            Bind(module, "ParseROMRangedFormat", ParseROMRangedFormat) &&
            Bind(module, "DebugEformatINI", DebugEformatINI) && Bind(module, "GetParamInfo", GetParamInfo) &&
            Bind(module, "ModifyInfo", ModifyInfo) && Bind(module, "GetROMIndex", GetROMIndex) &&
            Bind(module, "GetROMType", GetROMType) && Bind(module, "GetIRCMessage", GetIRCMessage) &&
            Bind(module, "GetLIRCMessage", GetLIRCMessage) &&
            Bind(module, "GetMIRCMessage", GetMIRCMessage) && Bind(module, "GetTrimType", GetTrimType) &&
            Bind(module, "ModifyINIValue", ModifyINIValue) && Bind(module, "GetDdfRCData", GetDDFRCData) &&
            Bind(module, "GetTrimData", GetTrimData) && Bind(module, "ReleaseTrimData", ReleaseTrimData);
        if (!ok) {
            FreeLibrary(module);
            return BindFailure(IDS_LOAD_LATHOM_FAILED);
        }
        m_hDDF = module;
    }
    if (!bWriter) {
        return 1;
    }
    if (m_hBrisalt == nullptr) {
        // Brisalt cannot load without the transport and the command set; a missing
        // one is reported as Brisalt's failure. The probes are held until Brisalt is
        // loaded, which then finds both already mapped instead of loading them again.
        HMODULE pindle = LoadLibrary("Pindle.dll");
        HMODULE pranvel = LoadLibrary("Pranvel.dll");
        const auto releaseProbes = [&] {
            if (pindle != nullptr) {
                FreeLibrary(pindle);
            }
            if (pranvel != nullptr) {
                FreeLibrary(pranvel);
            }
        };
        if (pindle == nullptr || pranvel == nullptr) {
            releaseProbes();
            return BindFailure(IDS_LOAD_BRISALT_FAILED);
        }
        HMODULE module = LoadLibrary("Brisalt.dll");
        releaseProbes();
        if (module == nullptr) {
            return BindFailure(IDS_FIND_NO_BRISALT);
        }
        if (!Bind(module, "SetMsgWnd", SetMsgWnd) || !Bind(module, "FunOperate", FunOperate) ||
            !Bind(module, "InitModule", FunInitModule)) {
            FreeLibrary(module);
            return BindFailure(IDS_LOAD_BRISALT_FAILED);
        }
        m_hBrisalt = module;
    }
    FunInitModule(m_pInfo);
    SetMsgWnd(m_pApp->m_hExtWinAppHandle != nullptr ? m_pApp->m_hExtWinAppHandle : m_hWnd);
    return 1;
}

// ---- ending --------------------------------------------------------------------------

void CMainUI::FileExit(bool offerSave) {
    // The writer's flag alone is not enough: a run lowers it between two of its
    // accesses (the chip check before a Program, then the Program), and the window,
    // which stays live during a run, could end the program in that moment.
    if (m_pApp->m_bCanCloseProgram.load() == 0 || Busy()) {
        m_pApp->ShowMsgByID(IDS_CANNOT_EXIT, "Warning", 1, "", 1, m_hWnd);
        return;
    }
    if (offerSave && !m_UploadBLFile && !tessaro::EqualNoCase(m_strMonitorFile, m_pApp->m_strFileName) &&
        !m_bWindowless) {
        // A save the user asked for and did not get would lose the changes with the program.
        if (const auto& offer = tessaro::GetMainDialogHandlers().offerSaveOnExit;
            offer && !offer(m_pApp->m_strFileName)) {
            return;
        }
    }
    WritePrivateProfileString("Setting", "Buzzer_Sound", std::to_string(m_nSoundLevel),
                              m_pApp->m_strConfigINI);
    WritePrivateProfileString("Setting", "Security Mode", m_pApp->m_bSecurityMode ? "On" : "Off",
                              m_pApp->m_strConfigINI);
    m_pApp->SendDataToCommandMode(static_cast<UINT>(CMDMODE_CLOSE), nullptr, 0);
    m_nMultiUIOp = 17;

    // The library may be released as soon as the loop ends: no poll may be inside it then.
    if (m_nTimer != 0 && m_hWnd != nullptr) {
        KillTimer(m_hWnd, m_nTimer);
        m_nTimer = 0;
    }
    WaitForPoll();
    m_bQuit.store(true);
    if (m_hWnd != nullptr) {
        PostMessage(m_hWnd, WM_MAINUI_QUIT, 0, 0);
    }
}

void CMainUI::RemoveSPC() {
    if (!m_strSPCFilePath.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_strSPCFilePath, ec);
    }
    m_strSPCFilePath = m_strSPCDefaultPath;
}

void CMainUI::InitToEmptyUI() {
    ClearGlobalInfo();
    m_pApp->m_dwSWState = 0;
    m_bHasFileOpened = 0;
    UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, "");
    WatchFile({}, {});
    m_pApp->m_strFileName.clear();
    m_strMonitorFile.clear();
    m_CustomizedFW = 0;
}

void CMainUI::OnBtnResetPC() {
    const std::string text = LoadLocalString(std::string(tessaro::LoadStringResource(IDS_RESET_COUNTER)));
    if (m_pApp->MsgBox(m_hWnd, text.c_str(), "Warning", MB_YESNO) == IDYES) {
        m_pApp->UpdatePC(2, 0);
    }
}

std::string CMainUI::LoadLocalString(const std::string& english) const {
    return m_pApp->LoadLocalString(english);
}

void CMainUI::OnActivate() {
    if (m_hWnd != nullptr) {
        PostMessage(m_hWnd, WM_RELOAD_FILE, 0, 0);
    }
}

// ---- the shared record ----------------------------------------------------------------

void CMainUI::RefreshFileBufViews() {
    if (m_pInfo == nullptr) {
        return;
    }
    m_pInfo->FileBuf = FileBufOf(m_oMemBuffer);
}

void CMainUI::ClearGlobalInfo() {
    if (m_pInfo == nullptr) {
        return;
    }
    // A poll under way keeps its writer buffers in the record (the writer information
    // it uploads at a connection): emptied beneath it, it would read through a null
    // pointer. Whichever window asks, the record is emptied only once the poll is out.
    WaitForPoll();
    const _GLOBAL_INFO saved = *m_pInfo;
    ReleaseGlobalInfoResource();
    m_pInfo->bIsDebugMode = saved.bIsDebugMode;
    m_pInfo->dwCallerType = saved.dwCallerType;
    m_pInfo->bIsShowMsg = saved.bIsShowMsg;
    m_pInfo->dwFwVer = saved.dwFwVer;
    m_pInfo->dwPurpose = saved.dwPurpose;
    m_pInfo->dwWriterType = saved.dwWriterType;
    m_pInfo->byMinVer = saved.byMinVer;
}

void CMainUI::SetCurrentIc(_stBODYINFO* ic, _stISPDATA* isp) {
    // The record lets go of the old description before the database frees it.
    const std::lock_guard hold(m_icLock);
    if (m_pInfo != nullptr) {
        m_pInfo->pBody = ic;
    }
    if (m_pBodyInfo != nullptr) {
        m_pBodyInfo->SetCurBodyInfo(ic, isp);
    }
}

std::string CMainUI::CurrentIcName() const {
    const std::lock_guard hold(m_icLock);
    const _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    return ic != nullptr ? std::string(ic->szBody) : std::string();
}

void CMainUI::ReleaseGlobalInfoResource() {
    if (m_pInfo != nullptr) {
        _GLOBAL_INFO& g = *m_pInfo;
        // FileBuf only views m_oMemBuffer's images; they are released with it below.
        for (BYTE* owned : {g.pbyROMData, g.pbyPartialLockMap, g.pbyAutocommand, g.pbyDeviceDescription,
                            g.pbyFileInfo, g.pbyRCDataArea, g.pbyRCTempDataArea, g.pbySpecialData,
                            g.pbyCurrentSP, g.pbyTempBuf, g.pbyTrimLDO}) {
            FreeRecordBuffer(owned);
        }
        const std::lock_guard hold(m_icLock);
        std::memset(static_cast<void*>(&g), 0, sizeof(_GLOBAL_INFO));
    }
    m_pEncryAPF.reset();
    m_byOldFmtFlag = 0;
    m_strMCUAlias.clear();
    SetCurrentIc(nullptr);
    m_stPartialFun = {};
    m_oMemBuffer.ReleaseAllMemory();
    m_pbyTmpBufOfDat.clear();
    m_pbyTmpBLBuffer.clear();
}

// ---- messages ------------------------------------------------------------------------------

void CMainUI::SendSelf(WPARAM code, const std::string& text) {
    if (m_hWnd != nullptr) {
        SendMessage(m_hWnd, WM_FUN_MESSAGE, code, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

std::string CMainUI::WriterTextLine(WPARAM code, LPARAM lParam) {
    const char* raw = reinterpret_cast<const char*>(lParam);
    std::string line = raw != nullptr ? raw : "";
    if (code == FUN_MSG_TEXT) {
        if (const std::optional<quillon::WriterNumberText> named = quillon::MatchWriterNumberText(line)) {
            return quillon::FillWriterNumberText(LoadLocalString(named->form), named->number, named->id);
        }
        std::string message, note;
        GetStringAndAddressFromMessage(line, message, note);
        line = LoadLocalString(message) + note;
    }
    return line;
}

void CMainUI::GetStringAndAddressFromMessage(const std::string& text, std::string& message,
                                             std::string& note) {
    const DecoratedText d = SplitDecoratedText(text);
    message = d.message;
    note.clear();
    switch (d.form) {
    case DecoratedText::Form::Plain:
        break;
    case DecoratedText::Form::Code: {
        // The copy of the package area kept by the last device-data build: the
        // handler never rebuilds the device data under a waiting operation.
        std::optional<WORD> socket;
        if (m_bHasFileOpened) {
            socket = PackageSocketCode(m_packageArea.data(), static_cast<DWORD>(m_packageArea.size()));
        }
        note = CodeNote(d.value, socket);
        break;
    }
    case DecoratedText::Form::Address: {
        DWORD address = d.value;
        std::string area = d.area;
        if (m_pInfo != nullptr &&
            TranslateRealFlashAddrToICROMAddr(address, area, m_pInfo->pBody, m_pInfo->dwWriterType)) {
            area = LoadLocalString(area);
        }
        note = AddressNote(area, LoadLocalString("Address"), address);
        break;
    }
    }
}

LRESULT CMainUI::CommMessage(WPARAM wParam, LPARAM lParam) {
    tessaro::CUiWindow* control = m_pApp->m_pwndControl;
    if (control != nullptr && control != this && control->GetSafeHwnd() != nullptr) {
        SendMessage(control->GetSafeHwnd(), WM_FUN_MESSAGE, wParam, lParam);
    }
    switch (wParam) {
    case FUN_MSG_TEXT:
    case FUN_MSG_TEXT_TRANSLATED: {
        const std::string line = WriterTextLine(wParam, lParam);
        m_pView->AddOutputLine(line);
        // The echo below waits for another process, and this thread serves what arrives
        // meanwhile, the console's commands among them. The thread that sent the text
        // (the poll, which holds the writer; an operation's worker) goes on before any
        // of them runs: a command that stops the poll would wait for it for good.
        platform::AnswerBeforeServing(1);
        // Echoed to the console or outside window by caller type; never a box here.
        m_pApp->ShowMsgByString(line, nullptr, "Error", 1, "", 1, 1);
        break;
    }
    case FUN_MSG_RANGE:
        if (const auto* range = reinterpret_cast<const int*>(lParam); range != nullptr) {
            m_pView->SetProgressRange(range[0], range[1]);
        }
        break;
    case FUN_MSG_POS:
        m_pView->SetProgressPos(static_cast<int>(lParam));
        break;
    case FUN_MSG_MULTI_UI_OP:
        MultiUIOpHandler();
        break;
    case FUN_MSG_JUMP_TO_MULTI_UI:
        JumpToMultiUI(static_cast<int>(lParam));
        break;
    default:
        break;
    }
    return 1;
}

// ---- the view, from any thread ---------------------------------------------------------------

void CMainUI::OnUiThread(const std::function<void()>& fn) const {
    platform::RunOnWindowThread(m_hWnd, fn);
}

int CMainUI::RunServingWindow(const std::function<int()>& work) {
    if (m_hWnd == nullptr || std::this_thread::get_id() != m_uiThread) {
        return work();
    }
    return tessaro::RunWorkerServing(m_opThread, m_bOpAlive, work);
}

std::string CMainUI::GetWindowText() const {
    std::string out;
    OnUiThread([&] { out = m_pView->GetWindowText(); });
    return out;
}
void CMainUI::SetWindowText(const std::string& text) {
    OnUiThread([&] { m_pView->SetWindowText(text); });
}
std::vector<tessaro::UiControl> CMainUI::GetChildControls() const {
    std::vector<tessaro::UiControl> out;
    OnUiThread([&] { out = m_pView->GetChildControls(); });
    return out;
}
std::string CMainUI::GetDlgItemText(int id) const {
    std::string out;
    OnUiThread([&] { out = m_pView->GetDlgItemText(id); });
    return out;
}
void CMainUI::SetDlgItemText(int id, const std::string& text) {
    OnUiThread([&] { m_pView->SetDlgItemText(id, text); });
}
tessaro::CMenuModel* CMainUI::GetMenu() {
    return m_pMenu.get();
}
int CMainUI::IsDlgButtonChecked(int id) const {
    int out = 0;
    OnUiThread([&] { out = m_pView->IsDlgButtonChecked(id); });
    return out;
}
void CMainUI::CheckDlgButton(int id, int checked) {
    OnUiThread([&] { m_pView->CheckDlgButton(id, checked); });
}
void CMainUI::EnableDlgItem(int id, bool enable) {
    OnUiThread([&] { m_pView->EnableDlgItem(id, enable); });
}
void CMainUI::ShowDlgItem(int id, bool show) {
    OnUiThread([&] { m_pView->ShowDlgItem(id, show); });
}
void CMainUI::AddOutputLine(const std::string& line) {
    OnUiThread([&] { m_pView->AddOutputLine(line); });
}
void CMainUI::SetProgressRange(int lower, int upper) {
    OnUiThread([&] { m_pView->SetProgressRange(lower, upper); });
}
void CMainUI::SetProgressPos(int pos) {
    OnUiThread([&] { m_pView->SetProgressPos(pos); });
}

// The console commands and the outside-program operations: CmdLine*.cpp and WinApp.cpp.
