/*
 * Reads the console's name setting from a configuration file, and translates its English texts
 * through a profile file named by a registry language value, so any missing language or entry
 * falls back to the English text.
 */
#include "sollum/core/SollumText.h"

#include "common/DriverText.h"
#include "common/PrintfFormat.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace sollum {

std::string ReadSwName(const std::filesystem::path& configIni) {
    return drivertext::ReadDriverValue("BasicSetting", "SW_NAME", configIni, 260);
}

std::string LoadLocalString(std::string_view english) {
    const std::string language = platform::registry::GetString("Tessaro\\Lang", "language").value_or("");
    // A name holding '/' would point outside the languages folder, so it is treated like no
    // language at all.
    if (language.empty() || language.find('/') != std::string::npos) {
        return std::string(english);
    }
    // A value never holds a line feed, so this default cannot be a translation.
    static constexpr std::string_view kMissing = "\n";
    const std::string found = GetPrivateProfileString(language, english, kMissing,
                                                      platform::ProgramFolder() / "languages" / language);
    return found == kMissing ? std::string(english) : found;
}

std::string LocalText(std::string_view english, std::initializer_list<std::string_view> args) {
    const std::string format = quillon::SafeFormat(LoadLocalString(english), std::string(english));
    return quillon::FillStrings(format, args);
}

} // namespace sollum
