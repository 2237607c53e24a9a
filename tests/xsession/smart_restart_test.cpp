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
#include <filesystem>
#include <string>

namespace smart_restart_case {

using xsession::XWindow;

using namespace smart_dialog;

class SmartRestartTest : public Driver<xsession_cases::PrivateFolderSession> {
protected:
    // A start from the private folder that opens `file` and downloads it; the window
    // polls the writer again.
    void StartOpenAndDownload(const std::filesystem::path& file) {
        ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
        OpenProgrammingFile(file);
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        ASSERT_NO_FATAL_FAILURE(Download());
    }
};

TEST_F(SmartRestartTest, TheSetTheFileBringsBackWaitsForSetWriter) {
    const auto file = CopySample("QZ20M8.MTP");
    ASSERT_NO_FATAL_FAILURE(StartOpenAndDownload(file));
    XWindow smart = OpenSmart("xsession-smart-restart");
    AddProgram(smart);
    ASSERT_NO_FATAL_FAILURE(SetWriter(smart));
    ASSERT_EQ(HeldOperations(), kProgramVerify);
    // Save Config keeps the set with the programming file.
    SaveConfigAndQuit(smart);
    const std::optional<int> status = ExitByMenu();
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << QuillonLog();

    // A new start opens the file (and its set) and downloads it.
    ASSERT_NO_FATAL_FAILURE(StartOpenAndDownload(file));
    ASSERT_NE(HeldOperations() & writer::AUTO_OP_LOCK, 0) << "the download's programme has no Lock";
    smart = OpenSmart("xsession-smart-restart-again");
    ASSERT_NO_FATAL_FAILURE(AutoThenSetWriter(smart, "the set the file brought back"));
    EXPECT_EQ(HeldOperations(), kProgramVerify);
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos) << Sim("state");
    ExpectQuillonAlive();
}

} // namespace smart_restart_case
