/*
 * Builds the path of Caddis's settings file and splits a QZBIN-style folder list into paths.
 */
#include "caddis/Settings.h"

namespace caddis {

std::filesystem::path SettingsFileIn(const std::filesystem::path& appData) {
    return appData / "Caddis.ini";
}

std::vector<std::filesystem::path> SplitFolderList(std::string_view list) {
    std::vector<std::filesystem::path> folders;
    while (!list.empty()) {
        // Either separator ends a part, and empty parts are skipped: "a:;b;" gives the two folders
        // "a" and "b", and "" gives none.
        const auto cut = list.find_first_of(":;");
        const auto part = list.substr(0, cut);
        if (!part.empty())
            folders.emplace_back(part);
        if (cut == std::string_view::npos)
            break;
        list.remove_prefix(cut + 1);
    }
    return folders;
}

} // namespace caddis
