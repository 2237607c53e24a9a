// The hex editor without a window: the data it edits, its layout arithmetic,
// the caret, selection and scroll state, the programming marks (partial-lock
// ranges, ignored nibbles, encoded data, the word cap) and every edit rule.
// CHexEdit only paints this state and forwards input to it.
#pragma once

#include "tessaro/core/BodyInfoTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// Where a point or the caret lies.
enum HexZone : int { kZoneNone = 0, kZoneAddress = 1, kZoneHex = 2, kZoneAscii = 3 };

struct _PAINTING_DETAILS {
    int nFullVisibleLines = 0;
    int nLastLineHeight = 0;
    int nVisibleLines = 0;
    int nLineHeight = 1; // never 0: the hit test divides by these before a first layout
    int nCharacterWidth = 1;
    int nWordsPerRow = 1;
    int nHexPos = 0;
    int nHexLen = 0; // width of the hex text; the field is 10 pixels wider
    int nAsciiPos = 0;
    int nAsciiLen = 0;
    int nAddressPos = 0;
    int nAddressLen = 0;
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
        int Width() const { return right - left; }
        int Height() const { return bottom - top; }
    } cPaintingRect;
};

struct HexHit {
    long long word = 0;
    int nibble = 0;
    int zone = kZoneNone;
};

struct HexCaret {
    int x = 0, y = 0, width = 0, height = 0;
};

// A partial-lock range {first word, last word}, both inclusive.
struct HexLockPair {
    unsigned first = 0;
    unsigned last = 0;
};

// What an edit did, so the view knows whether to notify the owner.
enum class HexEditResult { Ignored, Moved, Changed };

class CHexEditModel {
public:
    static constexpr int kMaxLockPairs = 512;
    static constexpr int kCopyPadding = 16; // zero bytes after a private copy

    CHexEditModel() = default;
    CHexEditModel(const CHexEditModel&) = delete;
    CHexEditModel& operator=(const CHexEditModel&) = delete;

    // ---- data -----------------------------------------------------------------
    // A private copy (with kCopyPadding zero bytes after it).
    void SetData(const std::uint8_t* data, std::size_t length);
    // The caller's buffer, edited in place and never freed here.
    void SetDirectDataPtr(std::uint8_t* data, std::size_t length);
    const std::uint8_t* Data() const { return m_pData; }
    std::size_t LengthBytes() const { return m_nLengthByte; }
    long long Words() const { return m_nLength; }
    bool OwnsData() const { return m_bDeleteData; }

    // ---- layout settings ------------------------------------------------------
    void SetBytesPerWord(int bytes); // 1, 2 or 4
    int BytesPerWord() const { return m_nBytesPerWord; }
    void SetWordsPerRow(int words);
    void SetAddressSize(int digits);
    void SetShowAddress(bool show);
    void SetShowAscii(bool show);
    void SetReadonly(bool readOnly) { m_bReadOnly = readOnly; }
    bool IsReadonly() const { return m_bReadOnly; }
    void SetMultiline(bool multiline);
    bool IsMultiline() const { return m_bMultiline; }

    // ---- marks ----------------------------------------------------------------
    void SetPartialLockData(bool enable, std::span<const HexLockPair> pairs);
    void SetBootLoaderSize(std::uint16_t words) { m_wBLSize = words; }
    void SetEncodeData(bool encoded) { m_bEncodeCode = encoded; }
    void SetIgnorePoint(std::span<const _stIGNORE> ignore);
    void SetMaskMax(std::uint16_t maskMax) { m_wMaskMax = maskMax; }
    std::uint16_t MaskMax() const { return m_wMaskMax; }

    // ---- what is shown --------------------------------------------------------
    // The row's first word index, m_nAddrSize hex digits and ":".
    std::string AddressText(long long row) const;
    // A word's digits, "----" inside a partial-lock range, asterisks when encoded.
    std::string WordText(long long word) const;
    // Digit `digit` (0 = most significant) of `word` is one the IC ignores.
    bool IsDigitIgnored(long long word, int digit) const;
    // One character per byte of the word: the byte when printable, else ".".
    std::string AsciiText(long long word) const;
    bool IsPartiallyLocked(long long word) const;

    // ---- layout ---------------------------------------------------------------
    // Computes the painting details for a font cell and a client size.
    void CalculatePaintingDetails(int charWidth, int lineHeight, int clientWidth, int clientHeight);
    const _PAINTING_DETAILS& Details() const { return m_details; }
    long long Rows() const;
    int ScrollRangeY() const { return m_nScrollRangeY; }
    int ScrollRangeX() const { return m_nScrollRangeX; }
    int ScrollPositionY() const { return m_nScrollPostionY; }
    int ScrollPositionX() const { return m_nScrollPostionX; }
    void SetScrollPositionY(long long row);
    void SetScrollPositionX(long long pixels);
    int TotalWidth() const;
    // Left edge of a word's first digit in the row, relative to the hex column.
    int WordOffsetX(long long word) const;
    // The rows to draw: first and one past the last.
    long long FirstDrawnRow() const { return m_nScrollPostionY; }
    long long EndDrawnRow() const;

