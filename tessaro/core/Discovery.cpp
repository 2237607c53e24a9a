// Start-up search of the program folder: the newest writer firmware and LCD data
// files, and the IC families the driver offers.
#include "tessaro/core/App.h"

#include "common/ByteOrder.h"
#include "common/HexDigit.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <cctype>
#include <optional>
#include <system_error>
#include <vector>

namespace tessaro {

namespace {

// Only this prefix, compared without case, gets the variant-aware ordering in
// IsNewerFirmwareVersion.
constexpr std::string_view kKestranePrefix = "Kestrane_";

// The hexadecimal number between the prefix and the first "." of a file name.
DWORD VersionFromName(std::string_view name, std::size_t prefixLength) {
    // Clamping the start keeps substr from throwing when the name is shorter than the prefix; the
    // digits are then empty and the value is 0.
    std::string_view digits = name.substr(std::min(prefixLength, name.size()));
    digits = digits.substr(0, digits.find('.'));
    DWORD value = 0;
    // Reading stops at the first non-hex character, so "Kestrane_1A2_x.HEX" reads 0x1A2.
    for (char c : digits) {
        const int d = quillon::HexDigitValue(c);
        if (d == quillon::kNotADigit) {
            break;
        }
        // Above 0x0FFFFFFF one more digit would need more than 32 bits; for example, nine F digits
        // give 0xFFFFFFFF.
        if (value > 0x0FFFFFFFu) {
            return 0xFFFFFFFFu; // saturate as the C library does
        }
        value = value * 16 + static_cast<DWORD>(d);
    }
    return value;
}

} // namespace

bool IsNewerFirmwareVersion(std::string_view prefix, DWORD candidate, DWORD best) {
    if (!EqualNoCase(prefix, kKestranePrefix)) {
        // Other prefixes compare plain numbers, including "KestraneTrimLDO_" and the LCD prefixes,
        // since they do not equal "Kestrane_" as a whole.
        return candidate > best;
    }
    // Kestrane: the low 12 bits number the firmware, bits 12-15 name a variant.
    // A plain build (no variant) is preferred to a variant of the same number,
    // and variants from 0xA on are never taken over a lower number.
    const DWORD number = candidate & 0xFFF;
    const DWORD bestNumber = best & 0xFFF;
    const DWORD variant = (candidate >> 12) & 0xF;
    // For example, with best 0x0105 the candidate 0x0106 wins but 0xA106 does not. With best still
    // 0, a file of variant 0xA or above is never chosen, even when it is alone.
    if (number > bestNumber && variant < 0xA) {
        return true;
    }
    if (number == bestNumber) {
        // Same number: a plain build replaces a variant (0x0105 over 0x3105), and of two variants
        // the larger wins (0x4105 over 0x3105). A variant never replaces a plain build, and a
        // number-0 file never replaces the starting 0.
        if (candidate <= 0xFFF && best > 0xFFF) {
            return true;
        }
        if (candidate > 0xFFF && best > 0xFFF && candidate > best) {
            return true;
        }
    }
    return false;
}

DWORD LcdFlashDataVersion(const std::filesystem::path& file) {
    // A missing or unreadable file gives 0, the same as a bad checksum, so 0 stands for no usable
    // data.
    const auto read = platform::ReadRegularFile(file.c_str());
    if (!read) {
        return 0;
    }
    const std::vector<unsigned char>& bytes = *read;
    // The sum takes the last two bytes and the version two bytes at offset 5: a
    // shorter file holds neither.
    if (bytes.size() < 7) {
        return 0;
    }
    WORD sum = 0;
    // All bytes except the last two are summed into a 16-bit total that wraps; for example, 0xFF
    // plus 0x02 gives 0x0101, and 0xFFFF plus 0x02 gives 0x0001.
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        sum = static_cast<WORD>(sum + bytes[i]);
    }
    const WORD stored = quillon::Le16(&bytes[bytes.size() - 2]);
    if (sum != stored) {
        return 0;
    }
    return quillon::Le16(&bytes[5]);
}

} // namespace tessaro

