// The console's log file: SaveLog appends a separator, the time of the record
// and every console line, whole.
#pragma once

#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace sollum {

// "<local application data>/Orvane/Quillon/<SW_NAME>_Yelm_Log.TXT", beside the
// USB command log; the folder is made when missing.
std::filesystem::path DefaultLogPath(std::string_view swName);

// Appends the record: 0, or the errno of the open or write that failed.
int AppendConsoleLog(const std::filesystem::path& file, std::span<const std::string> lines,
                     const std::tm& localTime);

} // namespace sollum
