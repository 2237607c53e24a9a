// The smart-programming set that a programming file carries across a restart: sent
// and saved with the file, it comes back with the file after a new start, and a
// download then gives the writer the download's own programme. The dialog shows the
// saved set with Auto grey until Set Writer sends it: Auto never runs the
// download's programme (with its Lock) under the saved set's name.
#include "tests/xsession/cases.h"
#include "tests/xsession/smart_dialog.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <string>

namespace smart_restart_case {

using namespace std::chrono_literals;
using xsession::XWindow;

using namespace smart_dialog;

using SmartRestartTest = Driver<xsession_cases::PrivateFolderSession>;

TEST_F(SmartRestartTest, TheSetTheFileBringsBackWaitsForSetWriter) {
    constexpr int kProgramVerify = writer::AUTO_OP_PROGRAM | writer::AUTO_OP_VERIFY;
    const auto file = CopySample("QZ20M8.MTP");
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    OpenProgrammingFile(file);
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ASSERT_NO_FATAL_FAILURE(Download());
    XWindow smart = OpenSmart("xsession-smart-restart");
    Click(smart, kAvailableX, kProgramRowY);
    Click(smart, kArrowsX, kAddY);
    ASSERT_NO_FATAL_FAILURE(SetWriter(smart));
    ASSERT_EQ(HeldOperations(), kProgramVerify);
    // Save Config keeps the set with the programming file.
    Click(smart, kSaveConfigX, kConfigY);
    const XWindow question = WaitForWindow("Save Prompt");
    Focus(question);
    Key("Return"); // Yes
    WaitForWindowGone("Save Prompt");
    Click(smart, kQuitX, kQuitY);
    WaitForWindowGone(kTitle);
    const std::optional<int> status = ExitByMenu();
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << QuillonLog();

    // A new start opens the file (and its set) and downloads it.
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    OpenProgrammingFile(file);
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ASSERT_NO_FATAL_FAILURE(Download());
    ASSERT_NE(HeldOperations() & writer::AUTO_OP_LOCK, 0) << "the download's programme has no Lock";
    smart = OpenSmart("xsession-smart-restart-again");
    Sim("trace-clear");
    Click(smart, kAutoX, kButtonsY);
    Click(smart, kSetWriterX, kButtonsY);
    const bool sent = WaitForTrace("> [8] 01 05", 20s);
    EXPECT_EQ(Sim("trace").find("> [8] 0E"), std::string::npos) << "Auto ran the download's programme";
    ASSERT_TRUE(sent) << "the set the file brought back was not sent:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Set Writer never ended";
    EXPECT_EQ(HeldOperations(), kProgramVerify);
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos) << Sim("state");
    ExpectQuillonAlive();
}

} // namespace smart_restart_case
