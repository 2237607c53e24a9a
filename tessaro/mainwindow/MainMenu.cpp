// The main window's menu model (see MainMenu.h).
#include "tessaro/mainwindow/MainMenu.h"

#include "platform/profile.h"

#include <algorithm>

namespace mainui {

namespace {

using tessaro::CMenuModel;

// One switch of Config.ini and the commands it keeps or removes.
struct CommandSwitch {
    const char* section;
    const char* key;
    UINT command;
    // A value of 0 means the row has no second command. secondTitle is read only when second is
    // set.
    UINT second = 0; // a second command under the same switch, with its own title
    const char* secondTitle = nullptr;
};

// The key serves both as the Config.ini switch and as the untranslated title. ReadMenuSwitches
// stores one kept flag per row in this order, and ApplySection visits the rows whose section
// matches. The Help row retitles or removes both guides together.
constexpr CommandSwitch kCommandSwitches[] = {
    {"File", "Open", ID_FILE_OPEN},
    {"File", "Open and Download", ID_FILE_OPEN_DOWNLOAD},
    {"File", "Select IC and Process", ID_FILE_SELECT_IC},
    {"File", "Download", ID_FILE_DOWNLOAD},
    {"File", "Upload", ID_FILE_UPLOAD},
    {"File", "Save", ID_FILE_SAVE},
    {"File", "Save as", ID_FILE_SAVE_AS},
    {"File", "Export to HEX file", ID_FILE_EXPORT_HEX},
    {"File", "Exit", ID_FILE_EXIT},
    {"Download_Setting", "Select IC Package", ID_SETTING_PACKAGE},
    {"Download_Setting", "Convert To DIP", ID_SETTING_DIP},
    {"Download_Setting", "Lock Upload", ID_SETTING_LOCK_UPLOAD},
    {"Setting", "Identification Code Setting", ID_SETTING_ID_CODE},
    {"Tool", "F/W Update", ID_TOOL_FW_UPDATE},
    {"Tool", "Code Edit", ID_TOOL_CODE_EDIT},
    {"Tool", "Read locked IC's checksum", ID_TOOL_LOCKED_CHECKSUM},
    {"Tool", "Varrowe", ID_TOOL_VARROWE},
    {"Help", "Ostrel User's Guide", ID_HELP_GUIDE, ID_HELP_GUIDE2, "Tallow User's Guide"},
    {"Help", "About", ID_APP_ABOUT},
};

// A command absent from the list counts as kept, so a second command such as ID_HELP_GUIDE2
// follows only its row's switch. With duplicate entries the first match decides.
bool Kept(const MenuSwitches& sw, UINT command) {
    const auto it = std::find_if(sw.commands.begin(), sw.commands.end(),
                                 [command](const auto& entry) { return entry.first == command; });
    return it == sw.commands.end() || it->second;
}

// Retitles or removes every command of a switch table row in `menu`.
void ApplyCommandSwitch(CMenuModel& menu, const MenuSwitches& sw, const CommandSwitch& row,
                        const MenuContext& ctx) {
    // A kept row is retitled with its translated key; a removed one is deleted by command, so the
    // popup position does not matter.
    if (Kept(sw, row.command)) {
        menu.ModifyCommandText(row.command, ctx.translate(row.key));
        if (row.second != 0) {
            menu.ModifyCommandText(row.second, ctx.translate(row.secondTitle));
        }
    } else {
        menu.DeleteCommand(row.command);
        if (row.second != 0) {
            menu.DeleteCommand(row.second);
        }
    }
}

void ApplySection(CMenuModel& menu, const MenuSwitches& sw, const MenuContext& ctx,
                  std::string_view section) {
    // Matches each row's section by text and applies every row of that section in table order.
    for (const CommandSwitch& row : kCommandSwitches) {
        if (section == row.section) {
            ApplyCommandSwitch(menu, sw, row, ctx);
        }
    }
}

// A popup of entries that exclude each other: its marks are radio marks.
void MarkRadio(CMenuModel& menu) {
    // Each entry of this popup that can be found by its command becomes a radio item.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (CMenuModel::Item* item = menu.FindItem(menu.GetItem(i)->command)) {
            item->radio = true;
        }
    }
}

void RetitleCommands(CMenuModel& menu, const MenuContext& ctx) {
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const CMenuModel::Item* item = menu.GetItem(i);
        // Separators and submenu entries, which have no command, keep their text. Commands are
        // retitled by translating their current text, so the template's English titles are the
        // translation keys.
        if (item->command != 0) {
            menu.SetTextAt(i, ctx.translate(item->text));
        }
    }
}

