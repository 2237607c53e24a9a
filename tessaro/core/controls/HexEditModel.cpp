/*
 * Keeps the state behind the hex view. The data is a byte buffer, either its own zero-padded copy
 * or the caller's memory, read as little-endian words of 1, 2 or 4 bytes. The model also holds the
 * caret, selection, scroll position and pixel layout. CalculatePaintingDetails must run before the
 * hit test, caret, moves and scrolling, since these read m_details and the scroll ranges it sets.
 * Display texts honour the encode flag, partial lock ranges and ignore masks. Typing and pasting
 * go through CapRefuses, which keeps each 16-bit byte pair within m_wMaskMax.
 */
#include "tessaro/core/controls/HexEditModel.h"

#include "common/HexDigit.h"

#include <algorithm>
#include <cstring>

namespace tessaro {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kMultilineInset = 3; // the painting rectangle's inset with the multi-line style
constexpr int kFieldTail = 10;     // pixels after the hex text and after the character column

// Only 0x20 to 0x7E show as themselves in the character column; other bytes show as a dot.
bool IsPrintable(unsigned ch) {
    return ch >= 0x20 && ch < 0x7F;
}

} // namespace

// ---- data ----------------------------------------------------------------------

void CHexEditModel::SetData(const std::uint8_t* data, std::size_t length) {
    // A null pointer is read as an empty buffer. The copy gets kCopyPadding extra zero bytes past
    // the data.
    if (data == nullptr) {
        length = 0;
    }
    m_copy = std::make_unique<std::uint8_t[]>(length + kCopyPadding); // zero-filled
    if (length > 0) {
        std::memcpy(m_copy.get(), data, length);
    }
    m_pData = m_copy.get();
    m_nLengthByte = length;
    m_bDeleteData = true;
    UpdateLength();
    ResetState();
}

void CHexEditModel::SetDirectDataPtr(std::uint8_t* data, std::size_t length) {
    // Edits write straight into the caller's memory, which must stay valid while it is set; the
    // own copy is dropped.
    m_copy.reset();
    m_pData = data;
    m_nLengthByte = data != nullptr ? length : 0;
    m_bDeleteData = false;
    UpdateLength();
    ResetState();
}

void CHexEditModel::ResetState() {
    // -1 at both ends means no selection. The scroll clamps use the ranges of the last layout.
    m_nSelectionBegin = m_nSelectionEnd = -1;
    m_nCurAddr = 0;
    m_nCurNibble = 0;
    ClampScroll();
}

void CHexEditModel::UpdateLength() {
    // Only whole words count: 7 bytes in 2-byte words make 3 words, and the last byte is not
    // shown. The selection and the caret are then pulled back into the new range.
    m_nLength = static_cast<long long>(m_nLengthByte / static_cast<std::size_t>(m_nBytesPerWord));
    if (m_nSelectionBegin >= 0) {
        m_nSelectionBegin = ClampWord(m_nSelectionBegin);
    }
    if (m_nSelectionEnd >= 0) {
        m_nSelectionEnd = ClampWord(m_nSelectionEnd);
    }
    m_nCurAddr = std::min(m_nCurAddr, LastWord());
}

// ---- settings ------------------------------------------------------------------

void CHexEditModel::SetBytesPerWord(int bytes) {
    // Other widths are ignored. The caret digit shrinks with the word, so digit 7 of a 4-byte word
    // becomes digit 1 of a byte.
    if (bytes != 1 && bytes != 2 && bytes != 4) {
        return;
    }
    m_nBytesPerWord = bytes;
    m_nCurNibble = std::min(m_nCurNibble, DigitsPerWord() - 1);
    UpdateLength();
}

void CHexEditModel::SetWordsPerRow(int words) {
    m_nWordsPerRow = std::max(1, words);
}
void CHexEditModel::SetAddressSize(int digits) {
    m_nAddrSize = std::clamp(digits, 1, 255);
}
void CHexEditModel::SetShowAddress(bool show) {
    m_bShowAddress = show;
}
void CHexEditModel::SetShowAscii(bool show) {
    m_bShowAscii = show;
}
void CHexEditModel::SetMultiline(bool multiline) {
    m_bMultiline = multiline;
}

