#include "tests/campaign/Console.h"

#include "writer/pranvel/core/Link.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace campaign {

namespace {

// A run still going after this is a hang. The host's longest own limit is its wait
// on a writer that answers busy to every operation poll, and one run may meet it
// more than once: an upload from a writer stuck busy waits it out for the data,
// then again as it ends (200 s, then "Timeout"), and one of a programme and its
// voice could wait a third time. Past three of them and a margin, it is a hang.
constexpr auto kRunLimit =
    3 * std::chrono::milliseconds(pranvel::kAckPollTimeoutMs) + std::chrono::seconds(20);

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double ChildrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Waits on a child's end without collecting it (its DolvarProcess does that) and
// without waking up every few milliseconds to look: thousands of steps a soak, and
// each wake-up costs the machine that the simulator and dolvar share.
class ChildEnd {
public:
    explicit ChildEnd(pid_t pid) : m_pid(pid), m_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~ChildEnd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ChildEnd(const ChildEnd&) = delete;
    ChildEnd& operator=(const ChildEnd&) = delete;

    // True once the child has ended; waits at most `limit` for it.
    bool Wait(std::chrono::microseconds limit) const {
        limit = std::max(limit, std::chrono::microseconds(0));
        if (m_fd < 0) { // a kernel without process handles: look, then sleep
            if (Ended())
                return true;
            std::this_thread::sleep_for(std::min(limit, std::chrono::microseconds(500)));
            return Ended();
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
        const timespec wait{.tv_sec = seconds.count(),
                            .tv_nsec = std::chrono::nanoseconds(limit - seconds).count()};
        pollfd end{.fd = m_fd, .events = POLLIN, .revents = 0};
        const int ready = ::ppoll(&end, 1, &wait, nullptr);
        return ready > 0 || (ready < 0 && Ended());
    }

private:
    bool Ended() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == m_pid;
    }

    pid_t m_pid;
    int m_fd;
};

// How long to wait before looking at the frame count again, `left` frames short of
// the fault's: long while far off, half a millisecond (a frame or two) when close.
std::chrono::microseconds FramePause(long left) {
    return std::chrono::microseconds(std::clamp(left * 100L, 500L, 5000L));
}

// Whether process `pid` catches SIGTERM and SIGINT: dolvar's main does so once its first
// mark stands, and a program just started by exec catches nothing.
bool CatchesStops(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigCgt:"))
            continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        const auto bit = [](int signal) { return 1ULL << (signal - 1); };
        return (caught & bit(SIGTERM)) != 0 && (caught & bit(SIGINT)) != 0;
    }
    return false;
}

} // namespace

std::filesystem::path DolvarProgram() {
    if (const char* other = std::getenv("CAMPAIGN_DOLVAR"); other != nullptr && *other != '\0')
        return other;
    return platform::ProgramFolder() / "dolvar";
}

bool IsProcessFault(const Fault& fault) {
    return fault.kind == FaultKind::KillDolvar || fault.kind == FaultKind::KillSim ||
           fault.kind == FaultKind::FreezeSim;
}

bool FireWhenDue(Sim& sim, const Fault& fault, long start,
                 const std::function<bool(std::chrono::microseconds)>& waitEnd,
                 const std::function<void(int)>& signal) {
    if (!IsProcessFault(fault))
        return false;
    if (fault.kind == FaultKind::KillDolvar && fault.momentPermille >= 0) {
        // At its moment, whatever the run does then: a run that ends first is not signalled.
        if (!waitEnd(std::chrono::milliseconds(fault.delayMs)))
            signal(fault.signal);
        return false;
    }
    if (fault.kind == FaultKind::KillDolvar && fault.frame == 0 && fault.delayMs > 0) {
        // Before its first exchange: a SIGKILL, which no program answers, once the run
        // has had the time to start, or at that exchange when it comes sooner.
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.delayMs);
        for (auto now = std::chrono::steady_clock::now(); now < due; now = std::chrono::steady_clock::now()) {
            if (const long frames = sim.Frames(); frames >= 0 && frames - start >= 1)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(due - now);
            if (waitEnd(std::min(left, FramePause(1))))
                return false;
        }
        signal(fault.signal);
        return false;
    }
    // dolvar is signalled once it has talked to the writer: sooner, the signal can
    // land in the child before it is dolvar at all (still the campaign's fork, or
    // dolvar's loader), which ends it without a word that dolvar never had the
    // chance to say; a run it stops at "frame 0" is stopped at its first exchange.
    const long due = fault.kind == FaultKind::KillDolvar ? std::max(fault.frame, 1L) : fault.frame;
    for (;;) {
        if (const long frames = sim.Frames(); frames >= 0 && frames - start < due) {
            if (waitEnd(FramePause(due - (frames - start))))
                return false;
            continue;
        }
        if (fault.kind == FaultKind::KillDolvar) {
            signal(fault.signal);
        } else if (fault.kind == FaultKind::KillSim) {
            sim.Kill();
            return true;
        } else {
            // Held for the fault's time, or until dolvar has ended: a frozen writer
            // that nobody talks to any more shows nothing, and the next step thaws
            // it first anyway.
            sim.Freeze();
            waitEnd(std::chrono::milliseconds(fault.holdMs));
            sim.Thaw();
        }
        return false;
    }
}

ConsoleRun RunDolvar(Sim& sim, const std::vector<std::string>& args, const Fault& fault,
                     const std::filesystem::path& program) {
    ::setenv("PINDLE_SIM", sim.Socket().c_str(), 1);
    const long start = IsProcessFault(fault) ? sim.Frames() : 0;
    const auto began = std::chrono::steady_clock::now();
    e2e::DolvarProcess process(args, {}, program.empty() ? DolvarProgram() : program);
    const ChildEnd end(process.Pid());
    ConsoleRun run;
    run.simKilled = FireWhenDue(
        sim, fault, start, [&](std::chrono::microseconds limit) { return end.Wait(limit); },
        [&](int signal) {
            run.signalledBeforeMain = !CatchesStops(process.Pid());
            process.Signal(signal);
        });
    // Only dolvar ends between the two looks: the children's time between is its own.
    const double before = ChildrenCpu();
    const auto limit = began + kRunLimit;
    end.Wait(std::chrono::duration_cast<std::chrono::microseconds>(limit - std::chrono::steady_clock::now()));
    run.result = process.Finish(std::max(
        std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now())));
    // A run that ended by itself as the signal went out was not stopped by it.
    if (run.result.signal == 0)
        run.signalledBeforeMain = false;
    run.cpuSeconds = ChildrenCpu() - before;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return run;
}

std::vector<std::string> DownloadArgs(const Job& job, const std::filesystem::path& file) {
    std::vector<std::string> args{"-D", "/F" + file.string(), std::string("/K") + job.package};
    if (file.extension() == ".V61")
        args.push_back(std::string("/M") + job.ic);
    return args;
}

} // namespace campaign
