// Partial lock groups, ignore lists, RC and LDO trim, the blank-option test and
// the analog value of a package family.
#include "tessaro/core/BodyInfo.h"

#include "cfgcodec/DecodedIni.h"
#include "common/ByteOrder.h"
#include "tessaro/core/DriverText.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using cfgcodec::DecodedIni;
using devdb::GetToken;
using devdb::ReadValue;
using devdb::String2Data;
using quillon::PutLe16;
using quillon::PutLe24;

namespace {

// Program-index classes that carry their own reserved option words.
bool HasOwnReservedWords(const _stBODYINFO* r) {
    // Any one of the four class tests is enough; GetIgnore appends kReservedWords only when all
    // four are false.
    return CBodyInfo::IsType2X(r) || CBodyInfo::IsType31(r) || CBodyInfo::IsType26(r) ||
           CBodyInfo::IsType8(r->byProgramIdx);
}

// Five fixed ignore entries that follow the driver's own pairs for records whose class carries no
// reserved words of its own.
constexpr _stIGNORE kReservedWords[] = {
    {0x10, 0xFFFF}, {0x11, 0xFFFF}, {0x12, 0xFFFF}, {0x13, 0xFFFF}, {0x14, 0x00FF},
};

// One trim slot of the LDO record (14 bytes): the voltage, its tolerance, then the
// trim field's place twice, 0x20 above the option address and at it.
void PutTrimSlot(BYTE* p, DWORD voltage, DWORD tolerancePerMille, DWORD fieldAddr, DWORD mask) {
    BYTE size = 0, shift = 0;
    // size and shift describe the lowest run of set bits in the mask's low byte; a zero mask
    // leaves both 0.
    CBodyInfo::MaskToShiftAndSize(mask, size, shift);
    PutLe16(p, voltage);
    // The tolerance is per mille of the voltage: a voltage of 3300 with 50 stores 165.
    PutLe16(p + 2, voltage * tolerancePerMille / 1000);
    // The same field address is written twice, first raised by 0x20 and then as given, each
    // followed by the same size and shift bytes.
    PutLe24(p + 4, fieldAddr + 0x20);
    p[7] = size;
    p[8] = shift;
    PutLe24(p + 9, fieldAddr);
    p[12] = size;
    p[13] = shift;
}

} // namespace

// Counts closing braces only, so "2.3{4-6},5.0{7}" gives 2 groups.
DWORD CBodyInfo::GetPartialLockGroupCount(const std::string& value) {
    // Every group ends with "}", the last one included.
    return static_cast<DWORD>(std::count(value.begin(), value.end(), '}'));
}

DWORD CBodyInfo::GetPartialLockInfo(_stBODYINFO* record, std::string value) {
    // The brace count caps the loop; parsing stops at the first group that lacks its offset, bit
    // or page text, and only the groups before it are kept.
    const DWORD announced = GetPartialLockGroupCount(value);
    std::vector<_stPARTIALLOCK> groups;
    groups.reserve(announced);
    for (DWORD g = 0; g < announced; ++g) {
        // A group reads "offset.bit{pages}": "2.3{4-6}" gives offset 2, bit 3 and pages 4 to 6.
        const std::string offset = GetToken(value, ".");
        const std::string bit = GetToken(value, "{");
        std::string pages = GetToken(value, "}");
        // Drops the comma between groups so the next offset token starts at its digits.
        if (!value.empty() && value.front() == ',') {
            value.erase(0, 1);
        }
        if (offset.empty() || bit.empty() || pages.empty()) {
            break;
        }
        _stPARTIALLOCK lock{};
        lock.byAddrOffset = static_cast<BYTE>(String2Data(offset));
        lock.byBit = static_cast<WORD>(String2Data(bit));
        // A range sets both ends, and a range missing either end stops parsing; a single page "5"
        // makes the first and last page both 5.
        if (pages.find('-') != std::string::npos) {
            const std::string first = GetToken(pages, "-");
            if (first.empty() || pages.empty()) {
                break;
            }
            lock.dwFirstPage = String2Data(first);
            lock.dwLastPage = String2Data(pages);
        } else {
            lock.dwLastPage = lock.dwFirstPage = String2Data(pages);
        }
        groups.push_back(lock);
    }
    // The record holds one array at a time, so any earlier array and its items are freed before
    // the new one is attached.
    if (record->pPartialLockAry) {
        std::unique_ptr<_stPARTIALLOCK[]>(record->pPartialLockAry->pPartialLock);
        std::unique_ptr<_stPARTIALLOCKARY>{record->pPartialLockAry};
    }
    // An array is attached even when no group parsed; it then has a count of zero and no item
    // array is assigned.
    auto ary = std::make_unique<_stPARTIALLOCKARY>();
    ary->dwCount = static_cast<DWORD>(groups.size());
    if (!groups.empty()) {
        auto items = std::make_unique<_stPARTIALLOCK[]>(groups.size());
        std::copy(groups.begin(), groups.end(), items.get());
        ary->pPartialLock = items.release();
    }
    record->pPartialLockAry = ary.release();
    return record->pPartialLockAry->dwCount;
}

