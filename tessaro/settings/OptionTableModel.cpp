/*
 * Holds the option table's rows and turns the chosen indices into option bytes and back. Rows are
 * built by InitialOptionTable, then AddOption for each row followed by that row's AddSubOption
 * calls in index order. Three parallel vectors (rows, choice texts, longest choice text) grow in
 * step, so one row index serves all of them. DataConversion writes or reads every row's 16-bit
 * field at its offset; SelectChoice, UpdateOption and ResetOption change choices and drive the
 * Calibration callback for rows named "OSC".
 */
#include "tessaro/settings/OptionTableModel.h"

#include <algorithm>

namespace {

// Numeric choices keep the index's high nibble in the high byte's low nibble and
// its low nibble in the low byte's low nibble.
DWORD NumericToField(DWORD index) {
    // Example: index 0x5A gives 0x500 + 0x0A = 0x050A, which fits a 0x0F0F mask.
    return (index & 0xF0) * 16 + (index & 0x0F);
}

DWORD FieldToNumeric(DWORD field) {
    // The inverse: 0x050A gives 0x50 + 0x0A = 0x5A.
    return ((field >> 4) & 0xF0) + (field & 0x0F);
}

} // namespace

int OptionTableModel::InitialOptionTable(DWORD count) {
    // Clearing first also resets the longest-text widths and the option data length.
    DeleteTable();
    m_dwOptNum = count;
    m_pstOpt.reserve(count);
    return 1;
}

void OptionTableModel::DeleteTable() {
    m_pstOpt.clear();
    m_choiceTexts.clear();
    m_pdwComboTextMax.clear();
    m_dwOptNum = 0;
    m_dwStaticTextMax = 0;
    m_nOptLens = 0;
}

int OptionTableModel::AddOption(std::string strOptName, std::string strOptText, BYTE byValueMode,
                                DWORD dwOffset, DWORD dwMask, WORD wSubOptNum, int bHasSubName,
                                DWORD dwUserValue) {
    // A row with wSubOptNum 0 is always refused, since no initial choice fits.
    if (m_pstOpt.size() >= m_dwOptNum || dwUserValue >= wSubOptNum)
        return 0;
    _OPTION_SETTING row{
        .strOptName = std::move(strOptName),
        .strOptText = std::move(strOptText),
        .byValueMode = byValueMode,
        .dwOffset = dwOffset,
        .dwMask = dwMask,
        .wSubOptNum = wSubOptNum,
        .bHasSubName = bHasSubName,
        .pstSubOpt = {},
        .dwUserValue = dwUserValue,
    };
    std::vector<std::string> texts;
    DWORD longest = 0;
    // Named rows get empty choices for AddSubOption to fill; their list of texts starts empty.
    if (bHasSubName) {
        row.pstSubOpt.resize(wSubOptNum);
    } else {
        texts.reserve(wSubOptNum);
        // Numeric rows list "0" up to the last number; 256 choices make the longest text 3
        // characters.
        for (DWORD i = 0; i < wSubOptNum; ++i) {
            texts.push_back(std::to_string(i));
            longest = std::max<DWORD>(longest, static_cast<DWORD>(texts.back().size()));
        }
    }
    m_dwStaticTextMax = std::max<DWORD>(m_dwStaticTextMax, static_cast<DWORD>(row.strOptName.size()));
    // Example: a row at offset 15 makes the option data at least 16 bytes long.
    m_nOptLens = std::max(m_nOptLens, static_cast<int>(dwOffset) + 1);
    m_pstOpt.push_back(std::move(row));
    m_choiceTexts.push_back(std::move(texts));
    m_pdwComboTextMax.push_back(longest);
    return 1;
}

int OptionTableModel::AddSubOption(DWORD index, DWORD mask, std::string name) {
    if (m_pstOpt.empty())
        return 0;
    _OPTION_SETTING& row = m_pstOpt.back();
    auto& texts = m_choiceTexts.back();
    // The drop-down list takes the names in turn, so an index out of order would
    // put a name beside another choice's value.
    if (!row.bHasSubName || index >= row.wSubOptNum || index != texts.size())
        return 0;
    // Requiring index == texts.size() keeps the drop-down list's positions equal to the choice
    // indices.
    row.pstSubOpt[index] = {.dwMask = mask, .strSubOptName = name};
    m_pdwComboTextMax.back() = std::max<DWORD>(m_pdwComboTextMax.back(), static_cast<DWORD>(name.size()));
    texts.push_back(std::move(name));
    return 1;
}

