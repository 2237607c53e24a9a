// A Qt warning that an object was used from the wrong thread (a parent, a timer,
// an event filter, a repaint from inside a repaint) is a crash waiting for a
// busier moment. With QUILLON_FATAL_QT_WARNINGS=1 in the environment such a
// warning ends the program at once, so a test run cannot pass over it.
#pragma once

#include <string_view>

namespace qtplatform {

// The text a fatal warning is reported with, on standard error, before the abort.
inline constexpr std::string_view kFatalQtWarningMark = "QUILLON_FATAL_QT_WARNING";

// Whether `message` is one of the warnings that end the program.
bool IsThreadWarning(std::string_view message);

// Installs the message handler when QUILLON_FATAL_QT_WARNINGS=1; other messages
// go on to the handler that was there.
void InstallFatalQtWarnings();

} // namespace qtplatform
