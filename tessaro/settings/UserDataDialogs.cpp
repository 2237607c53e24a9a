/*
 * Holds the window-free logic of the user-data dialogs. The value table keeps its 1-based start
 * and end indexes in order as they are typed or spun, then cuts out the chosen values. The
 * expression selector reads and writes N+step / N-step texts. The calculator keeps its edit line
 * within a limit and checks it. The preview shows, chip by chip, the addresses and bytes each
 * user-data record would write.
 */
#include "tessaro/settings/UserDataDialogs.h"

#include "common/ByteOrder.h"
#include "writer/protocol/UserData.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace userdata {
namespace {

using namespace writer::userdata;

struct ValueFormat {
    DWORD mask;
    const char* ranged;
    const char* plain;
};

// Picks the mask and hex width by the value's size in bytes; any size other than 1 to 3 is treated
// as 4.
ValueFormat FormatFor(int dataSize) {
    switch (dataSize) {
    case 1:
        return {0xFF, "%5d  :  %02Xh", "  %02Xh"};
    case 2:
        return {0xFFFF, "%5d  :  %04Xh", "  %04Xh"};
    case 3:
        return {0xFFFFFF, "%5d  :  %06Xh", "  %06Xh"};
    default:
        return {0xFFFFFFFF, "%5d  :  %08Xh", "  %08Xh"};
    }
}

// Only 1, 2 and 3 get their own suffixes; every other number takes "th".
std::string Ordinal(unsigned n) {
    switch (n) {
    case 1:
        return "1st IC:";
    case 2:
        return "2nd IC:";
    case 3:
        return "3rd IC:";
    default:
        return std::to_string(n) + "th IC:";
    }
}

} // namespace

// ---- value table ----------------------------------------------------------------------

CSPCheckValueModel::CSPCheckValueModel(std::vector<DWORD> values, int dataSize, bool ranged)
    : m_values(std::move(values)), m_wDataSize(dataSize), m_bChangeRanged(ranged) {
    m_nMaxIndx = static_cast<int>(m_values.size());
    m_nEnd = m_nMaxIndx;
    m_nStart = 1;
}

std::vector<std::string> CSPCheckValueModel::Lines() const {
    const ValueFormat f = FormatFor(m_wDataSize);
    std::vector<std::string> lines;
    lines.reserve(m_values.size());
    char buf[48];
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // A ranged line also shows the 1-based index: value 0xAB of size 1 at index 3 reads "    3
        // :  ABh".
        if (m_bChangeRanged)
            std::snprintf(buf, sizeof buf, f.ranged, static_cast<int>(i + 1), m_values[i] & f.mask);
        else
            std::snprintf(buf, sizeof buf, f.plain, m_values[i] & f.mask);
        lines.emplace_back(buf);
    }
    return lines;
}

// A typed start is clamped between m_nMinIndx and the current end. Clamping happens while the
// value is still a long long, so huge input cannot overflow the int.
void CSPCheckValueModel::EditStart(long long value) {
    if (value < m_nMinIndx)
        m_nStart = m_nMinIndx;
    else if (value > m_nEnd)
        m_nStart = m_nEnd;
    else
        m_nStart = static_cast<int>(value);
}

void CSPCheckValueModel::EditEnd(long long value) {
    // A typed end is held at or below m_nMaxIndx first, then at or above the start: with 10 values
    // and start 4, typing 2 gives end 4.
    if (value > m_nMaxIndx)
        m_nEnd = m_nMaxIndx;
    else if (value < m_nStart)
        m_nEnd = m_nStart;
    else
        m_nEnd = static_cast<int>(value);
}

void CSPCheckValueModel::SpinStart(int delta) {
    // A negative delta moves the start down; zero or positive moves it up, never past the end.
    m_nStart = delta < 0 ? std::max(m_nStart - 1, m_nMinIndx) : std::min(m_nStart + 1, m_nEnd);
}

void CSPCheckValueModel::SpinEnd(int delta) {
    // Only a positive delta moves the end up; otherwise it moves down, never below the start.
    m_nEnd = delta > 0 ? std::min(m_nEnd + 1, m_nMaxIndx) : std::max(m_nEnd - 1, m_nStart);
}

std::vector<DWORD> CSPCheckValueModel::Result() const {
    // Inclusive 1-based range: start 2 and end 4 give values 2 to 4. An empty table, whose end is
    // 0, gives nothing.
    if (m_nStart < 1 || m_nEnd < m_nStart || m_nEnd > static_cast<int>(m_values.size()))
        return {};
    return {m_values.begin() + (m_nStart - 1), m_values.begin() + m_nEnd};
}

// ---- expression select ------------------------------------------------------------------

ExpressionChoice ParseUserExpression(const std::string& expression) {
    ExpressionChoice c;
    if (expression.empty())
        return c;
    // "N+5" selects 0 with step text "5"; any other second character selects 1.
    c.sel = expression.size() > 1 && expression[1] == '+' ? 0 : 1;
    c.incText = c.decText = expression.size() > 2 ? expression.substr(2) : std::string{};
    return c;
}

std::optional<std::string> FormatUserExpression(int sel, const std::string& stepText) {
    // A signed integer with blanks around it at most: blanks alone are no number.
    const std::size_t first = stepText.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::size_t last = stepText.find_last_not_of(" \t");
    std::string_view number(stepText.data() + first, last - first + 1);
    // One leading '+' is allowed, and a lone "+" then leaves no digits and is refused.
    if (number.front() == '+')
        number.remove_prefix(1);
    long long step = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), step);
    // The whole text must be the number, and the step must lie in 0 to 255: " +7 " with sel 0
    // gives "N+7", while "-3" and "256" give nothing.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() || step < 0 ||
        step > 255)
        return std::nullopt;
    return std::string(sel == 0 ? "N+" : "N-") + std::to_string(step);
}

