/*
 * Looks up writer firmware identifiers in two constant tables and finds the matching hex files in
 * a folder. WantedFW turns an IC's firmware field into the number the writer should run.
 * CheckFWFile checks through GetFullPath that the file for that number exists. CheckUpdate
 * compares a writer's running number and minor version against it. Every table search takes the
 * first matching row, so row order settles duplicates. The only shared state is m_GetMaxVer, which
 * switches E and F series look-ups from the table's minor version to the newest file present.
 */
#include "tessaro/core/FWManage.h"

#include "common/DriverText.h"
#include "platform/paths.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr std::string_view kKestrane = "Kestrane_";
constexpr std::string_view kKestraneTrimLDO = "KestraneTrimLDO_";
constexpr std::string_view kKestraneSC = "KestraneSC_";

// Rows whose old and new numbers are equal map an identifier to itself. The rows with bCustomed 0
// are the standard firmware that GetStandardFW returns per prefix.
constexpr std::array<stFWMap, 22> s_FWMap{{
    {0xA118, 0xE501, 0x11, 1, kKestrane}, {0x0302, 0xE502, 0x11, 1, kKestraneTrimLDO},
    {0xB118, 0xE503, 0x11, 1, kKestrane}, {0xA116, 0xE504, 0x14, 1, kKestrane},
    {0xD118, 0xE505, 0x12, 1, kKestrane}, {0xC118, 0xE506, 0x11, 1, kKestrane},
    {0xA119, 0xE508, 0x11, 1, kKestrane}, {0xE50A, 0xE50A, 0x13, 1, kKestrane},
    {0xC119, 0xE50C, 0x13, 1, kKestrane}, {0xB11B, 0xE50E, 0x11, 1, kKestrane},
    {0xE510, 0xE510, 0x15, 1, kKestrane}, {0xE516, 0xE516, 0x10, 1, kKestrane},
    {0xE518, 0xE518, 0x0F, 1, kKestrane}, {0xE519, 0xE519, 0x07, 1, kKestrane},
    {0xE51A, 0xE51A, 0x06, 1, kKestrane}, {0x0207, 0xF501, 0x13, 1, kKestraneSC},
    {0xF502, 0xF502, 0x0E, 1, kKestrane}, {0xF507, 0xF507, 0x03, 1, kKestrane},
    {0xF508, 0xF508, 0x03, 1, kKestrane}, {0xF509, 0xF509, 0x03, 1, kKestrane},
    {0x0000, 0x012D, 0x00, 0, kKestrane}, {0x0000, 0x0008, 0x00, 0, "Tallow_"},
}};

// Keyed by the standard new number. For example, 0xE50A finds 0xF501 here, while 0xE501 has no
// row, so GetSecurityFW returns 0 for it.
constexpr std::array<stFWMap, 6> s_SecurityFWMap{{
    {0xE50A, 0xF501, 0x13, 1, kKestraneSC},
    {0xE510, 0xF503, 0x0F, 1, kKestraneSC},
    {0xE518, 0xF504, 0x0C, 1, kKestraneSC},
    {0xE503, 0xF505, 0x0B, 1, kKestraneSC},
    {0xE516, 0xF506, 0x0C, 1, kKestraneSC},
    {0xF507, 0xF50A, 0x04, 1, kKestraneSC},
}};

DWORD HighNibble(DWORD nfw) {
    return (nfw >> 12) & 0xF;
}

// snprintf ignores extra arguments, so one-value patterns pass b unused; the output is cut to 63
// characters.
std::string Format(const char* pattern, unsigned a, unsigned b = 0) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), pattern, a, b);
    return text.data();
}

// The file of that name in dir, matched without case as the firmware folder always
// was; the name as given when no entry matches.
std::filesystem::path InFolder(const std::filesystem::path& dir, const std::string& name) {
    return platform::FindFileNoCase(dir, name).value_or(dir / name);
}

} // namespace

