#include "quillon/FailureBox.h"

#include "platform/msgbox.h"
#include "qtplatform/Display.h"
#include "qtplatform/MessageBoxes.h"

#include <QApplication>

#include <optional>

namespace quillon {

void ShowFailure(const char* text, const char* caption) {
    if (!qtplatform::HasDisplay()) {
        ::MessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
        return;
    }
    // The launcher has no application of its own until it has something to show
    // (a program that drives it may have one); the box is the last thing it does.
    static int argc = 1;
    static char name[] = "quillon";
    static char* argv[] = {name, nullptr};
    std::optional<QApplication> own;
    if (QCoreApplication::instance() == nullptr)
        own.emplace(argc, argv);
    qtplatform::ShowMessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

} // namespace quillon
