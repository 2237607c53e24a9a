// Load and unload of the application object and the entry points the front ends call.
#include "tessaro/core/App.h"

#include "common/Finally.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tessaro/core/DevDbInit.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/resources/StringTable.h"

#include <cstdlib>
#include <system_error>

CTessaroApp theApp;

CTessaroApp::CTessaroApp() {
    // The identification write and the lock detection are on unless an engineer switches them off.
    m_stHideParam.m_nWriteIdentify = 1;
    m_stHideParam.m_nICLockDetect = 1;
}

CTessaroApp::~CTessaroApp() {
    // The window-less main object lives until the process ends and is never
    // destroyed: at the end of a process the platform's state it would release
    // (bound libraries, timers, temporary folder) is already gone.
    if (m_pWindowlessMain) {
        static auto* const kept = new std::vector<std::unique_ptr<tessaro::CMainObject>>();
        kept->push_back(std::move(m_pWindowlessMain));
    }
}

void CTessaroApp::InitSystemParam(const std::filesystem::path& programFolder) {
    std::string folder = programFolder.string();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    m_sCurPath = folder;
    m_strLangPath = m_sCurPath + "/languages";
    // The settings a user changes are written where they can be: an installed,
    // read-only program folder leaves them in the user's own copy, read from then on.
    m_strConfigINI =
        platform::UserWritableFile(m_sCurPath, "Config.ini", platform::UserFolder::Config, true).string();

    // The class name is the installation's, as the launcher and the console read it,
    // whatever a user's copy of the settings says.
    char name[MAX_PATH + 1] = {};
    GetPrivateProfileString("BasicSetting", "SW_NAME", "", name, sizeof(name), m_sCurPath + "/Config.ini");
    m_strAPName = name;
}

bool CTessaroApp::InitInstance() {
    return InitInstance(platform::ProgramFolder());
}

bool CTessaroApp::InitInstance(const std::filesystem::path& programFolder) {
    InitSystemParam(programFolder);

    // A Config.ini without a name for the main window would leave a library that
    // can never show its window; refuse the load before anything is touched.
    std::error_code ec;
    if (m_strAPName.empty() && std::filesystem::exists(m_sCurPath + "/Config.ini", ec)) {
        ::MessageBox(nullptr, "Config.ini Error!", "Error", MB_OK);
        return false;
    }

    // The main window's class name is m_strAPName: the window takes it when it is
    // created, which is how the launcher and the console find the running instance.

    // Without a driver file there is nothing to program: the library refuses to load,
    // and its front end says so (no window, no language and no caller type exist yet).
    if (!FindDriverForLoad(m_oBodyInfo, m_devDbHost)) {
        m_strLoadRefusal = tessaro::LoadStringResource(IDS_LOAD_DRIVER_FAILED);
        return false;
    }
    m_strLoadRefusal.clear();
    return true;
}

int CTessaroApp::Initlize(int bCloneRom, const char* mcuName) {
    GetFWInfo();
    const int built = InitDeviceDatabase(m_oBodyInfo, m_devDbHost, mcuName != nullptr ? mcuName : "");
    // The driver decides once per start whether the firmware tables take the newest
    // file present. The version code that asks for it is no number, so the database
    // reports such a driver outdated and the start ends below: with the drivers this
    // program accepts the mode stays off.
    CFWManage::m_GetMaxVer = m_oBodyInfo.IsUnfree();
    if (!m_oBodyInfo.isOutDate()) {
        m_pBodyMap = m_oBodyInfo.GetBodyIDMap();
        // The main object works on the application's database and record from here on.
        if (m_pMainObject != nullptr) {
            m_pMainObject->AttachAppData(&m_oBodyInfo, m_pInfo);
        }
        m_bCLONEROM = bCloneRom;
    }
    if (!built) {
        return 0; // outdated driver or no IC: already reported
    }
    GetSupportSpecialIC();
    GetLCDInfo();
    // The console front end starts the list again for every command: the values
    // in memory are then newer than the stored ones (they are written at unload),
    // so reading again would throw away what the earlier commands changed.
    if (!m_bRegistryLoaded) {
        LoadRegistryParam();
    }
    return 1;
}

