// The version texts of the firmware-update list.
#include "tessaro/settings/FWUpdateTexts.h"

#include <gtest/gtest.h>

namespace {

using namespace fwupdate;

TEST(FirmwareUpdateTexts, VersionTexts) {
    struct Case {
        std::optional<DWORD> id;
        BYTE minor;
        const char* want;
    };
    for (const Case& c : {Case{0xE50A, 0x13, "E50AH_13"}, Case{0x012D, 0, "012DH"}, Case{0x0127, 0, "0127H"},
                          Case{std::nullopt, 0, "???"}, Case{std::nullopt, 5, "???"}})
        EXPECT_EQ(FirmwareVersionText(c.id, c.minor), c.want);
    EXPECT_EQ(LcdVersionText(0x1B), "001bH");
    EXPECT_EQ(LcdVersionText(0xABCD), "abcdH");
    EXPECT_EQ(LcdVersionText(std::nullopt), "???");
}

} // namespace
