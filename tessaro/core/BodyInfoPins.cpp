// Pin-configuration tables, the package lists of a record and the programming speeds.
#include "tessaro/core/BodyInfo.h"

#include "tessaro/core/DriverText.h"

#include <cstdio>

using devdb::ReadValue;

namespace {

// Row keys are 1-based: i = 3 gives "config3", the key of the third table row.
std::string ConfigKey(DWORD i) {
    return "config" + std::to_string(i);
}

// The package id becomes eight lower-case hex digits after "0x", so 26 gives "0x0000001a"; those
// ten characters and the terminator fit the 16-byte buffer.
std::string DipKey(DWORD packageId) {
    char key[16];
    std::snprintf(key, sizeof key, "0x%08x", static_cast<unsigned>(packageId));
    return key;
}

// Fields left in a comma list (an empty list has none).
DWORD FieldCount(const std::string& list) {
    // Whitespace-only text counts as no field. Otherwise the count is the number of commas plus
    // one, so empty fields count too: "4,,7" gives 3.
    if (devdb::Trim(list).empty()) {
        return 0;
    }
    DWORD n = 1;
    for (char c : list) {
        n += c == ',';
    }
    return n;
}

// Row r lives at index r - 1. Row 0, rows past the end and slots that were sized but never filled
// all give null.
const _PACK_INFO* RowOf(const std::vector<std::unique_ptr<_PACK_INFO>>& table, DWORD row) {
    return row == 0 || row > table.size() ? nullptr : table[row - 1].get();
}

} // namespace

// The first field of the line is skipped, the second is the package name and the third is the
// numeric package id. The id is used only to look up [ConvertToDIP]: any non-empty value under its
// hex key marks the row as convertible.
std::unique_ptr<_PACK_INFO> CBodyInfo::MakePackRow(const std::string& line,
                                                   const std::filesystem::path& ini) const {
    std::string rest = line;
    GetToken(rest, ",");
    auto row = std::make_unique<_PACK_INFO>();
    row->strPackName = GetToken(rest, ",");
    const DWORD id = String2Data(GetToken(rest, ","));
    row->bDIP = !ReadValue("ConvertToDIP", DipKey(id), ini).empty();
    return row;
}

// Returns 0 when the driver has no count and 1 otherwise. The earlier table is dropped only once a
// count is found.
int CBodyInfo::LoadPinConfigTableInDriver(const std::filesystem::path& ini) {
    const std::string count = ReadValue("PinConfigTable", "count", ini);
    if (count.empty()) {
        return 0;
    }
    const DWORD n = devdb::BoundedCount(count, "PinConfigTable", "config", ini);
    m_arrPackInfo.clear();
    // Only the size is set here: resize leaves every slot null, and GetPinConfig reads just the
    // rows that the parsed IC names.
    if (IsConsoleMode()) {
        // Rows are read when an IC asks for them; until then a slot reads as empty.
        m_nPinConfigCnt = n;
        m_arrPackInfo.resize(n);
        return 1;
    }
    m_arrPackInfo.reserve(n);
    for (DWORD i = 1; i <= n; ++i) {
        const std::string line = ReadValue("PinConfigTable", ConfigKey(i), ini);
        if (line.empty()) {
            // Keep the row numbers of the driver: the ICs name their packages by them.
            m_host.Warn("[PinConfigTable] " + ConfigKey(i) + " is missing; the row stays empty");
            m_arrPackInfo.push_back(std::make_unique<_PACK_INFO>());
            continue;
        }
        m_arrPackInfo.push_back(MakePackRow(line, ini));
    }
    return 1;
}

// Uses the same layout as the main table, but every row is read at once in every mode, so
// GetLDOPinConfig never has to load rows itself.
int CBodyInfo::LoadLDOPinConfigTableInDriver(const std::filesystem::path& ini) {
    const std::string count = ReadValue("LDOPinConfigTable", "count", ini);
    if (count.empty()) {
        return 0;
    }
    const DWORD n = devdb::BoundedCount(count, "LDOPinConfigTable", "config", ini);
    m_arrLDOPackInfo.clear();
    m_arrLDOPackInfo.reserve(n);
    for (DWORD i = 1; i <= n; ++i) {
        const std::string line = ReadValue("LDOPinConfigTable", ConfigKey(i), ini);
        if (line.empty()) {
            // An empty placeholder keeps later rows at the numbers the driver gives them.
            m_host.Warn("[LDOPinConfigTable] " + ConfigKey(i) + " is missing; the row stays empty");
            m_arrLDOPackInfo.push_back(std::make_unique<_PACK_INFO>());
            continue;
        }
        m_arrLDOPackInfo.push_back(MakePackRow(line, ini));
    }
    return 1;
}

