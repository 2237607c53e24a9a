// Whether this process can show windows: a Qt application started without a
// display ends the process, so a program that may run without one asks first.
#pragma once

namespace qtplatform {

// A display to connect to, or a Qt platform named for the process.
bool HasDisplay();

} // namespace qtplatform
