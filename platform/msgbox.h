// Message boxes. The GUI installs a handler that shows a real dialog; tests install
// a recorder with scripted answers. Without a handler the text goes to standard
// error and the type's default button is the answer. A call from another thread
// is carried to the handler's thread as a sent window message and waits for the
// answer, so the handler's thread must pump its messages (a GUI loop with the
// wake hook, or PumpMessages/WaitAndPumpMessages) while other threads may ask.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <string_view>

using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

PLATFORM_API int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);

namespace platform {

// Installs the handler on the calling thread, which answers every message box
// from then on (empty: none). Returns the previous one.
PLATFORM_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The button a type answers with when nobody is asked (its default button).
PLATFORM_API int DefaultMessageBoxResult(UINT type);

// Whether a handler answers message boxes (else their texts go to standard error): a
// library that can show a box of its own asks before it does.
PLATFORM_API bool HasMessageBoxHandler();

} // namespace platform
