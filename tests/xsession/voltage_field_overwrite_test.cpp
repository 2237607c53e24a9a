// The voltage dialog (Ctrl+Alt+M) of an open file: a digit typed over the selected
// text of a full field (the one-digit tenths of Program VDD) takes its place, as
// in any edit field, and OK gives the IC that voltage: the dialog opened again
// shows it.
#include "tests/xsession/cases.h"

#include <string>

namespace {

using xsession::XWindow;

constexpr const char* kVoltageTitle = "Modify Voltage";

class VoltageFieldOverwrite : public xsession_cases::UserSession {
protected:
    // The dialog opened, the keyboard in its second field (Program VDD's tenths)
    // with its text selected; that text.
    std::string OpenAtTenths(XWindow& dialog) {
        dialog = PressForWindow("ctrl+alt+m", kVoltageTitle);
        if (dialog.id == 0)
            return {};
        Focus(dialog);
        Key("Tab");
        return Copy("ctrl+a ctrl+c");
    }
};

TEST_F(VoltageFieldOverwrite, ADigitTypedOverAFullFieldReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));

    XWindow dialog;
    const std::string before = OpenAtTenths(dialog);
    ASSERT_NE(dialog.id, 0u) << "Ctrl+Alt+M opened no voltage dialog";
    ASSERT_EQ(before.size(), 1u) << "the field reached is not the full one-digit tenths: \"" << before
                                 << "\"";
    const std::string typed = before == "5" ? "6" : "5";
    Key("ctrl+a");
    Type(typed);
    EXPECT_EQ(Copy("ctrl+a ctrl+c"), typed) << "the digit typed over the selection was refused";

    Key("Return"); // OK
    WaitForWindowGone(kVoltageTitle);
    EXPECT_FALSE(Shown("Warning")) << "OK refused the voltages";
    XWindow again;
    EXPECT_EQ(OpenAtTenths(again), typed) << "the voltage typed did not reach the IC";
    Focus(again);
    Key("Escape");
    WaitForWindowGone(kVoltageTitle);
    ExpectQuillonAlive();
}

} // namespace
