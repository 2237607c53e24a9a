// The console's side of the command-mode protocol: the codes shared with the
// main window come from common/CmdModeCodes.h; here the console's own command
// codes and the message through which the console control and a running batch
// hand lines to the window.
#pragma once

#include "common/CmdModeCodes.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <string_view>

namespace sollum {

// The console's own commands; they never reach the main window.
inline constexpr ULONG_PTR CMDMODE_SAVE_LOG = 535;
inline constexpr ULONG_PTR CMDMODE_RESET_TIMER = 536;
inline constexpr ULONG_PTR CMDMODE_STOP_TIMER = 537;
inline constexpr ULONG_PTR CMDMODE_RESUME_TIMER = 538;
inline constexpr ULONG_PTR CMDMODE_PRINT_TIMER = 539;
inline constexpr ULONG_PTR CMDMODE_SET_RANDOM_BANK = 540;
inline constexpr ULONG_PTR CMDMODE_GET_RANDOM = 541;
inline constexpr ULONG_PTR CMDMODE_CLS = 542;
inline constexpr ULONG_PTR CMDMODE_RUN = 764;

// A name that is no command.
inline constexpr ULONG_PTR CMDMODE_UNKNOWN = 4095;

// The console control and a running batch hand lines to the window with this
// message; wParam tells where the line comes from.
inline constexpr UINT WM_CONSOLE_COMMAND = WM_USER + 500;
inline constexpr WPARAM CONSOLE_FROM_KEYBOARD = 0; // a typed line, or (no text) a key resuming a batch
inline constexpr WPARAM CONSOLE_FROM_BATCH = 256;  // a command line of a running batch, or a GET
inline constexpr WPARAM CONSOLE_AUTO_SAVE = 763;   // lParam holds the code (SaveLog)

// The console window's title is the SW_NAME value followed by this.
inline constexpr std::string_view kConsoleTitleSuffix = kCommandModeTitleSuffix;

} // namespace sollum
