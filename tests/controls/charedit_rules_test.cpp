// The rules of CCharEdit: which typed characters reach an identification-code box
// and which pasted texts go in at all.
#include "tessaro/core/controls/CharEditRules.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(CharEditRules, TypedCharacters) {
    const struct {
        char32_t ch;
        bool accepted;
    } cases[] = {{U'!', true},   {U'~', true},  {U'A', true},  {U'0', true},    {8, true},     {U' ', false},
                 {U'\t', false}, {0x7F, false}, {0xE9, false}, {0x4E2D, false}, {U'\n', false}};
    for (const auto& c : cases)
        EXPECT_EQ(CharEditAcceptsChar(c.ch), c.accepted) << static_cast<unsigned>(c.ch);
}

TEST(CharEditRules, PastedTextGoesInWholeOrNotAtAll) {
    const struct {
        std::u32string_view text;
        bool accepted;
    } cases[] = {{U"abc", true},   {U"~!", true}, {U"a b", false}, {U"ab\u00E9", false},
                 {U"a\tb", false}, {U"", true},   {U"\b", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CharEditAcceptsText(c.text), c.accepted);
}

} // namespace
} // namespace tessaro
