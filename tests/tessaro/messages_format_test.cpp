// Translated printf formats: a translation is used only when its conversions are
// the English text's.
#include "app_fixture.h"

namespace tessaro::test {
namespace {

constexpr const char* kFormatLang = "Format.lang";

class LocalFormatTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        UseProgramFolder();
        app().m_sCurLang = kFormatLang;
        WriteLanguage(kFormatLang, {{"IDS_FILE_HAS_MODIFY", "Plik %s zmieniony"},
                                    {"Not find %s%04X.bcl", "Brak %s%4X.bcl"},
                                    {"Save as \"%s\" OK !", "Zapisano %s %s"},
                                    {"Burn file %.1f Mbits(%d Bytes)", "Plik %d Mbit (%.1f)"},
                                    {"Done %d%%", "Gotowe %-3d%%"},
                                    {"Plain", "Zwykly %n"}});
    }
};

TEST_F(LocalFormatTest, TakesATranslationOnlyWithTheSameConversions) {
    const struct {
        const char* english;
        const char* expected;
    } cases[] = {
        {"Not find %s%04X.bcl", "Brak %s%4X.bcl"},                            // width and flags may differ
        {"Done %d%%", "Gotowe %-3d%%"},                                       // "%%" converts nothing
        {"Save as \"%s\" OK !", "Save as \"%s\" OK !"},                       // one more argument read
        {"Burn file %.1f Mbits(%d Bytes)", "Burn file %.1f Mbits(%d Bytes)"}, // order swapped
        {"Plain", "Plain"},           // a conversion where there was none
        {"Missing %s", "Missing %s"}, // no translation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app().LoadLocalFormat(c.english), c.expected) << c.english;
    }
}

TEST_F(LocalFormatTest, AKeyedTextConvertsAsItsEnglishFormat) {
    const std::string english = "%s has been modified. Save it?";
    EXPECT_EQ(app().LoadLocalFormat("IDS_FILE_HAS_MODIFY", english), "Plik %s zmieniony");
    EXPECT_EQ(app().LoadLocalFormat("IDS_FILE_HAS_MODIFY", "Modified: %d"), "Modified: %d");
    EXPECT_EQ(app().LoadLocalFormat("IDS_UNKNOWN_KEY", english), english);
}

} // namespace
} // namespace tessaro::test
