// The rules of the "Range Setting" dialog without a window: the selection sets of
// the map (sorted, disjoint, non-adjacent ranges, at most 64 in the main map), unit
// rescaling, cell <-> address conversion with uniform pages or partial-lock units,
// the typed list's checks, the map geometry the view paints and hit-tests, and the
// range list or lock map handed back. Byte formats come from RangeList.h.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/settings/RangeList.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

struct _stBODYINFO;
struct _stPARTIALLOCK;

namespace rangedlg {

inline constexpr std::size_t kMaxSections = 64;
inline constexpr BYTE kRomProgram = 1;
inline constexpr BYTE kRomData = 3;
inline constexpr BYTE kRomVoice = 4;

// A message the view shows: a string-table text (0: none) followed by `suffix`,
// or the plain `text` when no id is given.
struct Message {
    int stringId = 0;
    std::string text;
    std::string suffix;
    std::string caption;
};

// The two refusals every edit of a set can meet.
enum class SetEdit { Done, TooMany };

// A sorted list of disjoint, non-adjacent inclusive index ranges.
class RangeSet {
public:
    explicit RangeSet(std::size_t limit = kMaxSections) : m_limit(limit) {}
    // Merges [a, b] with every range it overlaps or touches; a new separate
    // range beyond the limit is refused and the set stays as it was.
    SetEdit Add(DWORD a, DWORD b);
    // Removes [a, b]; a split that would pass the limit is refused likewise.
    SetEdit Delete(DWORD a, DWORD b);
    void Clear() { m_ranges.clear(); }
    bool Contains(DWORD i) const;
    const std::vector<smart::Range>& Ranges() const { return m_ranges; }
    std::size_t Size() const { return m_ranges.size(); }

private:
    std::vector<smart::Range> m_ranges;
    std::size_t m_limit;
};

// The message for a refused edit: text 122 " 64", titled "Warning".
Message TooManySections();

// Unit radios: 0 Page, 1 1K, 2 2K, 3 4K, 4 8K, 5 64K, 6 Word, 7 Byte.
enum Unit { kPage, k1K, k2K, k4K, k8K, k64K, kWord, kByte, kUnitCount };

// What the caller hands the dialog.
struct RangeInput {
    BYTE romType = kRomProgram;
    DWORD romSize = 1024;
    DWORD unit = 1; // the caller's cell size (the data ROM's erase page)
    const _stBODYINFO* body = nullptr;
    bool isLock = false;
    bool isLockDef = false;
    bool isPageErase = false;
    bool mxicFlash = false;
    bool disabled = false;
};

// Address units of one unit radio for the ROM (Algorithms step 3).
DWORD UnitSize(const RangeInput& in, int unitRadio);
// Which unit radios are enabled, and the default one for a mode.
bool UnitEnabled(const RangeInput& in, int unitRadio);
int DefaultUnit(const RangeInput& in, bool mapMode);

// Rescales map ranges from one cell size to another; `exact` turns false when a
// division leaves a remainder.
std::vector<smart::Range> Rescale(std::span<const smart::Range> ranges, DWORD oldUnit, DWORD newUnit,
                                  bool& exact);

// The partial-lock units of an IC split into the main map and block 1.
struct LockUnits {
    std::vector<_stPARTIALLOCK> main;
    std::vector<_stPARTIALLOCK> block1; // at most 5, for programming index 19/20
};
LockUnits SplitLockUnits(const _stBODYINFO& body);

// The alignment N of a typed list (0: the list cannot be read).
DWORD ListAlignment(const RangeInput& in, DWORD unit);
// The cell size used when a list is converted to uniform map cells.
DWORD MapCellSize(const RangeInput& in, DWORD unit);

// One typed list row: hexadecimal start and end (an "H" suffix allowed).
struct ListRow {
    std::string start;
    std::string end;
};
// Reads the rows into an address set; on failure `error` holds the message
// (empty for an alignment N of 0, which fails silently).
std::optional<RangeSet> ReadList(std::span<const ListRow> rows, const RangeInput& in, DWORD unit,
                                 bool checkAlignment, Message& error);
// "%XH" for the list.
std::string HexCell(DWORD value);

// Cells -> addresses and back (Algorithms step 10).
std::vector<smart::Range> CellsToAddresses(std::span<const smart::Range> cells, DWORD unit,
                                           std::span<const _stPARTIALLOCK> units);
RangeSet AddressesToCells(std::span<const smart::Range> addresses, DWORD cellSize,
                          std::span<const _stPARTIALLOCK> units, bool& exact);

// The caller's buffer with its length. Nothing for a count above 64 or a buffer
// shorter than the count says.
std::optional<std::vector<smart::Range>> LoadRangeList(std::span<const BYTE> list);
// The range list handed back: one byte 0 for an empty set.
std::vector<BYTE> BuildRangeList(std::span<const smart::Range> addresses);

// The 64-byte lock map of the selected units. A unit whose word lies outside
// the map or whose bit is above 15 is left out and named in `skipped`.
std::vector<BYTE> BuildLockMap(const _stBODYINFO& body, const LockUnits& units, const RangeSet& mainSel,
                               const RangeSet& block1Sel, std::vector<std::string>& skipped);
// The selections a lock map holds (the inverse of BuildLockMap).
void LoadLockMap(const _stBODYINFO& body, const LockUnits& units, std::span<const BYTE> map,
                 RangeSet& mainSel, RangeSet& block1Sel);
// "\n%XH--%XH" for each selected main unit whose code words are all zero. Words
// beyond the loaded image count as not loaded: such a unit is not all zero.
std::string ZeroCodeRanges(const LockUnits& units, const RangeSet& mainSel, std::span<const BYTE> code,
                           DWORD unitWords);

// Map geometry: origin (70, 70), cells 40 x 20, 8 columns.
inline constexpr int kOriginX = 70;
inline constexpr int kOriginY = 70;
inline constexpr int kCellW = 40;
inline constexpr int kCellH = 20;
inline constexpr int kColumns = 8;

struct CellRect {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The rectangles of the visible main-map cells from `firstCell` on, row by row,
// stopping at the first row that does not fit `clientHeight`. With lock units,
// cells sit by page number and span their pages.
struct MapLayout {
    std::vector<std::pair<DWORD, CellRect>> cells; // cell index, rectangle
    std::vector<std::pair<DWORD, CellRect>> block1;
    int top = kOriginY;
};
MapLayout LayoutMap(DWORD cellCount, DWORD firstCell, int clientHeight, const LockUnits* units,
                    bool lockResult);
// The cell under a point: main map first, then the block-1 row.
struct Hit {
    DWORD cell = 0;
    bool block1 = false;
};
std::optional<Hit> HitTest(const MapLayout& layout, int x, int y);
// Rows of the scroll range, and whether the bar is needed.
DWORD MapRows(DWORD romSize, DWORD unit);
bool NeedsScroll(DWORD rows, int clientHeight);

// The map's click and button state (Algorithms steps 5 and 6).
class MapSelection {
public:
    MapSelection(DWORD cellCount, std::size_t block1Count)
        : m_cellCount(cellCount), m_block1Count(block1Count) {}
    // A click on a cell; a refused second click leaves the message in `refused`.
    void Click(Hit hit, std::optional<Message>& refused);
    void AddMode();
    void DeleteMode();
    void SelectAll();
    void DeleteAll();
    bool Adding() const { return m_bSel; }
    bool PendingStart() const { return m_dwHitCount % 2 == 0; }
    DWORD Start() const { return m_dwSelStart; }
    RangeSet main;
    RangeSet block1{kMaxSections};

private:
    DWORD m_cellCount;
    std::size_t m_block1Count;
    bool m_bSel = true;
    DWORD m_dwHitCount = 1;
    DWORD m_dwSelStart = 0;
};

} // namespace rangedlg
