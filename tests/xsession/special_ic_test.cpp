// Choosing an IC that the program warns about by name (File > Select IC and
// Process): the warning says in the user's language what to mind, never the
// language files' key.
#include "tests/support/named_case.h"
#include "tests/support/xsession.h"

#include <string>

namespace {

using xsession::XSession;
using xsession::XWindow;

struct SpecialIcCase {
    const char* name;
    const char* languageKeys; // from the main window; empty keeps English
    const char* selectTitle;  // the IC selection dialog's title in that language
    const char* ic;
    const char* text;
};
using quillon_test::PrintTo;

class SpecialIcTest : public XSession, public ::testing::WithParamInterface<SpecialIcCase> {};

TEST_P(SpecialIcTest, TheWarningSaysWhatToMind) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace(" > ")) << "the window never polled the writer";
    Focus(MainWindow());
    if (*GetParam().languageKeys != '\0') {
        Key(GetParam().languageKeys);
    }
    const XWindow select = PressForWindow("ctrl+i", GetParam().selectTitle);
    ASSERT_NE(select.id, 0u);
    Focus(select);
    Type(GetParam().ic); // the list of all ICs finds it as it is typed
    Key("Return");
    const XWindow warning = WaitForWindow("Warning!!!");
    ASSERT_NE(warning.id, 0u);
    EXPECT_EQ(MessageBoxText(warning), GetParam().text);
    Focus(warning);
    Key("Return");
    WaitForWindowGone("Warning!!!");
    ExpectQuillonAlive();
}

constexpr const char* kEnglish =
    "This IC needs special care: read its programming notes in the user's guide before you program it.\n"
    "Settings that are wrong for this IC cannot be undone on a programmed chip.";
constexpr const char* kPolish =
    "Ten układ wymaga szczególnej uwagi: przed programowaniem przeczytaj jego uwagi w "
    "instrukcji użytkownika.\nBłędnych ustawień nie da się cofnąć w zaprogramowanym "
    "układzie.";

INSTANTIATE_TEST_SUITE_P(
    Ics, SpecialIcTest,
    ::testing::Values(SpecialIcCase{"QX31D7_English", "", "IC Select", "QX31D7", kEnglish},
                      SpecialIcCase{"QZ83C2_English", "", "IC Select", "QZ83C2", kEnglish},
                      SpecialIcCase{"QX31D7_Polski", "alt+l Down Return", "Wybór układu", "QX31D7", kPolish}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
