/*
 * Keeps the editable state of the user-data entries, up to kEntries of them, and converts between
 * that state and a _SPECIAL_DATA. The constructor builds the data-field list and checksum-area
 * list from the IC's body info. ShowOperation matches stored records against those lists, so it
 * must run after construction. The Set and Choose methods change one entry at a time, and Enables
 * says which controls follow from that state. CheckUserInput gathers every fault into one text,
 * and it can also refill expression values. SaveOperation then builds a fresh structure from the
 * entries, records sealed, and replaces the caller's copy only when every entry converts.
 */
#include "tessaro/settings/UserDataEditor.h"

#include "common/ByteOrder.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/Calculator.h"
#include "tessaro/settings/DigitText.h"
#include "tessaro/settings/SpecialData.h"
#include "tessaro/settings/TypedField.h"
#include "tessaro/settings/UserDataText.h"
#include "writer/protocol/UserData.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace userdata {
namespace {

using namespace writer::userdata;

// String-table texts the check collects (ids 2, 46, 48, 49, 50, 100).
constexpr char kTextOverflow[] = "- The total groups of preload and expression is overflow (Maximum:";
constexpr char kTextStart[] = "- Value of \"Start Address\" must be between ";
constexpr char kTextSumRange[] = "- Value of \"Address of Sum\" must be between 0 ~ ";
constexpr char kTextSumOrder[] =
    "- End address must be larger than or equal to the start address in \"Address of Sum\"";
constexpr char kTextNoPreload[] = "- No preload file";
constexpr char kTextNoSeed[] = "- No seed value or group number";
// CheckNSeed appends the largest seed the entry's length allows, e.g. " 255" for length 1.
constexpr char kTextSeed[] = "Value of \"N\" must be between 0 -";
// ShowOperation returns this as a warning when any stored record has type REC_EXPRESSION, because
// such a record is shown as "N+1".
constexpr char kTextType2[] = "Now only support \"N+1\" and \"N-1\" expression !";
// The text form's own faults, shared so both forms refuse alike.
constexpr char kTextLength[] = "- Value of \"Length\" must be between 1 ~ 4";
constexpr char kTextLongName[] = "- The preload file name is longer than 199 characters";
constexpr char kTextNotCounter[] = "- Only the expressions N+k and N-k (k from 0 to 255) can be saved";

// Indexed by entry number; used to head each entry's faults in CheckUserInput and to prefix
// SaveOperation's errors.
constexpr std::array<const char*, kEntries> kEntryNames{"First", "Second", "Third"};
// Byte budget for the header, the records, the expression blocks, two more bytes and four bytes
// per value, checked at the end of CheckUserInput.
constexpr std::size_t kMaxGroup = 16384;
// The size of one preload-name slot; a name is accepted only when it is shorter than this, which
// leaves at least one byte after it.
constexpr std::size_t kNameRoom = std::tuple_size_v<decltype(_SPECIAL_DATA::szPreload)::value_type>;

// The first two items are always offered; PackItems adds the last two only for word-wide programs
// outside EEData.
const std::array<PackItem, 4> kPacks{{
    {"Binary - Byte", kPackBinary | kPackByte},
    {"BCD - Byte", kPackBcd | kPackByte},
    {"Binary - Word", kPackBinary | kPackWord},
    {"BCD - Word", kPackBcd | kPackWord},
}};

// Callers with one value get 0 as the unused second argument; output longer than the 64-byte
// buffer is cut by snprintf.
std::string Format(const char* fmt, unsigned a, unsigned b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The editor's fields take bare digits.
std::optional<std::uint64_t> Parse(const std::string& text, int base) {
    // Text that is not digits of the base gives nothing, and callers treat that as a missing
    // value.
    return settingstext::ParseDigits(text, base, 16);
}

// Empty or unreadable text becomes 0, and larger values keep only their low 32 bits.
DWORD Hex(const std::string& text) {
    return static_cast<DWORD>(Parse(text, 16).value_or(0) & 0xFFFFFFFF);
}

// Only 1 to 4 are accepted, so "0", "5" and "" all give nothing.
std::optional<int> LengthOf(const std::string& text) {
    const auto v = Parse(text, 10);
    if (!v || *v < 1 || *v > 4)
        return std::nullopt;
    return static_cast<int>(*v);
}

// A counter expression: {record type, step}; nothing for any other text.
std::optional<std::pair<BYTE, BYTE>> CounterOf(const std::string& exp) {
    // "N+1" and "N-1" map to the plain record types with step 0, and other steps map to the step
    // types. For example, "N-7" gives {REC_COUNT_DOWN_STEP, 7} and "N+256" gives nothing.
    if (exp == "N+1")
        return std::pair<BYTE, BYTE>{REC_COUNT_UP, 0};
    if (exp == "N-1")
        return std::pair<BYTE, BYTE>{REC_COUNT_DOWN, 0};
    // At least one character must follow the sign, so "N+" alone is refused.
    if (exp.size() < 3 || exp[0] != 'N' || (exp[1] != '+' && exp[1] != '-'))
        return std::nullopt;
    const auto step = Parse(exp.substr(2), 10);
    if (!step || *step > 255)
        return std::nullopt;
    return std::pair<BYTE, BYTE>{exp[1] == '+' ? REC_COUNT_UP_STEP : REC_COUNT_DOWN_STEP,
                                 static_cast<BYTE>(*step)};
}

// An empty text counts as plain: such expressions need no extra expression block in the size sum,
// and they leave Enables.record off.
bool IsPlainCounter(const std::string& exp) {
    return exp.empty() || exp == "N+1" || exp == "N-1";
}

// The checksum covers the first kRecSum record bytes, so it must be taken after every other field
// is set.
void Seal(_SP_RECORD& r) {
    const auto b = smart::RecordBytes(r);
    r.byCheckSum = Sum8Complement(std::span<const BYTE>(b).first(kRecSum));
}

// Stops at the first zero byte, or takes the whole span when none is present.
std::string CString(std::span<const char> text) {
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

} // namespace

// Any length outside 1 to 4 gives 0.
DWORD LargestSeed(int length) {
    switch (length) {
    case 1:
        return 0xFF;
    case 2:
        return 0xFFFF;
    case 3:
        return 0xFFFFFF;
    case 4:
        return 0xFFFFFFFF;
    default:
        return 0;
    }
}

// With no IC there are no fields or sum areas. Memory bodies get one Data field and one DROM area
// (ROM type 4 with MXIC flash, else 3), and they return before m_wordPacks is set.
CSpecialDataModel::CSpecialDataModel(EditorContext ctx) : m_ctx(std::move(ctx)) {
    const _stBODYINFO* ic = m_ctx.ic;
    if (ic == nullptr)
        return;
    if (ic->nBodyType == BODY_TYPE_MEMORY || ic->nBodyType == BODY_TYPE_MEMORY2) {
        m_fields.push_back({FieldKind::Data, "Data", RomIndex(3)});
        m_sumAreas.push_back({"DROM", static_cast<BYTE>(ic->bHasMXICFlash ? 4 : 3)});
        return;
    }
    if (ic->nSizeOfCode != 0) {
        m_fields.push_back({FieldKind::Program, "Program", RomIndex(1)});
        m_sumAreas.push_back({"PROM", 1});
    }
    if (ic->nSizeOfData != 0)
        m_fields.push_back({FieldKind::EEData, "EEData", 2});
    if (ic->nSizeOfVoice != 0)
        m_sumAreas.push_back({ic->bHasMXICFlash ? "DROM" : "VROM", 4});
    m_wordPacks = ic->byPROMWidth == 16;
}

// Without a translator the English text is used as is.
std::string CSpecialDataModel::T(const std::string& english) const {
    return m_ctx.Translate ? m_ctx.Translate(english) : english;
}

// Without a mapper the ROM type itself is used as the index.
BYTE CSpecialDataModel::RomIndex(BYTE romType) const {
    return m_ctx.GetROMIndex ? m_ctx.GetROMIndex(romType) : romType;
}

// A field index outside the list, such as -1, counts as not EEData.
bool CSpecialDataModel::FieldIsEEData(int k) const {
    const int f = Entry(k).field;
    return f >= 0 && f < static_cast<int>(m_fields.size()) &&
           m_fields[static_cast<std::size_t>(f)].kind == FieldKind::EEData;
}

// Byte packs are always offered; word packs are offered only for 16-bit program width when the
// entry's field is not EEData.
std::vector<PackItem> CSpecialDataModel::PackItems(int k) const {
    std::vector<PackItem> items(kPacks.begin(), kPacks.begin() + 2);
    if (m_wordPacks && !FieldIsEEData(k))
        items.insert(items.end(), kPacks.begin() + 2, kPacks.end());
    return items;
}

// A stored pack that is not in the current list falls back to item 0.
int CSpecialDataModel::PackIndexOf(int k, BYTE pack) const {
    const auto items = PackItems(k);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].byPack == pack)
            return static_cast<int>(i);
    return 0;
}

