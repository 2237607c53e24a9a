// The refusal texts of the command-mode commands, the one rule that fills a
// translated one with what was typed, and the checks of typed texts that the
// converter would read leniently. A command that refuses says what it refused
// and why: the field and the text typed, the choice it takes, the file and the
// system's reason.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class CTessaroApp;

namespace cmdmode {

// The ROM commands' typed fields ("%s" the text typed, then the ROM kind).
inline constexpr const char* kRomKindMissing =
    "The ROM type is missing ! Name one of Program, Option, Data and Voice.";
inline constexpr const char* kAddressNotANumber = "The address \"%s\" of %s is not a number !";
inline constexpr const char* kValueNotANumber = "The value \"%s\" of %s is not a number !";
inline constexpr const char* kAddressMissing = "The address of %s is missing !";
inline constexpr const char* kValueMissing = "The value of %s is missing !";

// A file a command names that cannot be read: the path, then the system's reason.
inline constexpr const char* kFileUnreadable = "The file \"%s\" cannot be read: %s !";
inline constexpr const char* kCompareNeedsTwoFiles =
    "FileCompare needs two file names, each in double quotes !";

inline constexpr const char* kOpenNeedsName = "Open needs the name of a programming file !";
inline constexpr const char* kSaveNeedsName =
    "There is no file name to save under ! Give one in the command: Save <file name>.";
inline constexpr const char* kSelectIcNeedsName = "SelectIC needs the name of an IC (or its beginning) !";
inline constexpr const char* kNoSuchIc = "No IC in the list begins with \"%s\" !";

// The setting commands' choices: the command, then the text typed.
inline constexpr const char* kProgModeChoice = "%s takes P (parallel) or S (serial), not \"%s\" !";
inline constexpr const char* kYesNoChoice = "%s takes Y or N, not \"%s\" !";
inline constexpr const char* kSettingForm = "%s needs the name of a setting, an equals sign and its value !";
inline constexpr const char* kNoSuchSetting = "The setting \"%s\" is not one that %s can change on this IC !";

// A command that would change the image or reach the writer while the window's own
// download or operation holds them (or waits in one of its dialogs).
inline constexpr const char* kWindowBusy =
    "The main window is busy: a download or an operation runs there, or waits for an answer in one of its "
    "windows (such as \"Select IC Connection Method\") ! Finish it in the main window, then send the command "
    "again.";
// A command that would read or change what the window holds, or run, save or end,
// while the window waits on one of its own dialogs: the dialog's title; for another
// window in front of the main one, that window's title first.
inline constexpr const char* kMainWindowWaits = "The main window is busy: it waits for an answer in \"%s\" ! "
                                                "Answer it there, then send the command again.";
inline constexpr const char* kWindowWaits =
    "The window \"%s\" is busy: it waits for an answer in \"%s\" ! Answer it there, then send the command "
    "again.";
// A command that comes while another command-mode command still runs.
inline constexpr const char* kCommandRunning =
    "Another command-mode command is still running ! Send this one when it has ended.";

// Why the text of ModifyDDF or ModifyRC (`command`) is refused before it reaches the
// converter, filled and translated; none for name=value with a number for a value
// (any text for the device's name, which is text).
std::optional<std::string> SettingRefusal(const CTessaroApp& app, std::string_view command,
                                          const std::string& text, bool ddf);

// `english` translated (the English text when the translation does not convert as
// it does), each "%s" filled with the next of `args` in turn.
std::string Text(const CTessaroApp& app, const char* english, std::initializer_list<std::string_view> args);

} // namespace cmdmode
