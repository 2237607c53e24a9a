// INI files with the semantics of the Windows profile functions: section and key
// names compare without case, the first of duplicate sections or keys wins, keys
// and values are trimmed and one pair of surrounding quotes is stripped, lines
// starting with ';' are comments, and a missing file or key gives the default.
// CR, LF and CRLF each end a line. A file is parsed once and served from a cache
// until its size or modification time changes; writes replace the file atomically,
// keep the rest of it as it was and give new lines the file's own line end. Only
// regular files are read or written: anything else reads as missing and refuses
// writes.
#pragma once

#include "platform/atomic_file.h"
#include "platform/export.h"
#include "platform/wintypes.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The value of `key` in `section`, or `def` when the file, section or key is missing
// (as on Windows, without the default's trailing blanks).
PLATFORM_API std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                                 std::string_view def, const std::filesystem::path& file);

// As above into a caller's buffer of `size` bytes, truncated and zero-terminated as
// Windows does; returns the number of characters copied, without the terminator.
PLATFORM_API DWORD GetPrivateProfileString(std::string_view section, std::string_view key,
                                           std::string_view def, char* buffer, DWORD size,
                                           const std::filesystem::path& file);

// The leading integer of the value as Windows reads it: an optional sign, then
// "0x" (hexadecimal), "0o" (octal) or "0b" (binary) in lower case, else decimal;
// reading stops at the first character that is no digit ("10 ; note" is 10, "0x1F"
// is 31, "0X1F" is 0). `def` when the key is missing or its value empty; a value
// without digits reads as 0. A negative value comes back as its 32-bit pattern.
PLATFORM_API UINT GetPrivateProfileInt(std::string_view section, std::string_view key, INT def,
                                       const std::filesystem::path& file);

// Every "key=value" line of the section in file order (comments left out; key and
// value trimmed, quotes kept; a line without '=' comes back as it is).
PLATFORM_API std::vector<std::string> GetPrivateProfileSection(std::string_view section,
                                                               const std::filesystem::path& file);

// Every section name in file order.
PLATFORM_API std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& file);

// Writes key=value, creating file and section as needed (not the folder). A null
// key deletes the whole section (every section of that name); a null value deletes
// the key. Line ends, comments and the order of all other lines stay as they were.
// False when the file cannot be written, or when a name or value would change the
// file's structure (a line break, a key with '=' or starting with ';' or '[').
PLATFORM_API bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                                            std::optional<std::string_view> value,
                                            const std::filesystem::path& file);

namespace platform {

// One edit of WritePrivateProfileStrings, with WritePrivateProfileString's meaning:
// a null key deletes the section, a null value the key.
struct ProfileEdit {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

// Several edits, in order, as one change of the file: it is read once and replaced
// once, atomically, and not written at all when the edits leave its text as it was
// (a value set to what it already is). False, with nothing written, when the file
// cannot be written or when any edit would change the file's structure. A temporary
// file is not flushed to disk (see Durability).
PLATFORM_API bool WritePrivateProfileStrings(std::span<const ProfileEdit> edits,
                                             const std::filesystem::path& file,
                                             Durability durability = Durability::Persistent);

// WritePrivateProfileString of a temporary file: not flushed to disk.
PLATFORM_API bool WriteTempProfileString(std::string_view section, std::string_view key,
                                         std::string_view value, const std::filesystem::path& file);

// A batch of reads made by one caller on this thread: while one lives, each file is
// checked against the disk at its first read only, and later reads of it are
// look-ups without a system call. A change made behind the cache's back is seen by
// the first read after the batch; writes, ForgetProfile and FlushProfileCache of
// this process are seen at once. Batches nest.
class PLATFORM_API ProfileReadBatch {
public:
    ProfileReadBatch();
    ~ProfileReadBatch();
    ProfileReadBatch(const ProfileReadBatch&) = delete;
    ProfileReadBatch& operator=(const ProfileReadBatch&) = delete;
};

// Drops every cached file; the next read parses again.
PLATFORM_API void FlushProfileCache();

// Drops one file from the cache. Decoded driver copies are read once and deleted
// at once; keeping their parsed text would hold megabytes for nothing.
PLATFORM_API void ForgetProfile(const std::filesystem::path& file);

} // namespace platform
