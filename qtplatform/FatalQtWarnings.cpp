/*
 * When QUILLON_FATAL_QT_WARNINGS is "1", installs a Qt message handler that aborts the process on
 * any warning-level message containing one of the listed cross-thread complaints, after printing
 * it with kFatalQtWarningMark to stderr; every other message goes on to the handler that was
 * installed before.
 */
#include "qtplatform/FatalQtWarnings.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qtplatform {

namespace {

// What Qt says when an object is touched from a thread that does not own it.
constexpr std::string_view kThreadWarnings[] = {
    "Cannot set parent, new parent is in a different thread",
    "Cannot create children for a parent that is in a different thread",
    "QBasicTimer can only be used with threads started with QThread",
    "Cannot filter events for objects in a different thread",
    "Timers cannot be started from another thread",
    "Timers cannot be stopped from another thread",
    "Timers can only be used with threads started with QThread",
    "Socket notifiers cannot be enabled or disabled from another thread",
    "Recursive repaint detected",
    "It is not safe to use pixmaps outside the GUI thread",
    "Widgets must be created in the GUI thread",
    "Cannot send events to objects owned by a different thread",
};

// The handler this one replaced, set once by InstallFatalQtWarnings.
QtMessageHandler g_previous = nullptr;

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    // Debug and info messages are never fatal, even when their text matches.
    if (type != QtDebugMsg && type != QtInfoMsg &&
        IsThreadWarning(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))) {
        // %.*s with an explicit length is needed because a string_view need not end in a NUL.
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kFatalQtWarningMark.size()),
                     kFatalQtWarningMark.data(), text.constData());
        // Flushed before abort so the marked line reaches stderr.
        std::fflush(stderr);
        std::abort();
    }
    if (g_previous != nullptr) {
        g_previous(type, context, message);
    }
}

} // namespace

// Substring match, so a Qt message that adds object or class names around the listed text still
// matches.
bool IsThreadWarning(std::string_view message) {
    for (const std::string_view warning : kThreadWarnings) {
        if (message.find(warning) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

void InstallFatalQtWarnings() {
    const char* on = std::getenv("QUILLON_FATAL_QT_WARNINGS");
    if (on == nullptr || std::strcmp(on, "1") != 0) {
        return;
    }
    // Installing twice would make g_previous this same Handler, which would then call itself for
    // every message.
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_previous = qInstallMessageHandler(&Handler);
    }
}

} // namespace qtplatform
