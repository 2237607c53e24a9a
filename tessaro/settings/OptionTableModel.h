// The rules of the option table control without its widgets: rows of options,
// each a 16-bit field of the option bytes with a list of choices, converted
// between the chosen indices and the bytes that are downloaded to the writer.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

// Posted to the table's parent when the user picks another choice; lParam 0.
inline constexpr WPARAM FUN_MSG_OPTION_CHANGED = 0x11A;

// One named choice: the value it stands for, already placed within the field.
struct _SUB_OPTION {
    DWORD dwMask = 0;
    std::string strSubOptName;
};

// One row of the table.
struct _OPTION_SETTING {
    std::string strOptName;
    std::string strOptText; // the label's tool tip
    BYTE byValueMode = 0;   // kept with the row; the table does not use it
    DWORD dwOffset = 0;     // index of the field's low byte; the high byte is the one before
    DWORD dwMask = 0;       // over the 16-bit field
    WORD wSubOptNum = 0;
    int bHasSubName = 0;                // 0: the choices are the numbers 0 .. wSubOptNum - 1
    std::vector<_SUB_OPTION> pstSubOpt; // wSubOptNum entries for named rows, empty otherwise
    DWORD dwUserValue = 0;              // index of the current choice
};

class OptionTableModel {
public:
    // The parent's notification (FUN_MSG_OPTION_CHANGED, 0).
    using Notify = std::function<void(WPARAM wParam, LPARAM lParam)>;
    // The parent's "Calibration" check box: true enables it, false disables and unchecks it.
    using Calibration = std::function<void(bool enable)>;

    // The row name whose choice decides whether the chip can be calibrated, and
    // the choice that allows it.
    static constexpr const char* kOscName = "OSC";
    static constexpr const char* kCalibratedOsc = "Internal RC OSC";

    void SetNotify(Notify notify) { m_notify = std::move(notify); }
    void SetCalibration(Calibration calibration) { m_calibration = std::move(calibration); }

    // Forgets every row and makes room for `count`. Always 1.
    int InitialOptionTable(DWORD count);
    // Adds a row; 0 when the table is full or the initial choice lies outside the
    // row's choices. Numeric rows get their choice texts at once.
    int AddOption(std::string strOptName, std::string strOptText, BYTE byValueMode, DWORD dwOffset,
                  DWORD dwMask, WORD wSubOptNum, int bHasSubName, DWORD dwUserValue);
    // Sets choice `index` of the last row added. Choices come in index order; 0
    // for an index out of order or past wSubOptNum, or when the last row is numeric.
    int AddSubOption(DWORD index, DWORD mask, std::string name);

    // toData non-zero: ORs every row's choice into `data`, which the caller clears;
    // zero: reads every row's choice from `data`. 0, touching nothing, when `data`
    // is shorter than the option data length.
    int DataConversion(int toData, std::span<BYTE> data);

    // The user picked `index` in `row`: a different choice notifies the parent and
    // is stored; a row named "OSC" drives the Calibration check box. 0 for an
    // unknown row or choice.
    int SelectChoice(DWORD row, DWORD index);
    // Applies the "OSC" rule for the current choices (after the choices were read).
    void UpdateOption();
    // Every row back to choice 0; the Calibration check box is disabled and unchecked.
    void ResetOption();
    // How many resets there have been: a view shows a reset table from its top-left.
    unsigned Resets() const { return m_resets; }
    void DeleteTable();

    DWORD RowCount() const { return static_cast<DWORD>(m_pstOpt.size()); }
    const _OPTION_SETTING& Row(DWORD row) const { return m_pstOpt.at(row); }
    // The texts of a row's drop-down list, in index order.
    const std::vector<std::string>& ChoiceTexts(DWORD row) const { return m_choiceTexts.at(row); }
    // Largest offset + 1: the length of the option data.
    int OptionDataLength() const { return m_nOptLens; }
    // The longest label, and the longest choice text of a row (in characters).
    DWORD LongestLabel() const { return m_dwStaticTextMax; }
    DWORD LongestChoice(DWORD row) const { return m_pdwComboTextMax.at(row); }

private:
    static DWORD FieldValue(const _OPTION_SETTING& row);
    void ApplyOscRule(DWORD row);

    std::vector<_OPTION_SETTING> m_pstOpt;
    std::vector<std::vector<std::string>> m_choiceTexts;
    std::vector<DWORD> m_pdwComboTextMax;
    DWORD m_dwOptNum = 0;
    DWORD m_dwStaticTextMax = 0;
    int m_nOptLens = 0;
    unsigned m_resets = 0;
    Notify m_notify;
    Calibration m_calibration;
};
