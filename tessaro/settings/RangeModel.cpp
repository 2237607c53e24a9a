/*
 * Implements the dialog's rules as free functions plus two classes. RangeSet keeps sorted,
 * disjoint, non-adjacent inclusive ranges under a count limit. MapSelection edits it by clicks in
 * pairs: an odd-numbered click records a start, and the next one adds or deletes start..cell. The
 * unit helpers pick cell sizes from the ROM type and the mxicFlash flag. ReadList parses typed hex
 * rows into an address set, and CellsToAddresses and AddressesToCells convert between cells and
 * addresses, using either uniform cells or partial-lock units counted in 256-unit pages.
 * BuildLockMap and LoadLockMap move selections to and from the 64-byte map through each unit's
 * word and bit, and LayoutMap and HitTest give the view its geometry.
 */
#include "tessaro/settings/RangeModel.h"

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/DigitText.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace rangedlg {

namespace {

constexpr int kTextMaxSections = 122;
constexpr int kTextBadAddress = 123;
constexpr int kTextNotMultiple = 128;

// Both values are always passed, and formats with one conversion ignore the second. Output beyond
// 63 characters is cut.
std::string Format(const char* fmt, unsigned long long a, unsigned long long b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// Up to 8 hex digits with an optional suffix, narrowed to DWORD.
std::optional<DWORD> ParseHex(const std::string& text) {
    const auto v = settingstext::ParseDigits(text, 16, 8, settingstext::HexSuffix::Allowed);
    return v ? std::optional<DWORD>(static_cast<DWORD>(*v)) : std::nullopt;
}

} // namespace

// The arguments may come in either order. Adding to {0-3, 8-9}: 4..6 merges into 0-6 and leaves
// two ranges, while 4..7 also touches 8-9 and leaves one range, 0-9.
SetEdit RangeSet::Add(DWORD a, DWORD b) {
    if (a > b)
        std::swap(a, b);
    std::vector<smart::Range> out;
    smart::Range merged{a, b};
    bool touched = false;
    bool placed = false;
    for (const auto& r : m_ranges) {
        // Computed in 64 bits so that an end or b of 0xFFFFFFFF does not wrap to 0 when adjacency
        // is tested.
        const bool touches = std::uint64_t{r.end} + 1 >= a && r.start <= std::uint64_t{b} + 1;
        if (touches) {
            merged.start = std::min(merged.start, r.start);
            merged.end = std::max(merged.end, r.end);
            touched = true;
            continue;
        }
        if (!placed && r.start > b) {
            out.push_back(merged);
            placed = true;
        }
        out.push_back(r);
    }
    if (!placed)
        out.push_back(merged);
    // A merge never raises the count, so only a new separate range is checked against the limit. A
    // refusal returns before m_ranges is replaced.
    if (!touched && m_ranges.size() >= m_limit)
        return SetEdit::TooMany;
    // A merge may have swallowed ranges placed before the merged one was complete.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
    m_ranges = std::move(out);
    return SetEdit::Done;
}

// Deleting 4..5 from {2-9} splits it into {2-3, 6-9}. Only such a split adds a range, so only a
// split can be refused, and the partly built output is then dropped.
SetEdit RangeSet::Delete(DWORD a, DWORD b) {
    if (a > b)
        std::swap(a, b);
    std::vector<smart::Range> out;
    for (const auto& r : m_ranges) {
        if (r.end < a || r.start > b) {
            out.push_back(r);
        } else if (r.start < a && r.end > b) {
            if (m_ranges.size() >= m_limit)
                return SetEdit::TooMany;
            out.push_back({r.start, a - 1});
            out.push_back({b + 1, r.end});
        } else if (r.start < a) {
            out.push_back({r.start, a - 1});
        } else if (r.end > b) {
            out.push_back({b + 1, r.end});
        }
    }
    m_ranges = std::move(out);
    return SetEdit::Done;
}

// A linear scan of every range.
bool RangeSet::Contains(DWORD i) const {
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [i](const auto& r) { return r.start <= i && i <= r.end; });
}

Message TooManySections() {
    return {.stringId = kTextMaxSections, .suffix = " 64", .caption = "Warning"};
}

DWORD UnitSize(const RangeInput& in, int unitRadio) {
    switch (unitRadio) {
    case kPage:
        // A data ROM uses the caller's cell size for both Page and Byte. kWord and unknown radios
        // fall through to 1.
        return in.romType == kRomData ? in.unit : 256;
    case k1K:
        return 1024;
    case k2K:
        return 2048;
    case k4K:
        return 4096;
    case k8K:
        return 8192;
    case k64K:
        return 65536;
    case kByte:
        return in.romType == kRomData ? in.unit : 1;
    default:
        return 1;
    }
}

// A disabled input turns every radio off. The 1K to 8K radios and the 64K radio are mutually
// exclusive, split by mxicFlash on a voice ROM.
bool UnitEnabled(const RangeInput& in, int unitRadio) {
    if (in.disabled)
        return false;
    const bool voice = in.romType == kRomVoice;
    switch (unitRadio) {
    case kPage:
        return in.romType == kRomProgram || in.romType == kRomData;
    case k1K:
    case k2K:
    case k4K:
    case k8K:
        return voice && !in.mxicFlash;
    case k64K:
        return voice && in.mxicFlash;
    case kWord:
        return in.romType == kRomProgram;
    case kByte:
        return in.romType != kRomProgram;
    default:
        return false;
    }
}

// Map mode defaults to Page for program and data ROMs, and otherwise to 64K or 1K by mxicFlash.
// List mode defaults to Word for a program ROM and Byte otherwise.
int DefaultUnit(const RangeInput& in, bool mapMode) {
    if (mapMode) {
        if (in.romType == kRomProgram || in.romType == kRomData)
            return kPage;
        return in.mxicFlash ? k64K : k1K;
    }
    return in.romType == kRomProgram ? kWord : kByte;
}

std::vector<smart::Range> Rescale(std::span<const smart::Range> ranges, DWORD oldUnit, DWORD newUnit,
                                  bool& exact) {
    exact = true;
    std::vector<smart::Range> out;
    if (newUnit == 0)
        return out;
    for (const auto& r : ranges) {
        const std::uint64_t s = std::uint64_t{oldUnit} * r.start;
        // The end is taken exclusive and rounded up, so partly covered cells stay selected. For
        // example, cells 3..4 at 256 moved to 1024 give s = 768 and e = 1280, so the result is
        // 0..1 and is inexact.
        const std::uint64_t e = std::uint64_t{oldUnit} * (std::uint64_t{r.end} + 1);
        if (s % newUnit != 0 || e % newUnit != 0)
            exact = false;
        const std::uint64_t end = (e + newUnit - 1) / newUnit;
        out.push_back({static_cast<DWORD>(s / newUnit), static_cast<DWORD>(end == 0 ? 0 : end - 1)});
    }
    return out;
}

// Without IsType31 every unit is a main unit. Otherwise units after unit 0 whose pages lie inside
// unit 0 form block 1, of which at most five are kept, and main keeps only the units before the
// first such nested one.
LockUnits SplitLockUnits(const _stBODYINFO& body) {
    LockUnits out;
    const _stPARTIALLOCKARY* ary = body.pPartialLockAry;
    if (ary == nullptr || ary->dwCount == 0 || ary->pPartialLock == nullptr)
        return out;
    const std::span<const _stPARTIALLOCK> all(ary->pPartialLock, ary->dwCount);
    std::size_t firstBlock = all.size();
    if (smart::IsType31(body.byProgramIdx)) {
        for (std::size_t i = 1; i < all.size(); ++i) {
            const bool inside =
                all[i].dwFirstPage >= all[0].dwFirstPage && all[i].dwLastPage <= all[0].dwLastPage;
            if (!inside)
                continue;
            if (firstBlock == all.size())
                firstBlock = i;
            if (out.block1.size() < 5)
                out.block1.push_back(all[i]);
        }
    }
    out.main.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(firstBlock));
    return out;
}

