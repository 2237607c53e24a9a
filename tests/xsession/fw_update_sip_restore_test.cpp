// Tool > F/W Update with a system-in-package file open (QZ88S1) whose slave file
// SIP/QZ88S1S.MTP has gone from the program folder since it was opened: after the
// update the IC's data cannot be built again. One box says why, naming the slave
// file; no second box follows; and the emptied window's title names no file. The
// writer runs the new firmware all the same, and the window knows it: with the
// slave file back, the next download goes to the writer without asking for a
// firmware update.
#include "tests/xsession/cases.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;

using xsession_cases::kUpdateTitle;

using FwUpdateSipRestore = xsession_cases::PrivateFolderSession;

TEST_F(FwUpdateSipRestore, OneBoxNamesTheSlaveFileAndTheTitleNamesNoFile) {
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    const fs::path file = CopySample("QZ88S1.MTP");
    OpenProgrammingFile(file);
    const fs::path slave = ProgramFolder() / "SIP" / "QZ88S1S.MTP";
    const fs::path kept = CaseFolder() / "QZ88S1S.MTP";
    fs::copy_file(slave, kept);
    ASSERT_TRUE(fs::remove(slave));
    // An older firmware than the one the IC wants: Start updates it without a question.
    Sim("set writer=1 fw=0x0120 fwid=0x0120");

    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+t").has_value()) << "Tool did not open";
    Key("Return"); // F/W Update, the first entry
    const XWindow dialog = WaitForWindow(kUpdateTitle);
    ASSERT_NE(dialog.id, 0u);
    Focus(dialog);
    Key("Return"); // Start

    const XWindow box = WaitForWindow("Error");
    ASSERT_NE(box.id, 0u) << "the failed restore said nothing";
    EXPECT_EQ(MessageBoxText(box), "ERR_0044: The slave IC's file is missing: " + slave.string());
    Focus(box);
    Key("Return");
    WaitForWindowGone("Error");
    // The update ends and its dialog closes by itself; no box comes meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (Shown(kUpdateTitle) && !Shown("Error") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Shown("Error")) << "a second box followed";
    EXPECT_FALSE(Shown(kUpdateTitle)) << "the update never ended";
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return MainTitle() == "Quillon"; }, 10s))
        << "the emptied window's title is \"" << MainTitle() << "\"";

    // The slave file back, the file opened again and downloaded: the window checks
    // the download against the firmware the writer runs now.
    fs::copy_file(kept, slave);
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the window never polled the writer again";
    OpenProgrammingFile(file);
    ASSERT_TRUE(PressUntil("ctrl+d", [&] {
        return Shown("Select IC Connection Method") || Shown("Warning!!!");
    })) << "Ctrl+D started no download";
    ASSERT_FALSE(Shown("Warning!!!")) << "the download asks for a firmware update the writer already has";
    AnswerPackageWithDefault();
    EXPECT_TRUE(WaitForState("ddf ic=QZ88S1")) << Sim("state");
    ExpectQuillonAlive();
}

} // namespace
