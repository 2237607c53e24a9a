// The menu model that the recent-file list and File > New edit.
#include "tessaro/core/AppWindow.h"

#include <algorithm>
#include <utility>

namespace tessaro {

// Both an out-of-range position and a non-popup item give null, the first through GetItem's bounds
// check.
CMenuModel* CMenuModel::GetSubMenu(int pos) const {
    const Item* item = GetItem(pos);
    return item != nullptr ? item->popup.get() : nullptr;
}

const CMenuModel::Item* CMenuModel::GetItem(int pos) const {
    if (pos < 0 || pos >= GetMenuItemCount()) {
        return nullptr;
    }
    return &m_items[static_cast<std::size_t>(pos)];
}

// Only this level is searched. Separators and popups are skipped even though their command is 0,
// so FindCommand(0) can match only a real command item.
int CMenuModel::FindCommand(UINT command) const {
    for (int i = 0; i < GetMenuItemCount(); ++i) {
        const Item& item = m_items[static_cast<std::size_t>(i)];
        if (!item.separator && !item.popup && item.command == command) {
            return i;
        }
    }
    return -1;
}

void CMenuModel::InsertCommand(int pos, UINT command, std::string text) {
    Item item;
    item.command = command;
    item.text = std::move(text);
    // Positions are clamped rather than rejected. For example, -3 inserts at the front, and 10 in
    // a four-item menu appends at index 4.
    m_items.insert(m_items.begin() + std::clamp(pos, 0, GetMenuItemCount()), std::move(item));
}

void CMenuModel::InsertSeparator(int pos) {
    Item item;
    item.separator = true;
    m_items.insert(m_items.begin() + std::clamp(pos, 0, GetMenuItemCount()), std::move(item));
}

CMenuModel& CMenuModel::InsertPopup(int pos, std::string text) {
    Item item;
    item.text = std::move(text);
    item.popup = std::make_unique<CMenuModel>();
    // The popup lives on the heap behind unique_ptr, so the returned reference stays valid while
    // the item exists, even if m_items later reallocates.
    auto it = m_items.insert(m_items.begin() + std::clamp(pos, 0, GetMenuItemCount()), std::move(item));
    return *it->popup;
}

bool CMenuModel::DeleteAt(int pos) {
    if (pos < 0 || pos >= GetMenuItemCount()) {
        return false;
    }
    // Erasing a popup item destroys its whole submenu along with it.
    m_items.erase(m_items.begin() + pos);
    return true;
}

// A top-level match is taken before any popup is searched; after that, popups are searched
// depth-first in position order and only the first match is removed.
bool CMenuModel::DeleteCommand(UINT command) {
    if (const int pos = FindCommand(command); pos >= 0) {
        return DeleteAt(pos);
    }
    for (Item& item : m_items) {
        if (item.popup && item.popup->DeleteCommand(command)) {
            return true;
        }
    }
    return false;
}

bool CMenuModel::ModifyCommandText(UINT command, const std::string& text) {
    if (const int pos = FindCommand(command); pos >= 0) {
        m_items[static_cast<std::size_t>(pos)].text = text;
        return true;
    }
    for (Item& item : m_items) {
        if (item.popup && item.popup->ModifyCommandText(command, text)) {
            return true;
        }
    }
    return false;
}

CMenuModel::Item* CMenuModel::FindItem(UINT command) {
    // This overload shares the const search. The cast only undoes the const that std::as_const
    // added, because this object is itself non-const.
    return const_cast<Item*>(std::as_const(*this).FindItem(command));
}

const CMenuModel::Item* CMenuModel::FindItem(UINT command) const {
    if (const int pos = FindCommand(command); pos >= 0) {
        return &m_items[static_cast<std::size_t>(pos)];
    }
    for (const Item& item : m_items) {
        if (item.popup) {
            if (const Item* found = item.popup->FindItem(command)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool CMenuModel::EnableCommand(UINT command, bool enable) {
    Item* item = FindItem(command);
    if (item != nullptr) {
        item->enabled = enable;
    }
    // The result is false when no item in the tree has the command, and then nothing changes.
    return item != nullptr;
}

bool CMenuModel::EnableAt(int pos, bool enable) {
    if (pos < 0 || pos >= GetMenuItemCount()) {
        return false;
    }
    m_items[static_cast<std::size_t>(pos)].enabled = enable;
    return true;
}

bool CMenuModel::SetTextAt(int pos, const std::string& text) {
    if (pos < 0 || pos >= GetMenuItemCount()) {
        return false;
    }
    m_items[static_cast<std::size_t>(pos)].text = text;
    return true;
}

bool CMenuModel::CheckCommand(UINT command, bool checked) {
    Item* item = FindItem(command);
    if (item != nullptr) {
        item->checked = checked;
    }
    return item != nullptr;
}

void CMenuModel::CheckRadio(UINT first, UINT last, UINT command) {
    // For first=10, last=12 and command=11, items 10 and 12 get unchecked radio marks and item 11
    // a checked one. IDs absent from the menu are skipped.
    for (UINT id = first; id <= last; ++id) {
        if (Item* item = FindItem(id)) {
            item->radio = true;
            item->checked = id == command;
        }
    }
}

} // namespace tessaro
