// The command ids of the engineering accelerators (table 252, no menu entry) and
// their keys in the Qt notation.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/mainwindow/MainMenu.h"

#include <string>
#include <vector>

namespace mainui {

inline constexpr UINT ID_HIDE_FUNCTION = 32815;
inline constexpr UINT ID_MANUAL_CONNECT = 32816;
inline constexpr UINT ID_COMMAND_MODE = 32825;
inline constexpr UINT ID_MODIFY_VDD = 32843;
inline constexpr UINT ID_TRIM_IC_SWITCH = 32850;
inline constexpr UINT ID_LOAD_BOOTLOADER = 32860;
// The parallel programming interface: bound, but no menu entry or key sends it.
inline constexpr UINT ID_PROGMODE_PARALLEL = 32824;

// The user's guides in the program folder's Manual folder, by base name.
inline constexpr char kOstrelGuide[] = "OrvaneOstrelUsersGuide";
inline constexpr char kTallowGuide[] = "Tallow_User's_Guide_V110";
std::string GuidePath(const std::string& programFolder, const std::string& baseName,
                      const std::string& codePage);

std::vector<Accelerator> HiddenAccelerators();

} // namespace mainui