DWORD OptionTableModel::FieldValue(const _OPTION_SETTING& row) {
    if (!row.bHasSubName)
        return NumericToField(row.dwUserValue);
    // A named row whose choice index has no entry contributes nothing.
    return row.dwUserValue < row.pstSubOpt.size() ? row.pstSubOpt[row.dwUserValue].dwMask : 0;
}

int OptionTableModel::DataConversion(int toData, std::span<BYTE> data) {
    // Data read back from a writer may be short; reading past it would take
    // another buffer's bytes for option bits.
    if (data.size() < static_cast<std::size_t>(m_nOptLens))
        return 0;
    for (auto& row : m_pstOpt) {
        const std::size_t low = row.dwOffset;
        if (toData) {
            DWORD value = FieldValue(row);
            // The low byte goes to data[low], then the high byte to data[low - 1]: 0x050A at
            // offset 11 ORs 0x0A into data[11] and 0x05 into data[10]. At offset 0 the loop stops
            // after data[0].
            for (std::size_t i = low + 1; value != 0 && i-- > 0; value >>= 8)
                data[i] |= static_cast<BYTE>(value & 0xFF);
            continue;
        }
        // A field at offset 0 reads its high byte as 0.
        const DWORD high = low > 0 ? data[low - 1] : 0;
        // Example: 0x01 at offset 2 and 0x02 at offset 3 with mask 0x010F give 0x0102.
        const DWORD field = (high * 256 + data[low]) & row.dwMask;
        if (!row.bHasSubName) {
            // A number the row cannot show keeps the previous choice, as for named rows.
            if (const DWORD index = FieldToNumeric(field); index < row.wSubOptNum)
                row.dwUserValue = index;
            continue;
        }
        // The first choice whose value equals the masked field wins; no match keeps the previous
        // choice.
        const auto match = std::find_if(row.pstSubOpt.begin(), row.pstSubOpt.end(),
                                        [&](const _SUB_OPTION& choice) { return choice.dwMask == field; });
        if (match != row.pstSubOpt.end())
            row.dwUserValue = static_cast<DWORD>(match - row.pstSubOpt.begin());
    }
    return 1;
}

void OptionTableModel::ApplyOscRule(DWORD row) {
    const _OPTION_SETTING& opt = m_pstOpt[row];
    if (opt.strOptName != kOscName || !m_calibration)
        return;
    const auto& texts = m_choiceTexts[row];
    // Calibration is enabled only when the current choice's text is exactly "Internal RC OSC".
    m_calibration(opt.dwUserValue < texts.size() && texts[opt.dwUserValue] == kCalibratedOsc);
}

int OptionTableModel::SelectChoice(DWORD row, DWORD index) {
    if (row >= m_pstOpt.size() || index >= m_choiceTexts[row].size())
        return 0;
    _OPTION_SETTING& opt = m_pstOpt[row];
    // The parent is told only on a change, before the new index is stored; the OSC rule runs
    // either way.
    if (index != opt.dwUserValue) {
        if (m_notify)
            m_notify(FUN_MSG_OPTION_CHANGED, 0);
        opt.dwUserValue = index;
    }
    ApplyOscRule(row);
    return 1;
}

void OptionTableModel::UpdateOption() {
    for (DWORD row = 0; row < m_pstOpt.size(); ++row)
        ApplyOscRule(row);
}

void OptionTableModel::ResetOption() {
    // The count rises once per call, even with no rows.
    ++m_resets;
    for (auto& row : m_pstOpt) {
        row.dwUserValue = 0;
        // Reset does not notify the parent; each OSC row disables the Calibration box.
        if (row.strOptName == kOscName && m_calibration)
            m_calibration(false);
    }
}
