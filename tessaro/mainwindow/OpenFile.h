// Opening programming files without a window: the texts the opening reports,
// the companion data file beside a code file, and the voice-file rules.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/resources/StringIds.h"

#include <filesystem>
#include <optional>
#include <string>

namespace openfile {

inline constexpr const char* kInvalidFormat = "Invalid file format";
inline constexpr const char* kNewerDriver = "Please update to a newer drv file.";
inline constexpr const char* kVoiceTooLong = "File length>flash rom size";
inline constexpr const char* kVoiceWarning =
    "Burn file %.1f Mbits(%d Bytes),pay attention to IC Rom size must Greater than or equal to file size!";
inline constexpr const char* kNoSecurityMode =
    "This ic doesn't support security mode. please close security mode from menu/setting/security mode";
inline constexpr const char* kNotFindBcl = "Not find %s%04X.bcl";

// The voice IC that .VOC and .DAT files are programmed into.
inline constexpr DWORD kVoicePID = 0xEE;
inline constexpr DWORD kVoiceOID = 0x5555;
inline constexpr const char* kVoiceAlias = "Voice Data";
// The IC a .V61 image is first shown with.
inline constexpr const char* kV61IC = "QZ64V1";

// A voice file ends in a two-byte checksum that is neither read nor compared.
inline constexpr DWORD kVoiceChecksumBytes = 2;

// The companion data file of a code file: the same name with the ".MEM"
// extension, found in the same folder without regard to case, whatever it is (a
// folder of that name is found, and refused when it is read).
std::optional<std::filesystem::path> CompanionMemFile(const std::filesystem::path& codeFile);

// The warning shown after a voice file was read (format already translated).
std::string VoiceWarningText(const std::string& format, DWORD length);

} // namespace openfile