DWORD CBodyInfo::GetIgnoreGroupCount(const std::string& value) {
    const auto commas = static_cast<DWORD>(std::count(value.begin(), value.end(), ','));
    // Each pair is two comma-separated numbers: "1,0xFF,2,0x0F" has 3 commas, giving (3+1)/2 = 2
    // pairs; an odd count of numbers rounds up to one more pair.
    return (commas + 1) / 2;
}

void CBodyInfo::GetIgnore(_stBODYINFO* record, std::string value) {
    const DWORD pairs = GetIgnoreGroupCount(value);
    // True when the record's class lacks reserved words of its own; the five kReservedWords
    // entries then go after the driver's pairs.
    const bool reserved = !HasOwnReservedWords(record);
    const DWORD total = pairs + (reserved ? static_cast<DWORD>(std::size(kReservedWords)) : 0);
    auto items = std::make_unique<_stIGNORE[]>(total);
    for (DWORD i = 0; i < pairs; ++i) {
        items[i].wOffset = static_cast<WORD>(String2Data(GetToken(value, ",")));
        items[i].wMask = static_cast<WORD>(String2Data(GetToken(value, ",")));
    }
    if (reserved) {
        std::copy(std::begin(kReservedWords), std::end(kReservedWords), items.get() + pairs);
    }
    // Any earlier ignore array and its items are freed before the new one replaces it.
    if (record->pIgnoreAry) {
        std::unique_ptr<_stIGNORE[]>(record->pIgnoreAry->pIgnore);
        std::unique_ptr<_stIGNOREARY>{record->pIgnoreAry};
    }
    auto ary = std::make_unique<_stIGNOREARY>();
    ary->dwCount = total;
    ary->pIgnore = items.release();
    record->pIgnoreAry = ary.release();
}

// Without a brace the whole value is returned and the value is emptied. Otherwise the text inside
// the first balanced brace pair is returned and the value keeps only what follows it: "8{1{2}}x"
// returns "1{2}" and leaves "x". An unclosed brace returns everything after it.
std::string CBodyInfo::GetBrace(std::string& value) {
    const std::size_t open = value.find('{');
    if (open == std::string::npos) {
        std::string all;
        all.swap(value);
        return all;
    }
    int depth = 0;
    for (std::size_t i = open; i < value.size(); ++i) {
        if (value[i] == '{') {
            ++depth;
        } else if (value[i] == '}' && --depth == 0) {
            std::string inner = value.substr(open + 1, i - open - 1);
            value.erase(0, i + 1);
            return inner;
        }
    }
    std::string inner = value.substr(open + 1);
    value.clear();
    return inner;
}

DWORD CBodyInfo::GetDivider(std::string& value) {
    value = devdb::Trim(value);
    const std::size_t brace = value.find('{');
    const std::size_t comma = value.find(',');
    // A comma before any brace means a plain number token. "16{2,4},7" instead returns 16, skips
    // the braced part and the comma, and leaves "7".
    if (brace == std::string::npos || (comma != std::string::npos && comma < brace)) {
        return String2Data(GetToken(value, ","));
    }
    const DWORD divider = String2Data(value.substr(0, brace));
    GetBrace(value);
    const std::size_t keep = value.find_first_not_of(", \t");
    value.erase(0, keep == std::string::npos ? value.size() : keep);
    return divider;
}