// Mirrors the parameter choice of MapCellSize but without rounding. For example, wDataClk 64 gives
// 16. A missing body gives 0, which makes ReadList fail silently.
DWORD ListAlignment(const RangeInput& in, DWORD unit) {
    if (in.romType == kRomVoice && in.mxicFlash)
        return 65536;
    if (in.romType == kRomData)
        return unit;
    if (in.body == nullptr)
        return 0;
    const auto& p = in.body->stProgramming;
    return p.wDataClk != 0 ? p.wDataClk / 4u : p.wAddrShift * 8u;
}

DWORD MapCellSize(const RangeInput& in, DWORD unit) {
    if (in.romType == kRomData)
        return unit;
    if (in.romType == kRomVoice)
        return in.mxicFlash ? 65536 : 1024;
    if (in.body == nullptr || in.body->stProgramming.wDataClk != 0)
        return 256;
    // wAddrShift * 8 rounded up to a multiple of 256 and at least 256: 40 gives 320, which becomes
    // 512, and 0 gives 256.
    const DWORD shifted = (in.body->stProgramming.wAddrShift * 8u + 255) / 256 * 256;
    return std::max<DWORD>(shifted, 256);
}

std::optional<RangeSet> ReadList(std::span<const ListRow> rows, const RangeInput& in, DWORD unit,
                                 bool checkAlignment, Message& error) {
    error = {};
    RangeSet set;
    // With romSize 0, every row fails the bounds test below.
    const DWORD last = in.romSize == 0 ? 0 : in.romSize - 1;
    DWORD n = 0;
    if (checkAlignment) {
        n = ListAlignment(in, unit);
        if (n == 0)
            return std::nullopt;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto s = ParseHex(rows[k].start);
        const auto e = ParseHex(rows[k].end);
        // Errors name the 1-based row and the valid range 0 to last.
        if (!s || !e || *s > *e || in.romSize == 0 || *e > last) {
            error = {.stringId = kTextBadAddress,
                     .suffix = Format(" %llu : 0 ~ %llXh)", k + 1, last),
                     .caption = "Error"};
            return std::nullopt;
        }
        // Both the start and the length must be multiples of N. For example, with N = 0x100,
        // 0x100..0x1FF passes, but 0x100..0x17F has length 0x80 and fails.
        if (checkAlignment && (*s % n != 0 || (*e - *s + 1) % n != 0)) {
            // The text itself ends in "(N : ", so the value follows without another blank.
            error = {.stringId = kTextNotMultiple, .suffix = Format("%llXh)", n), .caption = "Error"};
            return std::nullopt;
        }
        // Touching rows merge, so the limit counts merged ranges, not rows.
        if (set.Add(*s, *e) != SetEdit::Done) {
            error = TooManySections();
            return std::nullopt;
        }
    }
    return set;
}

