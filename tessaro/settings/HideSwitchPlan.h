// What the main window does after the internal-functions dialog ends with OK: one
// ordered table of the switches and requests, each with its announcements, the
// side effect the main window carries out and whether the data are downloaded
// again. The plan only compares the dialog's values before and after; the main
// window executes it in order.
#pragma once

#include "tessaro/settings/HideFunction.h"

#include <vector>

namespace tessaro {

enum class SwitchEffect {
    None,
    Connect,          // 1: stop the poll as manual; 0: restart it when it was stopped
    ICProtection,     // write the new setting into the device description (announce only when it took)
    SWMode,           // bIsDebugMode of the shared record follows
    OptionRange,      // refresh tabs and checksum
    WriteIdentify,    // 1: write the identification code; 0: clear option bytes 32-63 (those present)
    CheckID,          // reset and refresh
    PackageSelection, // re-enable menus and buttons
    ExamineINI,       // empty the window, then the converter's description check
    CommandMode,      // start the command-mode console
    ModifyICParam,    // the IC-parameter dialog; on OK reset and refresh
    ImportHex,        // read the DSP hex file
    SaveHexAsBin,     // write the voice area as a raw file
    ProgMode,         // the IC's programming mode; reset and refresh
    ModifyVdd,        // the voltage dialog; on OK reset and refresh
    K770Mode,         // show or hide the Read button, re-enable menus and buttons
    TrimRCode,        // hex view red, reset and refresh
};

struct SwitchStep {
    SwitchEffect effect = SwitchEffect::None;
    int value = 0;                 // the switch's new value (1 for a request)
    const char* announcement = ""; // English, empty for none
    bool downloadAgain = false;
};

// The steps for the switches that changed and the requests made, in the order the
// main window applies them. `before` is the dialog as it was loaded.
std::vector<SwitchStep> PlanHideFunctionApply(const CHideFunction& before, const CHideFunction& after);

// The announcement of the range switch: value 0 codes ranges by partial lock
// definition, any other value by page.
const char* RangeModeAnnouncement(int value);

} // namespace tessaro