void CHexEditModel::SetPartialLockData(bool enable, std::span<const HexLockPair> pairs) {
    m_PLDef.clear();
    if (!enable) {
        return;
    }
    // Locks are kept only when enabled, and at most kMaxLockPairs of them.
    const std::size_t count = std::min<std::size_t>(pairs.size(), kMaxLockPairs);
    m_PLDef.assign(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(count));
}

void CHexEditModel::SetIgnorePoint(std::span<const _stIGNORE> ignore) {
    m_pIgnore.assign(ignore.begin(), ignore.end());
}

// ---- what is shown -------------------------------------------------------------

std::string CHexEditModel::AddressText(long long row) const {
    // The address is the row's first word index, not a byte offset, written in m_nAddrSize hex
    // digits with higher digits dropped. Row 3 with 16 words per row and 4 digits gives 0030:.
    unsigned long long value = static_cast<unsigned long long>(row * Details().nWordsPerRow);
    std::string text(static_cast<std::size_t>(m_nAddrSize), '0');
    for (int i = m_nAddrSize - 1; i >= 0 && value != 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
    }
    return text + ":";
}

bool CHexEditModel::IsPartiallyLocked(long long word) const {
    if (m_nBytesPerWord != 2) {
        return false;
    }
    // Word indices are shifted by m_wBLSize before the inclusive range test. With m_wBLSize 0x100,
    // word 5 is compared as 0x105.
    const long long shifted = word + m_wBLSize;
    return std::any_of(m_PLDef.begin(), m_PLDef.end(),
                       [&](const HexLockPair& p) { return shifted >= p.first && shifted <= p.last; });
}

std::string CHexEditModel::WordText(long long word) const {
    const auto digits = static_cast<std::size_t>(DigitsPerWord());
    if (word < 0 || word >= m_nLength) {
        return std::string(digits, ' ');
    }
    // Encoded data must not leak at any word width.
    if (m_bEncodeCode) {
        return std::string(digits, '*');
    }
    if (IsPartiallyLocked(word)) {
        // A lock only applies to 2-byte words, so the four dashes fill exactly the word's four
        // digits.
        return "----";
    }
    std::string text;
    const std::uint8_t* bytes = m_pData + word * m_nBytesPerWord;
    // Bytes are stored low byte first: the bytes 34 12 show as 1234.
    for (int b = m_nBytesPerWord - 1; b >= 0; --b) { // most significant byte first
        text += kHexDigits[bytes[b] >> 4];
        text += kHexDigits[bytes[b] & 0xF];
    }
    return text;
}

bool CHexEditModel::IsDigitIgnored(long long word, int digit) const {
    if (m_nBytesPerWord != 2 || m_bEncodeCode || digit < 0 || digit > 3 || IsPartiallyLocked(word)) {
        return false;
    }
    const auto entry = std::find_if(m_pIgnore.begin(), m_pIgnore.end(),
                                    [&](const _stIGNORE& i) { return i.wOffset == word; });
    if (entry == m_pIgnore.end()) {
        return false;
    }
    // Digit 0 is the leftmost, most significant one and is tested against mask bits 12 to 15.
    // wMask 0x0F00 marks digit 1; only the first entry for a word is used.
    return ((entry->wMask >> (12 - 4 * digit)) & 0xF) != 0;
}

std::string CHexEditModel::AsciiText(long long word) const {
    std::string text;
    if (word < 0 || word >= m_nLength) {
        return text;
    }
    const std::uint8_t* bytes = m_pData + word * m_nBytesPerWord;
    for (int b = 0; b < m_nBytesPerWord; ++b) {
        text += m_bEncodeCode ? '*' : IsPrintable(bytes[b]) ? static_cast<char>(bytes[b]) : '.';
    }
    return text;
}

// ---- layout --------------------------------------------------------------------

