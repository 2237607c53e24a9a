// The package choice of the "Select IC Connection Method" dialog, kept for the
// whole process: it outlives the dialog so that choosing the same IC again (or
// reopening a file of it) reuses the package without asking. The dialog's window
// is built with the programming settings; its memory lives here, free of Qt, so
// that file opening, IC selection, the download and the file-information block
// all read one copy.
#pragma once

#include <string>

class CSelectPackDlg {
public:
    // 1 when a package was chosen in the dialog; callers may clear it.
    inline static int s_bSelPack = 0;
    // The chosen row of the IC's package list.
    inline static int s_PackIndex = 0;
    // The chosen connection row (0 socket, 1 in-circuit adapter).
    inline static int s_nConnectIndex = 0;
    // The chosen package's name (the console download stores its package parameter here too).
    inline static std::string s_strPackage;
    // The choice was made together with 3 V programming.
    inline static int m_bPackage3V = 0;

    // Forgets the choice (a fresh process state; tests start from it).
    static void ResetPackageMemory() {
        s_bSelPack = 0;
        s_PackIndex = 0;
        s_nConnectIndex = 0;
        s_strPackage.clear();
        m_bPackage3V = 0;
    }
};
