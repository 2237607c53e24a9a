// Whether this process can show windows. A Qt application that cannot start its
// platform (no X server behind DISPLAY, a forwarding that has gone, a Wayland
// socket nobody serves, a plugin that is not installed) ends the process, so a
// program or library that may run without a display asks first: by reaching the
// display, not by reading the environment.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QApplication;

namespace qtplatform {

// Who answers a window. A window that a program can drive through its window
// handle (the main window, the smart-programming dialog under a script or a test)
// may run on a platform that draws into memory; a box that only a person can
// answer needs a display that a person sees, or nobody ever answers it.
enum class Viewer { Program, Person };

// The Qt platform (with any options, "xcb:..." as QT_QPA_PLATFORM gives them) on
// which a Qt application of this process starts for `viewer`: the first of
// QT_QPA_PLATFORM's list, else of the X server of DISPLAY and the Wayland
// compositor of WAYLAND_DISPLAY, whose plugin is installed and whose display
// answers now. Empty when none does.
std::optional<std::string> ReachablePlatform(Viewer viewer = Viewer::Program);

// What a program says, in one line, when no display answers: this text (a key of
// the language files), then DisplayTried().
inline constexpr const char* kNoDisplayText = "No display answers, so the window cannot be shown";
// What was tried, for that line: " (DISPLAY=:199)", " (QT_QPA_PLATFORM=linuxfb)".
std::string DisplayTried();

// A Qt application for a process that has none, started on the platform that
// answered; its arguments live as long as it does.
class OwnApplication {
public:
    OwnApplication(const char* name, const std::string& platform);
    ~OwnApplication();
    OwnApplication(const OwnApplication&) = delete;
    OwnApplication& operator=(const OwnApplication&) = delete;

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    int m_argc = 0;
    std::unique_ptr<QApplication> m_app;
};

// The application, or null when no display answers (nothing is started then).
std::unique_ptr<OwnApplication> StartOwnApplication(const char* name, Viewer viewer = Viewer::Program);

} // namespace qtplatform