void CBodyInfo::ParseTrimRC(_stBODYINFO* r, std::string v) {
    if (devdb::Trim(v).empty()) {
        return;
    }
    // First group: oscillator selection, not kept here.
    GetToken(v, ".");
    GetToken(v, "{");
    GetToken(v, "}");
    GetToken(v, ",");
    // Second group: frequency selection; its first value group names the R and C trim codes.
    GetToken(v, ".");
    GetToken(v, "{");
    std::string group = GetToken(v, "}");
    GetToken(v, ",");
    // Four values of the frequency group are skipped, so the next two dotted pairs are the R and C
    // trim address and mask.
    for (int i = 0; i < 4; ++i) {
        GetToken(group, ",");
    }
    r->wRProgramAddr = static_cast<WORD>(String2Data(GetToken(group, ".")));
    r->wRMask = static_cast<WORD>(String2Data(GetToken(group, ",")));
    r->wCProgramAddr = static_cast<WORD>(String2Data(GetToken(group, ".")));
    r->wCMask = static_cast<WORD>(String2Data(GetToken(group, ",")));

    GetToken(v, ","); // calibration mode
    GetDivider(v);    // oscillator frequency, with its optional divider selection
    // Seven more fields are skipped to reach the VDD address and mask.
    for (int i = 0; i < 7; ++i) {
        GetToken(v, ",");
    }
    r->wProgramVDDAddr = static_cast<WORD>(String2Data(GetToken(v, ".")));
    r->wProgramVDDMask = static_cast<WORD>(String2Data(GetToken(v, ",")));
    // After the next dotted token, a brace that opens before the next comma holds the trim voltage
    // text; without a closing brace the rest of the value is taken.
    GetToken(v, ".");
    const std::size_t open = v.find('{');
    const std::size_t comma = v.find(',');
    if (open != std::string::npos && comma != std::string::npos && open < comma) {
        const std::size_t close = v.find('}', open);
        devdb::CopyText(r->szTrimVolt, v.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                                     : close - open - 1));
    }
}

// Only the low 8 bits count. shift is the lowest set bit and size the length of the run of set
// bits from there: 0x38 gives shift 3 and size 3, and 0x05 gives shift 0 and size 1.
void CBodyInfo::MaskToShiftAndSize(DWORD mask, BYTE& size, BYTE& shift) {
    mask &= 0xFF;
    shift = 0;
    size = 0;
    if (mask == 0) {
        return;
    }
    while (!((mask >> shift) & 1)) {
        ++shift;
    }
    while (shift + size < 8 && ((mask >> (shift + size)) & 1)) {
        ++size;
    }
}

// Reads the entry six from the end of the current ignore list; when GetIgnore appended the five
// reserved entries, this is the last pair from the driver. With no current record or fewer than
// six entries, address and mask stay as passed.
void CBodyInfo::GetBlMaskAndAddr(WORD& address, WORD& mask) const {
    const _stIGNOREARY* ary = m_pCurBody ? m_pCurBody->pIgnoreAry : nullptr;
    if (!ary || ary->dwCount < 6) {
        return;
    }
    const _stIGNORE& e = ary->pIgnore[ary->dwCount - 6];
    address = e.wOffset;
    mask = e.wMask;
}

// Returns 0 without a decodable driver and 1 without a current IC. Otherwise every [Ignore] pair's
// mask must find only clear bits in the option word at its offset.
int CBodyInfo::CheckBlankOptionIgnore(std::span<const WORD> optionWords) {
    const std::string driver = GetNewestDriver(DRV_KIND_MCU, m_host.GetProgramFolder());
    if (driver.empty()) {
        return 0;
    }
    DecodedIni work(driver);
    if (!work.Ok()) {
        return 0;
    }
    if (!m_pCurBody) {
        return 1;
    }
    std::string value = ReadValue("Ignore", m_pCurBody->szBody, work.Path());
    while (!devdb::Trim(value).empty()) {
        // Offset and mask are cut to their low byte, so the high byte of an option word is never
        // tested.
        const DWORD offset = String2Data(GetToken(value, ",")) & 0xFF;
        const DWORD mask = String2Data(GetToken(value, ",")) & 0xFF;
        if (offset == 0x1F) {
            continue; // the word that holds the writer's own marks
        }
        if (offset >= optionWords.size()) {
            return 0; // an ignored word the file does not hold cannot be shown blank
        }
        if (optionWords[offset] & mask) {
            return 0;
        }
    }
    return 1;
}

