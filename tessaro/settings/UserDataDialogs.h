// The rules of the user-data editor's small dialogs without a window: the value
// table of an entry (view and range-selection modes), the expression select (N
// plus or minus a step), the expression calculator's keys, and the preview of what
// each chip receives.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/Operation.h"
#include "tessaro/settings/Calculator.h"

#include <optional>
#include <string>
#include <vector>

namespace userdata {

// ---- value table ("Check Value of Preloaded File") --------------------------------

class CSPCheckValueModel {
public:
    // `dataSize`: bytes per value (the entry's Length); `ranged`: range-selection mode.
    CSPCheckValueModel(std::vector<DWORD> values, int dataSize, bool ranged);

    bool Ranged() const { return m_bChangeRanged; }
    // One line per value: "%5d  :  %04Xh" in range mode, "  %04Xh" in view mode
    // (digits by the data size), the value masked to it.
    std::vector<std::string> Lines() const;

    int Start() const { return m_nStart; }
    int End() const { return m_nEnd; }
    int MinIndex() const { return m_nMinIndx; }
    int MaxIndex() const { return m_nMaxIndx; }
    // A number typed into Start or End, kept within the rules.
    void EditStart(long long value);
    void EditEnd(long long value);
    // The spins: +1 up, -1 down.
    void SpinStart(int delta);
    void SpinEnd(int delta);
    // OK: the values Start..End (all of them in view mode).
    std::vector<DWORD> Result() const;

private:
    std::vector<DWORD> m_values;
    int m_wDataSize;
    bool m_bChangeRanged;
    int m_nMinIndx = 1;
    int m_nMaxIndx = 0;
    int m_nStart = 1;
    int m_nEnd = 0;
};

// ---- expression select -------------------------------------------------------------

struct ExpressionChoice {
    int sel = 0; // 0 "N+", 1 "N-"
    std::string incText = "1";
    std::string decText = "1";
};
// The dialog's controls for an expression text ("N-5": "N-" selected, both steps 5).
ExpressionChoice ParseUserExpression(const std::string& expression);
// "N+k" or "N-k" for a step text; nothing unless it is an integer from 0 to 255.
std::optional<std::string> FormatUserExpression(int sel, const std::string& stepText);
inline constexpr char kTextStepRange[] = "Please fill in the integer between 0 and 255";
// Where the dialog opens: the left edge of the rectangle, 40 pixels above its top.
struct DialogPoint {
    int x = 0;
    int y = 0;
};
DialogPoint ExpressionSelectPosition(int left, int top);

// ---- expression calculator ---------------------------------------------------------

// The calculator's key captions by control id (digits, parentheses, operators, N, shifts).
struct CalcKey {
    int id;
    const char* caption;
};
std::vector<CalcKey> CalculatorKeys();
inline constexpr int IDC_CALC_BS = 1194;
inline constexpr int IDC_CALC_CE = 1195;
inline constexpr int IDC_CALC_EXPRESSION = 1174;
inline constexpr std::size_t kCalcEditLimit = 200;

class SPCalculatorModel {
public:
    explicit SPCalculatorModel(std::string expression);
    const std::string& Expression() const { return m_strExp; }
    const std::string& Postfix() const { return m_strExpPF; }
    void Append(const std::string& caption);
    void BackSpace() { calc::BackSpace(m_strExp); }
    void ClearEntry() { m_strExp.clear(); }
    // OK: true when the expression converts; otherwise the message to show ("Error").
    bool Accept(calc::CalcMessage& message);
    // Cancel: the expression the dialog opened with.
    void Cancel() { m_strExp = m_strOrigin; }

private:
    std::string m_strExp;
    std::string m_strExpPF;
    std::string m_strOrigin;
};

// ---- preview -------------------------------------------------------------------------

// Packed BCD of the value's last eight decimal digits.
DWORD BinaryToBCD(DWORD value);
// The preview of which words each chip receives (lines end in "\r\n"). An entry whose
// values run out shows nothing for the later chips.
std::string PreviewText(const _SPECIAL_DATA& sp);

} // namespace userdata
