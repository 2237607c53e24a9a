// The two dialogs of the identification code as the main window sees them:
// what it hands each dialog and what it takes back. The view installs handlers
// that run the real dialogs; tests install scripted ones. Without a handler a
// dialog answers as a user who cancels at once would.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>

namespace mainui {

// "Identification Code Setting".
struct IdentifyCodeDialogIn {
    std::string strCode; // the current code as text
    int bEnable = 0;
    int nType = 0;      // 0, 1 or 2
    UINT nTimeWait = 0; // seconds left of the password countdown
    bool bType31 = false;
};
struct IdentifyCodeDialogOut {
    bool bOk = false;
    std::string strCode;
    int bEnable = 0;
    int nType = 0;
    UINT nTimeWait = 0; // the countdown left when the dialog closed
};

// "Read locked IC's checksum": the dialog reads the chip itself.
struct ReadLockDialogIn {
    BYTE byFlag = 0; // checksum range 1, 2 or 3 (0: none chosen)
    bool bType2021 = false;
    bool bType31 = false;
    bool bType26 = false;
    bool bType8 = false;
};
struct ReadLockDialogOut {
    bool bRead = false; // a chip was read
};

struct IdentifyDialogHandlers {
    std::function<IdentifyCodeDialogOut(HWND owner, const IdentifyCodeDialogIn&)> identifyCode;
    std::function<ReadLockDialogOut(HWND owner, const ReadLockDialogIn&)> readLock;
};

// Installs the handlers; returns the previous set.
IdentifyDialogHandlers SetIdentifyDialogHandlers(IdentifyDialogHandlers handlers);
const IdentifyDialogHandlers& GetIdentifyDialogHandlers();

} // namespace mainui