std::span<const stFWMap> CFWManage::FWMap() {
    return s_FWMap;
}

std::span<const stFWMap> CFWManage::SecurityFWMap() {
    return s_SecurityFWMap;
}

int CFWManage::GetOFWFromNFW(DWORD& ofw, DWORD nfw) {
    for (const stFWMap& row : s_FWMap) {
        // First match wins; for example, 0xF501 gives 0x0207 from the KestraneSC_ row.
        if (row.dwNewFW == nfw) {
            ofw = row.dwOldFW;
            return 1;
        }
    }
    return 0;
}

int CFWManage::GetNFWFromOFW(DWORD ofw, DWORD& nfw, std::string_view prefix) {
    for (const stFWMap& row : s_FWMap) {
        // Number and prefix must both match: 0x0302 under "KestraneTrimLDO_" gives 0xE502, but
        // under "Kestrane_" it misses and returns 0x0302 unchanged.
        if (row.dwOldFW == ofw && drivertext::EqualsNoCase(row.sOldPre, prefix)) {
            nfw = row.dwNewFW;
            return 1;
        }
    }
    nfw = ofw;
    return 0;
}

BYTE CFWManage::GetMinVer(DWORD nfw) {
    // The main table is searched before the security table; 0xF503 appears only in the security
    // table and gives 0x0F.
    for (const auto table : {FWMap(), SecurityFWMap()}) {
        for (const stFWMap& row : table) {
            if (row.dwNewFW == nfw)
                return row.byMinFW;
        }
    }
    return 0;
}

DWORD CFWManage::GetStandardFW(std::string_view prefix) {
    for (const stFWMap& row : s_FWMap) {
        // "Kestrane_" gives 0x012D and "Tallow_" gives 0x0008; any other prefix gives 0.
        if (row.bCustomed == 0 && drivertext::EqualsNoCase(row.sOldPre, prefix))
            return row.dwNewFW;
    }
    return 0;
}

CFWManage::Wanted CFWManage::WantedFW(DWORD icFw, bool securityMode) {
    Wanted w;
    if (securityMode) {
        w.nfw = GetSecurityFW(icFw);
        // customized is 1 even when nfw is 0 because the firmware has no security form.
        w.customized = 1;
    } else if (icFw != 0) {
        w.customized = 1;
        // On a miss, GetNFWFromOFW sets nfw to icFw, so a number in neither table stays as given
        // with trimLdo false. For example, 0x0302 misses under Kestrane_ and pairs with 0xE502 in
        // the trim table.
        if (GetNFWFromOFW(icFw, w.nfw, kKestrane) == 0)
            w.trimLdo = GetNFWFromOFW(icFw, w.nfw, kKestraneTrimLDO) != 0;
    } else {
        w.nfw = GetStandardFW(kKestrane);
    }
    return w;
}

DWORD CFWManage::GetSecurityFW(DWORD ofw) {
    if (ofw == 0) {
        // With no specific firmware, the first KestraneSC_ row is taken, which gives 0xF501.
        for (const stFWMap& row : s_FWMap) {
            if (drivertext::EqualsNoCase(row.sOldPre, kKestraneSC))
                return row.dwNewFW;
        }
        return 0;
    }
    DWORD standard = ofw;
    // An old number found in neither table is used as is; for example, 0xE503 has no old-number
    // row and still finds 0xF505.
    if (GetNFWFromOFW(ofw, standard, kKestrane) == 0 && GetNFWFromOFW(ofw, standard, kKestraneTrimLDO) == 0)
        standard = ofw;
    for (const stFWMap& row : s_SecurityFWMap) {
        if (row.dwOldFW == standard)
            return row.dwNewFW;
    }
    return 0;
}

