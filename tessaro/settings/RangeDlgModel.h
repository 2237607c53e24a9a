// The whole "Range Setting" dialog's state without a window: map or list mode, the
// unit, the map's selection and scroll row, the typed rows, and what OK hands back
// (a range list, or the lock map for a Lock operation).
#pragma once

#include "tessaro/settings/RangeModel.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rangedlg {

class CRangDlgModel {
public:
    // `current` is the caller's range list or lock map with its length (may be empty).
    CRangDlgModel(RangeInput in, std::span<const BYTE> current);

    const RangeInput& Input() const { return m_in; }
    const LockUnits& Units() const { return m_units; }
    bool MapMode() const { return m_bIsMap; }
    bool ListEnabled() const { return !m_in.isLock && !m_in.isPageErase; }
    bool UsesLockUnits() const { return m_in.isLockDef && !m_units.main.empty(); }
    int UnitRadio() const { return m_nUnitSel; }
    DWORD Unit() const { return m_dwUnit; }
    DWORD CellCount() const;
    // The caption of the unit legend (English, translated by the view).
    std::string UnitLegend() const;
    // A refused opening buffer (count above 64 or too short): shown, then ignored.
    bool InputRefused() const { return m_inputRefused; }

    MapSelection& Selection() { return m_sel; }
    const MapSelection& Selection() const { return m_sel; }
    DWORD FirstCell() const { return m_dwIndex; }
    // The first visible cell for a scroll row.
    void ScrollTo(DWORD row);
    DWORD Rows() const { return MapRows(m_in.romSize, m_dwUnit); }

    // Unit radio change by the user; a message when the ranges did not rescale exactly.
    std::optional<Message> SetUnit(int radio);
    // Mode radios. Map -> list always works; list -> map fails when the list does not read.
    void ToList();
    bool ToMap(std::optional<Message>& message);

    // List mode.
    std::vector<ListRow> rows;
    int clickedRow = -1;
    std::optional<Message> AddRow();
    std::optional<Message> DeleteRow();
    void ClearRows() {
        rows.clear();
        clickedRow = -1;
    }

    // OK: the bytes to hand back, or nothing with a message (the dialog stays open).
    // `zeroCode` receives the all-zero locked ranges the user must confirm.
    struct Result {
        std::vector<BYTE> bytes;
        std::string zeroCode;
        std::vector<std::string> skippedUnits;
    };
    std::optional<Result> OnOK(std::span<const BYTE> code, std::optional<Message>& message) const;

private:
    void EnterMap();
    // A map cell's size in bytes and, for a map of lock units, the units it shows
    // (empty: the cells are plain units of CellSize()).
    DWORD CellSize() const;
    std::span<const _stPARTIALLOCK> CellUnits() const;
    void LoadRows(std::span<const smart::Range> addresses);

    RangeInput m_in;
    LockUnits m_units;
    MapSelection m_sel{0, 0};
    bool m_bIsMap = false;
    int m_nUnitSel = kPage;
    DWORD m_dwUnit = 256;
    DWORD m_dwIndex = 0;
    bool m_inputRefused = false;
};

} // namespace rangedlg