void CBodyInfo::GetPinConfig(_stBODYINFO* record, std::string value, const std::filesystem::path& ini) {
    // The value is "count,row,row,...". The declared count is clamped to the fields actually
    // written, so "5,1,2" keeps n = 2.
    DWORD n = String2Data(GetToken(value, ","));
    // A count beyond the fields written would only add zero entries; never allocate for it.
    const DWORD written = FieldCount(value);
    n = n < written ? n : written;
    // The temporary owns the record's earlier list and frees it at the end of this statement, so
    // parsing into the same record again leaves nothing behind. The field is overwritten below.
    std::unique_ptr<DWORD[]>(record->stPackList.pdwPackList);
    auto list = std::make_unique<DWORD[]>(n);
    for (DWORD i = 0; i < n; ++i) {
        const DWORD r = String2Data(GetToken(value, ","));
        // In console mode a named row is loaded into its sized slot now, replacing what was there.
        // A missing key gives an empty row rather than null.
        if (IsConsoleMode() && r >= 1 && r <= m_arrPackInfo.size()) {
            const std::string line = ReadValue("PinConfigTable", ConfigKey(r), ini);
            m_arrPackInfo[r - 1] = line.empty() ? std::make_unique<_PACK_INFO>() : MakePackRow(line, ini);
        }
        // A row number past the table is stored as 0, for example 6 in a four-row table. Row 0
        // stays 0, and RowOf answers null for it.
        list[i] = r <= m_arrPackInfo.size() ? r : 0;
    }
    record->stPackList.dwCount = n;
    // With n = 0 the zero-length array is freed when list leaves scope, and the record gets null.
    record->stPackList.pdwPackList = n ? list.release() : nullptr;
    record->stPackList.dwDefault = 0;
}

void CBodyInfo::GetLDOPinConfig(_stBODYINFO* record, std::string value) {
    DWORD n = String2Data(GetToken(value, ","));
    const DWORD written = FieldCount(value);
    n = n < written ? n : written;
    std::unique_ptr<DWORD[]>(record->stLDOPackList.pdwPackList);
    auto list = std::make_unique<DWORD[]>(n);
    for (DWORD i = 0; i < n; ++i) {
        const DWORD r = String2Data(GetToken(value, ","));
        list[i] = r <= m_arrLDOPackInfo.size() ? r : 0;
    }
    record->stLDOPackList.dwCount = n;
    record->stLDOPackList.pdwPackList = n ? list.release() : nullptr;
    record->stLDOPackList.dwDefault = 0;
}

std::string CBodyInfo::GetPackNameFromPackIdx(DWORD row, int bLDO) const {
    const _PACK_INFO* info = RowOf(bLDO ? m_arrLDOPackInfo : m_arrPackInfo, row);
    return info ? info->strPackName : std::string();
}

int CBodyInfo::GetDIPFromPackIdx(DWORD row, int bLDO) const {
    const _PACK_INFO* info = RowOf(bLDO ? m_arrLDOPackInfo : m_arrPackInfo, row);
    return info ? info->bDIP : 0;
}

// Speeds are appended to the host's list rather than replacing it. When the list holds any entry
// afterwards, the current index is reset to the first.
void CBodyInfo::LoadProgSpeed(const std::filesystem::path& ini) {
    auto& speeds = m_host.ProgSpeeds();
    LoadProgSpeed(ini, speeds);
    if (!speeds.empty()) {
        m_host.CurSpeedIdx() = 0;
    }
}

void CBodyInfo::LoadProgSpeed(const std::filesystem::path& ini,
                              std::vector<std::unique_ptr<_PROG_SPEED>>& speeds) {
    const std::string count = ReadValue("ProgSpeed", "Count", ini);
    if (count.empty()) {
        return;
    }
    // Only the low 16 bits of the count are kept, so a count of 0x10003 runs 3 times.
    const DWORD n = String2Data(count) & 0xFFFF;
    for (DWORD i = 0; i < n; ++i) {
        // Keys run from "0" to count - 1. An absent key is skipped, so a speed's position in the
        // vector can be lower than its key.
        std::string value = ReadValue("ProgSpeed", std::to_string(i), ini);
        if (value.empty()) {
            continue;
        }
        auto speed = std::make_unique<_PROG_SPEED>();
        // The value is "name,type,value;", and the last number ends at the semicolon.
        devdb::CopyText(speed->szSpeedName, GetToken(value, ","));
        speed->byParType = static_cast<BYTE>(String2Data(GetToken(value, ",")));
        speed->wValue = static_cast<WORD>(String2Data(GetToken(value, ";")));
        speeds.push_back(std::move(speed));
    }
}
