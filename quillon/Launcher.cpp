#include "quillon/Launcher.h"

#include "quillon/FailureBox.h"

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "qtplatform/Display.h"
#include "qtplatform/FatalQtWarnings.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <memory>

namespace quillon {

std::string CLauncherApp::ReadWindowClassName(const std::filesystem::path& programFolder) {
    std::array<char, MAX_PATH> name{};
    ::GetPrivateProfileString("BasicSetting", "SW_NAME", "", name.data(), MAX_PATH,
                              programFolder / "Config.ini");
    return name.data();
}

bool CLauncherApp::InitInstance() {
    // One running copy at a time: the main window publishes itself under this class
    // name, in this process or another. The running copy is left as it is.
    const std::string className = ReadWindowClassName(platform::ProgramFolder());
    // Without a class name no main window can ever open: a silent end would look
    // like a start that did nothing, so it is said, as the console says it.
    if (className.empty()) {
        ShowFailure(kConfigErrorText, kLoadFailedCaption);
        m_exitStatus = 1;
        return false;
    }
    if (FindWindow(className.c_str(), nullptr) != nullptr)
        return false;
    RunMainModule();
    return false;
}

void CLauncherApp::RunMainModule() {
    // Tessaro comes from the program folder, and stays loaded until the process ends.
    HMODULE tessaro = LoadLibrary(kTessaroName);
    if (tessaro == nullptr) {
        m_exitStatus = 1;
        // A library that refused to initialise gives its own reason, or has told the
        // user itself; a user who started the program from the desktop sees either,
        // never a start that silently did nothing.
        if (!platform::LastLoadRefused()) {
            std::fprintf(stderr, "quillon: %s\n", platform::GetLastLoadError().c_str());
            ShowFailure(kLoadFailedText, kLoadFailedCaption);
        } else if (const std::string why = platform::LastLoadRefusal(); !why.empty()) {
            ShowFailure(why.c_str(), kLoadFailedCaption);
        }
        return;
    }
    using InitModuleFn = DWORD (*)(_GLOBAL_INFO*);
    using ModuleEntryFn = DWORD (*)();
    const auto initModule = platform::GetProc<InitModuleFn>(tessaro, "InitModule");
    const auto moduleEntry = platform::GetProc<ModuleEntryFn>(tessaro, "ModuleEntry");
    if (initModule == nullptr || moduleEntry == nullptr) {
        std::fprintf(stderr, "quillon: %s lacks InitModule or ModuleEntry\n", kTessaroName);
        ShowFailure(kLoadFailedText, kLoadFailedCaption);
        m_exitStatus = 1;
        return;
    }
    // The main window runs on the launcher's thread: Qt is started here when a
    // display answers (a program that drives the launcher may have started it).
    // When none does, Tessaro's main window says so and fails its start.
    qtplatform::InstallFatalQtWarnings();
    std::unique_ptr<qtplatform::OwnApplication> own;
    if (QCoreApplication::instance() == nullptr)
        own = qtplatform::StartOwnApplication("quillon");
    initModule(m_pGlobalInfo.get());
    moduleEntry();
    // A main window whose start-up failed ends the program with a failure status.
    using StartFailedFn = DWORD (*)();
    if (const auto startFailed = platform::GetProc<StartFailedFn>(tessaro, "QuillonStartFailed");
        startFailed != nullptr && startFailed() != 0) {
        m_exitStatus = 1;
    }
}

} // namespace quillon
