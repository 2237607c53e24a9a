// The main window's menu: one template keyed by command id, the Config.ini
// switches that trim and retitle it, the Language menu, the accelerators, and the
// popups found by the positions the switches leave. Widget-free: the Qt view
// builds its menu bar from the model.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/AppWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mainui {

// Command ids of the main menu.
inline constexpr UINT ID_FILE_OPEN = 32773;
inline constexpr UINT ID_FILE_SAVE_AS = 32778;
inline constexpr UINT ID_FILE_EXIT = 32779;
inline constexpr UINT ID_APP_ABOUT = 32781;
inline constexpr UINT ID_FILE_OPEN_DOWNLOAD = 32788;
inline constexpr UINT ID_FILE_DOWNLOAD = 32789;
inline constexpr UINT ID_FILE_UPLOAD = 32790;
inline constexpr UINT ID_LANG_FIRST = 32793;
inline constexpr UINT ID_LANG_LAST = 32811; // 19 languages at most
inline constexpr UINT ID_TOOL_FW_UPDATE = 32814;
inline constexpr UINT ID_FILE_NEW_RFID_CMD = 32819;
inline constexpr UINT ID_FILE_NEW_PTIMER_CMD = 32820;
inline constexpr UINT ID_FILE_SELECT_IC = 32821;
inline constexpr UINT ID_FILE_EXPORT_HEX = 32827;
inline constexpr UINT ID_HELP_GUIDE = 32828;
inline constexpr UINT ID_FILE_MRU_FILE1 = 32830;
inline constexpr UINT ID_FILE_MRU_FILE4 = 32833;
inline constexpr UINT ID_SETTING_PACKAGE = 32842;
inline constexpr UINT ID_SETTING_LOCK_UPLOAD = 32847;
inline constexpr UINT ID_TOOL_CODE_EDIT = 32848;
inline constexpr UINT ID_SETTING_DIP = 32851;
inline constexpr UINT ID_SPEED_FIRST = 32853;
inline constexpr UINT ID_SPEED_LAST = 32856;
inline constexpr UINT ID_SETTING_ID_CODE = 32857;
inline constexpr UINT ID_TOOL_LOCKED_CHECKSUM = 32858;
inline constexpr UINT ID_TOOL_VARROWE = 32859;
inline constexpr UINT ID_BUZZER_GREAT = 32862;
inline constexpr UINT ID_BUZZER_LITTLE = 32863;
inline constexpr UINT ID_BUZZER_MUTE = 32864;
inline constexpr UINT ID_SECURITY_ON = 32865;
inline constexpr UINT ID_SECURITY_OFF = 32866;
inline constexpr UINT ID_LCM_DEFAULT = 32867;
inline constexpr UINT ID_LCM_SIMPLE = 32868;
inline constexpr UINT ID_BUZZER_ALERT = 32870;
inline constexpr UINT ID_HELP_GUIDE2 = 32871;
inline constexpr UINT ID_FILE_SAVE = 57603;
// The twentieth slot of the Language template, outside the language range: it is
// never shown, so a twentieth language cannot reach a stray command.
inline constexpr UINT ID_LANG_STRAY_SLOT = 20;
inline constexpr int kLanguageSlots = 19;

// The accelerator table 252: key sequence of a command, in the Qt notation.
struct Accelerator {
    UINT command;
    std::string_view keys;
};
std::vector<Accelerator> AcceleratorTable();

// The popups that the rules address; their places depend on the switches.
enum class Popup {
    File,
    FileNew,
    Language,
    Setting,
    DownloadSetting,
    Speed,
    Buzzer,
    Security,
    Lcm,
    Tool,
    Help
};

// The Config.ini switches of the menu (non-zero keeps an entry).
struct MenuSwitches {
    bool file = false, language = true, setting = true, tool = true, help = true;
    bool downloadSetting = true, idCode = true, buzzer = true, lcm = true;
    std::string securityMode = "off"; // "Security Mode" of [Setting]
    int buzzerSound = 2;
    // Command switches by command id (missing ones are kept).
    std::vector<std::pair<UINT, bool>> commands;
};
// Reads them; `readInt(section, key, default)` and `readString` read Config.ini.
MenuSwitches
ReadMenuSwitches(const std::function<int(const char*, const char*, int)>& readInt,
                 const std::function<std::string(const char*, const char*, const char*)>& readString);
MenuSwitches ReadMenuSwitches(const std::string& configIni);

// The menu template: every entry with its English key as text.
std::unique_ptr<tessaro::CMenuModel> BuildMainMenuTemplate();

// What SetMenuLang needs besides the switches.
struct MenuContext {
    std::function<std::string(const std::string&)> translate;
    bool hasNewPopup = false;            // the driver has RFID or P-Timer ICs
    std::vector<std::string> speedNames; // the driver's programming speeds
    int curSpeedIdx = -1;
};
// Applies the switches to a fresh template: removes what they switch off,
// retitles what they keep. False when "&File" is 0 (the caller reports
// "Config.ini Error!" and ends the start-up).
bool ApplyMenuSwitches(tessaro::CMenuModel& bar, const MenuSwitches& sw, const MenuContext& ctx);

// The popup as the switches left it, found by position; null when switched off.
tessaro::CMenuModel* FindPopup(tessaro::CMenuModel& bar, const MenuSwitches& sw, Popup which);
// Its item (for greying a popup entry), null when switched off.
tessaro::CMenuModel::Item* FindPopupItem(tessaro::CMenuModel& bar, const MenuSwitches& sw, Popup which);

// Fills the Language popup: one entry per language (at most 19) titled by its
// "langname", the radio mark on the current one.
void FillLanguageMenu(tessaro::CMenuModel& language, const std::vector<std::string>& langNames, int current);

// The commands whose update handlers run when `popup` opens: each command entry
// by its id, a popup entry through its first entry's id; separators skipped.
std::vector<UINT> PopupUpdateCommands(const tessaro::CMenuModel& popup);

} // namespace mainui
