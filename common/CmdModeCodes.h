// The command-mode protocol between the main window and the console: the
// WM_COPYDATA codes each side sends the other, the failure value of the read and
// find commands, and the console window's title. Defined once here; the main
// window's library and the console program both include this header (the
// console without linking the main window's library).
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Sent to the main window (dwData of WM_COPYDATA); the text is the argument.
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

// Sent by the main window to the console.
inline constexpr ULONG_PTR CMDMODE_PRINT = 765;        // print the text
inline constexpr ULONG_PTR CMDMODE_PRINT_PROMPT = 766; // a line break, the text and the prompt
inline constexpr ULONG_PTR CMDMODE_CLOSE = 767;        // close the console

// The failure reply of ReadROM and GetFirstEmpty (every other command fails with 0).
inline constexpr std::uint32_t CMDMODE_FAIL = 0xF0000000;
// GetFirstEmpty's reply when the area holds no blank element (a success).
inline constexpr std::uint32_t CMDMODE_NO_EMPTY = 0x7FFFFFFF;

// The console window's title is the SW_NAME value followed by this; the main
// window finds the console by it.
inline constexpr std::string_view kCommandModeTitleSuffix = " - Wendle";

// A command's argument as the receiver reads it: at most cbData bytes, up to the
// first NUL. The console sends no data and a length of 0 for commands without one.
inline std::string CmdModeArgument(const COPYDATASTRUCT& data) {
    if (data.lpData == nullptr || data.cbData == 0)
        return {};
    const char* text = static_cast<const char*>(data.lpData);
    const void* nul = std::memchr(text, '\0', data.cbData);
    return std::string(text, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                                            : static_cast<std::size_t>(data.cbData));
}
