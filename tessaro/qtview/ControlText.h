// The text of a dialog control as the window-text calls see it: a button's or
// label's text, a group box's title, a combo box's or edit's contents. Every Qt
// view reads and writes its controls' texts through these two.
#pragma once

#include "tessaro/core/AppWindow.h"

#include <string>

class QWidget;

namespace qtview {

// The control's text; empty for a control that shows none (or no control).
std::string ControlText(const QWidget* control);
// Sets the control's text; a control that shows none is left alone.
void SetControlText(QWidget* control, const std::string& text);
// The kind of control the window-text rules tell apart (buttons, group boxes,
// labels, edits; everything else is Other).
tessaro::ControlKind ControlKindOf(const QWidget* control);

} // namespace qtview
