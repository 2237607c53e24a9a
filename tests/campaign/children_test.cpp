// A campaign program that dies by a segmentation fault in the middle of a seed leaves
// no process behind: the main window of a command-mode seed, the `dolvar -CON` of a
// console seed and the seed's simulators all end by the death signal. This case runs
// one fixed seed of this same program, kills it with SIGSEGV once the seed's own
// child runs, and is the parent that what it left falls to (a subreaper).
#include "platform/paths.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Process {
    std::string name;    // its command name
    std::string command; // its arguments, blank-separated
};

// Every process below `pid`, by the children each thread of each one started.
std::map<pid_t, Process> Descendants(pid_t pid) {
    std::map<pid_t, Process> found;
    std::vector<pid_t> open{pid};
    while (!open.empty()) {
        const pid_t parent = open.back();
        open.pop_back();
        std::error_code ec;
        const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            std::ifstream list(task.path() / "children");
            for (pid_t child; list >> child;) {
                if (found.count(child) != 0)
                    continue;
                Process& p = found[child];
                std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                std::getline(comm, p.name);
                p.command = Slurp("/proc/" + std::to_string(child) + "/cmdline");
                std::replace(p.command.begin(), p.command.end(), '\0', ' ');
                open.push_back(child);
            }
        }
    }
    return found;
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
    const auto wanted = [&](const Process& p) {
        return p.name == c.child && p.command.find(c.argument) != std::string::npos;
    };
    std::map<pid_t, Process> running;
    const auto started = Clock::now();
    while (std::none_of(running.begin(), running.end(), [&](const auto& p) { return wanted(p.second); })) {
        ASSERT_TRUE(campaign.Running()) << "the campaign ended before its seed started " << c.child << ":\n"
                                        << Slurp(out);
        ASSERT_LT(Clock::now() - started, 50s) << c.child << " never ran:\n" << Slurp(out);
        std::this_thread::sleep_for(20ms);
        running = Descendants(campaign.Pid());
    }
    campaign.Signal(SIGSEGV);
    const auto end = campaign.Wait(20s);
    ASSERT_TRUE(end) << "the campaign did not end on SIGSEGV";
    ASSERT_EQ(end->Signal(), SIGSEGV) << end->Describe() << "\n" << Slurp(out);

    // What it left falls to this process. Each process that lives as long as the seed
    // must end by the death signal; nothing may run on past the bound.
    std::map<pid_t, int> ended;
    const auto deadline = Clock::now() + 30s;
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            ended[pid] = status;
            continue;
        }
        if (pid < 0 && errno == ECHILD)
            break; // none left
        if (Clock::now() > deadline) {
            for (const auto& [left, p] : Descendants(::getpid())) {
                ADD_FAILURE() << p.name << " (" << left << ": " << p.command
                              << ") still runs after the campaign died";
                ::kill(left, SIGKILL);
            }
            while (::waitpid(-1, nullptr, 0) > 0) {
            }
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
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