DialogPoint ExpressionSelectPosition(int left, int top) {
    return {left, top - 40};
}

// ---- calculator ----------------------------------------------------------------------

std::vector<CalcKey> CalculatorKeys() {
    return {{1175, "0"}, {1176, "1"}, {1177, "2"}, {1178, "3"},  {1179, "4"}, {1180, "5"}, {1181, "6"},
            {1182, "7"}, {1183, "8"}, {1184, "9"}, {1185, "("},  {1186, ")"}, {1187, "+"}, {1188, "-"},
            {1189, "*"}, {1190, "/"}, {1191, "N"}, {1192, "<<"}, {1193, ">>"}};
}

SPCalculatorModel::SPCalculatorModel(std::string expression)
    : m_strExp(std::move(expression)), m_strOrigin(m_strExp) {}

void SPCalculatorModel::Append(const std::string& caption) {
    // The edit box holds at most 200 characters.
    if (m_strExp.size() + caption.size() <= kCalcEditLimit)
        m_strExp += caption;
}

bool SPCalculatorModel::Accept(calc::CalcMessage& message) {
    // Only a result of 1 accepts the line; it fills m_strExpPF and message on the way.
    return calc::ExamineAndTranslateExp(m_strExp, m_strExpPF, message) == 1;
}

// ---- preview -----------------------------------------------------------------------------

DWORD BinaryToBCD(DWORD value) {
    // Writes eight decimal digits, one per nibble, lowest first, and drops any higher digits: 1234
    // gives 0x1234, and 123456789 gives 0x23456789.
    DWORD out = 0;
    for (unsigned k = 0; k < 8; ++k) {
        out |= (value % 10) << (4 * k);
        value /= 10;
    }
    return out;
}

std::string PreviewText(const _SPECIAL_DATA& sp) {
    // The number of chips is the largest count among preload and expression records. With none,
    // the preview lists 1000 chips and ends with "......".
    const std::size_t records = std::min<std::size_t>(sp.byTypeCnt, kSlots);
    unsigned chips = 0;
    for (std::size_t r = 0; r < records; ++r) {
        const _SP_RECORD& rec = sp.spRecord[r];
        if (rec.byRecType == REC_PRELOAD || rec.byRecType == REC_EXPRESSION)
            chips = std::max<unsigned>(chips, quillon::Le16(rec.byReserved));
    }
    const unsigned last = chips != 0 ? chips : 1000;
    std::string t;
    char buf[32];
    for (unsigned n = 1; n <= last; ++n) {
        t += Ordinal(n) + "\r\n";
        t += "On Program ROM\r\n";
        for (std::size_t r = 0; r < records; ++r) {
            const _SP_RECORD& rec = sp.spRecord[r];
            const BYTE* p = rec.byReserved;
            const DWORD start = quillon::Le32(p);
            const DWORD step = p[kRecStep - kRecParams];
            DWORD v = 0;
            switch (rec.byRecType) {
            case REC_PRELOAD:
            case REC_EXPRESSION: {
                // Chip n reads value n - 1, width clamped to 1 to 4 bytes, within both wDataLens
                // and the buffer actually held.
                const std::size_t w = std::clamp<std::size_t>(rec.byDataSize / 8u, 1, 4);
                const std::size_t at = (n - 1) * w;
                const std::size_t length = std::min<std::size_t>(sp.wDataLens[r], sp.pbyDataBuf[r].size());
                if (at + w > length)
                    continue; // this entry's values have run out: nothing for this chip
                v = quillon::LeN(&sp.pbyDataBuf[r][at], w);
                break;
            }
            case REC_COUNT_UP:
                // Counters show start + n, so the first chip shows start + 1.
                v = start + n;
                break;
            case REC_COUNT_DOWN:
                v = start - n;
                break;
            case REC_COUNT_UP_STEP:
                v = start + n * step;
                break;
            case REC_COUNT_DOWN_STEP:
                v = start - n * step;
                break;
            default:
                v = 0;
                break;
            }
            // A pack byte with high nibble 0xC shows the value as BCD; low nibble 0xC writes
            // 16-bit words instead of bytes.
            if ((rec.byPack & 0xF0) == 0xC0)
                v = BinaryToBCD(v);
            const bool word = (rec.byPack & 0x0F) == 0x0C;
            const unsigned unit = word ? 16 : 8;
            // A 24-bit value written in bytes takes 3 lines. From offset 0x100, value 0x123456
            // reads "0100H:56H", "0101H:34H", "0102H:12H".
            const unsigned lines = (rec.byDataSize + unit - 1) / unit;
            DWORD a = quillon::Le24(rec.byOffset);
            for (unsigned i = 0; i < lines; ++i, ++a) {
                if (word) {
                    std::snprintf(buf, sizeof buf, "%04XH:%04XH\r\n", a, v & 0xFFFF);
                    v >>= 16;
                } else {
                    std::snprintf(buf, sizeof buf, "%04XH:%02XH\r\n", a, v & 0xFF);
                    v >>= 8;
                }
                t += buf;
            }
        }
        t += "\r\n";
    }
    if (chips == 0)
        t += "......\r\n";
    return t;
}

} // namespace userdata