void CHexEditModel::CalculatePaintingDetails(int charWidth, int lineHeight, int clientWidth,
                                             int clientHeight) {
    _PAINTING_DETAILS& d = m_details;
    d.nCharacterWidth = std::max(1, charWidth);
    d.nLineHeight = std::max(1, lineHeight);
    d.cPaintingRect = {0, 0, std::max(0, clientWidth), std::max(0, clientHeight)};
    // The multi-line style insets the rectangle by 3 pixels on each side, never past its opposite
    // edge.
    if (m_bMultiline) {
        auto& r = d.cPaintingRect;
        r.left = std::min(kMultilineInset, r.right);
        r.top = std::min(kMultilineInset, r.bottom);
        r.right = std::max(r.left, r.right - kMultilineInset);
        r.bottom = std::max(r.top, r.bottom - kMultilineInset);
    }
    const int height = d.cPaintingRect.Height();
    d.nFullVisibleLines = height / d.nLineHeight;
    d.nLastLineHeight = height % d.nLineHeight;
    // A partial last line counts as visible. 100 pixels with 16-pixel lines give 6 full lines, a
    // 4-pixel remainder and 7 visible lines.
    d.nVisibleLines = d.nFullVisibleLines + (d.nLastLineHeight != 0 ? 1 : 0);
    // Without the multi-line style every word stands in one row.
    d.nWordsPerRow =
        m_bMultiline ? m_nWordsPerRow : static_cast<int>(std::clamp<long long>(m_nLength, 1, 1 << 24));

    const int cw = d.nCharacterWidth;
    d.nAddressPos = 0;
    d.nAddressLen = m_bShowAddress ? (m_nAddrSize + 1) * cw + 2 : 0;
    d.nHexPos = d.nAddressPos + d.nAddressLen;
    // Each word takes its digits plus a blank, less the final blank: 8 two-byte words take 8 × 5 −
    // 1 = 39 characters.
    d.nHexLen = cw * (d.nWordsPerRow * (DigitsPerWord() + 1) - 1);
    d.nAsciiPos = d.nHexPos + d.nHexLen + kFieldTail;
    d.nAsciiLen = m_bShowAscii ? d.nWordsPerRow * m_nBytesPerWord * cw : 0;

    const long long rows = Rows();
    // The vertical range stops where the last row becomes the last full line. The horizontal range
    // is how far the total width exceeds the rectangle.
    m_nScrollRangeY = static_cast<int>(std::max<long long>(0, rows - d.nFullVisibleLines));
    m_nScrollRangeX = std::max(0, TotalWidth() - d.cPaintingRect.Width());
    ClampScroll();
}

long long CHexEditModel::Rows() const {
    const long long perRow = std::max(1, m_details.nWordsPerRow);
    return (m_nLength + perRow - 1) / perRow;
}

int CHexEditModel::TotalWidth() const {
    const _PAINTING_DETAILS& d = m_details;
    return d.nAsciiPos + (m_bShowAscii ? d.nAsciiLen + kFieldTail : 0);
}

int CHexEditModel::WordOffsetX(long long word) const {
    const int perRow = std::max(1, m_details.nWordsPerRow);
    return static_cast<int>(word % perRow) * (DigitsPerWord() + 1) * m_details.nCharacterWidth;
}

long long CHexEditModel::EndDrawnRow() const {
    return std::min<long long>(Rows(), static_cast<long long>(m_nScrollPostionY) + m_details.nVisibleLines);
}

void CHexEditModel::ClampScroll() {
    m_nScrollPostionY = std::clamp(m_nScrollPostionY, 0, m_nScrollRangeY);
    m_nScrollPostionX = std::clamp(m_nScrollPostionX, 0, m_nScrollRangeX);
}

void CHexEditModel::SetScrollPositionY(long long row) {
    m_nScrollPostionY = static_cast<int>(std::clamp<long long>(row, 0, m_nScrollRangeY));
}

void CHexEditModel::SetScrollPositionX(long long pixels) {
    m_nScrollPostionX = static_cast<int>(std::clamp<long long>(pixels, 0, m_nScrollRangeX));
}