// entry is cleared first and filled even when bEnableLDO is not 1; the result is true only when
// the entry is non-empty and bEnableLDO is exactly 1.
int CBodyInfo::HasTrimLDO(std::string& entry) {
    entry.clear();
    DecodedIni work(m_host.DriverPathName());
    if (!work.Ok() || !m_pCurBody) {
        return 0;
    }
    entry = ReadValue("Trim_LDO", m_pCurBody->szBody, work.Path());
    return !entry.empty() && m_pCurBody->bEnableLDO == 1;
}

int CBodyInfo::GetTrimLDO(std::string entry, std::span<BYTE, TRIM_LDO_RECORD_SIZE> record, BYTE rCodeBit,
                          std::span<const BYTE> optionBytes) {
    // Without a current IC the option address is taken as 0.
    const DWORD optAddr = m_pCurBody ? m_pCurBody->nAddrOfOpt : 0;
    std::fill(record.begin(), record.end(), BYTE{0});
    BYTE* b = record.data();
    // The header holds the record size, the flags with bit 0 always set, the option address plus
    // 0x40, and then 1.
    b[0] = static_cast<BYTE>(TRIM_LDO_RECORD_SIZE);
    b[1] = static_cast<BYTE>(rCodeBit | 1);
    PutLe24(b + 2, optAddr + 0x40);
    b[5] = 1;
    const DWORD a = String2Data(GetToken(entry, "."));
    // Select offsets up to 0x1F sit 0x20 higher: a = 3 writes optAddr+0x23, and a = 0x25 writes
    // optAddr+0x25.
    PutLe24(b + 6, optAddr + a + (a <= 0x1F ? 0x20 : 0));
    const DWORD selMask = String2Data(GetToken(entry, "{"));
    b[9] = static_cast<BYTE>(selMask);
    if (a >= optionBytes.size()) {
        m_host.Warn("[Trim_LDO] select byte " + std::to_string(a) + " lies outside the option data");
        std::fill(record.begin(), record.end(), BYTE{0});
        return 0;
    }
    // select is compared unshifted with the group number, so a mask of 0x0C and an option byte of
    // 0x04 select group 4.
    const DWORD select = optionBytes[a] & selMask;

    std::string groups = GetToken(entry, "},");
    DWORD hexField2 = 0;
    std::size_t tail = 10;
    bool selected = false;
    for (DWORD g = 0; !devdb::Trim(groups).empty(); ++g) {
        // The slot bytes are cleared on each pass, so only the last group parsed (the selected one
        // on success) stays in the record.
        std::fill(b + 10, b + TRIM_LDO_RECORD_SIZE, BYTE{0});
        const DWORD f1 = String2Data(GetToken(groups, ","));
        const std::string f2 = GetToken(groups, ",");
        const DWORD f3 = String2Data(GetToken(groups, ","));
        const DWORD f4 = String2Data(GetToken(groups, "."));
        const DWORD f5 = String2Data(GetToken(groups, ","));
        const DWORD f6 = String2Data(GetToken(groups, ","));
        const DWORD f7 = String2Data(GetToken(groups, "."));
        const DWORD f8 = String2Data(GetToken(groups, ","));
        // The second field is read twice: as decimal times ten for the slot voltage, and as hex
        // for the two nibbles of the trailer. "33" gives a voltage of 330 and the nibbles 3 and 3.
        const DWORD v = static_cast<DWORD>(std::strtoul(f2.c_str(), nullptr, 10)) * 10;
        hexField2 = static_cast<DWORD>(std::strtoul(f2.c_str(), nullptr, 16));
        b[10] = static_cast<BYTE>(f1);
        PutTrimSlot(b + 11, v, f3, optAddr + f4, f5);
        PutTrimSlot(b + 25, v, f6, optAddr + f7, f8);
        tail = 39;
        if (g == select) {
            selected = true;
            break;
        }
    }
    // tail stays 10 only when the group text is empty; the trailer then follows the header
    // directly and no warning is given.
    if (tail == 39 && !selected) {
        // The option selects a level the driver does not describe: no record rather than a wrong one.
        m_host.Warn("[Trim_LDO] of " + std::string(m_pCurBody ? m_pCurBody->szBody : "") + " has no group " +
                    std::to_string(select));
        std::fill(record.begin(), record.end(), BYTE{0});
        return 0;
    }
    b[tail] = static_cast<BYTE>(String2Data(GetToken(entry, ",")));
    b[tail + 1] = static_cast<BYTE>(String2Data(GetToken(entry, ",")));
    std::string volts = GetToken(entry, ",");
    // "5.1" stores 1 at tail+2 and 5 at tail+3, the part after the dot first.
    const DWORD before = String2Data(GetToken(volts, "."));
    b[tail + 2] = static_cast<BYTE>(String2Data(volts));
    b[tail + 3] = static_cast<BYTE>(before);
    b[tail + 4] = static_cast<BYTE>(hexField2 & 0x0F);
    b[tail + 5] = static_cast<BYTE>(hexField2 >> 4);
    // The bytes up to tail+5 are summed, and the stored word makes that sum plus the word 0 modulo
    // 0x10000: a sum of 0x1234 stores 0xEDCC.
    DWORD sum = 0;
    for (std::size_t i = 0; i < tail + 6; ++i) {
        sum += b[i];
    }
    PutLe16(b + tail + 6, (0x10000 - (sum & 0xFFFF)) & 0xFFFF);
    return 1;
}

