// A campaign program that dies by a segmentation fault in the middle of a seed leaves
// no process behind: the main window of a command-mode seed, the `dolvar -CON` of a
// console seed and the seed's simulators all end by the death signal. This case runs
// one fixed seed of this same program, kills it with SIGSEGV once the seed's own
// child runs, and is the parent that what it left falls to (a subreaper).
#include "platform/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/orphans.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CrashCase {
    const char* name;
    const char* seed;     // the case of this program that runs the seed
    const char* child;    // the seed's own child, whose run means the seed is under way
    const char* argument; // ... started with this argument
};
void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

class ChildDeath : public ::testing::TestWithParam<CrashCase> {
protected:
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST_P(ChildDeath, ACampaignKilledInTheMiddleOfASeedLeavesNoProcessBehind) {
    const CrashCase& c = GetParam();
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << std::strerror(errno);
    const std::string out = (platform::TempFolder() / "killed-campaign.out").string();
    quillon_test::ChildProcess campaign = quillon_test::ChildProcess::Start(
        {"/proc/self/exe", std::string("--gtest_filter=") + c.seed}, {.out = out, .errToOut = true});
    ASSERT_GT(campaign.Pid(), 0);

    // Until the seed's child runs: then the simulators run too, and the seed is under way.
    const auto wanted = [&](const quillon_test::SeenProcess& p) {
        return p.name == c.child && p.command.find(c.argument) != std::string::npos;
    };
    std::map<pid_t, quillon_test::SeenProcess> running;
    const auto started = Clock::now();
    while (std::none_of(running.begin(), running.end(), [&](const auto& p) { return wanted(p.second); })) {
        ASSERT_TRUE(campaign.Running()) << "the campaign ended before its seed started " << c.child << ":\n"
                                        << Slurp(out);
        ASSERT_LT(Clock::now() - started, 50s) << c.child << " never ran:\n" << Slurp(out);
        std::this_thread::sleep_for(20ms);
        running = quillon_test::Descendants(campaign.Pid());
    }
    campaign.Signal(SIGSEGV);
    const auto end = campaign.Wait(20s);
    ASSERT_TRUE(end) << "the campaign did not end on SIGSEGV";
    ASSERT_EQ(end->Signal(), SIGSEGV) << end->Describe() << "\n" << Slurp(out);

    // What it left falls to this process. Each process that lives as long as the seed
    // must end by the death signal; nothing may run on past the bound.
    const std::map<pid_t, int> ended = quillon_test::ReapOrphans(30s, "the campaign");
    int seedChildren = 0;
    for (const auto& [pid, p] : running) {
        if (!wanted(p) && p.name != "writer-sim")
            continue; // a run of its own, which may have ended by itself
        ++seedChildren;
        const auto it = ended.find(pid);
        ASSERT_NE(it, ended.end()) << p.name << " (" << pid << ") did not end as this process's child";
        EXPECT_TRUE(WIFSIGNALED(it->second) && WTERMSIG(it->second) == SIGKILL)
            << p.name << " (" << p.command << ") ended otherwise than by the death signal: "
            << quillon_test::ChildEnd{it->second}.Describe();
    }
    EXPECT_GE(seedChildren, 3) << "the seed's child and its two simulators";
    platform::RemoveStaleTempFolders(); // what the killed program could not remove
}

INSTANTIATE_TEST_SUITE_P(
    Campaign, ChildDeath,
    ::testing::Values(CrashCase{"command_mode", "Campaign/DolvarSeed.*/command_mode_seed_12", "quillon", ""},
                      CrashCase{"console_session", "Campaign/DolvarSeed.*/dolvar_con_seed_3", "dolvar",
                                "-CON"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
