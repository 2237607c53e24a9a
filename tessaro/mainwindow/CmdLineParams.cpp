// The console commands' parameter reader and ROM ranges.
#include "tessaro/mainwindow/CmdLineParams.h"

#include "common/ConsoleParams.h"
#include "common/DriverText.h"
#include "common/HexDigit.h"
#include "common/TypedNumber.h"
#include "platform/nocase.h"
#include "writer/protocol/WriterProtocol.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace cmdline {

namespace {

// A name's position is the kind's index into stRomRange; names are matched without regard to case
// and used in messages.
constexpr std::array<const char*, 4> kKindNames = {"Program", "Option", "Data", "Voice"};
// Page size for the page-erase alignment and the partial-lock table's page numbers.
constexpr DWORD kPageWords = 256;
// Alignment unit of a partial Voice range on MXIC flash.
constexpr DWORD kMxicVoiceUnit = 0x10000;
// The map holds 32 two-byte words; only the low byte of each is written.
constexpr std::size_t kLockMapWords = 32;
// 64 hex digits, which is 32 bytes.
constexpr std::size_t kMaxWriteDigits = 64;
// Every write block is at least this long, zero past the value.
constexpr std::size_t kMinWriterBlock = 64;
// The writer writes Program ROM 8 bytes (4 words) at a time: a shorter value
// would leave it words the user never named.
constexpr DWORD kProgramWriteUnit = 8;

char Upper(char c) {
    // Passed through unsigned char so a negative char is never handed to toupper.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Format(const char* format, unsigned value) {
    // One unsigned value into 160 bytes; a longer text is truncated.
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// `kind` must be 0 to 3.
std::string NoKindText(int kind) {
    return std::string("The MCU type in writer has no ") + kKindNames[static_cast<std::size_t>(kind)] +
           " ROM !";
}

bool IsMultiple(DWORD value, DWORD unit) {
    // A unit of 0 sets no rule: every value counts as a multiple.
    return unit == 0 || value % unit == 0;
}

void Put24(std::vector<BYTE>& out, DWORD value) {
    // Low 24 bits, least significant first: 0x012345 gives 45 23 01; higher bits are dropped.
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value >> 16));
}

} // namespace

// The parameter letter of each op; any other op gets 0.
char OpSign(int op) {
    switch (op) {
    case OP_ERASE:
        return 'E';
    case OP_BLANK:
        return 'B';
    case OP_PROGRAM:
        return 'P';
    case OP_VERIFY:
        return 'V';
    case OP_LOCK:
        return 'L';
    case OP_SPECIAL_DATA:
        return 'U';
    default:
        return 0;
    }
}

// ---- the parameter reader -------------------------------------------------------------

ParamLine::ParamLine(std::string_view text) {
    const std::size_t n = text.size();
    const std::vector<std::size_t> starts = consoleparams::KeyPositions(text);
    // Text before the first key is kept as the lead and counts as left over in Rest.
    m_lead = drivertext::Trim(text.substr(0, starts.empty() ? n : starts.front()));
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t begin = starts[k];
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : n;
        Param p;
        // The letter follows the key mark; `raw` keeps the whole piece for Rest. "/F a.otp /B2"
        // gives F="a.otp" and B="2".
        p.letter = Upper(text[begin + 1]);
        p.raw = drivertext::Trim(text.substr(begin, end - begin));
        p.value = drivertext::Trim(text.substr(begin + 2, end - begin - 2));
        m_params.push_back(std::move(p));
    }
}

// Returns the first untaken parameter with that letter, ignoring case, and marks it taken; a
// duplicate waits for the next call and otherwise shows up in Rest.
std::optional<std::string> ParamLine::Take(char letter) {
    for (Param& p : m_params) {
        if (!p.taken && p.letter == Upper(letter)) {
            p.taken = true;
            return p.value;
        }
    }
    return std::nullopt;
}

bool ParamLine::Has(char letter) const {
    // Only looks: nothing is marked taken.
    return std::any_of(m_params.begin(), m_params.end(),
                       [&](const Param& p) { return !p.taken && p.letter == Upper(letter); });
}