// Names that start with ICP, in any case, keep everything before "("; others keep the part before
// "-" without its leading digits: "28SOP-300" gives "SOP", and an all-digit part gives an empty
// string.
std::string CBodyInfo::PackageFamily(const std::string& packageName) {
    if (packageName.size() >= 3 && devdb::EqualsNoCase(std::string_view(packageName).substr(0, 3), "ICP")) {
        return packageName.substr(0, packageName.find('('));
    }
    std::string family = packageName.substr(0, packageName.find('-'));
    const std::size_t letter = family.find_first_not_of("0123456789");
    return letter == std::string::npos ? std::string() : family.substr(letter);
}

BYTE CBodyInfo::GetAnVal(const std::string& packageName) {
    DecodedIni work(m_host.DriverPathName());
    if (!work.Ok() || !m_pCurBody) {
        return 0;
    }
    // The first field of the IC's row list is skipped, and the rest are row numbers into
    // [LDOPinConfigTable]; the first row whose second field names the package wins.
    std::string rows = ReadValue("LDOBodyPinConfig", m_pCurBody->szBody, work.Path());
    GetToken(rows, ",");
    std::string row;
    bool found = false;
    while (!devdb::Trim(rows).empty()) {
        // The row number as a number: "0x3" and "3" name the same row.
        const DWORD n = String2Data(GetToken(rows, ","));
        row = ReadValue("LDOPinConfigTable", "config" + std::to_string(n), work.Path());
        GetToken(row, ",");
        if (devdb::EqualsNoCase(GetToken(row, ","), packageName)) {
            found = true;
            break;
        }
    }
    if (!found) {
        return 0;
    }
    bool marker = false;
    DWORD index = 0;
    while (!devdb::Trim(row).empty()) {
        const std::string field = GetToken(row, ",");
        // Compared as exact text, so the marker must be written in this case; the field after it
        // is a zero-based index into the package family's [DPToAN] list.
        if (field == "0xFB00") {
            index = String2Data(GetToken(row, ","));
            marker = true;
            break;
        }
    }
    if (!marker) {
        return 0;
    }
    std::string values = ReadValue("DPToAN", PackageFamily(packageName), work.Path());
    std::string field;
    // An index of 2 reads three tokens and keeps the third; a shorter list gives 0.
    for (DWORD i = 0; i <= index; ++i) {
        if (devdb::Trim(values).empty()) {
            return 0;
        }
        field = GetToken(values, ",");
    }
    return static_cast<BYTE>(String2Data(field));
}
