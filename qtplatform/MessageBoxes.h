// The platform's message boxes as Qt shows them: each MB_* button set with its
// buttons and answers, the MB_ICON* icon, and the MB_DEFBUTTONn default button,
// as one table that the main window and the console share.
#pragma once

#include "platform/wintypes.h"

#include <QMessageBox>

#include <string>
#include <vector>

class QWidget;

namespace qtplatform {

// A button of a box: the answer it gives, its English label and its Qt button.
struct BoxButton {
    int result;
    const char* english;
    QMessageBox::StandardButton button;
};

// What a box of a given MB_* type shows.
struct BoxLayout {
    std::vector<BoxButton> buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Index into buttons of the button that Enter presses.
    std::size_t defaultButton = 0;
    // The answer when the box is closed or Escape pressed.
    int escapeResult = IDOK;
};

// The layout of `type`; an unknown button set shows OK alone, an unknown default
// button is the first.
BoxLayout LayoutOf(UINT type);

// Translated button labels by answer (IDOK ... IDNO); an empty one keeps English.
struct ButtonLabels {
    std::string ok, cancel, abort, retry, ignore, yes, no;
    const std::string& For(int result) const;
};

// Builds the box for `type` (not shown); each button carries its answer in the
// property "result".
void BuildMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, UINT type,
                     const ButtonLabels& labels = {});
// The answer of a box that BuildMessageBox built and that has been run.
int MessageBoxResult(const QMessageBox& box, UINT type);

// Shows the box modally (on the GUI thread) and returns the answer.
int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT type,
                   const ButtonLabels& labels = {});

} // namespace qtplatform
