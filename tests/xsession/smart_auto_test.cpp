// The smart-programming dialog after Set Writer: a change of the operation set
// takes Auto away, since the writer still holds the programme sent before; the
// next Set Writer sends the changed set, and Auto runs that one on the chip.
#include "tests/support/xsession.h"
#include "tests/xsession/smart_dialog.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

using namespace smart_dialog;

using SmartAutoTest = Driver<XSession>;

TEST_F(SmartAutoTest, AChangedSetMustBeSentBeforeAutoRunsIt) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ASSERT_NO_FATAL_FAILURE(Download());
    // The sample's code as Program puts it on the chip.
    Sim("trace-clear");
    Click(main, 226, 69); // Program
    ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not end well on the chip:\n"
                                             << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    const std::string programmed = Sim("chip writer=1 area=0");
    // The dialog offers the IC's set while the window's data are the ones downloaded.
    ASSERT_NO_FATAL_FAILURE(Download());

    Click(main, 226, 177); // Smart
    const XWindow smart = WaitForWindow("Smart Programming Setting");
    WaitUntilPainted(smart, "xsession-smart-auto");
    // Program (Verify comes with it) and Lock go to the writer.
    for (const int row : {kProgramRowY, kLockRowY}) {
        Click(smart, kAvailableX, row);
        Click(smart, kArrowsX, kAddY);
    }
    Sim("trace-clear");
    Click(smart, kSetWriterX, kButtonsY);
    ASSERT_TRUE(WaitForTrace("> [8] 01 05")) << "Set Writer sent nothing:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Set Writer never ended";

    // Lock leaves the set; Auto is clicked, then Set Writer. Only the second click
    // may reach the writer: the first would run the programme with Lock.
    Click(smart, kChosenX, kChosenLockRowY);
    Click(smart, kArrowsX, kRemoveY);
    Sim("trace-clear");
    Click(smart, kAutoX, kButtonsY);
    Click(smart, kSetWriterX, kButtonsY);
    const bool sent = WaitForTrace("> [8] 01 05", 20s);
    const std::string trace = Sim("trace");
    EXPECT_EQ(trace.find("> [8] 0E"), std::string::npos) << "Auto ran the programme the writer held";
    ASSERT_TRUE(sent) << "the changed set was not sent:\n" << Sim("trace last=20");

    // Auto runs the set sent last on a chip with other code: programmed and
    // verified, and not locked.
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Set Writer never ended";
    Sim("chip writer=1 area=0 offset=0 hex=00112233");
    Sim("trace-clear");
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        Click(smart, kAutoX, kButtonsY);
        started = WaitForTrace("> [8] 0E", 1s);
    }
    ASSERT_TRUE(started) << "Auto never reached the writer:\n" << Sim("trace last=20");
    EXPECT_TRUE(WaitForTrace("< [8] 00 0E")) << "Auto did not end well on the chip:\n"
                                             << Sim("trace last=20");
    EXPECT_EQ(Sim("chip writer=1 area=0"), programmed);
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos) << Sim("state");
    ExpectQuillonAlive();
}

} // namespace
