// RFID option files (".rop"): the open ID values of one RFID IC and the Product ID
// counting mode, kept in the records of programming files: a header with the
// application's name, the IC's name (comment class 1), the counting mode (comment
// class 8) and one record of option entries (name length, name, 64-bit value).
#pragma once

#include "tessaro/settings/RfidConfig.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace rfid {

inline constexpr char kRopFilter[] = "RFID Option Files (*.rop)|*.rop|";
inline constexpr char kRopExt[] = ".rop";
inline constexpr BYTE kClassIcName = 1;
inline constexpr BYTE kClassPidCount = 8;

// What a good file gives; taken over by the caller only when the whole file read well.
struct RopContent {
    std::string icName;          // the file's IC (configured), or the current one
    std::optional<int> pidCount; // the counting mode, when the file has it
    std::vector<std::pair<std::string, std::uint64_t>> values; // open option (configured name) and value
};

// The option entries of `ic`'s open options, in option order.
std::vector<BYTE> StoreOptToRec(const _RFID_IC_INFO& ic);
// Matches the entries of an option payload to `ic`'s open options (names without
// case) into `values`. 1 when one matched, 0 when none did, -1 when the payload is
// damaged: an entry running past its end, or a value too wide for its option.
int LoadOptFromRec(std::span<const BYTE> payload, const _RFID_IC_INFO& ic,
                   std::vector<std::pair<std::string, std::uint64_t>>& values);

// Writes the file atomically: a failure leaves an existing file as it was. 1 or 0.
int SaveROP(const std::filesystem::path& path, std::string_view apName, const _RFID_IC_INFO& ic,
            int pidCount);
// Reads a file against the configuration; `currentIc` is the IC shown before it.
// 1 and `out` filled when option values were taken; 0 for a file that is damaged,
// names an IC that is not configured, or matches no open option (`out` is then
// undefined). A file without an IC record is read into `currentIc`.
int ReadROP(const std::filesystem::path& path, const RfidMap& map, const std::string& currentIc,
            RopContent& out);

} // namespace rfid
