/*
 * Parses the command-line text form of the user-specified-data settings into a _SPECIAL_DATA,
 * applying the editor's checks. SaveOperation takes the area from an optional "program=" or
 * "data=" head, and Split cuts the rest into entries and fields. A Parser then reads each entry
 * into an Entry (the record plus what the checks need) and checks it, appending faults under one
 * heading per entry to the caller's message string. Records are sealed, values converted to their
 * stored width and offsets laid out by FinishSettings only when no fault was collected; otherwise
 * sp is cleared and 0 returned.
 */
#include "tessaro/settings/UserDataText.h"

#include "common/ByteOrder.h"
#include "common/TypedNumber.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/DigitText.h"
#include "tessaro/settings/Preload.h"
#include "tessaro/settings/SpecialData.h"
#include "writer/protocol/UserData.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace userdata {
namespace {

using namespace writer::userdata;

// Upper bound on headers, expression texts, the 2-byte group sum and the 4-byte working values
// together, tested once all entries are read.
constexpr std::size_t kMaxGroup = 16384;
constexpr std::size_t kGroupSumSize = 2;
constexpr std::array<const char*, 3> kEntryNames{"First", "Second", "Third"};
// Fields of an entry by source: the five common ones, then the path (preload), kind
// and start value (expression), or area, unit, start and end (sum).
constexpr std::array<std::size_t, 3> kFieldsOfSource{6, 7, 9};

struct Field {
    std::string text;
    // Set by any double quote in the field; a quoted field is never trimmed and never taken as the
    // empty entry that ends the list.
    bool quoted = false;
};

std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    // For example, "  ab c\t" becomes "ab c"; text of only blanks and tabs becomes empty.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Entries at ",", their fields at "-", neither inside double quotes. Nothing for an
// unterminated quote.
std::optional<std::vector<std::vector<Field>>> Split(const std::string& text) {
    // Begins with one empty entry so the first field has an entry to join.
    std::vector<std::vector<Field>> entries(1);
    Field current;
    bool inQuote = false;
    auto endField = [&] {
        if (!current.quoted)
            current.text = Trim(current.text);
        entries.back().push_back(std::move(current));
        current = {};
    };
    for (char c : text) {
        if (c == '"') {
            inQuote = !inQuote;
            // The flag stays set after the closing quote, so unquoted text in the same field is
            // kept untrimmed too.
            current.quoted = true;
        } else if (!inQuote && c == '-') {
            endField();
        } else if (!inQuote && c == ',') {
            endField();
            // "a,,b" yields an empty middle entry, which SaveOperation takes as the end of the
            // list.
            entries.emplace_back();
        } else {
            current.text += c;
        }
    }
    if (inQuote)
        return std::nullopt;
    // The last field has no separator after it, so it is closed here; an empty text gives one
    // entry holding one empty field.
    endField();
    return entries;
}

std::optional<std::uint64_t> Number(const std::string& s, int base) {
    // Used for the pack and source selectors and for a stepped counter's step, where a refusal is
    // only a missing value rather than a named fault.
    return settingstext::ParseDigits(s, base, 16, settingstext::HexSuffix::Allowed);
}

// A typed number of the text form (common/TypedNumber.h; the addresses' plain
// digits are hexadecimal): its value, or nothing after the fault that names it.
// A number too large for 32 bits reads 0xFFFFFFFF, which the range checks refuse.
template <typename FaultFn>
std::optional<DWORD> Typed(const std::string& text, const char* field, int plainBase, FaultFn&& fault) {
    const typednumber::Number n = typednumber::Read(text, plainBase);
    if (const std::string refusal = typednumber::Refusal(n, text, field, ""); !refusal.empty()) {
        // The fault lambda files the refusal under the current entry's heading.
        fault("- " + refusal + "\n");
        return std::nullopt;
    }
    return n.value;
}

// Formats with one conversion simply ignore the second argument.
std::string Format(const char* fmt, unsigned a, unsigned b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

void Seal(_SP_RECORD& r) {
    const auto b = smart::RecordBytes(r);
    unsigned sum = 0;
    for (std::size_t i = 0; i < kRecSum; ++i)
        sum += b[i];
    // Makes the first kRecSum bytes plus the checksum add up to 0 modulo 256. For example, a sum
    // of 0x1234 gives 0x100-0x34 = 0xCC, and a low byte of 0 gives 0.
    r.byCheckSum = static_cast<BYTE>(0x100 - (sum & 0xFF));
}

// One parsed entry with what the checks need besides its record.
struct Entry {
    _SP_RECORD rec;
    DWORD offset = 0; // as typed: the record keeps 24 bits of it
    int source = -1;
    std::vector<DWORD> values;
    std::string expression; // "N+1", "N-1", "N+k", "N-k"
    std::string preload;
    DWORD seed = 0;
    // Kept at 64 bits, so a seed past 32 bits still fails the length check in Check while seed
    // holds the 32 bits written to the record.
    std::uint64_t seedRead = 0;
    // ROM type of the sum area: 1 for program, 4 for voice.
    BYTE sumRom = 0;
    DWORD sumStart = 0;
    DWORD sumEnd = 0;
};

// Reads and then checks entries strictly one after the other, so each entry's faults are
// contiguous and need only one heading.
class Parser {
public:
    Parser(const UserDataContext& ctx, std::string& messages) : m_ctx(ctx), m_out(messages) {}

    BYTE RomIndex(BYTE romType) const { return m_ctx.GetROMIndex ? m_ctx.GetROMIndex(romType) : romType; }

    // Faults of one entry under its heading.
    void Fault(std::size_t k, const std::string& text) {
        if (m_heading != k) {
            m_out += "\n[" + std::string(kEntryNames[k]) + "]\n";
            m_heading = k;
        }
        m_out += text;
    }

    // Reads entry k's fields; false only when a preload file cannot be read, which
    // ends the parse at once.
    bool Read(std::size_t k, const std::vector<Field>& f, BYTE areaType, Entry& e) {
        // Missing trailing fields read as empty text, which Typed and Number then refuse.
        auto at = [&](std::size_t i) { return i < f.size() ? f[i].text : std::string{}; };
        auto fault = [&](const std::string& text) { Fault(k, text); };
        _SP_RECORD& r = e.rec;
        r.byDataType = RomIndex(areaType);
        static constexpr std::array<BYTE, 4> kPacks{kPackBinary | kPackByte, kPackBcd | kPackByte,
                                                    kPackBinary | kPackWord, kPackBcd | kPackWord};
        const auto pack = Number(at(0), 10);
        if (!pack || *pack >= kPacks.size())
            Fault(k, "- Unknown pack \"" + at(0) + "\"\n");
        // An unknown pack is reported but still falls back to the first pack, so reading goes on
        // and further faults are collected.
        r.byPack = kPacks[pack && *pack < kPacks.size() ? *pack : 0];
        e.offset = Typed(at(1), "start address", 16, fault).value_or(0);
        // Only 24 bits fit the record; Check tests the full typed offset against the area.
        quillon::PutLe24(r.byOffset, e.offset & 0xFFFFFF);
        const auto length = Typed(at(2), "length", 10, fault);
        if (length && (*length < 1 || *length > 4))
            Fault(k, "- Value of \"Length\" must be between 1 ~ 4\n");
        // The length is stored in bits, so length 3 gives 24. A bad or missing length is clamped
        // so the record stays well formed while the fault stands.
        r.byDataSize = static_cast<BYTE>(8 * std::clamp<DWORD>(length.value_or(1), 1, 4));
        // The writer's blank check before the value is a yes or a no, as the editor's box is.
        const auto checkBlank = Typed(at(3), "check blank", 10, fault);
        if (checkBlank && *checkBlank > 1)
            Fault(k, "- Value of \"CheckBlank\" must be 0 or 1, not \"" + at(3) + "\"\n");
        r.byCheckHighByte = static_cast<BYTE>(checkBlank.value_or(0));
        const auto source = Number(at(4), 10);
        // A missing source or one above 2 becomes -1 and falls to the default case.
        e.source = source && *source <= 2 ? static_cast<int>(*source) : -1;
        // A field past the source's own is a typo that would otherwise vanish unseen.
        if (e.source >= 0 && f.size() > kFieldsOfSource[static_cast<std::size_t>(e.source)]) {
            Fault(k, "- Unexpected text \"" + f[kFieldsOfSource[static_cast<std::size_t>(e.source)]].text +
                         "\" after the fields of the entry\n");
        }
        switch (e.source) {
        case 0:
            // The file is read at once; a failure returns false and ends the whole parse.
            return ReadPreload(k, f.size() > 5 ? f[5] : Field{}, e);
        case 1:
            ReadExpression(k, at(5), at(6), e);
            break;
        case 2: {
            r.byRecType = REC_AREA_SUM;
            // Each choice is one of two: a typo never picks the other area or unit.
            const auto area = Typed(at(5), "sum area", 10, fault);
            if (area && *area > 1)
                Fault(k, "- The sum area \"" + at(5) + "\" must be 0 (Program ROM) or 1 (Voice ROM)\n");
            const auto unit = Typed(at(6), "sum unit", 10, fault);
            if (unit && *unit > 1)
                Fault(k, "- The sum unit \"" + at(6) + "\" must be 0 (by byte) or 1 (by word)\n");
            // Area 0 maps to ROM type 1 and area 1 to type 4. The first parameter byte holds the
            // ROM index with the unit in its top bits: 0xC0 for words, 0x30 for bytes.
            e.sumRom = area.value_or(0) == 0 ? 1 : 4;
            r.byReserved[0] = static_cast<BYTE>(RomIndex(e.sumRom) | (unit.value_or(0) == 1 ? 0xC0 : 0x30));
            e.sumStart = Typed(at(7), "start address of the sum", 16, fault).value_or(0);
            e.sumEnd = Typed(at(8), "end address of the sum", 16, fault).value_or(0);
            // Start and end take 24 bits each, in bytes 1 to 3 and 4 to 6 of the parameters.
            quillon::PutLe24(&r.byReserved[1], e.sumStart & 0xFFFFFF);
            quillon::PutLe24(&r.byReserved[4], e.sumEnd & 0xFFFFFF);
            break;
        }
        default:
            Fault(k, "- Unknown source \"" + at(4) + "\"\n");
        }
        return true;
    }

    bool ReadPreload(std::size_t k, const Field& path, Entry& e) {
        e.rec.byRecType = REC_PRELOAD;
        // A name as long as a szPreload element is refused, keeping room for a terminating byte.
        if (path.text.size() >= std::tuple_size_v<decltype(_SPECIAL_DATA::szPreload)::value_type>) {
            Fault(k, "- The preload file name is longer than 199 characters\n");
            return false;
        }
        e.preload = path.text;
        preload::PreloadMessage msg;
        if (!preload::ReadPreloadFile(path.text, e.values, msg)) {
            // A plain missing file gets the context's not-found text (or "Cannot open"), with no
            // "- " prefix; any other failure uses the reader's own message.
            if (msg.missing && !msg.notRegular)
                Fault(k, (m_ctx.FileNotFoundText ? m_ctx.FileNotFoundText(path.text)
                                                 : "Cannot open " + path.text) +
                             "\n");
            else
                Fault(k, "- " + msg.text + "\n");
            return false;
        }
        // The number of values goes into the first two parameter bytes.
        quillon::PutLe16(&e.rec.byReserved[0], static_cast<DWORD>(e.values.size()));
        return true;
    }

    void ReadExpression(std::size_t k, const std::string& kind, const std::string& seed, Entry& e) {
        _SP_RECORD& r = e.rec;
        // "0" and "1" are the plain counters. "N+k" or "N-k", with upper- or lower-case N and k up
        // to 255, are stepped counters; "n-5" gives the down-step type with step 5, kept as "N-5".
        // An unparsable step reads as 256 and is refused.
        if (kind == "0" || kind == "1") {
            r.byRecType = kind == "0" ? REC_COUNT_UP : REC_COUNT_DOWN;
            e.expression = kind == "0" ? "N+1" : "N-1";
        } else if (kind.size() >= 3 && (kind[0] == 'N' || kind[0] == 'n') &&
                   (kind[1] == '+' || kind[1] == '-') && Number(kind.substr(2), 10).value_or(256) <= 255) {
            // A stepped counter; its step must fit the record's one byte.
            r.byRecType = kind[1] == '+' ? REC_COUNT_UP_STEP : REC_COUNT_DOWN_STEP;
            r.byReserved[kRecStep - kRecParams] = static_cast<BYTE>(*Number(kind.substr(2), 10));
            e.expression = "N" + kind.substr(1);
        } else {
            Fault(k, "- Unknown expression kind \"" + kind + "\"\n");
            return;
        }
        const typednumber::Number n = typednumber::Read(seed);
        // An empty seed gets its own message rather than the generic refusal.
        if (n.fault == typednumber::Fault::kEmpty) {
            Fault(k, "- No seed value or group number\n");
            return;
        }
        if (const std::string refusal = typednumber::Refusal(n, seed, "seed value", ""); !refusal.empty()) {
            Fault(k, "- " + refusal + "\n");
            return;
        }
        // Past 32 bits no length holds it: the range check below names the limit.
        e.seedRead = n.fault == typednumber::Fault::kTooLarge ? std::uint64_t{1} << 32 : n.value;
        e.seed = n.value;
        quillon::PutLe32(&r.byReserved[0], e.seed);
    }

    // The editor's checks of one read entry.
    void Check(std::size_t k, const Entry& e, BYTE areaType) {
        const _stBODYINFO* ic = m_ctx.ic;
        const unsigned bits = e.rec.byDataSize;
        // A pack whose low nibble is 0x0C counts in 16-bit units, otherwise in bytes. span is the
        // number of units the value covers: 24 bits in word units gives (23+16)/16 = 2.
        const unsigned unit = (e.rec.byPack & 0x0F) == 0x0C ? 16 : 8;
        const DWORD span = (bits - 1 + unit) / unit;
        const DWORD o = e.offset;
        static const char kStart[] = "- Value of \"Start Address\" must be between  %XH ~ %XH\n";
        // The partial range applies only to the program area.
        if (areaType == 1 && m_ctx.bPartialEnabled) {
            if (o < m_ctx.dwPartialStart || o > m_ctx.dwPartialEnd)
                Fault(k, Format(kStart, m_ctx.dwPartialStart, m_ctx.dwPartialEnd));
            // Both the first and the last unit of the value must lie inside the range.
            if (o + span - 1 > m_ctx.dwPartialEnd)
                Fault(k, Format(kStart, m_ctx.dwPartialStart, m_ctx.dwPartialEnd));
        } else {
            // The program area leaves out the boot loader's addresses at the top. A code size of
            // 0x8000 with wBLSize 0x800 allows offsets 0 to 0x77FF. The limit is signed 64-bit, so
            // a zero or negative limit refuses every offset without wrapping.
            const std::int64_t limit = ic == nullptr   ? 0
                                       : areaType == 1 ? std::int64_t{ic->nSizeOfCode} - m_ctx.wBLSize
                                                       : std::int64_t{ic->nSizeOfData};
            if (o >= limit)
                Fault(k, Format(kStart, 0, static_cast<unsigned>(limit - 1)));
            if (std::int64_t{o} + span - 1 >= limit)
                Fault(k, Format(kStart, 0, static_cast<unsigned>(limit - 1)));
        }
        if (e.source == 0 && e.values.empty())
            Fault(k, "- No preload file\n");
        if (e.source == 1 && !e.expression.empty()) {
            static constexpr std::array<std::uint64_t, 5> kMax{0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
            // The maximum seed follows the length: 1 byte allows 0xFF up to 4 bytes allowing
            // 0xFFFFFFFF. A 2-byte entry with seed 70000 is refused at 65535, and a seed read as
            // 1<<32 is refused at any length.
            const std::uint64_t max = kMax[bits / 8 <= 4 ? bits / 8 : 0];
            if (e.seedRead > max)
                Fault(k, Format("Value of \"N\" must be between 0 - %u\n", static_cast<unsigned>(max)));
        }
        if (e.source == 2) {
            // The sum must lie within the code area for program and within the voice area
            // otherwise.
            const DWORD area = ic == nullptr ? 0 : e.sumRom == 1 ? ic->nSizeOfCode : ic->nSizeOfVoice;
            if (e.sumStart >= area || e.sumEnd >= area)
                Fault(k, Format("- Value of \"Address of Sum\" must be between 0 ~ %XH\n", area - 1));
            else if (e.sumEnd < e.sumStart)
                Fault(k, "- End address must be larger than or equal to the start address in \"Address of "
                         "Sum\"\n");
        }
    }

private:
    const UserDataContext& m_ctx;
    std::string& m_out;
    std::size_t m_heading = 99;
};

} // namespace

// Values are stored lowest byte first. 0x12345678 at width 3 gives 78 56 34, dropping the top
// byte.
std::vector<BYTE> LocalDataToRealData(std::span<const DWORD> values, std::size_t width) {
    width = std::clamp<std::size_t>(width, 1, 4);
    std::vector<BYTE> out(values.size() * width, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t b = 0; b < width; ++b)
            out[i * width + b] = static_cast<BYTE>(values[i] >> (8 * b));
    return out;
}

std::vector<DWORD> RealDataToLocalData(std::span<const BYTE> stored, std::size_t width) {
    width = std::clamp<std::size_t>(width, 1, 4);
    // Trailing bytes that do not make a whole value are dropped.
    std::vector<DWORD> out(stored.size() / width, 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t b = 0; b < width; ++b)
            out[i] |= DWORD{stored[i * width + b]} << (8 * b);
    return out;
}

void FinishSettings(_SPECIAL_DATA& sp) {
    // Data begins after the group header and one header per record, so two records start at
    // 3*kHeaderSize.
    std::size_t next = kHeaderSize * (sp.byTypeCnt + 1u);
    for (std::size_t k = 0; k < kSlots; ++k) {
        sp.wAddr[k] = 0;
        // Empty slots get address 0 and take no space; filled slots follow each other in slot
        // order.
        if (sp.wDataLens[k] == 0)
            continue;
        sp.wAddr[k] = static_cast<WORD>(next);
        next += sp.wDataLens[k];
    }
    // After the data come the 2-byte group sum and one kExprSize text per expression record.
    next += kGroupSumSize;
    for (std::size_t k = 0; k < sp.byTypeCnt && k < kSlots; ++k)
        if (sp.spRecord[k].byRecType == REC_EXPRESSION)
            next += kExprSize;
    sp.wSPLens = static_cast<WORD>(next);
    const auto h = smart::HeaderBytes(sp);
    unsigned sum = 0;
    for (std::size_t i = 0; i < kHeaderSum; ++i)
        sum += h[i];
    // Same rule as Seal: the first kHeaderSum header bytes plus this byte add up to 0 modulo 256.
    sp.byCheckSum = static_cast<BYTE>(0x100 - (sum & 0xFF));
}

int SaveOperation(const std::string& text, _SPECIAL_DATA& sp, const UserDataContext& ctx,
                  std::string& messages) {
    sp.Clear();
    sp.byRecHead = kRecHeadMark;
    messages.clear();
    BYTE areaType = 1;
    std::string rest = text;
    const std::size_t eq = text.find('=');
    // A head counts only when "=" comes before any double quote, so an "=" inside a quoted path is
    // not taken as one. Without a quote, find returns npos and any "=" qualifies. Any other head
    // leaves the whole text, "=" included, to the parser.
    if (eq != std::string::npos && eq < text.find('"')) {
        const std::string head = Lower(Trim(text.substr(0, eq)));
        if (head == "data" || head == "program") {
            areaType = head == "data" ? 3 : 1;
            rest = text.substr(eq + 1);
        }
    }
    const auto split = Split(rest);
    if (!split) {
        messages = "- A double quote is not closed\n";
        sp.Clear();
        return 0;
    }
    std::vector<std::vector<Field>> entries;
    for (const auto& e : *split) {
        // Later entries are ignored, so "a,b," gives two entries and "a,,b" gives only "a".
        if (e.size() == 1 && e[0].text.empty() && !e[0].quoted)
            break; // an empty entry ends the list
        entries.push_back(e);
    }
    if (entries.empty()) {
        messages = "- No user-specified data is given\n";
        sp.Clear();
        return 0;
    }
    if (entries.size() > kSlots) {
        messages = "- At most three entries can be given\n";
        sp.Clear();
        return 0;
    }
    Parser parser(ctx, messages);
    std::vector<Entry> read(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // A failed read has already written its fault; sp is cleared and nothing else is checked.
        if (!parser.Read(k, entries[k], areaType, read[k])) {
            sp.Clear();
            return 0;
        }
        parser.Check(k, read[k], areaType);
    }
    // The total counts the header, one header per entry, an expression text for each expression
    // entry other than N+1 and N-1, and 4 bytes per working value. The reported maximum is how
    // many 4-byte values would fit beside the rest.
    std::size_t group = kHeaderSize + kHeaderSize * read.size();
    std::size_t working = 0;
    for (const Entry& e : read) {
        if (e.source == 1 && !e.expression.empty() && e.expression != "N+1" && e.expression != "N-1")
            group += kExprSize;
        working += 4 * e.values.size();
    }
    if (group + 2 + working > kMaxGroup)
        messages += "\n[All]\n- The total groups of preload and expression is overflow (Maximum:" +
                    std::to_string((kMaxGroup - 2 - group) / 4) + ")";
    // A fault in any entry or in the total discards everything, so sp is never left partly filled.
    if (!messages.empty()) {
        sp.Clear();
        return 0;
    }
    for (std::size_t k = 0; k < read.size(); ++k) {
        // Sealed last, once every byte of the record is set.
        Seal(read[k].rec);
        sp.spRecord[k] = read[k].rec;
        // Each value is stored in byDataSize/8 bytes, the entry's length.
        const auto stored = LocalDataToRealData(read[k].values, read[k].rec.byDataSize / 8);
        sp.wDataLens[k] = static_cast<WORD>(stored.size());
        if (!stored.empty())
            sp.pbyDataBuf[k] = stored;
        // ReadPreload refused names too long for the element.
        std::copy(read[k].preload.begin(), read[k].preload.end(), sp.szPreload[k].begin());
    }
    sp.byTypeCnt = static_cast<BYTE>(read.size());
    // Needs byTypeCnt, the records and the data lengths in place, so it runs last.
    FinishSettings(sp);
    return 1;
}

} // namespace userdata