std::string ParamLine::Rest() const {
    // The lead and every untaken piece, joined by single blanks; empty when everything was taken.
    std::string rest = m_lead;
    for (const Param& p : m_params) {
        if (!p.taken) {
            if (!rest.empty()) {
                rest += ' ';
            }
            rest += p.raw;
        }
    }
    return rest;
}

std::string InvalidParameterText(const std::string& rest) {
    return "Invalid parameter : \"" + rest + "\" !";
}

std::optional<int> ParseWriterNumber(const std::optional<std::string>& value) {
    // Absent gives 1; "" and "0" also give 1; "12" gives 12; "1000", "-1" or "x" are refused.
    if (!value) {
        return 1;
    }
    const std::string digits = drivertext::Trim(*value);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // More digits than any writer count can have: refused, never wrapped round.
    if (digits.size() > 3) {
        return std::nullopt;
    }
    const int number = digits.empty() ? 0 : std::stoi(digits);
    return number == 0 ? 1 : number;
}

std::string ReadNumber(std::string_view typed, std::string_view field, std::string_view owner, DWORD& value) {
    // The value is set even when refused.
    const typednumber::Number n = typednumber::Read(typed);
    value = n.value;
    return typednumber::Refusal(n, typed, field, owner);
}

std::string ReadSwitch(std::string_view typed, const SwitchRule& rule, DWORD& value) {
    const typednumber::Number n = typednumber::Read(typed);
    value = n.value;
    if (std::string error = typednumber::Refusal(n, typed, rule.field, rule.owner); !error.empty()) {
        return error;
    }
    // A number past 32 bits is always refused; one past `last` is refused only without mapsLarger.
    // With a last of 1 and mapsLarger set, "5" passes as 5.
    if (n.fault == typednumber::Fault::kTooLarge || (n.value > rule.last && !rule.mapsLarger)) {
        return std::string("The ") + rule.field + " \"" + drivertext::Trim(typed) + "\" of " + rule.owner +
               " must be " + rule.values + " !";
    }
    return {};
}

// 0 for any index outside the four kinds.
DWORD KindSize(const _stBODYINFO& ic, int kind) {
    switch (kind) {
    case KIND_PROGRAM:
        return ic.nSizeOfCode;
    case KIND_OPTION:
        return ic.nSizeOfOpt;
    case KIND_DATA:
        return ic.nSizeOfData;
    case KIND_VOICE:
        return ic.nSizeOfVoice;
    default:
        return 0;
    }
}

DWORD ProgrammingUnit(const _stBODYINFO& ic) {
    // wDataClk 32 gives 8; with wDataClk 0 and wAddrShift 2 it is also 8; both 0 give 0, which
    // IsMultiple accepts for any value.
    return ic.stProgramming.wDataClk != 0 ? ic.stProgramming.wDataClk / 4u : ic.stProgramming.wAddrShift * 4u;
}

// ---- ranges -----------------------------------------------------------------------------

std::string CheckOp(int op, const _stBODYINFO* ic) {
    // No IC refuses every op.
    if (ic == nullptr) {
        return "Please download file firstly!";
    }
    const DWORD type = ic->nBodyType;
    switch (op) {
    case OP_ERASE:
        // Erase is refused on these four body types unless the IC has MXIC flash; ops without a
        // case always pass.
        if ((type == BODY_TYPE_OTP || type == BODY_TYPE_MEMORY2 || type == BODY_TYPE_RFID ||
             type == BODY_TYPE_PTIMER) &&
            !ic->bHasMXICFlash) {
            return "This MCU can't support Erase !";
        }
        return {};
    case OP_BLANK:
        if (type == BODY_TYPE_MEMORY || type == BODY_TYPE_MEMORY2) {
            return "This IC can't support BlankCheck !";
        }
        return {};
    case OP_LOCK:
        if (type == BODY_TYPE_MEMORY || type == BODY_TYPE_MEMORY2 || type == BODY_TYPE_RFID) {
            return "This MCU can't support Lock !";
        }
        return {};
    default:
        return {};
    }
}