std::string HexCell(DWORD value) {
    // Uppercase with no leading zeros, so 255 becomes "FFH".
    return Format("%llXH", value);
}

std::vector<smart::Range> CellsToAddresses(std::span<const smart::Range> cells, DWORD unit,
                                           std::span<const _stPARTIALLOCK> units) {
    std::vector<smart::Range> out;
    for (const auto& c : cells) {
        if (units.empty()) {
            // Cell c covers c*unit to (c+1)*unit-1, so cells 2..3 at 1024 give 0x800..0xFFF.
            // Products are computed in DWORD.
            out.push_back({c.start * unit, (c.end + 1) * unit - 1});
        } else if (c.end < units.size()) {
            // Lock cells span from the first page of the start unit to the last page of the end
            // unit. A range ending past the unit list is dropped.
            out.push_back({unit * units[c.start].dwFirstPage, unit * (units[c.end].dwLastPage + 1) - 1});
        }
    }
    return out;
}

RangeSet AddressesToCells(std::span<const smart::Range> addresses, DWORD cellSize,
                          std::span<const _stPARTIALLOCK> units, bool& exact) {
    exact = true;
    RangeSet cells;
    if (!units.empty()) {
        // Every unit that any address overlaps is selected. The result is inexact when an address
        // range does not cover a whole unit's bytes.
        for (std::size_t u = 0; u < units.size(); ++u) {
            const std::uint64_t lo = std::uint64_t{units[u].dwFirstPage} * 256;
            const std::uint64_t hi = std::uint64_t{units[u].dwLastPage} * 256 + 255;
            for (const auto& r : addresses) {
                if (r.end < lo || r.start > hi)
                    continue;
                cells.Add(static_cast<DWORD>(u), static_cast<DWORD>(u));
                if (r.start > lo || r.end < hi)
                    exact = false;
            }
        }
        return cells;
    }
    if (cellSize == 0)
        return cells;
    for (const auto& r : addresses) {
        // Partly covered cells are included: 0x180..0x2FF at 256 selects cells 1..2 and is
        // inexact.
        if (r.start % cellSize != 0 || (std::uint64_t{r.end} + 1) % cellSize != 0)
            exact = false;
        cells.Add(r.start / cellSize, r.end / cellSize);
    }
    return cells;
}

