// The fault campaign at scale: as many seeds as asked, several at a time, each in a
// process of its own with its own simulators, programming file and user folders.
//   campaign-soak [--seeds N | --seeds FIRST-LAST] [--jobs J] [--steps K] [--road NAME] [--log FILE]
//                 [--verbose] [--plan] [--first-stream] [--load N]
// Each seed takes the road it draws (dolvar, dolvar-con, writers, command-mode,
// second-process, second-user, host) unless --road names one for all.
// Prints the figures (chips, failures, false successes, failures without a text,
// host CPU per chip; in all and road by road) and every distinct false success or failure without a text with
// the first seed that showed it (rerun it alone: --seeds S-S --verbose). The exit
// status is 1 when any was seen. --plan prints the seeds' steps without running them.
// --first-stream runs each seed's plan as its first stream of draws makes it alone,
// as the fixed seeds of campaign_tests whose note names a step of that plan do.
// --load N keeps N processes of the soak's own busy for as long as seeds run: what a
// stop or a kill at a moment meets depends on how fast dolvar is scheduled, and a
// machine at rest would show only the fast half of that.
// SIGINT or SIGTERM to the soak alone (not its group) starts no further seed: the
// seeds running end and the figures cover the seeds run (`timeout -s INT 40m ...`).
#include "platform/paths.h"
#include "tests/campaign/Seed.h"
#include "tests/campaign/Tally.h"
#include "tests/support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) {
    g_stop = 1;
}

// Without SA_RESTART: the wait for a seed's end returns to look at the flag.
void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = Stop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
}

struct Options {
    std::uint64_t first = 1;
    std::uint64_t last = 200;
    int jobs = 0;
    campaign::SeedOptions seed;
    std::string log;
    bool plan = false;
    int load = 0;
};

int Usage() {
    std::cerr << "usage: campaign-soak [--seeds N | --seeds FIRST-LAST] [--jobs J] [--steps K] [--road NAME] "
                 "[--log FILE] [--verbose] [--plan] [--first-stream] [--load N]\n";
    return 2;
}

bool Parse(int argc, char** argv, Options& o) {
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            const bool hasValue = i + 1 < argc;
            if (a == "--seeds" && hasValue) {
                const std::string v = argv[++i];
                const std::size_t dash = v.find('-');
                if (dash == std::string::npos) {
                    o.first = 1;
                    o.last = std::stoull(v);
                } else {
                    o.first = std::stoull(v.substr(0, dash));
                    o.last = std::stoull(v.substr(dash + 1));
                }
            } else if (a == "--jobs" && hasValue) {
                o.jobs = std::stoi(argv[++i]);
            } else if (a == "--steps" && hasValue) {
                o.seed.steps = std::stoi(argv[++i]);
            } else if (a == "--road" && hasValue) {
                o.seed.road = campaign::ParseRoad(argv[++i]);
                if (!o.seed.road)
                    return false;
            } else if (a == "--log" && hasValue) {
                o.log = argv[++i];
            } else if (a == "--verbose") {
                o.seed.verbose = true;
            } else if (a == "--plan") {
                o.plan = true;
            } else if (a == "--load" && hasValue) {
                o.load = std::stoi(argv[++i]);
            } else if (a == "--first-stream") {
                o.seed.secondStream = false;
            } else {
                return false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return o.first >= 1 && o.first <= o.last && o.seed.steps > 0;
}

// A seed in a child process, which dies with the soak; its report in `result`.
pid_t Spawn(std::uint64_t seed, const Options& o, const fs::path& result) {
    return quillon_test::ChildProcess::Run([&]() -> int {
               // The soak's own way to stop is not the seed's (nor, through it, dolvar's).
               std::signal(SIGINT, SIG_DFL);
               std::signal(SIGTERM, SIG_DFL);
               const campaign::SeedReport report = campaign::RunSeed(seed, o.seed, platform::TempFolder());
               std::ofstream(result) << campaign::Serialise(report);
               std::exit(0); // its exit handlers remove its temporary folder
           })
        .Release();
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o))
        return Usage();
    if (o.plan) {
        for (std::uint64_t seed = o.first; seed <= o.last; ++seed)
            std::cout << campaign::Describe(campaign::PlanSeed(seed, o.seed, platform::TempFolder()));
        return 0;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(cores);
    const fs::path results = platform::TempFolder() / "results";
    fs::create_directories(results);
    std::ofstream log;
    if (!o.log.empty())
        log.open(o.log);

    const auto start = std::chrono::steady_clock::now();
    campaign::Tally tally;
    std::map<pid_t, std::uint64_t> running;
    std::uint64_t next = o.first;
    std::uint64_t done = 0;
    const std::uint64_t total = o.last - o.first + 1;
    StopOnSignals();
    // Busy for ever, at the seeds' own priority; they die with the soak.
    std::vector<pid_t> load;
    for (int i = 0; i < o.load; ++i)
        load.push_back(quillon_test::ChildProcess::Run([]() -> int {
                           volatile unsigned long spin = 0;
                           for (;;)
                               spin = spin + 1;
                       }).Release());
    while ((next <= o.last && !g_stop) || !running.empty()) {
        while (next <= o.last && !g_stop && running.size() < static_cast<std::size_t>(jobs)) {
            const pid_t pid = Spawn(next, o, results / std::to_string(next));
            if (pid < 0) {
                std::perror("fork");
                break;
            }
            running[pid] = next++;
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        const auto it = running.find(pid);
        if (it == running.end())
            continue;
        const std::uint64_t seed = it->second;
        running.erase(it);
        std::ifstream in(results / std::to_string(seed));
        std::stringstream text;
        text << in.rdbuf();
        auto report = campaign::Deserialise(text.str());
        if (!report) {
            report = campaign::SeedReport{};
            report->seed = seed;
            report->job = "?";
            report->road = o.seed.road.value_or(campaign::DrawRoad(seed));
            report->setupError =
                "the seed's process ended without a report (status " + std::to_string(status) + ")";
        }
        tally.Add(*report);
        if (log)
            log << campaign::Describe(*report) << std::flush;
        ++done;
        std::cerr << "\r" << done << "/" << total << " seeds" << std::flush;
    }
    for (const pid_t pid : load) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::cerr << "\n";
    if (g_stop)
        std::cout << "stopped by a signal after seed " << next - 1 << " (of " << o.first << "-" << o.last
                  << ")\n";
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tally.Print(std::cout, wall);
    return tally.AnyFault() ? 1 : 0;
}
