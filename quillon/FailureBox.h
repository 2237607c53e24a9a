// The launcher's own failures, said where the user who started it looks: a user
// who started it from the desktop has no terminal, so they come in a box, as the
// main window's start-up failures do; without a display, on standard error.
#pragma once

namespace quillon {

void ShowFailure(const char* text, const char* caption);

} // namespace quillon