// Entry 0 is always loaded, while a later entry with an empty record is left unused. A byDataSize
// of 24 shows length "3", and 0 is clamped up to "1".
std::vector<std::pair<std::string, std::string>> CSpecialDataModel::ShowOperation(const _SPECIAL_DATA& sp) {
    bool type2 = false;
    for (int k = 0; k < kEntries; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        const _SP_RECORD& r = sp.spRecord[slot];
        EntryState e;
        e.length = std::to_string(std::clamp(r.byDataSize / 8, 1, 4));
        if (k > 0 && r.byRecType == REC_EMPTY) {
            m_entries[slot] = std::move(e);
            continue;
        }
        e.inUse = true;
        // The item whose area is the stored one: the list depends on the IC, so
        // its position says nothing.
        e.field = m_fields.empty() ? -1 : 0;
        // Fields are matched by data type; if none match, the first field is kept.
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].byDataType == r.byDataType) {
                e.field = static_cast<int>(i);
                break;
            }
        }
        // The offset is three bytes, low byte first, shown as hex.
        e.offset = Format("%X", quillon::Le24(r.byOffset));
        e.checkEmpty = r.byCheckHighByte != 0;
        const BYTE* params = r.byReserved;
        switch (r.byRecType) {
        case REC_PRELOAD:
            e.source = kSourcePreload;
            e.preloadName = CString(sp.szPreload[slot]);
            break;
        case REC_COUNT_UP:
        case REC_COUNT_DOWN:
        case REC_COUNT_UP_STEP:
        case REC_COUNT_DOWN_STEP: {
            e.source = kSourceExpression;
            // The seed is four bytes at the start of the parameters, low byte first.
            e.seed = std::to_string(quillon::Le32(params));
            // The step byte sits at kRecStep minus kRecParams within the parameters.
            const unsigned step = params[kRecStep - kRecParams];
            e.expression = r.byRecType == REC_COUNT_UP        ? "N+1"
                           : r.byRecType == REC_COUNT_DOWN    ? "N-1"
                           : r.byRecType == REC_COUNT_UP_STEP ? "N+" + std::to_string(step)
                                                              : "N-" + std::to_string(step);
            break;
        }
        case REC_EXPRESSION:
            e.source = kSourceExpression;
            e.expression = "N+1";
            // For this record type the seed is read from the expression start offset instead.
            e.seed = std::to_string(quillon::Le32(params + (kRecExprStart - kRecParams)));
            type2 = true;
            break;
        default:
            // An unknown record type shows entry 0 as an expression, while later entries are in
            // use with no source.
            e.source = k == 0 ? kSourceExpression : kSourceNone;
            break;
        }
        m_entries[slot] = std::move(e);
        // This is set after the entry is stored, because PackIndexOf reads this entry's field
        // through FieldIsEEData.
        m_entries[slot].pack = PackIndexOf(k, r.byPack);
        // The declared length is clamped to the buffer actually held.
        const std::size_t stored = std::min<std::size_t>(sp.wDataLens[slot], sp.pbyDataBuf[slot].size());
        if (stored != 0)
            m_entries[slot].values = RealDataToLocalData(
                std::span<const BYTE>(sp.pbyDataBuf[slot]).first(stored), r.byDataSize / 8);
    }
    // The result is either empty or one pair of message and caption.
    if (!type2)
        return {};
    return {{T(kTextType2), T("Warning")}};
}