std::string ParseROMRange(std::string_view value, const _stBODYINFO* ic, _CMD_RANGE& range) {
    if (ic == nullptr) {
        return "Please download file firstly!";
    }
    // Set at once, so even a refused range counts as named.
    range.bHasSet = 1;
    const std::string text = drivertext::Trim(value);
    if (text.empty()) {
        // The per-kind ranges are left as the caller reset them; the whole ROM is meant.
        range.bIsAllROM = 1;
        return {};
    }
    std::size_t pos = 0;
    // `<=` lets the last item after the final comma be read; a trailing comma gives an empty item,
    // refused as an unknown type.
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string item = drivertext::Trim(std::string_view(text).substr(pos, comma - pos));
        pos = comma + 1;
        const std::size_t eq = item.find('=');
        const std::string word = drivertext::Trim(std::string_view(item).substr(0, eq));
        const auto found = std::find_if(kKindNames.begin(), kKindNames.end(),
                                        [&](const char* name) { return platform::EqualNoCase(word, name); });
        if (found == kKindNames.end()) {
            return "Error ROM type \"" + word + "\" ! (Program, Option, Data or Voice)";
        }
        _CMD_ROM_RANGE& kind = range.stRomRange[static_cast<std::size_t>(found - kKindNames.begin())];
        // A kind named twice keeps only its last item.
        kind = {};
        kind.bHasSet = 1;
        if (eq == std::string::npos) {
            // "Voice" without "=" covers the whole kind.
            kind.bIsRangeAll = 1;
            continue;
        }
        const std::string bounds = item.substr(eq + 1);
        const std::size_t dash = bounds.find('-');
        const std::string start = drivertext::Trim(std::string_view(bounds).substr(0, dash));
        const std::string end = dash == std::string::npos
                                    ? std::string()
                                    : drivertext::Trim(std::string_view(bounds).substr(dash + 1));
        const char* kindName = *found;
        // No dash leaves the end empty, so "Program=100" is refused.
        if (start.empty() || end.empty()) {
            return "Invalid range definition \"" + drivertext::Trim(bounds) + "\" of " + kindName +
                   " ! (StartAddress-EndAddress)";
        }
        if (std::string error = ReadNumber(start, "start address", kindName, kind.dwStart); !error.empty()) {
            return error;
        }
        if (std::string error = ReadNumber(end, "end address", kindName, kind.dwEnd); !error.empty()) {
            return error;
        }
    }
    // Checked after every item is read, so the final settings meet the size.
    for (int k = 0; k < 4; ++k) {
        _CMD_ROM_RANGE& kind = range.stRomRange[static_cast<std::size_t>(k)];
        if (!kind.bHasSet) {
            continue;
        }
        const DWORD size = KindSize(*ic, k);
        if (size == 0) {
            return NoKindText(k) + " (MCU:" + ic->szBody + ")";
        }
        if (kind.bIsRangeAll) {
            kind.dwStart = 0;
            kind.dwEnd = size - 1;
        } else if (kind.dwEnd > size - 1 || kind.dwStart > kind.dwEnd) {
            return Format("Specified range is invalid ! (it must between 0h ~ %Xh)", size - 1);
        }
    }
    return {};
}