void CTessaroApp::ReleaseWindowlessRecord() {
    if (m_pWindowlessMain) {
        m_pWindowlessMain->ReleaseRecordBuffers();
    }
}

int CTessaroApp::ExitInstance() {
    // Only values read in this process go back: a run that never read them (the
    // console front end before its first command, a start that failed early)
    // must not overwrite the user's counters and recent files with empty ones.
    if (m_bRegistryLoaded) {
        SaveRegistryParam();
        m_bRegistryLoaded = false;
    }
    m_aryProgSpeed.clear();
    return 0;
}

// ---- exports ------------------------------------------------------------------

DWORD CTessaroApp::InitModule(_GLOBAL_INFO* pInfo) {
    m_pInfo = pInfo;
    return 0;
}

DWORD CTessaroApp::SetMsgWnd(HWND hwnd) {
    m_hExtWinAppHandle = hwnd;
    return 0;
}

DWORD CTessaroApp::ModuleEntry() {
    if (m_pInfo == nullptr) {
        return 0;
    }
    const auto& runModal = tessaro::GetMainObjectFactories().runModal;
    if (!runModal) {
        return 0; // no main window in this build
    }
    // The main window ran and ended, whatever its end; a failed start-up is kept
    // for the launcher's exit status.
    m_bStartFailed = runModal(*this) == 0;
    return 1;
}

tessaro::CMainObject* CTessaroApp::GetWindowlessMain() {
    // The main object copies the shared record when it is built, so it cannot
    // exist before InitModule.
    if (m_pInfo == nullptr) {
        return nullptr;
    }
    if (!m_pWindowlessMain) {
        const auto& create = tessaro::GetMainObjectFactories().createWindowless;
        if (!create) {
            return nullptr;
        }
        m_pWindowlessMain = create(*this);
    }
    return m_pWindowlessMain.get();
}

namespace {

// The window-less object has no window to own a message box: unless an outside
// program drives it (its window hears the texts), a console export's texts go to
// standard output, where its user reads them, and never to a message box or to
// the command-mode console of a main window that happens to run.
DWORD ConsoleCallerType(DWORD caller) {
    return caller == CALLER_TYPE_WIN_APP ? caller : CALLER_TYPE_DOS_CMD;
}

} // namespace

DWORD CTessaroApp::DosCmdLineInterfaceEx(DWORD command, const char* parameters, const char* extra) {
    tessaro::CMainObject* main = GetWindowlessMain();
    if (main == nullptr) {
        return 0;
    }
    // Every console code takes the console's caller type and keeps it, also in a
    // process where an outside program drove the object before: a console command is
    // asked for on standard output, so the IC list's set-up and the package names
    // speak there too, never to the host's window.
    m_pInfo->dwCallerType = CALLER_TYPE_DOS_CMD;
    return main->DosCmdLineProcessor(command, parameters ? parameters : "", extra ? extra : "");
}

int CTessaroApp::DosCmdConnectWriter() {
    tessaro::CMainObject* main = GetWindowlessMain();
    if (main == nullptr) {
        return 0;
    }
    // The record is the front end's: the connection speaks as a console command does,
    // and leaves the caller type as the caller set it.
    const DWORD caller = m_pInfo->dwCallerType;
    const quillon::Finally restore([this, caller] { m_pInfo->dwCallerType = caller; });
    m_pInfo->dwCallerType = ConsoleCallerType(caller);
    if (!main->LoadCorrespondingDLL(1)) {
        return 0;
    }
    return main->CMDConnectWriter();
}

DWORD CTessaroApp::WinAppInterface(DWORD operation, const char* data) {
    tessaro::CMainObject* main = GetWindowlessMain();
    if (main == nullptr) {
        return 0;
    }
    return main->WinAppOpProcessor(operation, data ? data : "");
}
