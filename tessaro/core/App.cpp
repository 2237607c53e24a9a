// Load and unload of the application object and the entry points the front ends call.
#include "tessaro/core/App.h"

#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

CTessaroApp theApp;

CTessaroApp::CTessaroApp() {
    // The identification write and the lock detection are on unless an engineer switches them off.
    m_stHideParam.m_nWriteIdentify = 1;
    m_stHideParam.m_nICLockDetect = 1;
}

CTessaroApp::~CTessaroApp() = default;

void CTessaroApp::InitSystemParam(const std::filesystem::path& programFolder) {
    std::string folder = programFolder.string();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    m_sCurPath = folder;
    m_strLangPath = m_sCurPath + "/languages";
    m_strConfigINI = m_sCurPath + "/Config.ini";

    char name[MAX_PATH + 1] = {};
    GetPrivateProfileString("BasicSetting", "SW_NAME", "", name, sizeof(name), m_strConfigINI);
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
    if (m_strAPName.empty() && std::filesystem::exists(m_strConfigINI, ec)) {
        ::MessageBox(nullptr, "Config.ini Error!", "Error", MB_OK);
        return false;
    }

    // The main window's class name is m_strAPName: the window takes it when it is
    // created, which is how the launcher and the console find the running instance.

    const auto driver = FindNewestDriver(DRIVER_KIND_MCU, m_sCurPath);
    if (!driver) {
        return false;
    }
    m_strDriverPathName = driver->path.string();
    return true;
}

int CTessaroApp::ExitInstance() {
    // Only values read in this process go back: a run that never read them (the
    // console front end before its first command, a start that failed early)
    // must not overwrite the user's counters and recent files with empty ones.
    if (m_bRegistryLoaded) {
        SaveRegistryParam();
    }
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
    runModal(*this);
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

DWORD CTessaroApp::DosCmdLineInterfaceEx(DWORD command, const char* parameters, const char* extra) {
    tessaro::CMainObject* main = GetWindowlessMain();
    if (main == nullptr) {
        return 0;
    }
    return main->DosCmdLineProcessor(command, parameters ? parameters : "", extra ? extra : "");
}

int CTessaroApp::DosCmdConnectWriter() {
    tessaro::CMainObject* main = GetWindowlessMain();
    if (main == nullptr) {
        return 0;
    }
    // The window-less object has no window to own a message box: unless an
    // outside program drives it, its texts go to standard output.
    if (m_pInfo->dwCallerType != CALLER_TYPE_WIN_APP) {
        m_pInfo->dwCallerType = CALLER_TYPE_DOS_CMD;
    }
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

// ---- driver files ---------------------------------------------------------------

namespace {

std::string Trimmed(std::string_view text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

} // namespace

DWORD DriverTextToNumber(std::string_view text) {
    std::string upper = Trimmed(text);
    std::ranges::transform(upper, upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool hex = upper.find("0X") != std::string::npos || upper.find('H') != std::string::npos;
    const unsigned long long value = std::strtoull(upper.c_str(), nullptr, hex ? 16 : 10);
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

std::optional<DriverFileChoice> FindNewestDriver(int kind, const std::filesystem::path& folder) {
    std::optional<DriverFileChoice> best;
    DWORD bestFirst = 0;
    DWORD bestSecond = 0;
    for (const auto& file : platform::GlobNoCase(folder, "*.DRV")) {
        const std::string name = file.filename().string();
        const std::size_t firstSep = name.find('_');
        const std::string_view prefix = std::string_view(name).substr(0, firstSep);
        if ((kind == DRIVER_KIND_MCU && !EqualNoCase(prefix, "DriverMCU")) ||
            (kind == DRIVER_KIND_OTHER_CHIP && !EqualNoCase(prefix, "DriverOtherChip"))) {
            continue;
        }
        std::string_view rest =
            firstSep == std::string::npos ? std::string_view{} : std::string_view(name).substr(firstSep + 1);
        const std::size_t secondSep = rest.find('_');
        const DWORD first = DriverTextToNumber(rest.substr(0, secondSep));
        const DWORD second =
            secondSep == std::string_view::npos ? 0 : DriverTextToNumber(rest.substr(secondSep + 1));
        if (first > bestFirst || (first == bestFirst && second > bestSecond)) {
            bestFirst = first;
            bestSecond = second;
            best = DriverFileChoice{file, first, second};
        }
    }
    return best;
}