std::string AdvancedCheckRange(int op, const _stBODYINFO* ic, const _CMD_RANGE& range) {
    if (ic == nullptr) {
        return "Please download file firstly!";
    }
    const bool mxic = ic->bHasMXICFlash != 0;
    for (int k = 0; k < 4; ++k) {
        const _CMD_ROM_RANGE& kind = range.stRomRange[static_cast<std::size_t>(k)];
        if (!kind.bHasSet) {
            continue;
        }
        // On an OTP body with MXIC flash only Voice may be erased.
        if (op == OP_ERASE && ic->nBodyType == BODY_TYPE_OTP && mxic && k != KIND_VOICE) {
            return "This MCU only support Voice ROM erase !";
        }
        const bool partial = !kind.bIsRangeAll;
        // Inclusive length; a whole kind is not checked against units.
        const DWORD length = kind.dwEnd - kind.dwStart + 1;
        switch (k) {
        case KIND_PROGRAM: {
            // Lock and whole ranges skip the alignment rules for Program.
            if (op == OP_LOCK || !partial) {
                break;
            }
            // On MTP2 or QZ20M8, start 0x100 with length 0x200 passes a partial erase; start 0x80
            // is refused.
            if (op == OP_ERASE &&
                (ic->nBodyType == BODY_TYPE_MTP2 || platform::EqualNoCase(ic->szBody, "QZ20M8")) &&
                (!IsMultiple(kind.dwStart, kPageWords) || !IsMultiple(length, kPageWords))) {
                return "This MCU can only support page erase (start address and range must be the multiple "
                       "of 256 words) !";
            }
            const DWORD unit = ProgrammingUnit(*ic);
            if (!IsMultiple(kind.dwStart, unit) || !IsMultiple(length, unit)) {
                return Format(
                    "The specified Program ROM start address or range must be the multiple of %Xh words",
                    unit);
            }
            break;
        }
        case KIND_OPTION:
            // Option is never locked and never written in part.
            if (op == OP_LOCK) {
                return "Option ROM can't be locked !";
            }
            if (partial) {
                return "Option ROM doesn't support partial programming !";
            }
            break;
        case KIND_DATA:
            // Data is never written in part, though it may be locked.
            if (partial) {
                return "Data ROM doesn't support partial programming !";
            }
            break;
        default: { // Voice
            // Voice is erased only on MXIC flash and never locked.
            if (op == OP_ERASE && !mxic) {
                return "Voice ROM can't be erased !";
            }
            if (op == OP_LOCK) {
                return "Voice ROM can't be locked !";
            }
            const DWORD unit = mxic ? kMxicVoiceUnit : ProgrammingUnit(*ic);
            // Only partial Voice ranges meet the unit, 0x10000 on MXIC flash and otherwise the
            // programming unit.
            if (partial && (!IsMultiple(kind.dwStart, unit) || !IsMultiple(length, unit))) {
                return Format(
                    "The specified Voice ROM start address or range must be the multiple of %Xh bytes", unit);
            }
            break;
        }
        }
        if (op == OP_ERASE) {
            // Erase page alignment is checked here too, so the refusal comes before any writer
            // call.
            ErasePages pages;
            if (std::string error = ErasePagesOf(kind, KindSize(*ic, k), pages); !error.empty()) {
                return error;
            }
        }
    }
    return {};
}

void ConvertAllRangeTable(int op, const _stBODYINFO& ic, _CMD_RANGE& range) {
    const bool mxic = ic.bHasMXICFlash != 0;
    // OTP with MXIC flash erases Voice alone.
    const bool voiceOnly = op == OP_ERASE && ic.nBodyType == BODY_TYPE_OTP && mxic;
    std::array<bool, 4> wanted{};
    // Voice is added when it exists, not for a lock, and for an erase only on MXIC flash.
    wanted[KIND_VOICE] = ic.nSizeOfVoice != 0 && op != OP_LOCK && (op != OP_ERASE || mxic);
    if (!voiceOnly) {
        // Program and Data are added for every op; Option never for a lock.
        wanted[KIND_PROGRAM] = ic.nSizeOfCode != 0;
        wanted[KIND_OPTION] = ic.nSizeOfOpt != 0 && op != OP_LOCK;
        wanted[KIND_DATA] = ic.nSizeOfData != 0;
    }
    for (int k = 0; k < 4; ++k) {
        _CMD_ROM_RANGE& kind = range.stRomRange[static_cast<std::size_t>(k)];
        // A kind counts only when its size is not 0, so size-1 never wraps; kinds the user named
        // keep their ranges.
        if (!wanted[static_cast<std::size_t>(k)] || kind.bHasSet) {
            continue;
        }
        // An added kind covers all of itself, so an erase sends its real page count.
        kind = {1, 1, 0, KindSize(ic, k) - 1};
    }
}

