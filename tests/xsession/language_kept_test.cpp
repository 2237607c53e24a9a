// Language > Polski, then File > Exit: the user's registry names the language
// chosen, so the next run and the console programs speak it.
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <optional>
#include <string>

namespace {

using xsession_cases::RegistryText;

class LanguageKept : public xsession_cases::PrivateFolderSession {
protected:
    std::optional<std::string> Language() const {
        return RegistryText(CaseFolder() / "config", "Tessaro\\Lang", "language");
    }
};

TEST_F(LanguageKept, TheLanguageChosenIsWrittenAtExit) {
    xsession_cases::WriteRegistry(CaseFolder() / "config", "[Tessaro\\Lang]\nlanguage=English.lang\n");
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    Focus(MainWindow());
    Key("alt+l Down Return");

    // Plik > Zakończ: the File menu under its Polski name.
    const pid_t quillon = xsession::WindowProcess(DisplayName(), MainWindow().id);
    ASSERT_GT(quillon, 0);
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+p").has_value()) << "the Plik menu never opened";
    Key("Up Return");
    const std::optional<int> status = xsession::WaitForExit(quillon, xsession::kPatience);
    ASSERT_TRUE(status.has_value()) << "quillon did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();
    EXPECT_EQ(Language(), "Polski.lang");
}

} // namespace
