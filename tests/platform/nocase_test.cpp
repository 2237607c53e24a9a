// The one case-insensitive comparison of names: ASCII letters fold, nothing else does.
#include "platform/nocase.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(NoCase, FoldsOnlyAsciiLetters) {
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"DriverMCU", "drivermcu", true},
        {"English.LANG", "english.lang", true},
        {"", "", true},
        {"abc", "abcd", false}, // a prefix is not equal
        {"abcd", "abc", false},
        {"@[`{", "`{@[", false}, // the neighbours of the letters do not fold into them
        {"\xC4", "\xE4", false}, // bytes beyond ASCII compare exactly, whatever the locale
        {"\xC4", "\xC4", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(platform::StartsWithNoCase("Software\\Orvane", "SOFTWARE"));
    EXPECT_FALSE(platform::StartsWithNoCase("Soft", "Software"));
    EXPECT_EQ(platform::ToLowerAscii("Lathom.DLL"), "lathom.dll");
}

} // namespace
