/*
 * Holds the range dialog's windowless state and moves the selection between a cell map and a list
 * of typed hex rows. The constructor picks the opening mode. Lock and page-erase requests open as
 * a map and read the caller's buffer as a lock map or a range list. Every other request opens as a
 * list. ToList and ToMap convert the selection through CellsToAddresses, ReadList and
 * AddressesToCells, and each resets the unit to that mode's default. OnOK reads whichever form is
 * current and returns either a range list or, for a lock request, the lock map with its all-zero
 * code ranges. When UsesLockUnits holds, CellCount, CellSize and CellUnits all switch from uniform
 * unit-sized cells to partial-lock units.
 */
#include "tessaro/settings/RangeDlgModel.h"

#include "tessaro/core/BodyInfoTypes.h"

#include <cstdio>

namespace rangedlg {

namespace {
constexpr int kTextSelectToDelete = 121;
constexpr int kTextMapInexact = 125;
constexpr int kTextUnitInexact = 140;
} // namespace

// m_units is split first because every MapSelection below takes its block-1 count from it.
CRangDlgModel::CRangDlgModel(RangeInput in, std::span<const BYTE> current) : m_in(in) {
    if (m_in.body != nullptr)
        m_units = SplitLockUnits(*m_in.body);
    if (m_in.isLock || m_in.isPageErase) {
        m_bIsMap = true;
        m_nUnitSel = DefaultUnit(m_in, true);
        m_dwUnit = UnitSize(m_in, m_nUnitSel);
        m_sel = MapSelection(CellCount(), m_units.block1.size());
        if (m_in.isLock) {
            // A missing body or a buffer shorter than smart::kLockMapSize bytes leaves the opening
            // lock selection empty.
            if (m_in.body != nullptr && current.size() >= smart::kLockMapSize)
                LoadLockMap(*m_in.body, m_units, current, m_sel.main, m_sel.block1);
        } else {
            // Page erase reads a range list straight into map cells. The exactness flag is not
            // reported at construction.
            const auto list = LoadRangeList(current);
            m_inputRefused = !list.has_value();
            bool exact = true;
            if (list)
                m_sel.main = AddressesToCells(*list, CellSize(), CellUnits(), exact);
        }
        return;
    }
    // Any other request opens in list mode, and the rows come from the caller's range list. A
    // refused buffer leaves no rows and sets InputRefused.
    m_nUnitSel = DefaultUnit(m_in, false);
    m_dwUnit = UnitSize(m_in, m_nUnitSel);
    m_sel = MapSelection(CellCount(), m_units.block1.size());
    const auto list = LoadRangeList(current);
    m_inputRefused = !list.has_value();
    if (list)
        LoadRows(*list);
}

// With lock units this is the number of main units. Otherwise it is romSize divided by the unit,
// rounded down: 0x10000 bytes at 1024 gives 64 cells, and a zero unit gives 0.
DWORD CRangDlgModel::CellCount() const {
    if (UsesLockUnits())
        return static_cast<DWORD>(m_units.main.size());
    return m_dwUnit == 0 ? 0 : m_in.romSize / m_dwUnit;
}

DWORD CRangDlgModel::CellSize() const {
    // Lock units are measured in 256-unit pages, the same pages that dwFirstPage and dwLastPage
    // count.
    return UsesLockUnits() ? 256 : m_dwUnit;
}

std::span<const _stPARTIALLOCK> CRangDlgModel::CellUnits() const {
    return UsesLockUnits() ? std::span<const _stPARTIALLOCK>(m_units.main)
                           : std::span<const _stPARTIALLOCK>{};
}

std::string CRangDlgModel::UnitLegend() const {
    char buf[48];
    // For a non-data ROM a 256 unit reads as a page. A data ROM shows bytes, and the rest show
    // kilobytes, so 4096 gives ": 4K-Bytes".
    if (m_dwUnit == 256 && m_in.romType != kRomData)
        return ": Page(256-Words)";
    if (m_in.romType == kRomData)
        std::snprintf(buf, sizeof buf, ": %lu Byte", static_cast<unsigned long>(m_dwUnit));
    else
        std::snprintf(buf, sizeof buf, ": %luK-Bytes", static_cast<unsigned long>(m_dwUnit / 1024));
    return buf;
}

// With uniform cells, row 3 starts at cell 24, clamped to the last cell. With lock units it is the
// first unit whose first page reaches row * 8, or 0 when no unit does.
void CRangDlgModel::ScrollTo(DWORD row) {
    if (!UsesLockUnits()) {
        m_dwIndex = std::min<DWORD>(row * kColumns, CellCount() == 0 ? 0 : CellCount() - 1);
        return;
    }
    m_dwIndex = 0;
    for (std::size_t i = 0; i < m_units.main.size(); ++i) {
        if (m_units.main[i].dwFirstPage >= row * kColumns) {
            m_dwIndex = static_cast<DWORD>(i);
            return;
        }
    }
}

// Each entry into the map waits for a start click in add mode and scrolls back to the top.
void CRangDlgModel::EnterMap() {
    m_sel.AddMode();
    m_dwIndex = 0;
}

// Rescales only a uniform map whose unit changes. For example, cells 2..3 at 1024 moved to 4096
// give s = 2048 and e = 4096, so the result is cell 0..0 and is inexact.
std::optional<Message> CRangDlgModel::SetUnit(int radio) {
    const DWORD newUnit = UnitSize(m_in, radio);
    std::optional<Message> warn;
    if (m_bIsMap && newUnit != m_dwUnit && !UsesLockUnits()) {
        bool exact = true;
        const auto scaled = Rescale(m_sel.main.Ranges(), m_dwUnit, newUnit, exact);
        // The unit must change before CellCount sizes the fresh selection, which then replaces
        // both the main and block-1 sets.
        m_dwUnit = newUnit;
        MapSelection fresh(CellCount(), m_units.block1.size());
        for (const auto& r : scaled)
            fresh.main.Add(r.start, r.end);
        m_sel = fresh;
        if (!exact)
            warn = Message{.stringId = kTextUnitInexact, .caption = "Warning"};
    }
    // The radio is recorded even when nothing is rescaled, and EnterMap also runs in list mode.
    m_nUnitSel = radio;
    m_dwUnit = newUnit;
    EnterMap();
    return warn;
}

void CRangDlgModel::LoadRows(std::span<const smart::Range> addresses) {
    // Old row indices no longer match, so the clicked row is cleared along with the rows.
    rows.clear();
    clickedRow = -1;
    for (const auto& r : addresses)
        rows.push_back({HexCell(r.start), HexCell(r.end)});
}

void CRangDlgModel::ToList() {
    if (!m_bIsMap)
        return;
    // Cells become addresses at the map's current cell size before the unit switches to the list
    // default: Word for a program ROM, Byte otherwise.
    const auto addresses = CellsToAddresses(m_sel.main.Ranges(), CellSize(), CellUnits());
    LoadRows(addresses);
    m_bIsMap = false;
    m_nUnitSel = DefaultUnit(m_in, false);
    m_dwUnit = UnitSize(m_in, m_nUnitSel);
}

bool CRangDlgModel::ToMap(std::optional<Message>& message) {
    message.reset();
    if (m_bIsMap)
        return true;
    Message err;
    // No alignment check here. On failure the model stays in list mode, and the message is set
    // only when ReadList produced one.
    const auto set = ReadList(rows, m_in, m_dwUnit, false, err);
    if (!set) {
        if (err.stringId != 0 || !err.text.empty())
            message = err;
        return false;
    }
    m_bIsMap = true;
    m_nUnitSel = DefaultUnit(m_in, true);
    m_dwUnit = UnitSize(m_in, m_nUnitSel);
    bool exact = true;
    m_sel = MapSelection(CellCount(), m_units.block1.size());
    // The list is converted at MapCellSize, which can differ from the unit. For example, a program
    // ROM with wAddrShift 40 gives cells of 512 while the Page unit is 256.
    m_sel.main = AddressesToCells(set->Ranges(), MapCellSize(m_in, m_dwUnit), CellUnits(), exact);
    if (!UsesLockUnits()) {
        // The map's cells are the unit's; a list converted at another cell size is rescaled.
        const DWORD cell = MapCellSize(m_in, m_dwUnit);
        if (cell != m_dwUnit) {
            bool rescaled = true;
            // Doubling in that example turns cell 1..1 at 512 into cells 2..3 at 256.
            const auto scaled = Rescale(m_sel.main.Ranges(), cell, m_dwUnit, rescaled);
            m_sel.main.Clear();
            for (const auto& r : scaled)
                m_sel.main.Add(r.start, r.end);
        }
    }
    EnterMap();
    // Only the address-to-cell step decides the inexact warning.
    if (!exact)
        message = Message{.stringId = kTextMapInexact, .caption = "Warning"};
    return true;
}

std::optional<Message> CRangDlgModel::AddRow() {
    // The 65th row is refused with the sections warning, and a new row starts with empty text.
    if (rows.size() >= kMaxSections)
        return TooManySections();
    rows.push_back({});
    return std::nullopt;
}

std::optional<Message> CRangDlgModel::DeleteRow() {
    // Deleting needs a row clicked within range; otherwise the select-to-delete warning is
    // returned.
    if (clickedRow < 0 || clickedRow >= static_cast<int>(rows.size()))
        return Message{.stringId = kTextSelectToDelete, .caption = "Warning"};
    rows.erase(rows.begin() + clickedRow);
    clickedRow = -1;
    return std::nullopt;
}

// Const: a failed OK changes no state, so the dialog can stay open with everything intact.
std::optional<CRangDlgModel::Result> CRangDlgModel::OnOK(std::span<const BYTE> code,
                                                         std::optional<Message>& message) const {
    message.reset();
    Result out;
    const MapSelection* sel = &m_sel;
    MapSelection fromList(CellCount(), m_units.block1.size());
    std::vector<smart::Range> addresses;
    if (m_bIsMap) {
        // A lock request in map mode uses the selection as it stands and needs no addresses.
        if (!m_in.isLock)
            addresses = CellsToAddresses(m_sel.main.Ranges(), CellSize(), CellUnits());
    } else {
        Message err;
        // Here the list must also be aligned to ListAlignment. An alignment of 0 fails with no
        // message.
        const auto set = ReadList(rows, m_in, m_dwUnit, true, err);
        if (!set) {
            if (err.stringId != 0 || !err.text.empty())
                message = err;
            return std::nullopt;
        }
        addresses = set->Ranges();
        // A lock request typed as a list is mapped onto the main lock units at 256 per page. Its
        // block-1 selection stays empty.
        if (m_in.isLock) {
            bool exact = true;
            fromList.main = AddressesToCells(addresses, 256, m_units.main, exact);
            sel = &fromList;
        }
    }
    if (m_in.isLock) {
        // Without a body a lock result cannot be built, and the message stays empty.
        if (m_in.body == nullptr)
            return std::nullopt;
        out.bytes = BuildLockMap(*m_in.body, m_units, sel->main, sel->block1, out.skippedUnits);
        out.zeroCode = ZeroCodeRanges(m_units, sel->main, code, 256);
        return out;
    }
    // If the ranges cannot be encoded, BuildRangeList returns the single count byte 0.
    out.bytes = BuildRangeList(addresses);
    return out;
}

} // namespace rangedlg
