// The rules of the two hex-digit fields: what typing and pasting let into
// CHexadecimalEdit, and CEditForID's values, texts and overwrite typing.
#include "tessaro/core/controls/HexDigitRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tessaro {
namespace {

// Each case gives the field's length, how many of its characters are selected, the limit, the hex
// flag and the typed character. A selection counts as room, because typing replaces it: length 1,
// selected 1, limit 1 takes '5', while length 4, selected 0, limit 4 refuses 'E'. Backspace and
// Ctrl+V pass the checks, and the hex flag still refuses 'g' over a selection. A selected count
// larger than the length, as in the last case, is still accepted.
TEST(HexadecimalEditRules, TypedCharacters) {
    const struct {
        const char* name;
        std::size_t length;
        std::size_t selected;
        std::uint32_t limit;
        bool hexOnly;
        char32_t ch;
        bool accepted;
    } cases[] = {
        {"digit at the limit", 4, 0, 4, true, U'E', false},
        {"backspace at the limit", 4, 0, 4, true, kCharBackspace, true},
        {"hex digit with room", 2, 0, 4, true, U'e', true},
        {"no hex digit", 0, 0, 4, true, U'g', false},
        {"no hex digit without a limit", 0, 0, kNoCharLimit, true, U'g', false},
        {"flag off, room left", 0, 0, 4, false, U'g', true},
        {"flag off, at the limit", 4, 0, 4, false, U'g', false},
        {"ctrl+v passes the kind test", 0, 0, 4, true, kCharCtrlV, true},
        {"digit over a selected full field", 1, 1, 1, true, U'5', true},
        {"digit over part of a full field", 4, 2, 4, true, U'A', true},
        {"no hex digit over a selection", 4, 4, 4, true, U'g', false},
        {"a selection larger than the text", 2, 9, 2, true, U'1', true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexEditAcceptsChar(c.length, c.selected, c.limit, c.hexOnly, c.ch), c.accepted) << c.name;
    }
}

// What is kept is the pasted text without the characters the flag refuses, cut to the room left,
// which is the limit minus (length minus replaced). In "a selection makes room", 4 minus (4 minus
// 2) leaves 2, so "CDEF" keeps "CD". A full field keeps "". Line breaks are dropped even with the
// flag off and no limit.
TEST(HexadecimalEditRules, PastedTextIsFilteredAndCutAtTheLimit) {
    const struct {
        const char* name;
        const char* pasted;
        std::size_t length;
        std::size_t replaced;
        std::uint32_t limit;
        bool hexOnly;
        const char* kept;
    } cases[] = {
        {"non-digits dropped", "12xy34", 0, 0, 4, true, "1234"},
        {"cut at the limit", "CDEF", 2, 0, 4, true, "CD"},
        {"a selection makes room", "CDEF", 4, 2, 4, true, "CD"},
        {"full field", "12", 4, 0, 4, true, ""},
        {"flag off keeps letters", "g-h", 0, 0, 8, false, "g-h"},
        {"line breaks never enter", "1\n2\r3", 0, 0, kNoCharLimit, false, "123"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterHexInput(c.pasted, c.length, c.replaced, c.limit, c.hexOnly), c.kept) << c.name;
    }
}

// The text is the value in hex, padded to bits/4 digits rounded up, with a hyphen between each
// pair of digits counted from the right. So 12 bits give three digits, "1-23", and 32 bits give
// "00-00-01-23". A value too wide for the bits, such as 0x100 in 8, gives no text, and so does a
// bit count of 0 or above 64.
TEST(EditForIdRules, SetValue) {
    const struct {
        std::uint64_t value;
        unsigned long bits;
        std::optional<std::string> text;
    } cases[] = {
        {0x100, 8, std::nullopt},
        {0xFF, 8, "FF"},
        {std::numeric_limits<std::uint64_t>::max(), 64, "FF-FF-FF-FF-FF-FF-FF-FF"},
        {0x123, 12, "1-23"},
        {0x123, 32, "00-00-01-23"},
        {0, 4, "0"},
        {1, 0, std::nullopt},
        {1, 65, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdTextForValue(c.value, c.bits), c.text) << c.value << "/" << c.bits;
    }
}

// The bit count limits the value, not the text: nine pairs with a leading 01 fail at 64 bits, but
// nine pairs ending in 01 read as 1, and "01-23" fails at 8 bits because 0x123 needs more. A
// character that is no hex digit, the Z in "0Z-10", does not make the read fail.
TEST(EditForIdRules, GetValue) {
    const struct {
        const char* text;
        unsigned long bits;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"00-00-01-23", 32, 0x123},
        {"01-23", 8, std::nullopt},
        {"0Z-10", 16, 0x0010},
        {"ff-ff-ff-ff-ff-ff-ff-ff", 64, std::numeric_limits<std::uint64_t>::max()},
        {"01-00-00-00-00-00-00-00-00", 64, std::nullopt}, // more than 64 bits
        {"00-00-00-00-00-00-00-00-01", 64, 1},
        {"12", 0, std::nullopt},
        {"12", 65, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdValueFromText(c.text, c.bits), c.value) << c.text << "/" << c.bits;
    }
}

// A digit overwrites the position at the caret in upper case, and the caret moves on past a
// following hyphen: 'b' at 1 in "A0-00" gives "AB-00" with the caret at 3. On a hyphen the digit
// lands one further, so 'c' at 2 gives "AB-C0", caret 4. Backspace sets the digit before the caret
// to 0, stepping back over a hyphen: from 3 it clears position 1. At the start or end, or for a
// character that is no hex digit, nothing changes.
TEST(EditForIdRules, OverwriteTyping) {
    const struct {
        const char* name;
        const char* text;
        std::size_t caret;
        char32_t ch;
        const char* after;
        std::size_t caretAfter;
    } cases[] = {
        {"digit at the start", "00-00", 0, U'a', "A0-00", 1},
        {"digit before a hyphen", "A0-00", 1, U'b', "AB-00", 3},
        {"digit on a hyphen", "AB-00", 2, U'c', "AB-C0", 4},
        {"backspace after a hyphen", "AB-00", 3, kCharBackspace, "A0-00", 1},
        {"backspace after a digit", "AB-CD", 4, kCharBackspace, "AB-0D", 3},
        {"backspace at the start", "AB-CD", 0, kCharBackspace, "AB-CD", 0},
        {"no hex digit", "00-00", 0, U'g', "00-00", 0},
        {"digit at the end", "00-00", 5, U'1', "00-00", 5},
        {"lower case upper-cased", "ab-00", 3, U'f', "AB-F0", 4},
    };
    for (const auto& c : cases) {
        const IdTyping typed = IdTypeChar(c.text, c.caret, c.ch);
        EXPECT_EQ(typed.text, c.after) << c.name;
        EXPECT_EQ(typed.caret, c.caretAfter) << c.name;
    }
}

} // namespace
} // namespace tessaro