std::string ErasePagesOf(const _CMD_ROM_RANGE& kind, DWORD kindSize, ErasePages& pages) {
    constexpr DWORD page = writer::kErasePageElements;
    // An exclusive end such as 0x400 allows dividing by the page size directly.
    const DWORD end = kind.dwEnd + 1; // exclusive
    // A range reaching the area's end may stop mid-page.
    const bool toAreaEnd = end >= kindSize;
    if (kind.dwStart % page != 0 || (end % page != 0 && !toAreaEnd) || kind.dwEnd < kind.dwStart) {
        return Format("Erase works in whole pages: the start address and the end of the range must be "
                      "multiples of %Xh (or the range must reach the end of the area) !",
                      page);
    }
    pages.first = kind.dwStart / page;
    // Counted rounding up: with pages of 0x100 and an area of 0x450, 0x400-0x44F gives first 4,
    // count 1; 0x200-0x3FF gives first 2, count 2.
    pages.count = (end + page - 1) / page - pages.first;
    return {};
}

std::string MakeLockMap(const _CMD_RANGE& range, const _stBODYINFO& ic, std::span<BYTE, 64> map) {
    // Cleared first, so only bits of this range are sent.
    std::fill(map.begin(), map.end(), BYTE{0});
    auto orWord = [&](DWORD word, DWORD bits) {
        if (word < kLockMapWords) { // a driver's word outside the map is skipped, never written past it
            // The low 8 bits of the mask are ORed into the word's low byte; the high byte stays 0.
            map[2 * word] = static_cast<BYTE>(map[2 * word] | (bits & 0xFF));
        }
    };
    const _CMD_ROM_RANGE& program = range.stRomRange[KIND_PROGRAM];
    // A whole Program range uses the IC's single lock word and mask.
    if (program.bHasSet && program.bIsRangeAll) {
        orWord(ic.nLockProAddr, ic.nLockProMask);
    } else if (program.bHasSet) {
        DWORD lockStart = 0;
        DWORD lockEnd = 0;
        bool first = true;
        const _stPARTIALLOCKARY* table = ic.pPartialLockAry;
        const DWORD count = table != nullptr && table->pPartialLock != nullptr ? table->dwCount : 0;
        // Entries are walked in order: those ending before the start are skipped, then every entry
        // up to the one reaching the end adds its bit.
        for (DWORD i = 0; i < count; ++i) {
            const _stPARTIALLOCK& entry = table->pPartialLock[i];
            const DWORD last = entry.dwLastPage * kPageWords + kPageWords - 1;
            if (last < program.dwStart) {
                continue;
            }
            // A bit number of 8 or more adds nothing.
            if (entry.byBit < 8) {
                orWord(entry.byAddrOffset, 1u << entry.byBit);
            }
            if (first) {
                // The first overlapping entry fixes the start the range must match.
                lockStart = entry.dwFirstPage * kPageWords;
                first = false;
            }
            // If no entry reaches the end, lockEnd stays 0 and the range is refused.
            if (last >= program.dwEnd) {
                lockEnd = last;
                break;
            }
        }
        if (count == 0) {
            return "This MCU can't support partial lock (it has no partial lock table) !";
        }
        // The range must match the entries exactly: with pages 0-3 and 4-7, 0x400-0x7FF passes,
        // while 0x500-0x7FF is told 400h-7FFh.
        if (program.dwStart != lockStart || program.dwEnd != lockEnd) {
            char text[120];
            std::snprintf(text, sizeof text, "Valid partial lock range for specified range is %Xh-%Xh",
                          lockStart, lockEnd);
            return text;
        }
    }
    if (range.stRomRange[KIND_DATA].bHasSet) {
        // A named Data range adds the Data lock word whether it is whole or not.
        orWord(ic.nLockDatAddr, ic.nLockDatMask);
    }
    // A map with no bit would lock nothing, so it is refused.
    if (std::all_of(map.begin(), map.end(), [](BYTE b) { return b == 0; })) {
        return "The specified range has no lock bit on this MCU, nothing would be locked !";
    }
    return {};
}

