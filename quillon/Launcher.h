// The program the user starts: it finds the main window's class name in the
// Config.ini beside itself, refuses to start a second copy, loads Tessaro from its
// own folder and lets Tessaro's main window run. It has no window of its own.
#pragma once

#include "common/GlobalInfo.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quillon {

// Shown unchanged when Tessaro cannot be loaded or lacks its entry points.
inline constexpr const char* kLoadFailedText = "ERR_0036: Find no or Load Tessaro.DLL Failed !";
inline constexpr const char* kLoadFailedCaption = "Error";
// Shown when Config.ini is missing, empty or names no main window.
inline constexpr const char* kConfigErrorText = "Config.ini Error!";
inline constexpr const char* kTessaroName = "Tessaro.DLL";

class CLauncherApp {
public:
    // The record exists, zero-filled, before anything else runs; it outlives every
    // call into Tessaro, which keeps the pointer for the whole run.
    CLauncherApp() : m_pGlobalInfo(std::make_unique<_GLOBAL_INFO>()) {}

    // Runs the whole life of the main window; false in every case, as the program
    // then ends (it has no message loop of its own).
    bool InitInstance();

    // SW_NAME of section BasicSetting in the folder's Config.ini, cut to its first
    // 259 characters (MAX_PATH less the terminator); "" when missing.
    static std::string ReadWindowClassName(const std::filesystem::path& programFolder);

    // The process's exit status: 1 when Config.ini names no main window, Tessaro could
    // not be loaded or refused to load, or the main window's start-up failed; else 0.
    int ExitStatus() const { return m_exitStatus; }

private:
    void RunMainModule();

    std::unique_ptr<_GLOBAL_INFO> m_pGlobalInfo;
    int m_exitStatus = 0;
};

} // namespace quillon
