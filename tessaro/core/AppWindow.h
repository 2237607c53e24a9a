// What the application object needs of the windows it talks to. The logic of a
// window (the main window, the RFID or P-Timer window) implements CUiWindow; a
// window-less object answers with no handle, no menu and no controls, so every
// window update becomes a no-op for it.
#pragma once

#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaro {

// The kinds of child control whose text is a caption (translated with the
// window) or data (left alone).
enum class ControlKind {
    Label,
    Button,
    GroupBox,
    Edit,
    Other,
};

struct UiControl {
    int id = 0;
    ControlKind kind = ControlKind::Other;
};

// A menu as the application object edits it: items by position, each a command,
// a separator or a popup. The view builds its real menu from this.
class CMenuModel {
public:
    struct Item {
        UINT command = 0; // 0 for separators and popups
        std::string text;
        bool separator = false;
        std::unique_ptr<CMenuModel> popup;
        bool enabled = true; // grey when false
        bool checked = false;
        bool radio = false; // the check is a radio mark
    };

    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // The popup at a position, or null when the item there is no popup.
    CMenuModel* GetSubMenu(int pos) const;
    const Item* GetItem(int pos) const;
    // Position of a command in this menu (not in its popups), -1 when absent.
    int FindCommand(UINT command) const;

    // Inserts before `pos`; a position past the end appends.
    void InsertCommand(int pos, UINT command, std::string text);
    void InsertSeparator(int pos);
    CMenuModel& InsertPopup(int pos, std::string text);
    void AppendCommand(UINT command, std::string text) {
        InsertCommand(GetMenuItemCount(), command, std::move(text));
    }

    // Deletes by position; false when there is no such item.
    bool DeleteAt(int pos);
    // Deletes the first item with this command, searching popups too.
    bool DeleteCommand(UINT command);
    // Changes the text of the first item with this command, searching popups too.
    bool ModifyCommandText(UINT command, const std::string& text);
    // The first item with this command, searching popups too; null when absent.
    Item* FindItem(UINT command);
    const Item* FindItem(UINT command) const;
    // Greys or enables a command (searching popups), or the item at a position.
    bool EnableCommand(UINT command, bool enable);
    bool EnableAt(int pos, bool enable);
    bool SetTextAt(int pos, const std::string& text);
    bool CheckCommand(UINT command, bool checked);
    // Puts the radio mark on `command` and takes it from the others of first..last.
    void CheckRadio(UINT first, UINT last, UINT command);

private:
    std::vector<Item> m_items;
};

// What the application object needs of a window's balloon tooltip: the text of
// one of the window's controls, by control id (a second text replaces the first).
class CToolTipTarget {
public:
    virtual ~CToolTipTarget() = default;
    virtual void AddTool(int controlId, const std::string& text) = 0;
};

class CUiWindow {
public:
    virtual ~CUiWindow() = default;

    // The window's handle for messages; null when the object has no window.
    virtual HWND GetSafeHwnd() const = 0;

    virtual std::string GetWindowText() const = 0;
    virtual void SetWindowText(const std::string& text) = 0;

    // Direct child controls, in child order.
    virtual std::vector<UiControl> GetChildControls() const = 0;
    virtual std::string GetDlgItemText(int id) const = 0;
    virtual void SetDlgItemText(int id, const std::string& text) = 0;

    // The window's menu, null when it has none.
    virtual CMenuModel* GetMenu() = 0;

    // Controls beyond their texts. A window without such a control reads it as
    // unchecked and ignores writes to it.
    virtual int IsDlgButtonChecked(int /*id*/) const { return 0; }
    virtual void CheckDlgButton(int /*id*/, int /*checked*/) {}
    virtual void EnableDlgItem(int /*id*/, bool /*enable*/) {}
    virtual void ShowDlgItem(int /*id*/, bool /*show*/) {}
    // The output list: a line at its end, selected and scrolled to.
    virtual void AddOutputLine(const std::string& /*line*/) {}
    // The progress bar.
    virtual void SetProgressRange(int /*lower*/, int /*upper*/) {}
    virtual void SetProgressPos(int /*pos*/) {}
};

// The view of an object that has no window (the console and outside-program
// main object): no handle, no menu, no controls; every read says unchecked,
// nothing selected, empty, and every write is dropped.
class CNullWindow final : public CUiWindow {
public:
    HWND GetSafeHwnd() const override { return nullptr; }
    std::string GetWindowText() const override { return {}; }
    void SetWindowText(const std::string& /*text*/) override {}
    std::vector<UiControl> GetChildControls() const override { return {}; }
    std::string GetDlgItemText(int /*id*/) const override { return {}; }
    void SetDlgItemText(int /*id*/, const std::string& /*text*/) override {}
    CMenuModel* GetMenu() override { return nullptr; }
};

} // namespace tessaro
