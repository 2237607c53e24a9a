// Description records: the body line field by field, lookups by name and by ids,
// and the current record.
#include "tessaro/core/BodyInfo.h"

#include "cfgcodec/DecodedIni.h"
#include "tessaro/core/DriverText.h"

#include "platform/profile.h"

#include <cstdlib>
#include <cstring>

using cfgcodec::DecodedIni;
using devdb::ReadValue;

namespace {

// "v.t": volts in the high byte, the number after the point in the low byte.
WORD VoltageWord(std::string text) {
    // For example, "5.5" gives 0x0505 and "12.0" gives 0x0C00; each part is cut to one byte.
    const DWORD v = devdb::String2Data(devdb::GetToken(text, "."));
    const DWORD t = devdb::String2Data(text);
    return static_cast<WORD>(((v & 0xFF) << 8) | (t & 0xFF));
}

// Every "0X" is removed, not only a leading one, before base-16 parsing: " 0x1f " gives 0x1F.
// strtoul stops at the first non-hex character and gives 0 when no hex digit leads.
DWORD HexNoPrefix(std::string text) {
    text = devdb::ToUpper(devdb::Trim(text));
    for (std::size_t p; (p = text.find("0X")) != std::string::npos;) {
        text.erase(p, 2);
    }
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 16));
}

} // namespace

// Without braces the whole text is the size and the blank byte is 0xFF; "256{0}" gives 256 with
// blank byte 0. pBlank may be null.
DWORD CBodyInfo::ParseDataSize(std::string text, BYTE* pBlank) {
    if (text.find('{') == std::string::npos) {
        if (pBlank) {
            *pBlank = 0xFF;
        }
        return String2Data(text);
    }
    const DWORD size = String2Data(GetToken(text, "{"));
    const DWORD blank = String2Data(GetToken(text, "}"));
    if (pBlank) {
        *pBlank = static_cast<BYTE>(blank);
    }
    return size;
}

bool CBodyInfo::IsType2X(const _stBODYINFO* r) {
    return r && r->byProgramIdx >= 15 && r->byProgramIdx <= 18;
}
bool CBodyInfo::IsType31(const _stBODYINFO* r) {
    return r && (r->byProgramIdx == 19 || r->byProgramIdx == 20);
}
bool CBodyInfo::IsType8(BYTE programIdx) {
    return programIdx == 21;
}
bool CBodyInfo::IsType26(const _stBODYINFO* r) {
    return r && r->byProgramIdx >= 22 && r->byProgramIdx <= 26;
}

// The owner deletes the record only at return, after the temporaries below have freed each
// sub-array, so the record's pointers stay readable while they are freed.
void CBodyInfo::ReleaseBodyInfo(_stBODYINFO* record) {
    if (!record) {
        return;
    }
    std::unique_ptr<_stBODYINFO> owner(record);
    if (record->pPartialLockAry) {
        std::unique_ptr<_stPARTIALLOCK[]>(record->pPartialLockAry->pPartialLock);
        std::unique_ptr<_stPARTIALLOCKARY>{record->pPartialLockAry};
    }
    if (record->pIgnoreAry) {
        std::unique_ptr<_stIGNORE[]>(record->pIgnoreAry->pIgnore);
        std::unique_ptr<_stIGNOREARY>{record->pIgnoreAry};
    }
    std::unique_ptr<DWORD[]>(record->stPackList.pdwPackList);
    std::unique_ptr<DWORD[]>(record->stLDOPackList.pdwPackList);
}

// Takes ownership of record. The previous current record is released unless it is the same
// pointer, since freeing it would free the record being installed. The ISP data is cleared and
// filled only when both pointers are non-null.
void CBodyInfo::SetCurBodyInfo(_stBODYINFO* record, _stISPDATA* isp) {
    if (m_pCurBody != record) {
        ReleaseBodyInfo(m_pCurBody);
    }
    m_pCurBody = record;
    if (record && isp) {
        *isp = _stISPDATA{};
        devdb::CopyText(isp->cISIPName, record->cISPName);
    }
}