EntryEnables CSpecialDataModel::Enables(int k) const {
    const EntryState& e = Entry(k);
    EntryEnables en;
    // Entry 1's box is enabled only while entry 2 is unused, and entry 2's only while entry 1 is
    // used; entry 0 has none. Entries are therefore turned on in order and off in reverse.
    en.checkBox = k == 1 ? !Entry(2).inUse : k == 2 ? Entry(1).inUse : false;
    en.setting = e.inUse;
    en.preload = e.inUse && e.source == kSourcePreload;
    en.expression = e.inUse && e.source == kSourceExpression;
    en.record = en.expression && !IsPlainCounter(e.expression);
    en.sum = e.inUse && e.source == kSourceSum;
    return en;
}

// Field, pack and source are kept; sum area and unit become -1, meaning no selection.
void CSpecialDataModel::ClearSource(int k) {
    EntryState& e = MutableEntry(k);
    e.preloadName.clear();
    e.expression.clear();
    e.postfix.clear();
    e.seed.clear();
    e.count.clear();
    e.sumStart.clear();
    e.sumEnd.clear();
    e.sumArea = e.sumUnit = -1;
    e.length = "1"; // the spin's reset: position 0 is below its range
    e.values.clear();
}

// Field and pack are reset to -1, while source, seed and sums are kept.
void CSpecialDataModel::ClearSetting(int k) {
    EntryState& e = MutableEntry(k);
    e.field = e.pack = -1;
    e.offset.clear();
    e.length = "1";
    e.checkEmpty = false;
    e.expression.clear();
    e.postfix.clear();
    e.values.clear();
}

