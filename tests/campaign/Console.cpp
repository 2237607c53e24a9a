#include "tests/campaign/Console.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace campaign {

namespace {

// A run still going after this is a hang. The host's longest own limit is its wait
// on a writer that answers busy to every operation poll (about 100 s).
constexpr auto kRunLimit = std::chrono::seconds(120);

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double ChildrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Whether the child has ended, without collecting it (its DolvarProcess does that).
bool Ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

} // namespace

ConsoleRun RunDolvar(Sim& sim, const std::vector<std::string>& args, const Fault& fault) {
    ::setenv("PINDLE_SIM", sim.Socket().c_str(), 1);
    const bool timed = fault.kind == FaultKind::KillDolvar || fault.kind == FaultKind::KillSim ||
                       fault.kind == FaultKind::FreezeSim;
    const long start = timed ? sim.Frames() : 0;
    e2e::DolvarProcess process(args);
    ConsoleRun run;
    while (timed && !Ended(process.Pid())) {
        if (const long frames = sim.Frames(); frames >= 0 && frames - start < fault.frame) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        if (fault.kind == FaultKind::KillDolvar) {
            process.Signal(fault.signal);
        } else if (fault.kind == FaultKind::KillSim) {
            sim.Kill();
            run.simKilled = true;
        } else {
            sim.Freeze();
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.holdMs));
            sim.Thaw();
        }
        break;
    }
    // Only dolvar ends between the two looks: the children's time between is its own.
    const double before = ChildrenCpu();
    run.result = process.Finish(kRunLimit);
    run.cpuSeconds = ChildrenCpu() - before;
    return run;
}

std::vector<std::string> DownloadArgs(const Job& job, const std::filesystem::path& file) {
    std::vector<std::string> args{"-D", "/F" + file.string(), std::string("/K") + job.package};
    if (file.extension() == ".V61")
        args.push_back(std::string("/M") + job.ic);
    return args;
}

} // namespace campaign