std::string GetBlankProgramVerifyRange(std::span<const _CMD_RANGE, OP_COUNT> ranges, _CMD_RANGE& merged) {
    merged = {};
    const _CMD_RANGE* explicitRange = nullptr;
    bool whole = false;
    // Blank, program and verify share one range: any number may be the whole ROM, but at most one
    // may name ranges.
    for (int op : {OP_BLANK, OP_PROGRAM, OP_VERIFY}) {
        const _CMD_RANGE& r = ranges[static_cast<std::size_t>(op)];
        if (!r.bHasSet) {
            continue;
        }
        if (r.bIsAllROM) {
            whole = true;
        } else if (explicitRange != nullptr) {
            // Two explicit ranges are refused even when equal.
            return "The range of blank/program/verify is redefinition !";
        } else {
            explicitRange = &r;
        }
    }
    // An explicit range wins over whole-ROM entries: /B with /P Program=0-FF checks Program 0-FF
    // for both.
    if (explicitRange != nullptr) {
        merged = *explicitRange;
    } else if (whole) {
        merged.bHasSet = 1;
        merged.bIsAllROM = 1;
    }
    return {};
}

std::string ConvertRomRangeToSmartProgram(std::span<const _CMD_RANGE, OP_COUNT> ranges, const _stBODYINFO& ic,
                                          _LAST_OPERATION& set) {
    _CMD_RANGE merged;
    if (std::string error = GetBlankProgramVerifyRange(ranges, merged); !error.empty()) {
        return error;
    }
    // The special-data flag survives the Clear, since SendOperationSet sets it before calling.
    const int specialData = set.bCheckSpecialData;
    set.Clear();
    set.bCheckSpecialData = specialData;
    for (int op = 0; op < OP_COUNT; ++op) {
        if (!ranges[static_cast<std::size_t>(op)].bHasSet) {
            continue;
        }
        // Erase and lock keep their own ranges; the other three use the merged one.
        _CMD_RANGE range = (op == OP_ERASE || op == OP_LOCK) ? ranges[static_cast<std::size_t>(op)] : merged;
        if (range.bIsAllROM) {
            ConvertAllRangeTable(op, ic, range);
        }
        // Blank and verify set only their own bSel; their kind flags go into set.Program.
        _OPERATION& target = op == OP_ERASE ? set.Erase : op == OP_LOCK ? set.Lock : set.Program;
        if (op == OP_BLANK) {
            set.BlankCheck.bSel = 1;
        } else if (op == OP_VERIFY) {
            set.Verify.bSel = 1;
        } else {
            target.bSel = 1;
        }
        const _CMD_ROM_RANGE& program = range.stRomRange[KIND_PROGRAM];
        if (program.bHasSet) {
            target.bCheckProgram = 1;
            // A partial Program range turns on iCod and stores its bytes.
            if (!program.bIsRangeAll) {
                target.iCod = 1;
                if (op == OP_LOCK) {
                    std::array<BYTE, 64> map{};
                    if (std::string error = MakeLockMap(range, ic, map); !error.empty()) {
                        return error;
                    }
                    // A partial lock stores the 64-byte map instead of addresses.
                    target.pbyProgram.assign(map.begin(), map.end());
                } else if (target.pbyProgram.empty()) {
                    // Seven bytes, a 1 then start and end: 0x100-0x1FF gives 01 00 01 00 FF 01 00.
                    target.pbyProgram = {1};
                    Put24(target.pbyProgram, program.dwStart);
                    Put24(target.pbyProgram, program.dwEnd);
                }
            }
        }
        if (range.stRomRange[KIND_OPTION].bHasSet) {
            target.bCheckOption = 1;
        }
        if (range.stRomRange[KIND_DATA].bHasSet) {
            target.bCheckData = 1;
        }
        const _CMD_ROM_RANGE& voice = range.stRomRange[KIND_VOICE];
        if (voice.bHasSet) {
            target.bCheckVoice = 1;
            if (!voice.bIsRangeAll) {
                target.iVoc = 1;
                // Voice bytes follow the same form as Program.
                if (target.pbyVoice.empty()) {
                    target.pbyVoice = {1};
                    Put24(target.pbyVoice, voice.dwStart);
                    Put24(target.pbyVoice, voice.dwEnd);
                }
            }
        }
    }
    return {};
}

// ---- write IC ---------------------------------------------------------------------------

