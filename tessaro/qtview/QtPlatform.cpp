// The platform adapter of the Qt event loop (see QtPlatform.h).
#include "tessaro/qtview/QtPlatform.h"

#include "platform/msgbox.h"
#include "qtplatform/GuiThread.h"
#include "qtplatform/MessageBoxes.h"
#include "tessaro/core/App.h"
#include "tessaro/core/AppServices.h"

#include <QApplication>

namespace qtview {

namespace {

int ShowBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    qtplatform::ButtonLabels labels;
    if (const auto texts = tessaro::ActiveMsgBoxButtonTexts()) {
        labels.ok = texts->ok;
        labels.cancel = texts->cancel;
        labels.yes = texts->yes;
        labels.no = texts->no;
    }
    // A box during start-up (a driver the program refuses, say) waits on the user:
    // the splash, kept above every window, would hide it and look frozen behind
    // it, so the splash goes first.
    qtplatform::RunOnGuiThread([] {
        if (CSplashWnd::IsShown()) {
            CSplashWnd::HideSplashScreen();
        }
    });
    return qtplatform::ShowMessageBox(QApplication::activeWindow(), text, caption, type, labels);
}

} // namespace

QtPlatformPump::QtPlatformPump(QObject* parent) : qtplatform::QtPlatformPump(&ShowBox, parent) {}

ScopedMessageBoxes::ScopedMessageBoxes() : m_previous(platform::SetMessageBoxHandler(&ShowBox)) {
    // A front end that answers message boxes itself (a test, a scripted run) keeps doing so.
    if (m_previous) {
        platform::SetMessageBoxHandler(m_previous);
    }
}

ScopedMessageBoxes::~ScopedMessageBoxes() {
    platform::SetMessageBoxHandler(std::move(m_previous));
}

} // namespace qtview