void CSpecialDataModel::Defaults(int k) {
    EntryState& e = MutableEntry(k);
    e.field = m_fields.empty() ? -1 : 0;
    e.pack = 0;
    e.offset = "0";
    e.length = "1";
    e.checkEmpty = false;
}

// Entry 0 and out-of-range indexes are ignored. ChooseSource runs after Defaults and resets length
// to "1" again; pack is set once more afterwards.
void CSpecialDataModel::SetInUse(int k, bool inUse) {
    if (k <= 0 || k >= kEntries)
        return;
    if (inUse) {
        Defaults(k);
        MutableEntry(k).inUse = true;
        ChooseSource(k, kSourceExpression);
        MutableEntry(k).pack = 0;
        return;
    }
    ClearSource(k);
    ClearSetting(k);
    MutableEntry(k).inUse = false;
    MutableEntry(k).source = kSourceNone;
}

// The pack list depends on the field, so the choice goes back to item 0.
void CSpecialDataModel::SetField(int k, int index) {
    MutableEntry(k).field = index;
    MutableEntry(k).pack = 0;
}

// Every source starts from a cleared entry. An expression starts as "N+1" with seed 1 and count 0,
// and a sum starts with the first area, unit 0 and both addresses 0.
void CSpecialDataModel::ChooseSource(int k, int source) {
    ClearSource(k);
    EntryState& e = MutableEntry(k);
    e.source = source;
    switch (source) {
    case kSourceExpression:
        e.expression = "N+1";
        e.seed = "1";
        e.count = "0";
        break;
    case kSourceSum:
        e.sumArea = m_sumAreas.empty() ? -1 : 0;
        e.sumUnit = 0;
        e.sumStart = e.sumEnd = "0";
        break;
    default:
        break;
    }
}

// A typed expression drops any postfix from an earlier calculator result.
void CSpecialDataModel::SetExpression(int k, const std::string& expression) {
    MutableEntry(k).expression = expression;
    MutableEntry(k).postfix.clear();
}

// Plain counters need no postfix, so theirs is dropped.
void CSpecialDataModel::SetCalculatorResult(int k, const std::string& expression,
                                            const std::string& postfix) {
    EntryState& e = MutableEntry(k);
    e.expression = expression;
    if (expression == "N+1" || expression == "N-1")
        e.postfix.clear();
    else
        e.postfix = postfix;
}

void CSpecialDataModel::SetPreload(int k, const std::string& name, std::vector<DWORD> values) {
    MutableEntry(k).preloadName = name;
    MutableEntry(k).values = std::move(values);
}

