// The program's start: Config.ini, the one-console rule and the main window,
// then the console window until it closes. The program itself is only main()
// over this, so a test can host the very same window in its own process.
#pragma once

#include "platform/wintypes.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sollum {

struct StartInfo {
    std::string swName;
    HWND mainWindow = nullptr;
};

enum class StartRefusal { ConfigError, AlreadyOpen, NoMainWindow };

// SW_NAME from `programFolder`/Config.ini and the main window of that class.
// On a refusal the user has been told (a message box, or standard error when a
// console is open already).
struct StartCheck {
    std::optional<StartInfo> info;
    StartRefusal refusal = StartRefusal::ConfigError;
};
StartCheck CheckStart(const std::filesystem::path& programFolder);

// Runs the console window modally (a QApplication must exist); the exit status.
int RunSollum(const std::filesystem::path& programFolder);

} // namespace sollum