std::optional<std::vector<smart::Range>> LoadRangeList(std::span<const BYTE> list) {
    if (list.empty())
        return std::vector<smart::Range>{};
    // The count is capped at 64 before decoding, so a longer list is refused even when its bytes
    // are complete.
    if (list[0] > kMaxSections)
        return std::nullopt;
    return smart::DecodeRangeList(list);
}

std::vector<BYTE> BuildRangeList(std::span<const smart::Range> addresses) {
    auto bytes = smart::EncodeRangeList(addresses);
    return bytes ? *bytes : std::vector<BYTE>{0};
}

namespace {

// byte is the index of the word's low byte, and mask is the bit within the 16-bit word.
struct LockBit {
    std::size_t byte;
    WORD mask;
};

// byAddrOffset is used as the lock word's address. A bit above 15 does not fit the word, so bit 9
// is accepted as mask 0x0200 and sets 0x02 in the high byte.
std::optional<LockBit> LockBitOf(const _stBODYINFO& body, const _stPARTIALLOCK& unit) {
    const auto word = smart::lockWordIndex(body, unit.byAddrOffset);
    const unsigned bit = unit.byBit & 31u;
    if (!word || bit > 15)
        return std::nullopt;
    return LockBit{2 * *word, static_cast<WORD>(1u << bit)};
}

std::string UnitName(const _stPARTIALLOCK& unit) {
    // Formatted as "offset.bit{first-last}" for the skipped list.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%u.%u{%lu-%lu}", unsigned{unit.byAddrOffset}, unsigned{unit.byBit},
                  static_cast<unsigned long>(unit.dwFirstPage), static_cast<unsigned long>(unit.dwLastPage));
    return buf;
}

} // namespace

std::vector<BYTE> BuildLockMap(const _stBODYINFO& body, const LockUnits& units, const RangeSet& mainSel,
                               const RangeSet& block1Sel, std::vector<std::string>& skipped) {
    // The map starts at all zeros, so unselected units stay clear. Bits are ORed, so units sharing
    // a word combine. Main and block-1 indices are checked in their own sets.
    std::vector<BYTE> map(smart::kLockMapSize, 0);
    auto mark = [&](const std::vector<_stPARTIALLOCK>& list, const RangeSet& sel) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!sel.Contains(static_cast<DWORD>(i)))
                continue;
            const auto bit = LockBitOf(body, list[i]);
            if (!bit) {
                skipped.push_back(UnitName(list[i]));
                continue;
            }
            map[bit->byte] |= static_cast<BYTE>(bit->mask);
            map[bit->byte + 1] |= static_cast<BYTE>(bit->mask >> 8);
        }
    };
    mark(units.main, mainSel);
    mark(units.block1, block1Sel);
    return map;
}

