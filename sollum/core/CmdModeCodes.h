// The command-mode protocol between the console and the main window: the
// WM_COPYDATA codes, the console's own command codes and the message through
// which the console control and a running batch hand lines to the window.
// Named once here and used by name on both sides (the test peers included).
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <string_view>

namespace sollum {

// Sent to the main window (dwData of WM_COPYDATA).
inline constexpr ULONG_PTR CMDMODE_OPEN = 512;
inline constexpr ULONG_PTR CMDMODE_DOWNLOAD = 513;
inline constexpr ULONG_PTR CMDMODE_UPLOAD = 514;
inline constexpr ULONG_PTR CMDMODE_SAVE = 515;
inline constexpr ULONG_PTR CMDMODE_SAVE_AS = 516;
inline constexpr ULONG_PTR CMDMODE_EXIT = 517;
inline constexpr ULONG_PTR CMDMODE_SELECT_IC = 518;
inline constexpr ULONG_PTR CMDMODE_BLANK = 519;
inline constexpr ULONG_PTR CMDMODE_PROGRAM = 520;
inline constexpr ULONG_PTR CMDMODE_VERIFY = 521;
inline constexpr ULONG_PTR CMDMODE_ERASE = 522;
inline constexpr ULONG_PTR CMDMODE_LOCK = 523;
inline constexpr ULONG_PTR CMDMODE_READ = 524;
inline constexpr ULONG_PTR CMDMODE_MODIFY_DDF = 525;
inline constexpr ULONG_PTR CMDMODE_MODIFY_RC = 526;
inline constexpr ULONG_PTR CMDMODE_MODIFY_ROM = 527;
inline constexpr ULONG_PTR CMDMODE_MODIFY_ALL_ROM = 528;
inline constexpr ULONG_PTR CMDMODE_READ_ROM = 529;
inline constexpr ULONG_PTR CMDMODE_GET_FIRST_EMPTY = 530;
inline constexpr ULONG_PTR CMDMODE_SET_PROG_MODE = 531;
inline constexpr ULONG_PTR CMDMODE_SET_ERASE = 532;
inline constexpr ULONG_PTR CMDMODE_SET_CHECK_ID = 533;
inline constexpr ULONG_PTR CMDMODE_FILE_COMPARE = 534;
inline constexpr ULONG_PTR CMDMODE_FIRST_REMOTE = CMDMODE_OPEN;
inline constexpr ULONG_PTR CMDMODE_LAST_REMOTE = CMDMODE_FILE_COMPARE;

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

// Sent by the main window to the console.
inline constexpr ULONG_PTR CMDMODE_PRINT = 765;
inline constexpr ULONG_PTR CMDMODE_PRINT_PROMPT = 766;
inline constexpr ULONG_PTR CMDMODE_CLOSE = 767;

// A name that is no command.
inline constexpr ULONG_PTR CMDMODE_UNKNOWN = 4095;

// The reply of ReadROM and GetFirstEmpty when the main window failed.
inline constexpr std::uint32_t CMDMODE_FAIL = 0xF0000000;

// The console control and a running batch hand lines to the window with this
// message; wParam tells where the line comes from.
inline constexpr UINT WM_CONSOLE_COMMAND = WM_USER + 500;
inline constexpr WPARAM CONSOLE_FROM_KEYBOARD = 0; // a typed line, or (no text) a key resuming a batch
inline constexpr WPARAM CONSOLE_FROM_BATCH = 256;  // a command line of a running batch, or a GET
inline constexpr WPARAM CONSOLE_AUTO_SAVE = 763;   // lParam holds the code (SaveLog)

// The console window's title is the SW_NAME value followed by this; the main
// window finds the console by it.
inline constexpr std::string_view kConsoleTitleSuffix = " - Wendle";

} // namespace sollum