// ---- caret, selection, moves ---------------------------------------------------

long long CHexEditModel::ClampWord(long long word) const {
    return std::clamp(word, 0LL, LastWord());
}

HexHit CHexEditModel::GetAddressFromPoint(int px, int py) const {
    const _PAINTING_DETAILS& d = m_details;
    // The point is turned into content coordinates: the horizontal scroll is added and the
    // multi-line inset removed, matching how the view offsets what it paints. A point above the
    // rectangle maps to the first visible row, and one below it to the last.
    const int x = px + m_nScrollPostionX - (m_bMultiline ? kMultilineInset : 0);
    const int y = py - d.cPaintingRect.top;
    const int line = std::clamp(y / d.nLineHeight, 0, std::max(0, d.nVisibleLines - 1));
    const long long row = static_cast<long long>(m_nScrollPostionY) + (y < 0 ? 0 : line);
    const int digits = DigitsPerWord();

    HexHit hit;
    int column = 0;
    // The character column is tested first. A point in none of the three columns keeps HexHit's
    // default zone and lands on the row's first word.
    if (m_bShowAscii && x >= d.nAsciiPos && x < d.nAsciiPos + d.nAsciiLen) {
        hit.zone = kZoneAscii;
        // A character cell stands for one byte; its word is the byte's word.
        column = (x - d.nAsciiPos) / d.nCharacterWidth / m_nBytesPerWord;
    } else if (x >= d.nHexPos && x < d.nHexPos + d.nHexLen + kFieldTail) {
        hit.zone = kZoneHex;
        const int character = (x - d.nHexPos) / d.nCharacterWidth;
        column = character / (digits + 1);
        // With 4 digits and 8-pixel characters, x − nHexPos = 47 is character 5: word column 1,
        // digit 0. Character 4 is the blank and maps to digit 3 of column 0. Points in the tail
        // past the last word go to that word's last digit.
        hit.nibble = std::min(character % (digits + 1), digits - 1); // the blank is the last digit
        if (column >= d.nWordsPerRow) {
            column = d.nWordsPerRow - 1;
            hit.nibble = digits - 1;
        }
    } else if (x > d.nAddressPos && x < d.nAddressPos + d.nAddressLen) {
        hit.zone = kZoneAddress;
    }
    column = std::clamp(column, 0, std::max(0, d.nWordsPerRow - 1));
    hit.word = row * d.nWordsPerRow + column;
    // Past the end of the data the last word is taken, at digit 0.
    if (hit.word > LastWord()) {
        hit.word = LastWord();
        hit.nibble = 0;
    }
    return hit;
}

void CHexEditModel::SetCurrent(const HexHit& hit) {
    m_nCurAddr = ClampWord(hit.word);
    m_nCurNibble = std::clamp(hit.nibble, 0, DigitsPerWord() - 1);
    // A click on the address column leaves no caret.
    m_nCurZone = hit.zone == kZoneAddress ? kZoneNone : hit.zone;
}

bool CHexEditModel::CaretRect(HexCaret& caret) const {
    const _PAINTING_DETAILS& d = m_details;
    // There is no caret when the data is empty, when the zone is neither column, or when the
    // caret's row is scrolled out of view.
    if (m_nLength == 0 || (m_nCurZone != kZoneHex && m_nCurZone != kZoneAscii)) {
        return false;
    }
    const long long row = m_nCurAddr / std::max(1, d.nWordsPerRow);
    const long long line = row - m_nScrollPostionY;
    if (line < 0 || line >= d.nVisibleLines) {
        return false;
    }
    int x = 0;
    if (m_nCurZone == kZoneHex) {
        x = d.nHexPos + WordOffsetX(m_nCurAddr) + m_nCurNibble * d.nCharacterWidth;
    } else {
        x = d.nAsciiPos +
            static_cast<int>(m_nCurAddr % std::max(1, d.nWordsPerRow)) * m_nBytesPerWord * d.nCharacterWidth;
    }
    caret.x = d.cPaintingRect.left + x - m_nScrollPostionX;
    caret.y = d.cPaintingRect.top + static_cast<int>(line) * d.nLineHeight;
    // The caret is one pixel shorter than a line, shorter still on a partial last line, and cut at
    // the rectangle's right edge. Nothing is drawn when no area is left.
    const bool partial = line == d.nVisibleLines - 1 && d.nLastLineHeight != 0;
    caret.height = (partial ? d.nLastLineHeight : d.nLineHeight) - 1;
    caret.width = std::min(d.nCharacterWidth, d.cPaintingRect.right - caret.x);
    return caret.width > 0 && caret.height > 0;
}

