// Where Caddis's files are: its settings file in the development environment's
// application-data folder, and the folders of QZBIN.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace caddis {

// The settings file: Caddis's Windows file name with ".ini", in the application-data folder.
std::filesystem::path SettingsFileIn(const std::filesystem::path& appData);

// The folders of a QZBIN value, split on ':' and on ';' (lists copied from Windows).
std::vector<std::filesystem::path> SplitFolderList(std::string_view list);

} // namespace caddis
