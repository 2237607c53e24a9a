// The command ids of the engineering accelerators (table 252, no menu entry) and
// their keys in the Qt notation.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/mainwindow/MainMenu.h"

#include <vector>

namespace mainui {

inline constexpr UINT ID_HIDE_FUNCTION = 32815;
inline constexpr UINT ID_MANUAL_CONNECT = 32816;
inline constexpr UINT ID_COMMAND_MODE = 32825;
inline constexpr UINT ID_MODIFY_VDD = 32843;
inline constexpr UINT ID_TRIM_IC_SWITCH = 32850;
inline constexpr UINT ID_LOAD_BOOTLOADER = 32860;

std::vector<Accelerator> HiddenAccelerators();

} // namespace mainui