std::filesystem::path CFWManage::GetFullPath(const std::filesystem::path& dir, WORD nfw, int bNewest,
                                             BYTE& ver) {
    ver = 0;
    // For example, nfw 0xE501 with table minor 0x11 gives Kestrane_E501_11.hex, while 0x0150,
    // which has no row and so minor 0, gives Kestrane_0150.hex.
    if (bNewest == 0) {
        ver = GetMinVer(nfw);
        return InFolder(dir, ver != 0 ? Format("Kestrane_%04X_%02X.hex", nfw, ver)
                                      : Format("Kestrane_%04X.hex", nfw));
    }
    // The version is the text between the name's last '_' and its last '.', read
    // as hexadecimal; only a strictly greater one replaces the best so far, so the
    // first of equals stays and a version of 0 never qualifies.
    DWORD best = 0;
    std::string bestName;
    for (const auto& file : platform::GlobNoCase(dir, Format("Kestrane_%04X_*.hex", nfw))) {
        const std::string name = file.filename().string();
        const auto underscore = name.rfind('_');
        const auto dot = name.rfind('.');
        if (underscore == std::string::npos || dot == std::string::npos || dot < underscore)
            continue;
        // For example, Kestrane_E501_1A.hex and Kestrane_E501_0F.hex read 0x1A and 0x0F, and the
        // first is kept. Names whose last '_' follows the last '.' are skipped.
        const DWORD value = drivertext::String2Data(name.substr(underscore + 1, dot - underscore - 1) + "H");
        if (value > best) {
            best = value;
            bestName = name;
        }
    }
    // Only the low byte is reported; a file version of 0x123 wins on 0x123 but gives ver 0x23.
    ver = static_cast<BYTE>(best & 0xFF);
    return dir / bestName;
}

int CFWManage::CheckFWFile(const std::filesystem::path& dir, WORD nfw, int bCustomized, BYTE& ver,
                           std::filesystem::path* file) {
    ver = 0;
    std::filesystem::path path;
    if (bCustomized == 0) {
        // Standard firmware must lie in 0x100 to 0x1FF; for example, 0x012D passes and 0x0008
        // gives NO_SUPPORT.
        if (nfw < 0x100 || nfw > 0x1FF)
            return NO_SUPPORT;
        path = GetFullPath(dir, nfw, m_GetMaxVer, ver);
    } else {
        // The top hex digit decides: 0xE501 follows the newest-file switch, 0xC118 always takes
        // the newest file, and 0xA118 gives NO_SUPPORT.
        switch (HighNibble(nfw)) {
        case 0xE:
        case 0xF:
            path = GetFullPath(dir, nfw, m_GetMaxVer, ver);
            break;
        case 0xC:
        case 0xD:
            path = GetFullPath(dir, nfw, 1, ver);
            break;
        default:
            return NO_SUPPORT;
        }
    }
    if (file != nullptr)
        *file = path;
    // A search that found nothing leaves an empty file name, and the folder itself
    // must never pass for the firmware file.
    std::error_code ec;
    if (path.filename().empty() || !std::filesystem::is_regular_file(path, ec))
        return NO_FILE;
    return YES_FILE;
}

int CFWManage::CheckUpdate(const std::filesystem::path& dir, DWORD writerFW, BYTE writerMinVer, DWORD nfw) {
    // A writer running any other number always needs the update, whatever its minor version.
    if (writerFW != nfw)
        return 1;
    BYTE newest = 0;
    const auto id = static_cast<WORD>(nfw);
    // For C and D numbers only a minor below the newest file's forces an update; with no file the
    // newest is 0 and no update is asked.
    if (HighNibble(nfw) == 0xC || HighNibble(nfw) == 0xD) {
        GetFullPath(dir, id, 1, newest);
        return writerMinVer < newest ? 1 : 0;
    }
    BYTE required = 0;
    if (m_GetMaxVer != 0)
        GetFullPath(dir, id, 1, required);
    else
        required = GetMinVer(nfw);
    // Any difference counts, so a writer minor of 0x12 against a required 0x11 also answers 1.
    return writerMinVer != required ? 1 : 0;
}
