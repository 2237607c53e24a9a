// What the main window's logic needs of its view beyond tessaro::CUiWindow: the
// memory tabs and the hex editor, the IC list, the tool tips and the menu bar.
// A view without these (a test double of CUiWindow) simply does not show them.
#pragma once

#include "tessaro/core/AppWindow.h"
#include "tessaro/mainwindow/ViewRules.h"

#include <span>
#include <string>
#include <vector>

namespace mainui {

// One hex-view refresh: the settings, the bytes, the marks and the colours.
struct HexViewUpdate {
    HexViewSettings settings;
    std::span<const BYTE> data;
    std::vector<LockRange> lockRanges;         // words, inclusive
    std::vector<std::pair<WORD, WORD>> ignore; // option word offset, mask
    bool encoded = false;
};

class CMainView : public tessaro::CUiWindow {
public:
    // The tab control 1018: its captions (translated) and the selected index.
    virtual void SetTabs(const std::vector<std::string>& captions) = 0;
    virtual int CurrentTab() const = 0;
    // The hex editor 1017.
    virtual void ShowHex(const HexViewUpdate& update) = 0;
    virtual void SetHexBlue(bool blue) = 0;
    // The IC list 1033: its entries and the selected one (-1 none).
    virtual void SetIcList(const std::vector<std::string>& entries, int selected) = 0;
    // The balloon tooltip of the window's controls.
    virtual tessaro::CToolTipTarget* ToolTip() = 0;
    // The menu model changed: rebuild or refresh the menu bar from it.
    virtual void MenuChanged() = 0;
    // Shows or hides the whole window.
    virtual void ShowWindow(bool show) = 0;
    // A static text in warning colours (red on yellow) or the dialog's own.
    virtual void SetWarningColors(int /*id*/, bool /*warning*/) {}
    virtual bool HasWarningColors(int /*id*/) const { return false; }
};

} // namespace mainui