std::string ParseWriteIC(std::string_view value, const _stBODYINFO* ic, WriteIcRequest& request) {
    // Reset first, so a refusal leaves no earlier request.
    request = {};
    if (ic == nullptr) {
        return "Please download file firstly!";
    }
    const std::string text = drivertext::Trim(value);
    const std::size_t eq = text.find('=');
    const std::string kindWord = drivertext::Trim(std::string_view(text).substr(0, eq));
    DWORD size = 0;
    // Only Program and Data are accepted, ignoring case.
    if (platform::EqualNoCase(kindWord, "program")) {
        request.kind = KIND_PROGRAM;
        size = ic->nSizeOfCode;
        if (size == 0) {
            return NoKindText(KIND_PROGRAM);
        }
    } else if (platform::EqualNoCase(kindWord, "data")) {
        request.kind = KIND_DATA;
        size = ic->nSizeOfData;
        if (size == 0) {
            return NoKindText(KIND_DATA);
        }
    } else {
        return "Error ROM type \"" + kindWord +
               "\" or specified ROM type is not supported ! (Program or Data)";
    }
    const char* kindName = kKindNames[static_cast<std::size_t>(request.kind)];
    // Without "=" the address is empty, which ReadNumber refuses.
    const std::string rest = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    const std::size_t colon = rest.find(':');
    const std::string address = drivertext::Trim(std::string_view(rest).substr(0, colon));
    const std::string typedValue =
        colon == std::string::npos ? std::string() : drivertext::Trim(rest.substr(colon + 1));
    if (std::string error = ReadNumber(address, "address", kindName, request.address); !error.empty()) {
        return error;
    }
    if (typedValue.empty()) {
        return std::string("The value of ") + kindName + " is missing ! (" + kindName +
               "=StartAddress:Valueh)";
    }
    // The value is a hexadecimal number with its mark, whose bytes reach the chip
    // least significant first: any other character would invent bytes.
    std::string_view digits = typedValue;
    // Exactly one mark is needed: "0x1234" and "1234h" pass; "0x1234h" and "1234" are refused.
    const bool prefixed = digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (prefixed) {
        digits.remove_prefix(2);
    }
    const bool suffixed = !digits.empty() && (digits.back() == 'h' || digits.back() == 'H');
    if (suffixed) {
        digits.remove_suffix(1);
    }
    if (prefixed == suffixed || digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return quillon::IsHexDigit(c); })) {
        return "The value \"" + typedValue + "\" of " + kindName +
               " must be hexadecimal: hex digits and an \"h\" after them !";
    }
    // 64 digits make 32 bytes, the longest value.
    if (digits.size() > kMaxWriteDigits) {
        return "The specified value must be less than 16-words length !";
    }
    // The value is a number: an odd count of digits leaves its first digit alone as
    // the last byte, as "24959h" is 02 49 59.
    const DWORD bytes = static_cast<DWORD>((digits.size() + 1) / 2);
    // The range comes first: a number past 32 bits reads as the largest address, which
    // is no multiple of 4, and the user must learn it is out of the ROM.
    if (request.address > size - 1) {
        return Format("The specified range is invalid (it must between 0h ~ %Xh)", size - 1);
    }
    if (request.address % 4 != 0) {
        return "The start address must be the multiple of 4 !";
    }
    // Program counts two bytes per element, Data one: at Program address 0xFFC of a 0x1000-element
    // ROM, 16 digits make 8 bytes, 4 elements, ending exactly at the size.
    const DWORD elements = request.kind == KIND_PROGRAM ? (bytes + 1) / 2 : bytes;
    if (request.address + elements > size) {
        return "The specified data is out of ROM range";
    }
    // Program needs 16, 32, 48 or 64 digits.
    if (request.kind == KIND_PROGRAM && bytes % kProgramWriteUnit != 0) {
        char unit[128];
        std::snprintf(unit, sizeof unit,
                      "The value for Program ROM must be a multiple of %u words (%u hex digits) !",
                      kProgramWriteUnit / 2, kProgramWriteUnit * 2);
        return unit;
    }
    request.length = bytes;
    // Zero past the value's length up to the 64-byte floor.
    request.block.assign(std::max<std::size_t>(kMinWriterBlock, request.length), 0);
    // The value is written least significant byte first: its last two digits first.
    for (std::size_t out = 0; out < bytes; ++out) {
        // Each byte takes two digits from the right; the first digit alone fills the last byte.
        // "24959h" gives 59 49 02 in the block.
        const std::size_t low = digits.size() - 1 - 2 * out;
        const int high = low > 0 ? quillon::HexDigitValue(digits[low - 1]) : 0;
        request.block[out] = static_cast<BYTE>(high * 16 + quillon::HexDigitValue(digits[low]));
    }
    return {};
}