    // ---- caret, selection, moves ----------------------------------------------
    HexHit GetAddressFromPoint(int x, int y) const;
    // Places the caret at a hit (zone 1 becomes zone 0: no caret).
    void SetCurrent(const HexHit& hit);
    long long CurrentWord() const { return m_nCurAddr; }
    int CurrentNibble() const { return m_nCurNibble; }
    int CurrentZone() const { return m_nCurZone; }
    // The caret cell in client coordinates; false when no caret is shown.
    bool CaretRect(HexCaret& caret) const;

    void SetSelection(long long begin, long long end);
    void SetSelectionBegin(long long word) { m_nSelectionBegin = word, m_nSelectionEnd = -1; }
    void SetSelectionEnd(long long word) { m_nSelectionEnd = ClampWord(word); }
    void ClearSelection() { m_nSelectionBegin = m_nSelectionEnd = -1; }
    bool HasSelection() const { return m_nSelectionBegin >= 0 && m_nSelectionEnd >= 0; }
    long long SelectionBegin() const { return m_nSelectionBegin; }
    long long SelectionEnd() const { return m_nSelectionEnd; }
    bool IsSelected(long long word) const;
    void SelectAll();

    // Moves the caret by words and digits; with `extend` the selection grows to
    // the new word, else it is cleared. The word is scrolled into view.
    void MoveCurrentAddress(long long words, long long nibbles, bool extend);
    enum class Key { Left, Right, Up, Down, PageUp, PageDown, Home, End };
    void MoveByKey(Key key, bool extend);
    // Scrolls so that the rows and the horizontal extent of the range are visible.
    void MakeVisible(long long begin, long long end);
    void ScrollRows(long long rows) { SetScrollPositionY(m_nScrollPostionY + rows); }

    // ---- edits ----------------------------------------------------------------
    // A typed character (code point); Changed when a byte of the data changed.
    HexEditResult TypeChar(char32_t ch);
    // The bytes of the selection (empty without one); what copy and cut carry.
    std::vector<std::uint8_t> SelectedBytes() const;
    // Copies the selection and zeroes it; empty when nothing could be cut.
    std::vector<std::uint8_t> Cut();
    // Writes the bytes from the current word on, never past the last whole word,
    // each 16-bit pair kept at its old value when it would exceed the word cap.
    // The number of bytes taken.
    std::size_t Paste(std::span<const std::uint8_t> bytes);
    bool CanEdit() const { return !m_bReadOnly && m_pData != nullptr && m_nLength > 0; }

private:
    long long ClampWord(long long word) const;
    long long LastWord() const { return m_nLength > 0 ? m_nLength - 1 : 0; }
    int DigitsPerWord() const { return 2 * m_nBytesPerWord; }
    void ResetState();
    void UpdateLength();
    void ClampScroll();
    // The 16-bit pair at an even byte index, low byte first.
    unsigned PairAt(std::size_t pair) const;
    // Whether m_wMaskMax refuses a change of a 16-bit pair from `before` to `after`.
    bool CapRefuses(unsigned before, unsigned after, bool highByteWritten) const;
    // Writes a byte, or keeps the old one when the cap refuses its pair's new value;
    // true when written.
    bool WriteByteCapped(std::size_t index, std::uint8_t value);

    std::unique_ptr<std::uint8_t[]> m_copy;
    std::uint8_t* m_pData = nullptr;
    std::size_t m_nLengthByte = 0;
    long long m_nLength = 0;
    bool m_bDeleteData = false;

    int m_nBytesPerWord = 1;
    int m_nWordsPerRow = 4;
    int m_nAddrSize = 8;
    bool m_bShowAddress = false;
    bool m_bShowAscii = false;
    bool m_bReadOnly = false;
    bool m_bMultiline = true;

    long long m_nSelectionBegin = -1;
    long long m_nSelectionEnd = -1;
    long long m_nCurAddr = 0;
    int m_nCurNibble = 0;
    int m_nCurZone = kZoneHex;
    int m_nScrollPostionY = 0;
    int m_nScrollRangeY = 0;
    int m_nScrollPostionX = 0;
    int m_nScrollRangeX = 0;

    bool m_bEncodeCode = false;
    std::vector<HexLockPair> m_PLDef;
    std::uint16_t m_wBLSize = 0;
    std::vector<_stIGNORE> m_pIgnore;
    std::uint16_t m_wMaskMax = 0xFFFF;

    _PAINTING_DETAILS m_details;
};

} // namespace tessaro
