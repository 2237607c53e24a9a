// Settings and texts the console reads at start: SW_NAME from Config.ini in its
// program folder, and the translation of its own texts through the language
// file the main window uses.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sollum {

// SW_NAME of section BasicSetting (at most 259 characters), "" when missing.
std::string ReadSwName(const std::filesystem::path& configIni);

// The text in the current language (the one the main window last used), or the
// English text itself when there is no translation.
std::string LoadLocalString(std::string_view english);

} // namespace sollum