// Returns a new record that the caller owns and frees through ReleaseBodyInfo, or null for an
// empty line or a type code of 0x200 or more. On that early return, rec frees the half-filled
// record, which owns no arrays yet.
_stBODYINFO* CBodyInfo::GetOneBodyInfoEx(const std::string& line, const std::filesystem::path& ini) {
    if (line.empty()) {
        return nullptr;
    }
    // make_unique value-initializes, so every field starts at zero: lists that no section fills
    // keep count 0 and a null pointer.
    std::unique_ptr<_stBODYINFO> rec = std::make_unique<_stBODYINFO>();
    _stBODYINFO* r = rec.get();
    std::string rest = line;
    // Each call consumes one field, so the order of the next() calls below is the field order.
    // Adding or dropping one call shifts every later field.
    const auto next = [&rest]() { return devdb::GetToken(rest, ","); };

    const std::string name = next();
    devdb::CopyText(r->szBody, name);
    const DWORD code = String2Data(next());
    if (code >= 0x200) {
        return nullptr; // listed, but this program cannot describe it
    }
    r->nBodyType = BodyTypeFromCode(code);
    r->nPID = String2Data(next());
    r->nOID = String2Data(next());
    r->nAddrOfCode = String2Data(next());
    r->nSizeOfCode = String2Data(next());
    r->nAddrOfOpt = String2Data(next());
    r->nSizeOfOpt = String2Data(next());
    r->nAddrOfData = String2Data(next());
    r->nSizeOfData = ParseDataSize(next(), &r->byDataNULL);
    r->nAddrOfVoice = String2Data(next());
    r->bHasMXICFlash = r->nAddrOfVoice == MXIC_FLASH_ADDRESS;
    r->nSizeOfVoice = String2Data(next());
    r->nLockProAddr = String2Data(next());
    r->nLockProMask = String2Data(next());
    r->nLockDatAddr = String2Data(next());
    r->nLockDatMask = String2Data(next());

    // The partial-lock array always exists, empty when the IC has none.
    GetPartialLockInfo(r, ReadValue("PartialLock", name, ini));

    next(); // field 16: read by the converter
    r->bReset = String2Data(next()) != 0;
    next(); // field 18
    std::string eeKey = next();
    // A key that reads as 0 uses [EEData] entry "1".
    if (String2Data(eeKey) == 0) {
        eeKey = "1";
    }
    {
        std::string ee = ReadValue("EEData", eeKey, ini);
        // The entry's third field is the data page and its fourth the erase page, each cut to its
        // low byte, so 0x140 keeps 0x40.
        devdb::GetToken(ee, ",");
        devdb::GetToken(ee, ",");
        r->dwDataPage = String2Data(devdb::GetToken(ee, ",")) & 0xFF;
        r->dwErasePage = String2Data(devdb::GetToken(ee, ",")) & 0xFF;
    }

    const std::string progKey = next();
    // The same field is both the stored index and the key of the [Programming] entry, whose first
    // three fields fill stProgramming.
    r->byProgramIdx = static_cast<BYTE>(String2Data(progKey));
    {
        std::string prog = ReadValue("Programming", progKey, ini);
        r->stProgramming.wDataClk = static_cast<WORD>(String2Data(devdb::GetToken(prog, ",")));
        r->stProgramming.wAddrClk = static_cast<WORD>(String2Data(devdb::GetToken(prog, ",")));
        r->stProgramming.wAddrShift = static_cast<WORD>(String2Data(devdb::GetToken(prog, ",")));
    }

    r->byPowerOnIdx = static_cast<BYTE>(String2Data(next()));
    const std::string timeKey = next();
    r->m_nTimeTableIndex = static_cast<INT>(String2Data(timeKey));
    {
        std::string tt = ReadValue("TimeTable", timeKey, ini);
        // Timetable fields 0 to 13 are skipped. Field 14 is hex and gives bProgMode from its
        // lowest bit. Fields 15 to 21 are then skipped, and field 22 is the voltage.
        for (int i = 0; i < 14; ++i) {
            devdb::GetToken(tt, ",");
        }
        r->bProgMode = HexNoPrefix(devdb::GetToken(tt, ",")) & 1;
        for (int i = 15; i < 22; ++i) {
            devdb::GetToken(tt, ",");
        }
        r->wProgramVDD = VoltageWord(devdb::GetToken(tt, ","));
    }

    r->byPROMWidth = static_cast<BYTE>(String2Data(next()));
    r->byAvaiableProgMode = static_cast<BYTE>(String2Data(next()));
    r->byPowerOnReset = String2Data(next()) != 0;
    r->byNoDetectIC = String2Data(next()) != 0;
    next(); // field 27: the converter's property flags
    // The low byte is the program set, and bit 4 turns on the LDO pin list: 0x13 gives set 0x13
    // with the LDO list on.
    const DWORD setA = String2Data(next());
    r->byProgramSet = static_cast<BYTE>(setA);
    r->bEnableLDO = (setA >> 4) & 1;
    r->dwCustomizedFWVersion = String2Data(next());
    m_host.GetOFWFromNFW(r->dwCustomizedFWVersion, r->dwCustomizedFWVersion);
    // Bit 3 gives bDetect12BitOID, bits 4 and 5 give byMTPCheckID (0 to 3), bit 6 gives
    // bForceLockAfterProgram and bit 7 gives bHideCode. For example, 0xC8 sets bits 3, 6 and 7 and
    // leaves the check id at 0.
    const DWORD flags = String2Data(next());
    r->bForceLockAfterProgram = (flags >> 6) & 1;
    r->bDetect12BitOID = (flags >> 3) & 1;
    r->byMTPCheckID = static_cast<BYTE>((flags >> 4) & 3);
    r->bHideCode = (flags >> 7) & 1;
    devdb::CopyText(r->szVersion, next());

    const std::string ignore = ReadValue("Ignore", name, ini);
    if (!ignore.empty()) {
        GetIgnore(r, ignore);
    }
    ParseTrimRC(r, ReadValue("Trim_RC", name, ini));
    // The LDO list is read only when bit 4 of the program set is on and the IC has an entry;
    // otherwise it stays empty.
    if (r->bEnableLDO) {
        const std::string ldo = ReadValue("LDOBodyPinConfig", name, ini);
        if (!ldo.empty()) {
            GetLDOPinConfig(r, ldo);
        }
    }
    const std::string pins = ReadValue("BodyPinConfig", name, ini);
    if (!pins.empty()) {
        GetPinConfig(r, pins, ini);
    }
    // An [ISPData] entry is "size,name": the first field gives byISPBLSize, and the trimmed rest
    // gives the ISP name.
    std::string isp = ReadValue("ISPData", name, ini);
    if (!isp.empty()) {
        r->bISPType7 = 1;
        r->byISPBLSize = static_cast<BYTE>(String2Data(devdb::GetToken(isp, ",")));
        devdb::CopyText(r->cISPName, devdb::Trim(isp));
    }
    return rec.release();
}

