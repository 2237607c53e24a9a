// What the firmware-update dialog shows, without a window: the two list rows,
// the progress bar, the status text and whether Start and Quit are usable. The
// writer's messages (text, range, position) arrive through CommMessage; every
// position is also kept in order so that the update's course can be followed.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

namespace fwupdate {

inline constexpr int IDD_FW_UPDATE = 280;
inline constexpr int IDC_FW_LIST = 1409;
inline constexpr int IDC_REVISED = 1410;
inline constexpr int IDC_QUIT = 1314;
inline constexpr int IDC_START = 1497;
inline constexpr int IDC_PROGRESS = 1312;
inline constexpr int IDC_MESSAGE = 1313;

inline constexpr char kTextPressStart[] = "Press \"Start\" key to update F/W...";

struct FWRow {
    std::string name;
    std::string current;
    std::string next;
};

struct FWUpdateState {
    FWRow rows[2]; // firmware, LCD data
    std::string revised;
    std::string message = kTextPressStart;
    int rangeLow = 0;
    int rangeHigh = 100;
    int position = 0;
    std::vector<int> positions; // every position set, in order
    bool startEnabled = true;
    bool quitEnabled = true;

    // Start and Quit are disabled while busy.
    void UpdateUI(int bBusy) { startEnabled = quitEnabled = bBusy == 0; }
    // A writer message; lParam as the sender gives it. Always 1; unknown codes are ignored.
    LRESULT CommMessage(WPARAM code, LPARAM lParam);
};

} // namespace fwupdate
