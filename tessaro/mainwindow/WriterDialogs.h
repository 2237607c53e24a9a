// The dialogs that the download and the firmware check open, reached through
// handlers so that the logic stays free of widgets and tests can answer them.
#pragma once

#include <functional>
#include <string>

namespace mainui {

// What the package dialog ("Select IC Connection Method") is given and hands back.
struct PackageDialogState {
    int nTrimVDD = 0;      // 1 = 3 V, 2 = 5 V
    int b3VSelectable = 0; // 3 V programming may be offered
    int bPrompt = 1;       // ask for the package at every download
    std::string strDefault;
    int bSel3V = 0;
    int bConvertToDIP = 0;
};

struct WriterDialogHandlers {
    // The package dialog, modal: IDOK (the state holds the choice) or IDCANCEL.
    // Unset: the choice stays as it is, as if accepted unchanged.
    std::function<int(PackageDialogState& state)> selectPackage;
    // The firmware update dialog, modal, with the window's warning state and
    // whether it is to start the update at once: 2 when the user cancels.
    // Unset: cancelled.
    std::function<int(int warningColor, bool updateNow)> firmwareUpdate;
};

// Installs the handlers; returns the previous set.
WriterDialogHandlers SetWriterDialogHandlers(WriterDialogHandlers handlers);
const WriterDialogHandlers& GetWriterDialogHandlers();

} // namespace mainui