// Positions the switches leave.
struct Places {
    // -1 marks a popup that the switches remove.
    int language = -1, setting = -1, tool = -1, help = -1;
    int downloadSetting = -1, buzzer = -1, security = -1, lcm = -1, speed = -1;
};

Places Locate(const MenuSwitches& sw) {
    Places p;
    // Top-level positions close up over removed popups. With Language off and Setting on, Setting
    // lands at 1 and Tool at 2.
    int top = 1; // File is always first
    if (sw.language) {
        p.language = top++;
    }
    if (sw.setting) {
        p.setting = top++;
    }
    if (sw.tool) {
        p.tool = top++;
    }
    if (sw.help) {
        p.help = top++;
    }
    // Positions inside Setting: Download Setting if kept, then the ID code command (it takes a
    // slot but has no popup), Buzzer, Security (always present) and LCM. With everything on this
    // gives 0, 1, 2, 3, 4. sw.idCode reads the same Config.ini key as the ID code command row, so
    // it matches what ApplySection removes.
    int inSetting = 0;
    if (sw.downloadSetting) {
        p.downloadSetting = inSetting++;
        // Select IC Package, Convert To DIP, the separator and Lock Upload come first.
        p.speed = (Kept(sw, ID_SETTING_PACKAGE) ? 1 : 0) + (Kept(sw, ID_SETTING_DIP) ? 1 : 0) + 1 +
                  (Kept(sw, ID_SETTING_LOCK_UPLOAD) ? 1 : 0);
    }
    if (sw.idCode) {
        ++inSetting;
    }
    if (sw.buzzer) {
        p.buzzer = inSetting++;
    }
    p.security = inSetting++;
    if (sw.lcm) {
        p.lcm = inSetting++;
    }
    return p;
}

} // namespace

std::vector<Accelerator> AcceleratorTable() {
    // A fixed table: the menu switches do not remove shortcuts from it.
    return {
        {ID_FILE_OPEN, "Ctrl+O"},          {ID_FILE_SAVE, "Ctrl+S"},   {ID_FILE_DOWNLOAD, "Ctrl+D"},
        {ID_FILE_OPEN_DOWNLOAD, "Ctrl+L"}, {ID_FILE_UPLOAD, "Ctrl+U"}, {ID_FILE_SELECT_IC, "Ctrl+I"},
        {ID_FILE_EXPORT_HEX, "Ctrl+E"},    {ID_HELP_GUIDE, "F1"},
    };
}

MenuSwitches
ReadMenuSwitches(const std::function<int(const char*, const char*, int)>& readInt,
                 const std::function<std::string(const char*, const char*, const char*)>& readString) {
    MenuSwitches sw;
    // File defaults to off and every other switch to on. When File stays off, ApplyMenuSwitches
    // leaves the bar untouched and returns false.
    sw.file = readInt("Main_Menu", "&File", 0) != 0;
    sw.language = readInt("Main_Menu", "&Language", 1) != 0;
    sw.setting = readInt("Main_Menu", "&Setting", 1) != 0;
    sw.tool = readInt("Main_Menu", "&Tool", 1) != 0;
    sw.help = readInt("Main_Menu", "&Help", 1) != 0;
    sw.downloadSetting = readInt("Setting", "Download Setting", 1) != 0;
    sw.idCode = readInt("Setting", "Identification Code Setting", 1) != 0;
    sw.buzzer = readInt("Setting", "Buzzer", 1) != 0;
    sw.lcm = readInt("Setting", "LCM", 1) != 0;
    sw.buzzerSound = readInt("Setting", "Buzzer_Sound", 2);
    // The security mode text is cut to at most 260 characters. Only an empty value stops its popup
    // from being retitled.
    sw.securityMode = readString("Setting", "Security Mode", "off").substr(0, 260);
    for (const CommandSwitch& row : kCommandSwitches) {
        // Each command row defaults to kept when its key is missing.
        sw.commands.emplace_back(row.command, readInt(row.section, row.key, 1) != 0);
    }
    return sw;
}

MenuSwitches ReadMenuSwitches(const std::string& configIni) {
    return ReadMenuSwitches(
        [&](const char* section, const char* key, int def) {
            // Both readers address the same Config.ini path that was passed in.
            return static_cast<int>(GetPrivateProfileInt(section, key, def, configIni));
        },
        [&](const char* section, const char* key, const char* def) {
            return GetPrivateProfileString(section, key, def, configIni);
        });
}

