// A user with a recent IC chooses another one from the list of all ICs (File >
// Select IC and Process): the dialog opens on the recent side, a click makes the
// list of all ICs the active one, and the IC chosen there is what reaches the
// writer; the package question that follows waits for the user's own answer.
#include "tests/xsession/cases.h"

#include <optional>

namespace {

using xsession::XWindow;
using xsession_cases::kPackageTitle;

class IcSelectRecent : public xsession_cases::UserSession {};

TEST_F(IcSelectRecent, AnIcFromTheListOfAllWinsOverTheRecentOne) {
    xsession_cases::WriteRegistry(CaseFolder() / "config", "[Tessaro\\Parameter]\nRecentIC=QZ20M8\n");
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";

    const XWindow dialog = PressForWindow("ctrl+i", "IC Select");
    ASSERT_NE(dialog.id, 0u);
    std::optional<bool> allIcs;
    ASSERT_TRUE(xsession_cases::WaitUntil([&] {
        return (allIcs = xsession_cases::AllIcsActive(Grab(dialog))).has_value();
    })) << "the dialog never showed which list is active";
    SaveShot(Grab(dialog), "xsession-ic-select-recent");
    ASSERT_EQ(allIcs, false) << "the dialog did not open on the recent IC";
    ASSERT_NO_FATAL_FAILURE(ChooseIcIn(dialog, "QZ33B4"));

    const XWindow package = WaitForWindow(kPackageTitle);
    ASSERT_NE(package.id, 0u) << "the package question never came";
    Focus(package);
    Key("Return");
    ASSERT_TRUE(WaitForState("ddf ic=QZ33B4")) << "the chosen IC never reached the writer: " << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the selection's download never ended";
    EXPECT_EQ(Sim("state").find("ddf ic=QZ20M8"), std::string::npos) << Sim("state");
    ExpectQuillonAlive();
}

} // namespace
