// The current user's registry key Software\Orvane\Quillon and its sub-keys, kept
// as an INI-format file under $XDG_CONFIG_HOME/Orvane/Quillon/ (written
// atomically). The machine key SOFTWARE\ORVANE INC. is read-only, from a file
// beside it. Sub-key paths use '\' as on Windows and compare without case.
// Each sub-key is a section named by its path ("Tessaro\Parameter"; the key itself
// is "\"); each value a line "name=sz:text", "name=dword:0000002A" or
// "name=hex:01,FF", with names and texts escaped (\xHH) wherever a character would
// change the file's structure. Values read as another type than stored are missing.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// Values below the application key; `subkey` is relative to it ("Tessaro\\Parameter").
PLATFORM_API std::optional<std::string> GetString(std::string_view subkey, std::string_view name);
PLATFORM_API std::optional<DWORD> GetDword(std::string_view subkey, std::string_view name);
PLATFORM_API std::optional<std::vector<BYTE>> GetBinary(std::string_view subkey, std::string_view name);

PLATFORM_API bool SetString(std::string_view subkey, std::string_view name, std::string_view value);
PLATFORM_API bool SetDword(std::string_view subkey, std::string_view name, DWORD value);
PLATFORM_API bool SetBinary(std::string_view subkey, std::string_view name, std::span<const BYTE> value);

PLATFORM_API bool DeleteValue(std::string_view subkey, std::string_view name);

// Values set and deleted together, as one change of the key's file: one read and one
// atomic replace for all of them, and no write when they change nothing. Settings
// saved together (the counters, the recent files) are saved with one.
class PLATFORM_API Batch {
public:
    Batch& SetString(std::string_view subkey, std::string_view name, std::string_view value);
    Batch& SetDword(std::string_view subkey, std::string_view name, DWORD value);
    Batch& SetBinary(std::string_view subkey, std::string_view name, std::span<const BYTE> value);
    Batch& DeleteValue(std::string_view subkey, std::string_view name);
    // Writes them all; false, with nothing written, when the file cannot be written.
    bool Commit();

private:
    struct Change {
        std::string subkey;
        std::string name;
        std::optional<std::string> value; // typed ("sz:..."); none deletes
    };
    std::vector<Change> m_changes;
};
// Removes the sub-key and everything below it.
PLATFORM_API bool DeleteKey(std::string_view subkey);

// A string value under the machine key (read-only); machine.ini is written by an
// administrator and may hold plain "name=text" lines as well as typed ones.
PLATFORM_API std::optional<std::string> GetMachineString(std::string_view subkey, std::string_view name);

// The sub-keys directly below `subkey` of the machine key, in the order machine.ini
// first names them. A missing machine.ini is an existing, empty key (nothing is
// installed); a sub-key that does not exist, or a file that cannot be read, gives
// nothing and sets `error` to the system's code (2 not found, 5 access denied).
PLATFORM_API std::optional<std::vector<std::string>> EnumMachineSubKeys(std::string_view subkey, int& error);
// The system's text of a registry error code (the FormatMessage stand-in).
PLATFORM_API std::string ErrorText(int error);

// Where the two keys are stored (for tests and diagnostics).
PLATFORM_API std::filesystem::path UserKeyFile();
PLATFORM_API std::filesystem::path MachineKeyFile();

} // namespace platform::registry