// The template holds every entry at fixed places that ApplyMenuSwitches addresses by index. The
// bar holds File 0, Language 1, Setting 2, Tool 3 and Help 4. Setting holds Download 0, ID code 1,
// Buzzer 2, Security 3 and LCM 4.
std::unique_ptr<CMenuModel> BuildMainMenuTemplate() {
    auto bar = std::make_unique<CMenuModel>();
    CMenuModel& file = bar->InsertPopup(0, "&File");
    CMenuModel& fileNew = file.InsertPopup(0, "New");
    fileNew.AppendCommand(ID_FILE_NEW_RFID_CMD, "RFID");
    fileNew.AppendCommand(ID_FILE_NEW_PTIMER_CMD, "P-Timer");
    file.AppendCommand(ID_FILE_OPEN, "Open");
    file.AppendCommand(ID_FILE_OPEN_DOWNLOAD, "Open and Download");
    file.AppendCommand(ID_FILE_SELECT_IC, "Select IC and Process");
    file.InsertSeparator(file.GetMenuItemCount());
    file.AppendCommand(ID_FILE_DOWNLOAD, "Download");
    file.AppendCommand(ID_FILE_UPLOAD, "Upload");
    file.InsertSeparator(file.GetMenuItemCount());
    file.AppendCommand(ID_FILE_SAVE, "Save");
    file.AppendCommand(ID_FILE_SAVE_AS, "Save as");
    file.AppendCommand(ID_FILE_EXPORT_HEX, "Export to HEX file");
    file.InsertSeparator(file.GetMenuItemCount()); // the recent files go after this one
    file.AppendCommand(ID_FILE_EXIT, "Exit");

    CMenuModel& language = bar->InsertPopup(1, "&Language");
    // Untitled language slots followed by the stray slot. FillLanguageMenu names the slots and
    // always deletes the stray one.
    for (UINT id = ID_LANG_FIRST; id <= ID_LANG_LAST; ++id) {
        language.AppendCommand(id, "");
    }
    language.AppendCommand(ID_LANG_STRAY_SLOT, "");

    CMenuModel& setting = bar->InsertPopup(2, "&Setting");
    CMenuModel& download = setting.InsertPopup(0, "Download Setting");
    download.AppendCommand(ID_SETTING_PACKAGE, "Select IC Package");
    download.AppendCommand(ID_SETTING_DIP, "Convert To DIP");
    download.InsertSeparator(download.GetMenuItemCount());
    download.AppendCommand(ID_SETTING_LOCK_UPLOAD, "Lock Upload");
    CMenuModel& speed = download.InsertPopup(download.GetMenuItemCount(), "Programming Speed");
    // The speed entries stay untitled until ApplyMenuSwitches names them from ctx.speedNames.
    for (UINT id = ID_SPEED_FIRST; id <= ID_SPEED_LAST; ++id) {
        speed.AppendCommand(id, "");
    }
    setting.AppendCommand(ID_SETTING_ID_CODE, "Identification Code Setting");
    CMenuModel& buzzer = setting.InsertPopup(setting.GetMenuItemCount(), "Buzzer");
    buzzer.AppendCommand(ID_BUZZER_GREAT, "Great volume");
    buzzer.AppendCommand(ID_BUZZER_LITTLE, "Little volume");
    buzzer.AppendCommand(ID_BUZZER_MUTE, "Mute");
    buzzer.AppendCommand(ID_BUZZER_ALERT, "Alert");
    CMenuModel& security = setting.InsertPopup(setting.GetMenuItemCount(), "Security Mode");
    security.AppendCommand(ID_SECURITY_ON, "On");
    security.AppendCommand(ID_SECURITY_OFF, "Off");
    CMenuModel& lcm = setting.InsertPopup(setting.GetMenuItemCount(), "LCM");
    lcm.AppendCommand(ID_LCM_DEFAULT, "Default");
    lcm.AppendCommand(ID_LCM_SIMPLE, "Simple");
    // Only Buzzer, Security Mode and LCM get radio marks.
    for (CMenuModel* exclusive : {&buzzer, &security, &lcm}) {
        MarkRadio(*exclusive);
    }

    CMenuModel& tool = bar->InsertPopup(3, "&Tool");
    tool.AppendCommand(ID_TOOL_FW_UPDATE, "F/W Update");
    tool.AppendCommand(ID_TOOL_CODE_EDIT, "Code Edit");
    tool.AppendCommand(ID_TOOL_LOCKED_CHECKSUM, "Read locked IC's checksum");
    tool.AppendCommand(ID_TOOL_VARROWE, "Varrowe");

    CMenuModel& help = bar->InsertPopup(4, "&Help");
    help.AppendCommand(ID_HELP_GUIDE, "Ostrel User's Guide");
    help.AppendCommand(ID_HELP_GUIDE2, "Tallow User's Guide");
    help.InsertSeparator(help.GetMenuItemCount());
    help.AppendCommand(ID_APP_ABOUT, "About");
    return bar;
}

