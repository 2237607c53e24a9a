// File > Select IC and Process, then the engineering switches, then File > Exit:
// the user's registry names the chosen IC as the last one, with the debug switch
// set for it, whatever an earlier run had left there.
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using xsession::XWindow;
using xsession_cases::kPackageTitle;
using xsession_cases::RegistryText;

class IcSwitchesRegistry : public xsession_cases::PrivateFolderSession {
protected:
    // The "Debug" choice of the dialog's S/W Mode group (the layout file's place).
    static constexpr int kDebugX = 575;
    static constexpr int kDebugY = 49;
    std::filesystem::path ConfigHome() const { return CaseFolder() / "config"; }
    std::optional<std::string> Parameter(const std::string& key) const {
        return RegistryText(ConfigHome(), "Tessaro\\Parameter", key);
    }
};

TEST_F(IcSwitchesRegistry, TheChosenIcAndItsDebugSwitchAreKept) {
    // An earlier run's IC, in release mode.
    xsession_cases::WriteRegistry(ConfigHome(), "[Tessaro\\Parameter]\nLastIC=QZ20M8\nSWMode=0\n");
    // The selection saves the IC's empty file in the system's temporary folder: the case's own.
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder({.env = {"TMPDIR=" + CaseFolder().string()}}));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";

    ChooseIc("QZ33B4");
    const XWindow package = WaitForWindow(kPackageTitle);
    ASSERT_NE(package.id, 0u);
    Focus(package);
    Key("Return");
    ASSERT_TRUE(WaitForState("ddf ic=QZ33B4")) << "the selection never reached the writer: " << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the selection's download never ended";
    EXPECT_EQ(Parameter("LastIC"), "QZ33B4") << "the selection did not keep its IC";

    // The engineering switches (their hidden key): S/W Mode "Debug", then OK.
    const XWindow switches = PressForWindow("ctrl+alt+shift+t", "Internal Functions");
    WaitUntilPainted(switches, "xsession-internal-functions");
    Click(switches, kDebugX, kDebugY);
    Focus(switches);
    Key("Return");
    WaitForWindowGone("Internal Functions");

    const std::optional<int> status = ExitByMenu();
    ASSERT_TRUE(status.has_value()) << "quillon did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();

    EXPECT_EQ(Parameter("LastIC"), "QZ33B4");
    EXPECT_EQ(Parameter("SWMode"), "1");
}

} // namespace