// ---- checksum report --------------------------------------------------------------------

std::string ChecksumReportLine(std::span<const BYTE> block, bool type20or21) {
    // Bytes past the block read as 0.
    auto byteAt = [&](std::size_t i) -> unsigned { return i < block.size() ? block[i] : 0u; };
    char line[128];
    if (type20or21) {
        // The short form: type from the low 2 bits of byte 6, checksum from byte 2 with byte 4 as
        // its high byte.
        std::snprintf(line, sizeof line, "Type=%u;Checksum=%04XH;VerifyCode=N/A\r\n", byteAt(6) & 3u,
                      byteAt(2) | (byteAt(4) << 8));
        return line;
    }
    // Words are little-endian byte pairs; h takes bits 8 to 13 of a word.
    auto word = [&](std::size_t n) { return byteAt(2 * n) | (byteAt(2 * n + 1) << 8); };
    auto h = [&](std::size_t n) { return (word(n) >> 8) & 0x3Fu; };
    const unsigned type = (word(20) >> 10) & 3u;
    // Sixteen bits: bits 8-9 of word 20 on top, then h(21), h(22), and bits 12-13 of word 23 at
    // the bottom.
    const unsigned checksum =
        ((word(20) >> 8) & 3u) << 14 | h(21) << 8 | h(22) << 2 | ((word(23) >> 12) & 3u);
    // Bits 8-11 of word 23, then h(24) and h(25).
    const unsigned verify = ((word(23) >> 8) & 0xFu) << 12 | h(24) << 6 | h(25);
    const unsigned ident = h(26) << 18 | h(27) << 12 | h(28) << 6 | h(29);
    // Both fields all ones give this text without a line end.
    if (checksum == 0xFFFF && verify == 0xFFFF) {
        return "no checksum";
    }
    int n =
        std::snprintf(line, sizeof line, "Type=%u;Checksum=%04XH;VerifyCode=%04XH", type, checksum, verify);
    // The 24-bit ident is split into three signed bytes for the choice of form.
    const auto b2 = static_cast<signed char>(ident >> 16);
    const auto b1 = static_cast<signed char>(ident >> 8);
    const auto b0 = static_cast<signed char>(ident);
    if (ident == 0) {
        // nothing more
    } else if (b2 < 0x30 && b1 < 0x30 && b0 < 0x1E) {
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ";FW=FW: %X%X%X",
                           static_cast<unsigned>(static_cast<BYTE>(b2)),
                           static_cast<unsigned>(static_cast<BYTE>(b1)),
                           static_cast<unsigned>(static_cast<BYTE>(b0)));
    } else {
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ";Identify=%c%c%c", b2, b1,
                           b0);
    }
    // Every report line but "no checksum" ends in CRLF.
    return std::string(line) + "\r\n";
}

std::vector<std::string> SplitFileList(std::string_view value) {
    std::vector<std::string> files;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (char c : value) {
        if (c == '"') {
            // Quotes are dropped and only switch blanks off; a pair "" still yields an empty name.
            quoted = !quoted;
            any = true;
        } else if (!quoted && IsBlank(c)) {
            // A blank outside quotes ends a name; runs of blanks give no empty names. `a.otp "b
            // c.otp"` gives two names.
            if (any) {
                files.push_back(current);
            }
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // An unclosed quote runs to the end and still yields its name.
    if (any) {
        files.push_back(current);
    }
    return files;
}

} // namespace cmdline