// Positions are fixed template indexes, so this must run once on a freshly built template. A
// second pass would delete or retitle the wrong items.
bool ApplyMenuSwitches(CMenuModel& bar, const MenuSwitches& sw, const MenuContext& ctx) {
    if (!sw.file) {
        return false;
    }
    bar.SetTextAt(0, ctx.translate("&File"));
    CMenuModel* file = bar.GetSubMenu(0);
    // New is retitled only when the context says that popup is in use and the template actually
    // holds it.
    if (ctx.hasNewPopup && file != nullptr && file->GetSubMenu(0) != nullptr) {
        file->SetTextAt(0, ctx.translate("New"));
    }
    if (file != nullptr) {
        ApplySection(*file, sw, ctx, "File");
    }

    // Top-level popups from the last, so that earlier positions stay valid.
    struct Top {
        bool kept;
        const char* title;
        const char* section;
    };
    const Top tops[] = {{sw.language, "&Language", nullptr},
                        {sw.setting, "&Setting", nullptr},
                        {sw.tool, "&Tool", "Tool"},
                        {sw.help, "&Help", "Help"}};
    // Working from index 4 down means a deletion never shifts an index still to be handled. With
    // Tool off, DeleteAt(3) runs after Help is already done. Language and Setting have no command
    // section here: Language is filled later and Setting is handled below.
    for (int i = 4; i >= 1; --i) {
        const Top& top = tops[i - 1];
        if (!top.kept) {
            bar.DeleteAt(i);
            continue;
        }
        bar.SetTextAt(i, ctx.translate(top.title));
        if (top.section != nullptr) {
            ApplySection(*bar.GetSubMenu(i), sw, ctx, top.section);
        }
    }

    const Places places = Locate(sw);
    // places.setting is the index after the deletions above, which may be 1 rather than 2.
    if (CMenuModel* setting = places.setting >= 0 ? bar.GetSubMenu(places.setting) : nullptr) {
        // From the last popup of Setting to the first.
        CMenuModel* lcm = setting->GetSubMenu(4);
        if (sw.lcm) {
            setting->SetTextAt(4, ctx.translate("LCM"));
            RetitleCommands(*lcm, ctx);
        } else {
            setting->DeleteAt(4);
        }
        // Security Mode is never deleted, matching Locate; an empty mode only leaves its titles
        // untranslated.
        if (!sw.securityMode.empty()) {
            setting->SetTextAt(3, ctx.translate("Security Mode"));
            RetitleCommands(*setting->GetSubMenu(3), ctx);
        }
        if (sw.buzzer) {
            setting->SetTextAt(2, ctx.translate("Buzzer"));
            RetitleCommands(*setting->GetSubMenu(2), ctx);
        } else {
            setting->DeleteAt(2);
        }
        ApplySection(*setting, sw, ctx, "Setting");
        if (!sw.downloadSetting) {
            setting->DeleteAt(0);
        } else {
            setting->SetTextAt(0, ctx.translate("Download Setting"));
            CMenuModel& download = *setting->GetSubMenu(0);
            // This must run before places.speed is used, because that index assumes the removed
            // Download entries are already gone.
            ApplySection(download, sw, ctx, "Download_Setting");
            // A speed index of -1 removes the Programming Speed popup altogether.
            if (ctx.curSpeedIdx == -1) {
                download.DeleteAt(places.speed);
            } else if (CMenuModel* speed = download.GetSubMenu(places.speed)) {
                download.SetTextAt(places.speed, ctx.translate("Programming Speed"));
                const int count = static_cast<int>(ctx.speedNames.size());
                // Names fill the first slots; slots beyond the number of names are deleted from
                // the end, and names beyond the slots are ignored.
                for (int p = 0; p < speed->GetMenuItemCount() && p < count; ++p) {
                    speed->SetTextAt(p, ctx.speedNames[static_cast<std::size_t>(p)]);
                }
                for (int p = speed->GetMenuItemCount() - 1; p >= count; --p) {
                    speed->DeleteAt(p);
                }
                // Checks the entry at ID_SPEED_FIRST plus the current speed index.
                speed->CheckRadio(ID_SPEED_FIRST, ID_SPEED_LAST,
                                  ID_SPEED_FIRST + static_cast<UINT>(ctx.curSpeedIdx));
            }
        }
    }
    return true;
}

