// The platform adapter of the Qt event loop (see QtPlatform.h).
#include "tessaro/qtview/QtPlatform.h"

#include "platform/msgbox.h"
#include "qtplatform/MessageBoxes.h"
#include "tessaro/core/App.h"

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
    return qtplatform::ShowMessageBox(QApplication::activeWindow(), text, caption, type, labels);
}

} // namespace

QtPlatformPump::QtPlatformPump(QObject* parent) : qtplatform::QtPlatformPump(&ShowBox, parent) {}

} // namespace qtview
