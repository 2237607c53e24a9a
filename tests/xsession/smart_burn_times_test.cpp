// The burn limit of security mode ("Restrict burn times:") as a user types it: the
// field is checked when the typing is done, never refilled under the fingers. A
// cleared field then takes a new number whole; one beyond the limit is refused with
// the box that names the limit and the value in force comes back; 0 is the default.
#include "tests/support/xsession.h"

#include <string>

namespace smart_burn_times_case {

using xsession::XSession;
using xsession::XWindow;

// Where the burn-limit field sits in the security template (its layout files).
constexpr int kBurnTimesX = 220, kBurnTimesY = 470;
constexpr char kTitle[] = "Smart Programming Setting";

class SmartBurnTimesTest : public XSession {
protected:
    // Setting > Security Mode > On, from the keyboard.
    void SecurityModeOn() {
        Focus(MainWindow());
        Key("alt+s");
        const auto menu = WaitFor([&](const XWindow& w) { return w.id != MainWindow().id; });
        ASSERT_TRUE(menu.has_value()) << "the Setting menu never opened";
        Key("Down Down Down Right Return");
    }
    // The field emptied and `text` typed into it, then left with Tab.
    void TypeBurnTimes(const XWindow& smart, const std::string& text) {
        Click(smart, kBurnTimesX, kBurnTimesY);
        Key("ctrl+a BackSpace");
        Type(text);
        Key("Tab");
    }
    std::string BurnTimes(const XWindow& smart) {
        Click(smart, kBurnTimesX, kBurnTimesY);
        return Copy("ctrl+a ctrl+c");
    }
};

TEST_F(SmartBurnTimesTest, TheLimitIsCheckedWhenTypedAndRefusedByItsRange) {
    // A writer on the security firmware of the sample's IC.
    Sim("set writer=1 type=1 fw=0xF501");
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    ASSERT_NO_FATAL_FAILURE(SecurityModeOn());
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    Click(MainWindow(), 226, 177); // Smart
    const XWindow smart = WaitForWindow(kTitle);
    WaitUntilPainted(smart, "xsession-smart-burn-times");
    ASSERT_EQ(BurnTimes(smart), "10");

    TypeBurnTimes(smart, "1300");
    EXPECT_EQ(BurnTimes(smart), "1300");

    TypeBurnTimes(smart, "130001");
    const XWindow box = WaitForWindow("Input Error");
    EXPECT_EQ(MessageBoxText(box), "Please enter an integer no more than 130000");
    Focus(box);
    Key("Return");
    WaitForWindowGone("Input Error");
    EXPECT_EQ(BurnTimes(smart), "1300") << "the value in force did not come back";

    TypeBurnTimes(smart, "0");
    EXPECT_EQ(BurnTimes(smart), "10");
    EXPECT_FALSE(Shown("Input Error"));
    ExpectQuillonAlive();
}

} // namespace smart_burn_times_case