CMenuModel* FindPopup(CMenuModel& bar, const MenuSwitches& sw, Popup which) {
    // Positions are recomputed from the switches, so the result holds only for a bar processed
    // with the same MenuSwitches. A removed popup gives nullptr.
    const Places p = Locate(sw);
    auto at = [](CMenuModel* menu, int pos) {
        return menu != nullptr && pos >= 0 ? menu->GetSubMenu(pos) : nullptr;
    };
    CMenuModel* setting = at(&bar, p.setting);
    switch (which) {
    case Popup::File:
        return bar.GetSubMenu(0);
    case Popup::FileNew:
        return at(bar.GetSubMenu(0), 0);
    case Popup::Language:
        return at(&bar, p.language);
    case Popup::Setting:
        return setting;
    case Popup::DownloadSetting:
        return at(setting, p.downloadSetting);
    case Popup::Speed:
        return at(at(setting, p.downloadSetting), p.speed);
    case Popup::Buzzer:
        return at(setting, p.buzzer);
    case Popup::Security:
        return at(setting, p.security);
    case Popup::Lcm:
        return at(setting, p.lcm);
    case Popup::Tool:
        return at(&bar, p.tool);
    case Popup::Help:
        return at(&bar, p.help);
    }
    return nullptr;
}

CMenuModel::Item* FindPopupItem(CMenuModel& bar, const MenuSwitches& sw, Popup which) {
    CMenuModel* target = FindPopup(bar, sw, which);
    if (target == nullptr) {
        return nullptr;
    }
    // The item that holds it: search its parent among the known popups.
    std::vector<CMenuModel*> parents = {&bar};
    for (Popup parent : {Popup::File, Popup::Setting, Popup::DownloadSetting}) {
        if (CMenuModel* menu = FindPopup(bar, sw, parent)) {
            parents.push_back(menu);
        }
    }
    for (CMenuModel* parent : parents) {
        for (int i = 0; i < parent->GetMenuItemCount(); ++i) {
            if (parent->GetSubMenu(i) == target) {
                return const_cast<CMenuModel::Item*>(parent->GetItem(i));
            }
        }
    }
    return nullptr;
}

void FillLanguageMenu(CMenuModel& language, const std::vector<std::string>& langNames, int current) {
    // At most kLanguageSlots names are used. With 3 names, every entry from index 3 on is deleted,
    // including the stray slot.
    const int count = std::min(static_cast<int>(langNames.size()), kLanguageSlots);
    // The stray slot and the unused ones go, whatever the number of languages.
    for (int p = language.GetMenuItemCount() - 1; p >= count; --p) {
        language.DeleteAt(p);
    }
    for (int p = 0; p < count; ++p) {
        language.SetTextAt(p, langNames[static_cast<std::size_t>(p)]);
    }
    // A current index outside 0..count-1 passes 0 as the command to check.
    language.CheckRadio(ID_LANG_FIRST, ID_LANG_LAST,
                        current >= 0 && current < count ? ID_LANG_FIRST + static_cast<UINT>(current) : 0);
}

// One command per entry for update handling: the command of each plain item, the first item's
// command for each submenu (if it has one), and nothing for separators. A fully kept Setting popup
// gives ID_SETTING_PACKAGE, ID_SETTING_ID_CODE, ID_BUZZER_GREAT, ID_SECURITY_ON and
// ID_LCM_DEFAULT.
std::vector<UINT> PopupUpdateCommands(const CMenuModel& popup) {
    std::vector<UINT> out;
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
        const CMenuModel::Item* item = popup.GetItem(i);
        if (item->separator) {
            continue;
        }
        if (item->popup) {
            const CMenuModel::Item* first = item->popup->GetItem(0);
            if (first != nullptr && first->command != 0) {
                out.push_back(first->command);
            }
            continue;
        }
        out.push_back(item->command);
    }
    return out;
}

} // namespace mainui