int CTessaroApp::GetFileNewestVersion(const std::string& pattern, const std::string& prefix,
                                      std::string& fileName, DWORD& version) const {
    const std::filesystem::path patternPath(pattern);
    // If no file is taken, the function returns 0 and leaves fileName and version as the caller
    // had them.
    DWORD best = 0;
    std::string chosen;
    for (const auto& file :
         platform::GlobNoCase(patternPath.parent_path(), patternPath.filename().string())) {
        const std::string name = file.filename().string();
        // Digits are read right after the prefix's length, so the prefix must be exactly the text
        // before "*" in the pattern.
        const DWORD candidate = tessaro::VersionFromName(name, prefix.size());
        if (tessaro::IsNewerFirmwareVersion(prefix, candidate, best)) {
            best = candidate;
            chosen = name;
        }
    }
    if (chosen.empty()) {
        return 0;
    }
    fileName = chosen;
    version = best;
    return 1;
}

int CTessaroApp::GetFWInfo() {
    struct Row {
        std::string_view folder;
        std::string_view prefix;
        std::string* path;
        DWORD* version;
    };
    DWORD slaveVersion = 0;
    // Each row ties a folder and prefix to the members that receive path and version; the slave
    // firmware's version goes to a local, so only its path is kept.
    const Row rows[] = {
        {"WriterFW", "OstrelPlus_", &m_strPlusFWPathName, &m_dwPlusFWVer},
        {"WriterFW", "Kestrane_", &m_strProFWPathName, &m_dwProFWVer},
        {"WriterFW", "KestraneTrimLDO_", &m_strProTrimLDOFWPathName, &m_dwProTrimLDOFWVer},
        {"FW", "Brolt_Master_FW_", &m_strGangMasterPathName, &m_dwGangFWVer},
        {"FW", "Brolt_Slave_FW_", &m_strGangSlavePathName, &slaveVersion},
    };
    for (const Row& row : rows) {
        // A row whose search finds nothing leaves its path and version members unchanged.
        const std::string folder = m_sCurPath + "/" + std::string(row.folder) + "/";
        std::string name;
        if (GetFileNewestVersion(folder + std::string(row.prefix) + "*.HEX", std::string(row.prefix), name,
                                 *row.version)) {
            *row.path = folder + name;
        }
    }
    return 1;
}

void CTessaroApp::GetLCDInfo() {
    const std::string folder = m_sCurPath + "/LCDData/";
    const std::string plusData = folder + "LCDDataFlash.bin";
    std::error_code ec;
    // The path is set only if the file exists, but the version is always overwritten, so a missing
    // file gives version 0 and the previous path stays.
    if (std::filesystem::is_regular_file(plusData, ec)) {
        m_strPlusLCDPathName = plusData;
    }
    m_dwPlusLCDDataVer = tessaro::LcdFlashDataVersion(plusData);

    struct Row {
        std::string_view prefix;
        std::string* path;
        DWORD* version;
    };
    const Row rows[] = {
        {"KestraneLCD_", &m_strProLCDPathName, &m_dwProLCDDataVer},
        {"KestraneSClcd_", &m_strProScLCDPathName, &m_dwProScLCDDataVer},
        {"KestraneTrimLDOLCD_", &m_strProTrimLDOLCDPathName, &m_dwProTrimLDOLCDDataVer},
    };
    for (const Row& row : rows) {
        std::string name;
        if (GetFileNewestVersion(folder + std::string(row.prefix) + "*.MTP", std::string(row.prefix), name,
                                 *row.version)) {
            *row.path = folder + name;
        }
    }
}

void CTessaroApp::GetSupportSpecialIC() {
    std::vector<IcFamilyEntry> entries;
    // Takes each family's name and body type from the driver's body-ID map and classifies them
    // through the span overload.
    for (const auto& entry : *m_oBodyInfo.GetBodyIDMap()) {
        entries.push_back({entry.base->szBody, entry.base->nBodyType});
    }
    GetSupportSpecialIC(entries);
}

void CTessaroApp::GetSupportSpecialIC(std::span<const IcFamilyEntry> entries) {
    // All four flags are cleared first, so a rerun with another list keeps no stale flag.
    m_bHasMemory = m_bHasRFID = m_bHasPTimer = m_bHasVoice = 0;
    for (const IcFamilyEntry& entry : entries) {
        if (entry.bodyType == 4 || entry.bodyType == 5) {
            m_bHasMemory = 1;
        }
        if (entry.bodyType == 6) {
            m_bHasRFID = 1;
        }
        if (entry.bodyType == 7) {
            m_bHasPTimer = 1;
        }
        // The voice flag depends on the family name alone, matched without case, whatever its body
        // type.
        if (tessaro::EqualNoCase(entry.name, "Voice")) {
            m_bHasVoice = 1;
        }
    }
}
