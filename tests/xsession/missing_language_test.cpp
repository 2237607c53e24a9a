// A language that the user's registry names but whose file is not installed (an
// earlier installation's, or a removed one): the window starts as if no language
// had been chosen. Its message boxes' buttons and its Language menu look as they
// do after a start with no language remembered, never the language files' keys
// on the buttons or a Language menu without its mark.
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using xsession::XWindow;
using xsession_cases::kPackageTitle;

class MissingLanguage : public xsession_cases::PrivateFolderSession {
protected:
    struct Seen {
        QImage languageMenu;
        QImage warning;
    };

    // One run of the program with `registry` as the user's registry file: the
    // Language menu, and the box that choosing a special IC shows; then File > Exit.
    Seen Run(const std::string& registry, const std::string& name) {
        xsession_cases::WriteRegistry(CaseFolder() / "config", registry);
        Seen seen;
        StartFromPrivateFolder();
        if (HasFatalFailure())
            return seen;
        WaitUntilPainted(MainWindow(), name + "-main");
        ExpectQuillonAlive();
        Focus(MainWindow());
        const auto menu = OpenMenu("alt+l");
        EXPECT_TRUE(menu.has_value()) << "the Language menu did not open";
        if (menu) {
            WaitUntilPainted(*menu, name + "-language-menu");
            seen.languageMenu = Grab(*menu);
        }
        Key("Escape");

        const XWindow select = PressForWindow("ctrl+i", "IC Select");
        Focus(select);
        Type("QX31D7");
        Key("Return");
        const XWindow warning = WaitForWindow("Warning!!!");
        WaitUntilPainted(warning, name + "-warning");
        seen.warning = Grab(warning);
        Focus(warning);
        Key("Return");
        WaitForWindowGone("Warning!!!");
        // The IC stays chosen without a download.
        Focus(WaitForWindow(kPackageTitle));
        Key("Escape");
        WaitForWindowGone(kPackageTitle);

        const std::optional<int> status = ExitByMenu();
        EXPECT_TRUE(status.has_value() && WIFEXITED(*status)) << "quillon did not end:\n" << QuillonLog();
        return seen;
    }
};

TEST_F(MissingLanguage, StartsAsWithoutAChosenLanguage) {
    const Seen missing = Run("[Tessaro\\Lang]\nlanguage=Klingon.lang\n", "xsession-language-missing");
    ASSERT_FALSE(HasFatalFailure());
    const Seen none = Run("", "xsession-language-none");
    ASSERT_FALSE(missing.languageMenu.isNull());
    ASSERT_FALSE(none.languageMenu.isNull());
    EXPECT_EQ(missing.languageMenu, none.languageMenu) << "the Language menu marks no language";
    ASSERT_FALSE(missing.warning.isNull());
    ASSERT_FALSE(none.warning.isNull());
    EXPECT_EQ(missing.warning, none.warning) << "the box's buttons show other texts";
}

} // namespace