// Returns the line whose first field matches name regardless of case, or an empty string. With the
// cache, an empty key returns at once without scanning. Only a key whose line names another IC
// falls back to the body1 to bodyN scan.
std::string CBodyInfo::FindBodyLine(const std::string& name, const char* section,
                                    const std::filesystem::path& ini, bool useCache) {
    if (useCache) {
        const std::string key = FindCurrentMCUFromINI(name);
        if (key.empty()) {
            return {};
        }
        std::string line = ReadValue(section, key, ini);
        if (devdb::EqualsNoCase(devdb::FirstField(line), name)) {
            return line;
        }
        // A cached key that names another IC: fall back to the scan.
    }
    const DWORD n = devdb::BoundedCount(ReadValue(section, "count", ini), section, "body", ini);
    for (DWORD i = 1; i <= n; ++i) {
        std::string line = ReadValue(section, "body" + std::to_string(i), ini);
        if (devdb::EqualsNoCase(devdb::FirstField(line), name)) {
            return line;
        }
    }
    return {};
}

// Searches [Body] of the decoded driver first, using the cache only in console mode, then
// [OtherChip] of the other file without the cache. A driver that fails to decode ends the search
// with null. The inner scope closes the first decoded copy before the second one opens.
_stBODYINFO* CBodyInfo::GetOneBodyInfoEx(const std::string& name) {
    // The decoded copies are this call's own and change under nobody's hands: each is
    // checked against the disk at its first key, not at each of the dozens read.
    const platform::ProfileReadBatch batch;
    {
        DecodedIni work(m_host.DriverPathName());
        if (!work.Ok()) {
            return nullptr;
        }
        const std::string line = FindBodyLine(name, "Body", work.Path(), IsConsoleMode());
        if (!line.empty()) {
            return GetOneBodyInfoEx(line, work.Path());
        }
    }
    if (m_host.OtherPathName().empty()) {
        return nullptr;
    }
    DecodedIni work(m_host.OtherPathName());
    if (!work.Ok()) {
        return nullptr;
    }
    const std::string line = FindBodyLine(name, "OtherChip", work.Path(), false);
    return line.empty() ? nullptr : GetOneBodyInfoEx(line, work.Path());
}

// With bBase, the matched base record is returned through void*. With bCur, the current record is
// returned as it is, without being compared to the match. Otherwise a new full record is returned,
// which the caller owns. pbOldFile is written only in the old-file case and is left alone
// otherwise.
void* CBodyInfo::GetBodyInfoFromIDEx(DWORD pid, DWORD oid, int bBase, int bCur, int* pbOldFile) {
    // Several ICs may share an option id: the exact pair decides, in driver order;
    // only when no IC has both is the file one made for an older description.
    _stBODYINFOBASE* match = nullptr;
    bool oidKnown = false;
    for (const auto& entry : m_mBodyIDMap) {
        if (entry.base->nOID != oid) {
            continue;
        }
        oidKnown = true;
        if (entry.base->nPID == pid) {
            match = entry.base.get();
            break;
        }
    }
    if (!match) {
        if (oidKnown && pbOldFile) {
            *pbOldFile = 1;
        }
        return nullptr;
    }
    if (bBase) {
        return match;
    }
    if (bCur) {
        return m_pCurBody;
    }
    return GetOneBodyInfoEx(std::string(match->szBody));
}