void CHexEditModel::SetSelection(long long begin, long long end) {
    m_nSelectionBegin = begin < 0 ? -1 : ClampWord(begin);
    m_nSelectionEnd = end < 0 ? -1 : ClampWord(end);
}

bool CHexEditModel::IsSelected(long long word) const {
    if (!HasSelection()) {
        return false;
    }
    return word >= std::min(m_nSelectionBegin, m_nSelectionEnd) &&
           word <= std::max(m_nSelectionBegin, m_nSelectionEnd);
}

void CHexEditModel::SelectAll() {
    if (m_nLength == 0) {
        return;
    }
    m_nSelectionBegin = 0;
    m_nSelectionEnd = LastWord();
}

void CHexEditModel::MoveCurrentAddress(long long words, long long nibbles, bool extend) {
    const long long before = m_nCurAddr;
    if (!extend) {
        ClearSelection();
    }
    if (m_nLength == 0) {
        return;
    }
    const long long digits = DigitsPerWord();
    // Counted in digits, so a negative move carries across word boundaries.
    const long long position = m_nCurAddr * digits + m_nCurNibble + words * digits + nibbles;
    // In 2-byte words, word 5 digit 0 moved one digit left is position 19, so word 4 digit 3.
    // Overshooting either end stops at the first digit or at the last word's last digit.
    if (position < 0) {
        m_nCurAddr = 0;
        m_nCurNibble = 0;
    } else if (position / digits > LastWord()) {
        m_nCurAddr = LastWord();
        m_nCurNibble = static_cast<int>(digits - 1);
    } else {
        m_nCurAddr = position / digits;
        m_nCurNibble = static_cast<int>(position % digits);
    }
    if (extend) {
        // A Shift move with no selection anchors the selection at the word the caret left.
        if (m_nSelectionBegin < 0 || m_nSelectionEnd < 0) {
            m_nSelectionBegin = before;
        }
        m_nSelectionEnd = m_nCurAddr;
    }
    MakeVisible(m_nCurAddr, m_nCurAddr);
}

void CHexEditModel::MoveByKey(Key key, bool extend) {
    const long long perRow = std::max(1, m_details.nWordsPerRow);
    // A page is one row less than the visible lines: 10 lines of 16 words move 144 words.
    const long long page = std::max(1, m_details.nVisibleLines - 1) * perRow;
    // In the character column Left and Right step a whole word, and in the hex column one digit;
    // Up and Down step a row.
    const bool charZone = m_nCurZone == kZoneAscii;
    switch (key) {
    case Key::Left:
        return charZone ? MoveCurrentAddress(-1, 0, extend) : MoveCurrentAddress(0, -1, extend);
    case Key::Right:
        return charZone ? MoveCurrentAddress(1, 0, extend) : MoveCurrentAddress(0, 1, extend);
    case Key::Up:
        return MoveCurrentAddress(-perRow, 0, extend);
    case Key::Down:
        return MoveCurrentAddress(perRow, 0, extend);
    case Key::PageUp:
        if (m_nCurAddr / perRow == 0) {
            return; // nothing above the first row
        }
        return MoveCurrentAddress(-page, 0, extend);
    case Key::PageDown:
        return MoveCurrentAddress(page, 0, extend);
    case Key::Home:
        // These large counts rely on the clamps in MoveCurrentAddress to stop at the first or the
        // last word.
        return MoveCurrentAddress(-0x8000000LL, 0, extend);
    case Key::End:
        return MoveCurrentAddress(0x7FFFFFFLL, 0, extend);
    }
}