// Returns 3 when there is no seed and 4 when no values can be computed. It returns 0 at once for
// any non-empty expression, so values are computed only for an empty one. An empty count or "0"
// gives 4, as does a count above 16383.
int CSpecialDataModel::CountExpression(int k) {
    EntryState& e = MutableEntry(k);
    if (e.seed.empty())
        return 3;
    if (!e.expression.empty())
        return 0;
    if (e.count.empty() || e.count == "0")
        return 4;
    const auto count = Parse(e.count, 10);
    const auto seed = Parse(e.seed, 10);
    std::vector<DWORD> values;
    calc::CalcMessage message;
    if (!count || *count > 16383 || !seed ||
        !calc::CalPFExpression(static_cast<DWORD>(*seed), *count, e.postfix, values, message))
        return 4; // nothing could be computed: the values are missing
    e.values = std::move(values);
    return 0;
}

// Returns false with no message when the length is invalid, since that fault is reported
// separately. A seed text that strtod cannot read gives 0 and passes.
bool CSpecialDataModel::CheckNSeed(int k, std::string& message) const {
    message.clear();
    const auto length = LengthOf(Entry(k).length);
    if (!length)
        return false;
    const DWORD max = LargestSeed(*length);
    // Read as a number with fraction, so a start value of any size compares.
    const double seed = std::strtod(Entry(k).seed.c_str(), nullptr);
    if (seed > static_cast<double>(max)) {
        message = T(kTextSeed) + Format(" %u\n", max);
        return false;
    }
    return true;
}

// Entry 0 is always checked, and each later entry only while in use. An entry's heading is written
// once, before its first fault.
std::string CSpecialDataModel::CheckUserInput() {
    std::string out;
    for (int k = 0; k < kEntries; ++k) {
        if (k > 0 && !Entry(k).inUse)
            continue;
        bool headed = false;
        auto fault = [&](const std::string& text) {
            if (!headed)
                out += "\n[" + T(kEntryNames[static_cast<std::size_t>(k)]) + "]\n";
            headed = true;
            out += text;
        };
        const EntryState& e = Entry(k);
        const _stBODYINFO* ic = m_ctx.ic;
        const auto length = LengthOf(e.length);
        if (!length)
            fault(T(kTextLength) + "\n");
        if (length && e.field >= 0 && e.field < static_cast<int>(m_fields.size())) {
            // For example, length 4 gives 32 bits.
            const unsigned bits = static_cast<unsigned>(8 * *length) & 0xFF;
            const auto packs = PackItems(k);
            const bool wordPack = e.pack >= 0 && e.pack < static_cast<int>(packs.size()) &&
                                  (packs[static_cast<std::size_t>(e.pack)].byPack & 0x0F) == 0x0C;
            const unsigned unit = wordPack ? 16 : 8;
            // The number of units the value covers: length 3 covers 3 byte units, or (23+16)/16 =
            // 2 word units.
            const std::int64_t span = (bits - 1 + unit) / unit;
            // An empty Offset is no address 0: the user has not said where the value goes.
            if (!Parse(e.offset, 16))
                fault("- " + typedfield::NotANumberText(m_ctx.Translate, T("Offset"), e.offset) + "\n");
            const std::int64_t o = Hex(e.offset);
            const FieldKind kind = m_fields[static_cast<std::size_t>(e.field)].kind;
            // With partial programming, the value must start and end inside
            // dwPartialStart..dwPartialEnd.
            if (kind == FieldKind::Program && m_ctx.bPartialEnabled) {
                const std::string range = Format(" %XH ~ %XH\n", m_ctx.dwPartialStart, m_ctx.dwPartialEnd);
                if (o < m_ctx.dwPartialStart || o > m_ctx.dwPartialEnd)
                    fault(T(kTextStart) + range);
                if (o + span - 1 > m_ctx.dwPartialEnd)
                    fault(T(kTextStart) + range);
            } else {
                // Program values must fit below the code size minus wBLSize, and other fields
                // below the data size. For example, with a data size of 0x100, offset FE and 4
                // byte units, FE+3 = 0x101 is out of range.
                const std::int64_t limit = ic == nullptr ? 0
                                           : kind == FieldKind::Program
                                               ? std::int64_t{ic->nSizeOfCode} - m_ctx.wBLSize
                                               : std::int64_t{ic->nSizeOfData};
                const std::string range = Format(" %XH ~ %XH\n", 0, static_cast<unsigned>(limit - 1));
                if (o >= limit)
                    fault(T(kTextStart) + range);
                if (o + span - 1 >= limit)
                    fault(T(kTextStart) + range);
            }
        }
        if (e.source == kSourcePreload) {
            if (e.values.empty())
                fault(T(kTextNoPreload) + "\n");
            if (e.preloadName.size() >= kNameRoom)
                fault(T(kTextLongName) + "\n");
        }
        if (e.source == kSourceExpression) {
            if (CountExpression(k) != 0)
                fault(T(kTextNoSeed) + "\n");
            std::string message;
            if (!CheckNSeed(k, message))
                fault(message);
            // Only counters become records; a calculator text would be misread as one.
            if (!e.expression.empty() && !CounterOf(e.expression))
                fault(T(kTextNotCounter) + "\n");
        }
        // PROM uses the code size, DROM the voice size with MXIC flash or else the data size, and
        // other areas the voice size. With area 0x1000, an end of 0x1000 is out of range; a start
        // of 0x20 with an end of 0x10 is out of order.
        if (e.source == kSourceSum && e.sumArea >= 0 && e.sumArea < static_cast<int>(m_sumAreas.size()) &&
            ic != nullptr) {
            const std::string& text = m_sumAreas[static_cast<std::size_t>(e.sumArea)].text;
            const DWORD area = text == "PROM"   ? ic->nSizeOfCode
                               : text == "DROM" ? (ic->bHasMXICFlash ? ic->nSizeOfVoice : ic->nSizeOfData)
                                                : ic->nSizeOfVoice;
            const DWORD s = Hex(e.sumStart);
            const DWORD end = Hex(e.sumEnd);
            if (s >= area || end >= area)
                fault(T(kTextSumRange) + Format("%XH\n", area - 1));
            else if (end < s)
                fault(T(kTextSumOrder) + "\n");
        }
    }
    // Entry 0 always counts a record. Each non-plain expression adds an expression block, and each
    // value adds four bytes of working data.
    std::size_t group = kHeaderSize;
    std::size_t working = 0;
    for (int k = 0; k < kEntries; ++k) {
        const EntryState& e = Entry(k);
        if (k == 0 || e.inUse)
            group += kRecordSize;
        if (!IsPlainCounter(e.expression))
            group += kExprSize;
        working += 4 * e.values.size();
    }
    // The limit shown is how many four-byte values the remaining room holds, (kMaxGroup - 2 -
    // group) / 4.
    if (group + 2 + working > kMaxGroup)
        out += "\n[" + T("All") + "]\n" + T(kTextOverflow) +
               std::to_string((static_cast<long>(kMaxGroup) - 2 - static_cast<long>(group)) / 4) + ")";
    return out;
}