void LoadLockMap(const _stBODYINFO& body, const LockUnits& units, std::span<const BYTE> map,
                 RangeSet& mainSel, RangeSet& block1Sel) {
    // Bits are added to the sets as they stand; nothing is cleared first. A word whose two bytes
    // do not both fit in the map is ignored.
    auto load = [&](const std::vector<_stPARTIALLOCK>& list, RangeSet& sel) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto bit = LockBitOf(body, list[i]);
            if (!bit || bit->byte + 1 >= map.size())
                continue;
            const WORD w = static_cast<WORD>(map[bit->byte] | (map[bit->byte + 1] << 8));
            if ((w & bit->mask) != 0)
                sel.Add(static_cast<DWORD>(i), static_cast<DWORD>(i));
        }
    };
    load(units.main, mainSel);
    load(units.block1, block1Sel);
}

std::string ZeroCodeRanges(const LockUnits& units, const RangeSet& mainSel, std::span<const BYTE> code,
                           DWORD unitWords) {
    std::string out;
    if (code.empty())
        return out;
    for (std::size_t i = 0; i < units.main.size(); ++i) {
        if (!mainSel.Contains(static_cast<DWORD>(i)))
            continue;
        // code holds two bytes per word. With unitWords 256, pages 2..3 are words 0x200..0x3FF,
        // which are bytes 0x400..0x7FF.
        const std::uint64_t first = std::uint64_t{unitWords} * units.main[i].dwFirstPage;
        const std::uint64_t last =
            std::uint64_t{unitWords} * (std::uint64_t{units.main[i].dwLastPage} + 1) - 1;
        // A unit reaching past the loaded image holds words that were never loaded.
        if (2 * (last + 1) > code.size())
            continue;
        bool zero = true;
        // Stops at the first non-zero byte.
        for (std::uint64_t b = 2 * first; b < 2 * (last + 1) && zero; ++b)
            zero = code[b] == 0;
        if (zero)
            out += Format("\n%llXH--%llXH", first, last);
    }
    return out;
}