void CHexEditModel::MakeVisible(long long begin, long long end) {
    const _PAINTING_DETAILS& d = m_details;
    const long long perRow = std::max(1, d.nWordsPerRow);
    const long long first = std::min(begin, end);
    const long long last = std::max(begin, end);
    const long long lines = std::max(1, d.nFullVisibleLines);
    // Rows already among the full visible lines do not scroll. Otherwise the range's first row
    // goes to the top, or its last row to the bottom.
    if (first / perRow < m_nScrollPostionY) {
        SetScrollPositionY(first / perRow);
    } else if (last / perRow >= m_nScrollPostionY + lines) {
        SetScrollPositionY(last / perRow - lines + 1);
    }
    const int left = d.nHexPos + WordOffsetX(first);
    const int right = d.nHexPos + WordOffsetX(last) + DigitsPerWord() * d.nCharacterWidth;
    if (left < m_nScrollPostionX) {
        SetScrollPositionX(left);
    } else if (right > m_nScrollPostionX + d.cPaintingRect.Width()) {
        // Horizontal positions come from the hex column. When the range is wider than the view,
        // its left edge wins.
        SetScrollPositionX(std::max(left, right - d.cPaintingRect.Width()));
    }
}

// ---- edits ---------------------------------------------------------------------

unsigned CHexEditModel::PairAt(std::size_t pair) const {
    // Reads the little-endian 16-bit value at an even index; the caller ensures the next byte
    // exists.
    return m_pData[pair] | (static_cast<unsigned>(m_pData[pair + 1]) << 8);
}

bool CHexEditModel::CapRefuses(unsigned before, unsigned after, bool highByteWritten) const {
    // The high byte is what takes a word above the IC's width, so a pair whose high
    // byte was written must end within the cap. A word that already lies above it (a
    // file made for another IC) keeps its low byte editable; only a low byte that
    // would take a word within the cap above it is refused.
    if (after <= m_wMaskMax) {
        return false;
    }
    // With m_wMaskMax 0x3FFF, writing 0x40 into the high byte of 0x0123 gives 0x4023 and is
    // refused. A low byte written into 0x8000, giving 0x80FF, is kept, since the word was already
    // above the cap.
    return highByteWritten || before <= m_wMaskMax;
}

bool CHexEditModel::WriteByteCapped(std::size_t index, std::uint8_t value) {
    // The cap applies to the 16-bit pair the byte belongs to, whatever the word width.
    const std::size_t pair = index & ~std::size_t{1};
    if (pair + 1 >= m_nLengthByte) {
        m_pData[index] = value;
        return true;
    }
    const unsigned before = PairAt(pair);
    const std::uint8_t old = m_pData[index];
    m_pData[index] = value;
    // The odd index of a pair is its high byte. A refused write restores the old byte and reports
    // false.
    if (CapRefuses(before, PairAt(pair), index != pair)) {
        m_pData[index] = old;
        return false;
    }
    return true;
}

