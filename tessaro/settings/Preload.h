// Preload files: the lists of values a user-data entry of source "Preload File" gives
// out, one per programmed chip. The text form holds one value per line (decimal,
// "…h" hexadecimal or "…b" binary); any other file is read as consecutive 32-bit
// little-endian values. A working list holds at most 16383 values, because its byte
// length is a 16-bit count.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/Operation.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace preload {

inline constexpr std::size_t kMaxValues = 16383;
inline constexpr std::size_t kMaxBinaryBytes = 4 * kMaxValues; // 65532

// Why a file was refused: string id (0 for texts of this reader), text and caption.
struct PreloadMessage {
    int id = 0;
    std::string text;
    std::string caption = "Warning";
    bool missing = false;    // the file could not be opened: show the file-not-found message
    bool notRegular = false; // with `missing`: it is there, but no regular file (`text` says so)
};
inline constexpr int kErrEmpty = 108;
inline constexpr char kTextEmpty[] = "Opened file is empty";

// Reads the text form: 1 with the values, or 0 with `message` and `values` unchanged.
int ReadTextForm(std::span<const BYTE> file, std::vector<DWORD>& values, PreloadMessage& message);
// Reads the binary form, padding the last value with zero bytes.
int ReadBinaryForm(std::span<const BYTE> file, std::vector<DWORD>& values, PreloadMessage& message);
// True when the path's extension is ".txt" in any case.
bool IsTextPath(const std::string& path);
// Opens `path` and reads it in the form its extension names.
int ReadPreloadFile(const std::string& path, std::vector<DWORD>& values, PreloadMessage& message);

// The working list as bytes (4 per value, little-endian), as entries keep it.
std::vector<BYTE> ValueBytes(std::span<const DWORD> values);

// The export base of an operation file: its path up to the last "." and "_".
std::string ExportBase(const std::string& spcPath);
// Writes every preload entry (record type 1) below byTypeCnt as B<k>.BIN and B<k>.TXT
// with one 32-bit value per packed value, so both read back into the same list, and
// puts the text file's name into the entry's szPreload. 1, or 0 with `error` when a
// file cannot be written (files already written stay). `saved` gets each file.
int SavePreloadAsFiles(_SPECIAL_DATA& sp, const std::string& base, std::vector<std::string>& saved,
                       std::string& error);

// Keeps whole a programming file about to be saved at `savedFile` with the operation
// file at `spcPath`: every preload file the operation file names inside
// `privateFolder` (the process's own temporary folder, which goes when the process
// ends) is written again beside the saved file, as <its path up to the last ".">_<k>.TXT
// and .BIN, and the operation file is rewritten to name the copies. 1, also when there
// is nothing to keep; 0 with `error` when a file cannot be read or written or a name
// does not fit its field (nothing is renamed then).
int KeepPreloadFilesBeside(const std::string& spcPath, const std::string& savedFile,
                           const std::filesystem::path& privateFolder, std::string& error);

} // namespace preload
