// Two outcomes of the window, read where they land: File > Save stopped in the
// middle of its writing (the program killed as the file grows past a size limit,
// as a full disk stops it) leaves the file it was to replace whole; and Program on
// an IC that must be locked after programming leaves that chip locked.
#include "tests/support/record_file.h"
#include "tests/support/xsession.h"
#include "tests/xsession/cases.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;
using xsession_cases::Contents;

class SaveAndLockTest : public XSession {};

// The sample is larger than the limit: a save that writes over the file in place
// has cut it when the program is stopped.
TEST_F(SaveAndLockTest, ASaveKilledMidwayLeavesTheOldFileWhole) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const fs::path file = CopySample("QZ20M8.MTP");
    const std::string original = Contents(file);
    ASSERT_GT(original.size(), 4096u);
    OpenProgrammingFile(file);
    WaitForWindow(file.filename().string());
    const pid_t quillon = xsession::WindowProcess(DisplayName(), MainWindow().id);
    ASSERT_GT(quillon, 0);

    const rlimit noCore{0, 0};
    ASSERT_EQ(::prlimit(quillon, RLIMIT_CORE, &noCore, nullptr), 0);
    rlimit size{};
    ASSERT_EQ(::prlimit(quillon, RLIMIT_FSIZE, nullptr, &size), 0);
    size.rlim_cur = 4096;
    ASSERT_EQ(::prlimit(quillon, RLIMIT_FSIZE, &size, nullptr), 0);
    Focus(MainWindow());
    Key("ctrl+s");

    const std::optional<int> status = xsession::WaitForExit(quillon, 60s);
    ASSERT_TRUE(status.has_value()) << "the save was never stopped";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGXFSZ) << "wait status " << *status;
    EXPECT_EQ(Contents(file), original) << "the old file is not whole";
}

TEST_F(SaveAndLockTest, ProgramLocksAnIcThatMustBeLockedAfterProgramming) {
    std::vector<std::uint8_t> code(0x200);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(i * 13 + 7);
    const fs::path file = CaseFolder() / "selflock.OTP";
    std::ofstream(file, std::ios::binary) << quillon_test::SelfLockingIcFile(code);
    Sim(std::string("set writer=1 devtype=") + quillon_test::kSelfLockingDevtype);
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    OpenProgrammingFile(file);
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    // The IC is one the program warns about by name when it is opened.
    const XWindow warning = WaitForWindow("Warning!!!");
    EXPECT_NE(MessageBoxText(warning).find("This IC needs special care"), std::string::npos);
    Focus(warning);
    Key("Return");
    WaitForWindowGone("Warning!!!");

    // Ctrl+D; the package is asked for unless the window knows it.
    Sim("trace-clear");
    const auto started = [&] {
        return Sim("trace").find("WRITE") != std::string::npos || Shown(xsession_cases::kPackageTitle);
    };
    ASSERT_TRUE(PressUntil("ctrl+d", started)) << "the window never took the download";
    if (Shown(xsession_cases::kPackageTitle))
        AnswerPackageWithDefault();
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    ASSERT_EQ(Sim("state").find("chip locked=1"), std::string::npos) << Sim("state");

    Sim("trace-clear");
    Click(main, 226, 69); // Program (the main window's layout file)
    EXPECT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not end well on the chip:\n"
                                             << Sim("trace last=20");
    EXPECT_TRUE(WaitForState("chip locked=1", 20s)) << "Program left the IC unlocked:\n" << Sim("state");
    // The file's code on the chip, its first bytes as the simulator prints them in hex.
    const std::string chip = Sim("chip writer=1 area=0 offset=0 length=4");
    std::string digits;
    for (const char c : chip)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char first[16];
    std::snprintf(first, sizeof first, "%02X%02X%02X%02X", code[0], code[1], code[2], code[3]);
    EXPECT_EQ(digits, first) << chip;
    ExpectQuillonAlive();
}

} // namespace