HexEditResult CHexEditModel::TypeChar(char32_t ch) {
    // Typing is ignored when editing is off, for characters beyond one byte, and when the caret is
    // past the data.
    if (!CanEdit() || ch >= 256 || m_nCurAddr >= m_nLength) {
        return HexEditResult::Ignored;
    }
    if (m_nCurZone == kZoneHex) {
        const int value = quillon::HexDigitValue(ch);
        if (value == quillon::kNotADigit) {
            return HexEditResult::Ignored;
        }
        ClearSelection();
        const auto index =
            static_cast<std::size_t>((m_nCurAddr + 1) * m_nBytesPerWord - m_nCurNibble / 2 - 1);
        const std::uint8_t old = m_pData[index];
        const bool kept = WriteByteCapped(index, m_nCurNibble % 2 == 0
                                                     ? static_cast<std::uint8_t>((old & 0x0F) | (value << 4))
                                                     : static_cast<std::uint8_t>((old & 0xF0) | value));
        // The caret advances even when the cap refused the digit, which is reported as Moved.
        MoveCurrentAddress(0, 1, false);
        return kept ? HexEditResult::Changed : HexEditResult::Moved;
    }
    if (m_nCurZone == kZoneAscii) {
        if (!IsPrintable(static_cast<unsigned>(ch))) {
            return HexEditResult::Ignored;
        }
        ClearSelection();
        // The character column writes the word's first byte and steps a whole word, so for wider
        // words only the lowest byte is typed.
        const auto index = static_cast<std::size_t>(m_nCurAddr * m_nBytesPerWord);
        const bool kept = WriteByteCapped(index, static_cast<std::uint8_t>(ch));
        MoveCurrentAddress(1, 0, false);
        return kept ? HexEditResult::Changed : HexEditResult::Moved;
    }
    return HexEditResult::Ignored;
}

std::vector<std::uint8_t> CHexEditModel::SelectedBytes() const {
    if (!HasSelection() || m_pData == nullptr || m_nLength == 0) {
        return {};
    }
    const long long first = ClampWord(std::min(m_nSelectionBegin, m_nSelectionEnd));
    const long long last = ClampWord(std::max(m_nSelectionBegin, m_nSelectionEnd));
    const std::uint8_t* begin = m_pData + first * m_nBytesPerWord;
    const std::uint8_t* end = m_pData + (last + 1) * m_nBytesPerWord;
    return {begin, end};
}

std::vector<std::uint8_t> CHexEditModel::Cut() {
    if (!CanEdit()) {
        return {};
    }
    std::vector<std::uint8_t> bytes = SelectedBytes();
    if (!bytes.empty()) {
        const long long first = ClampWord(std::min(m_nSelectionBegin, m_nSelectionEnd));
        // Cut overwrites the selected bytes with zeros instead of removing them. It does not
        // consult the cap and leaves the selection in place.
        std::memset(m_pData + first * m_nBytesPerWord, 0, bytes.size());
    }
    return bytes;
}

std::size_t CHexEditModel::Paste(std::span<const std::uint8_t> bytes) {
    if (!CanEdit() || m_nCurAddr >= m_nLength) {
        return 0;
    }
    const auto start = static_cast<std::size_t>(m_nCurAddr * m_nBytesPerWord);
    // The paste overwrites from the caret and never grows the data; bytes beyond the last whole
    // word are not written.
    const auto end = static_cast<std::size_t>(m_nLength * m_nBytesPerWord); // whole words only
    const std::size_t count = std::min(bytes.size(), end - start);
    if (count == 0) {
        return 0;
    }
    const std::vector<std::uint8_t> old(m_pData + start, m_pData + start + count);
    std::memcpy(m_pData + start, bytes.data(), count);
    // Each 16-bit pair the paste touched keeps its old value where the cap refuses it,
    // by the rule a typed byte follows.
    const auto oldAt = [&](std::size_t i) {
        return i >= start && i < start + count ? old[i - start] : m_pData[i];
    };
    // The loop starts at the even byte of the caret's pair, so a paste that begins on a high byte
    // still checks that pair. With start 3 and count 2, pair 2 is checked with its high byte
    // written, and pair 4 with only its low byte written.
    for (std::size_t pair = start & ~std::size_t{1}; pair < start + count; pair += 2) {
        if (pair + 1 >= m_nLengthByte) {
            break;
        }
        const unsigned before = oldAt(pair) | (static_cast<unsigned>(oldAt(pair + 1)) << 8);
        if (!CapRefuses(before, PairAt(pair), pair + 1 < start + count)) {
            continue;
        }
        for (std::size_t i = pair; i <= pair + 1; ++i) {
            if (i >= start && i < start + count) {
                // Only the pasted bytes of a refused pair are restored; the returned count still
                // includes them.
                m_pData[i] = old[i - start];
            }
        }
    }
    return count;
}

} // namespace tessaro
