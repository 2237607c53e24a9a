// A main view double that records what the main window's logic showed of its
// tabs, hex view, IC list and menu.
#pragma once

#include "mainwin_fixture.h"

#include "tessaro/mainwindow/MainView.h"

#include <string>
#include <vector>

namespace tessaro::test {

// The main view double: what the logic showed of tabs, hex view, IC list and menu.
class RecordingMainView : public mainui::CMainView {
public:
    // The double has no native window, no child controls, no menu model and no tooltip target:
    // these return null or empty, so logic that needs them finds nothing to act on.
    HWND GetSafeHwnd() const override { return nullptr; }
    std::string GetWindowText() const override { return base.title; }
    // Text, check, enable, output and progress calls are passed on to `base`, so tests read them
    // the same way as from the plain recording view.
    void SetWindowText(const std::string& text) override { base.SetWindowText(text); }
    std::vector<UiControl> GetChildControls() const override { return {}; }
    std::string GetDlgItemText(int id) const override { return base.GetDlgItemText(id); }
    void SetDlgItemText(int id, const std::string& text) override { base.SetDlgItemText(id, text); }
    CMenuModel* GetMenu() override { return nullptr; }
    int IsDlgButtonChecked(int id) const override { return base.IsDlgButtonChecked(id); }
    void CheckDlgButton(int id, int checked) override { base.CheckDlgButton(id, checked); }
    void EnableDlgItem(int id, bool enable) override { base.EnableDlgItem(id, enable); }
    void AddOutputLine(const std::string& line) override { base.AddOutputLine(line); }
    void SetProgressPos(int pos) override { base.SetProgressPos(pos); }

    void SetTabs(const std::vector<std::string>& captions) override { tabs = captions; }
    // With no tabs set, the current tab is -1; otherwise it is `current`, which only a test
    // changes (it starts at 0).
    int CurrentTab() const override { return tabs.empty() ? -1 : current; }
    // The whole update is kept, and its data is also copied into `bytes` so a check can compare
    // the shown image directly.
    void ShowHex(const mainui::HexViewUpdate& update) override {
        hex = update;
        bytes.assign(update.data.begin(), update.data.end());
    }
    void SetHexBlue(bool b) override { blue = b; }
    void SetIcList(const std::vector<std::string>& entries, int selected) override {
        icList = entries;
        icSelected = selected;
    }
    CToolTipTarget* ToolTip() override { return nullptr; }
    // Counts every call rather than recording what changed.
    void MenuChanged() override { ++menuChanges; }
    void ShowWindow(bool show) override { visible = show; }

    RecordingView base;
    std::vector<std::string> tabs;
    int current = 0;
    mainui::HexViewUpdate hex;
    std::vector<BYTE> bytes;
    bool blue = false;
    std::vector<std::string> icList;
    // Stays -2 until SetIcList is first called.
    int icSelected = -2;
    int menuChanges = 0;
    bool visible = true;
};

} // namespace tessaro::test
