// P-Timer option files (.opn): the application's header record, the record
// naming the P-Timer chip (class 1) and the option record with the option bytes.
#pragma once

#include "platform/wintypes.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ptimer {

inline constexpr BYTE kIcNameClass = 1;
// The files' extension, and the filter of the save and open dialogs for them.
inline constexpr char kOpnExt[] = ".OPN";
inline constexpr char kOpnFilter[] = "P-Timer Option Files (*.opn)|*.opn|";

// The whole file: header with `apName` (at most 255 characters, longer names are
// cut), the IC name record and the option record. Empty when `options` does not
// fit an option record.
std::vector<BYTE> BuildOpnFile(std::string_view apName, std::span<const BYTE> options);

// Writes the file beside `path` and renames it over `path`; false, leaving any
// old file as it was, when that fails.
bool SaveOpnFile(const std::filesystem::path& path, std::string_view apName, std::span<const BYTE> options);

enum class OpnStatus {
    Ok,
    Unreadable, // the file could not be opened
    Invalid,    // no acceptable option record before the end, a damaged record or a stop
    IcRefused,  // the IC name record's chip was refused by the caller
};

struct OpnContents {
    OpnStatus status = OpnStatus::Invalid;
    std::vector<BYTE> options; // exactly `optionLen` bytes when status is Ok
};

// Reads records up to the end, a record whose checksum fails, or a stop. An IC
// name record must name the P-Timer chip exactly (case counts) and is then handed
// to `acceptIc` (false stops the reading, e.g. when the chip's device data cannot
// be loaded); an option record is taken only after an accepted IC name and only
// when it holds exactly `optionLen` bytes; other records are skipped.
OpnContents ReadOpnFile(const std::filesystem::path& path, DWORD optionLen,
                        const std::function<bool(std::string_view icName)>& acceptIc);

} // namespace ptimer