MapLayout LayoutMap(DWORD cellCount, DWORD firstCell, int clientHeight, const LockUnits* units,
                    bool lockResult) {
    MapLayout out;
    // In a lock result the block-1 row occupies the first row at kOriginY, so the main map moves
    // down by one cell height.
    out.top = kOriginY + (lockResult ? kCellH : 0);
    const bool byPage = units != nullptr && !units->main.empty();
    DWORD base = firstCell;
    if (byPage && firstCell < units->main.size())
        base = units->main[firstCell].dwFirstPage / kColumns * kColumns;
    for (DWORD i = firstCell; i < cellCount; ++i) {
        DWORD pos = i - firstCell;
        DWORD span = 1;
        if (byPage) {
            if (i >= units->main.size())
                break;
            const auto& u = units->main[i];
            if (u.dwFirstPage < base)
                continue; // a unit listed out of page order sits above the visible rows
            pos = u.dwFirstPage - base;
            span = u.dwLastPage >= u.dwFirstPage ? u.dwLastPage - u.dwFirstPage + 1 : 1;
        }
        const int row = static_cast<int>(pos / kColumns);
        const int col = static_cast<int>(pos % kColumns);
        const int top = out.top + row * kCellH;
        if (top + kCellH > clientHeight)
            break;
        // A span is clipped at the row's end and does not wrap.
        const int cols = std::min<int>(static_cast<int>(span), kColumns - col);
        out.cells.push_back(
            {i, {kOriginX + col * kCellW, top, kOriginX + (col + cols) * kCellW, top + kCellH}});
    }
    if (lockResult && units != nullptr && !units->block1.empty() && !units->main.empty()) {
        const auto& u0 = units->main[0];
        const DWORD pages0 = u0.dwLastPage - u0.dwFirstPage + 1;
        // Example: block-1 counts {1, 1, 2} and an unit 0 of 8 pages leave 4 spare. Ranks are 1,
        // 1, 2 and 3, for a total of 7, so the widths are 45, 45 and 91. The spare share is left
        // empty.
        if (pages0 >= units->block1.size()) {
            // Widths follow the dense rank of each unit's page count, the rest of unit 0 included.
            std::vector<DWORD> counts;
            DWORD used = 0;
            for (const auto& b : units->block1) {
                counts.push_back(b.dwLastPage - b.dwFirstPage + 1);
                used += counts.back();
            }
            std::set<DWORD> distinct(counts.begin(), counts.end());
            if (pages0 > used)
                distinct.insert(pages0 - used);
            auto rank = [&](DWORD c) {
                return static_cast<int>(std::distance(distinct.begin(), distinct.find(c))) + 1;
            };
            int total = 0;
            for (DWORD c : counts)
                total += rank(c);
            if (pages0 > used)
                total += rank(pages0 - used);
            int x = kOriginX;
            for (std::size_t k = 0; k < counts.size(); ++k) {
                const int w = rank(counts[k]) * kColumns * kCellW / total;
                out.block1.push_back({static_cast<DWORD>(k), {x, kOriginY, x + w, kOriginY + kCellH}});
                x += w;
            }
        }
    }
    return out;
}

std::optional<Hit> HitTest(const MapLayout& layout, int x, int y) {
    // A point inside a main cell wins over the block-1 row.
    for (const auto& [i, r] : layout.cells)
        if (r.Contains(x, y))
            return Hit{i, false};
    for (const auto& [i, r] : layout.block1)
        if (r.Contains(x, y))
            return Hit{i, true};
    return std::nullopt;
}

DWORD MapRows(DWORD romSize, DWORD unit) {
    // 0x10000 at 1024 gives 64 cells, 8 rows, plus one more. A zero unit gives 1 row.
    return unit == 0 ? 1 : romSize / unit / kColumns + 1;
}

bool NeedsScroll(DWORD rows, int clientHeight) {
    // Widened to 64 bits so that a large row count cannot overflow the height product.
    return kOriginY + std::int64_t{kCellH} * rows > clientHeight;
}

// The start cell is not checked against the row of the second click. A refused edit leaves the set
// unchanged but still advances the count, so the next click is a new start.
void MapSelection::Click(Hit hit, std::optional<Message>& refused) {
    refused.reset();
    if (m_dwHitCount % 2 == 1) {
        m_dwSelStart = hit.cell;
    } else {
        RangeSet& set = hit.block1 ? block1 : main;
        const SetEdit r = m_bSel ? set.Add(m_dwSelStart, hit.cell) : set.Delete(m_dwSelStart, hit.cell);
        if (r == SetEdit::TooMany)
            refused = TooManySections();
    }
    ++m_dwHitCount;
}

// Both modes reset the count to 1, so the next click records a start.
void MapSelection::AddMode() {
    m_bSel = true;
    m_dwHitCount = 1;
}

void MapSelection::DeleteMode() {
    m_bSel = false;
    m_dwHitCount = 1;
}

// Selecting everything switches to delete mode, ready to carve ranges out.
void MapSelection::SelectAll() {
    main.Clear();
    block1.Clear();
    if (m_cellCount > 0)
        main.Add(0, m_cellCount - 1);
    if (m_block1Count > 0)
        block1.Add(0, static_cast<DWORD>(m_block1Count - 1));
    DeleteMode();
}

void MapSelection::DeleteAll() {
    main.Clear();
    block1.Clear();
    AddMode();
}

} // namespace rangedlg
