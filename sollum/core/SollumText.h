// Settings and texts the console reads at start: SW_NAME from Config.ini in its
// program folder, and the translation of its own texts through the language
// file the main window uses.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sollum {

// SW_NAME of section BasicSetting (at most 259 characters), "" when missing.
std::string ReadSwName(const std::filesystem::path& configIni);

// The text in the current language (the one the main window last used), or the
// English text itself when there is no translation.
std::string LoadLocalString(std::string_view english);

// `english`, a format whose conversions are all "%s", in the current language (the
// English text when the translation does not convert as it does), each "%s" filled
// with the next of `args`.
std::string LocalText(std::string_view english, std::initializer_list<std::string_view> args = {});

} // namespace sollum
