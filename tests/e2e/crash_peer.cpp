// A test program that dies by a segmentation fault while the processes it started
// run: the simulator and the offscreen main window of the window-process cases, or
// the display, window manager, simulator and window of a real-window session. It
// prints each one's name and process id first. Only the child-death case runs it.
#include "MainWindowProcess.h"

#include "tests/support/xsession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

void Announce(const char* name, pid_t pid) {
    std::printf("started %s %d\n", name, static_cast<int>(pid));
}

// Ends by the signal itself, also where a sanitizer would catch it and exit.
void Crash() {
    std::printf("crashing\n");
    std::fflush(stdout);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
}

class CrashingMainWindow : public e2e::MainWindowProcess {};

TEST_F(CrashingMainWindow, DiesWithItsChildrenRunning) {
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    Announce("writer-sim", m_sim.Pid());
    Announce("quillon", m_app.Pid());
    Crash();
}

class CrashingSession : public xsession::XSession {};

TEST_F(CrashingSession, DiesWithItsChildrenRunning) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    for (const auto& [name, pid] : Processes()) {
        Announce(name.c_str(), pid);
    }
    Crash();
}

} // namespace
