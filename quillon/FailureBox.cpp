#include "quillon/FailureBox.h"

#include "platform/msgbox.h"
#include "qtplatform/Display.h"
#include "qtplatform/MessageBoxes.h"

#include <QCoreApplication>

#include <memory>

namespace quillon {

void ShowFailure(const char* text, const char* caption) {
    // The launcher has no application of its own until it has something to show
    // (a program that drives it may have one); the box is the last thing it does.
    std::unique_ptr<qtplatform::OwnApplication> own;
    if (QCoreApplication::instance() == nullptr && !(own = qtplatform::StartOwnApplication("quillon"))) {
        ::MessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
        return;
    }
    qtplatform::ShowMessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

} // namespace quillon