// Everything is built in a new structure, so sp stays untouched when an error returns false.
bool CSpecialDataModel::SaveOperation(_SPECIAL_DATA& sp, std::string& error) const {
    _SPECIAL_DATA out;
    out.byRecHead = kRecHeadMark;
    BYTE used = 0;
    for (int k = 0; k < kEntries; ++k) {
        const EntryState& e = Entry(k);
        if (k > 0 && !e.inUse)
            continue;
        const auto slot = static_cast<std::size_t>(k);
        const std::string name = T(kEntryNames[slot]);
        const auto length = LengthOf(e.length);
        if (!length) {
            error = "[" + name + "] " + T(kTextLength);
            return false;
        }
        _SP_RECORD r;
        // A field index outside the list writes data type 0.
        r.byDataType = e.field >= 0 && e.field < static_cast<int>(m_fields.size())
                           ? m_fields[static_cast<std::size_t>(e.field)].byDataType
                           : 0;
        // Only the low 24 bits of the offset are stored.
        quillon::PutLe24(r.byOffset, Hex(e.offset) & 0xFFFFFF);
        r.byDataSize = static_cast<BYTE>(8 * *length);
        r.byCheckHighByte = e.checkEmpty ? 1 : 0;
        const auto packs = PackItems(k);
        // An out-of-range pack choice stores the first pack.
        r.byPack = e.pack >= 0 && e.pack < static_cast<int>(packs.size())
                       ? packs[static_cast<std::size_t>(e.pack)].byPack
                       : kPacks[0].byPack;
        BYTE* params = r.byReserved;
        switch (e.source) {
        case kSourcePreload:
            if (e.preloadName.size() >= kNameRoom) {
                error = "[" + name + "] " + T(kTextLongName);
                return false;
            }
            r.byRecType = REC_PRELOAD;
            // The first two parameter bytes hold the value count, low byte first.
            quillon::PutLe16(params, static_cast<DWORD>(e.values.size()));
            std::copy(e.preloadName.begin(), e.preloadName.end(), out.szPreload[slot].begin());
            {
                // The values are converted for the entry's length, and the number of bytes
                // produced becomes the stored length.
                const auto stored = LocalDataToRealData(e.values, static_cast<std::size_t>(*length));
                out.wDataLens[slot] = static_cast<WORD>(stored.size());
                out.pbyDataBuf[slot] = stored;
            }
            break;
        case kSourceExpression: {
            const auto counter = CounterOf(e.expression);
            const auto seed = Parse(e.seed, 10);
            // If the text is a counter, the fault is a missing or oversized seed; otherwise the
            // text is not a counter. The seed is not compared with LargestSeed here.
            if (!counter || !seed || *seed > 0xFFFFFFFF) {
                error = "[" + name + "] " + T(counter ? kTextNoSeed : kTextNotCounter);
                return false;
            }
            r.byRecType = counter->first;
            quillon::PutLe32(params, static_cast<DWORD>(*seed));
            // Only the step types carry a step byte.
            if (r.byRecType == REC_COUNT_UP_STEP || r.byRecType == REC_COUNT_DOWN_STEP)
                params[kRecStep - kRecParams] = counter->second;
            break;
        }
        case kSourceSum: {
            r.byRecType = REC_AREA_SUM;
            const BYTE rom = e.sumArea >= 0 && e.sumArea < static_cast<int>(m_sumAreas.size())
                                 ? m_sumAreas[static_cast<std::size_t>(e.sumArea)].romType
                                 : 1;
            // The first parameter byte is the area's ROM index ORed with 0xC0 for unit 1, or with
            // 0x30 otherwise.
            params[0] = static_cast<BYTE>(RomIndex(rom) | (e.sumUnit == 1 ? 0xC0 : 0x30));
            // The start and end addresses take three bytes each, at parameter offsets 1 and 4.
            quillon::PutLe24(params + 1, Hex(e.sumStart) & 0xFFFFFF);
            quillon::PutLe24(params + 4, Hex(e.sumEnd) & 0xFFFFFF);
            break;
        }
        // An entry without a source cannot be saved.
        default:
            error = "[" + name + "] " + T(kTextNoSeed);
            return false;
        }
        // Sealing comes last so the checksum sees the finished record.
        Seal(r);
        out.spRecord[slot] = r;
        ++used;
    }
    // Only saved records are counted: entry 0 and each entry in use.
    out.byTypeCnt = used;
    // The transfer-offset flag is the only field carried over from the old structure.
    out.bTransOffset = sp.bTransOffset;
    FinishSettings(out);
    sp = std::move(out);
    return true;
}

