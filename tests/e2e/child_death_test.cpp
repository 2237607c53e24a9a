// A test program that dies by a signal leaves no process behind: everything it
// started (tests/support/child_process.h) gets the death signal. This case is the
// parent that a crashed test program's children fall to (a subreaper): each one the
// program announced must end by that signal, and nothing else it left may run on.
#include "tests/support/child_process.h"
#include "tests/support/orphans.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;

struct CrashCase {
    const char* name;
    const char* filter; // the crashing case of the peer
    std::size_t processes;
};
void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

class ChildDeath : public ::testing::TestWithParam<CrashCase> {};

TEST_P(ChildDeath, ACrashedTestProgramLeavesNoProcessBehind) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << std::strerror(errno);
    const quillon_test::ChildRun peer = quillon_test::ChildProcess::Capture(
        {CRASH_PEER, std::string("--gtest_filter=") + GetParam().filter}, {}, 110s);
    ASSERT_TRUE(peer.finished) << "the crashing program ran on:\n" << peer.out;
    ASSERT_EQ(peer.end.Signal(), SIGSEGV) << peer.end.Describe() << "\n" << peer.out;

    // What it started, as it said before it crashed.
    std::map<pid_t, std::string> announced;
    std::istringstream lines(peer.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string started, name;
        pid_t pid = 0;
        if (words >> started >> name >> pid && started == "started") {
            announced[pid] = name;
        }
    }
    ASSERT_EQ(announced.size(), GetParam().processes) << "the program did not start what it should:\n"
                                                      << peer.out;

    // Each fell to this process and ends by the death signal. A process that does
    // not runs on: after the bound it is named, and killed.
    const std::map<pid_t, int> ended = quillon_test::ReapOrphans(30s, "the test program");
    for (const auto& [pid, name] : announced) {
        const auto end = ended.find(pid);
        ASSERT_NE(end, ended.end()) << name << " (" << pid << ") did not end as this process's child";
        EXPECT_TRUE(WIFSIGNALED(end->second) && WTERMSIG(end->second) == SIGKILL)
            << name << " ended otherwise than by the death signal: "
            << quillon_test::ChildEnd{end->second}.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ChildDeath,
                         ::testing::Values(CrashCase{"main_window", "CrashingMainWindow.*", 2},
                                           CrashCase{"window_session", "CrashingSession.*", 4}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