// Record bytes are dumped for every slot, whether used or not. Infix expressions come from the
// caller, since records keep only types and steps.
std::string DebugText(const _SPECIAL_DATA& sp, const std::array<std::string, kEntries>& expressions) {
    std::string t = " -Header- \n";
    auto bytes = [&t](std::span<const BYTE> b) {
        for (BYTE v : b)
            t += Format("%X ", v);
    };
    bytes(smart::HeaderBytes(sp));
    t += "\n\n - Record -\n";
    for (std::size_t k = 0; k < kSlots; ++k) {
        if (k > 0)
            t += "\n";
        bytes(smart::RecordBytes(sp.spRecord[k]));
    }
    t += "\n\n - Data -\n";
    for (std::size_t k = 0; k < kSlots; ++k) {
        // The dump clamps to the buffer held, as ShowOperation does.
        const std::size_t length = std::min<std::size_t>(sp.wDataLens[k], sp.pbyDataBuf[k].size());
        // Slots are numbered from 1 in the text.
        t += Format("%d->", static_cast<unsigned>(k + 1));
        t += Format("lens: %d\n", sp.wDataLens[k]);
        t += "Data to transfer ";
        bytes(std::span<const BYTE>(sp.pbyDataBuf[k]).first(length));
        t += "\nPreload file name: " + CString(sp.szPreload[k]) + "\n";
        t += "Expression (infix): " + expressions[k] + "\n\n";
    }
    return t;
}

} // namespace userdata
