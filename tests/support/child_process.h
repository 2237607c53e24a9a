// Every process a test starts. A child never outlives the test program: it gets a
// death signal (SIGKILL) when the thread that started it ends, so a test program
// that crashes takes its simulators, windows and helpers with it, and it is stopped
// when the object that owns it goes out of scope, so a case that fails or returns
// early leaves nothing running either.
//
// The death signal follows the thread that forked, not the process: start a child
// only from a thread that lives as long as the child (a case's own thread, or a
// worker that stops its children before it ends).
//
// Between fork and exec the child only calls what is safe after a fork in a
// threaded program: everything it needs (arguments, environment, descriptors, the
// program's path) is made before the fork.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quillon_test {

// How a child ended, as waitpid tells it; -1 for a child that never ran or was
// reaped by someone else.
struct ChildEnd {
    int status = -1;

    bool Known() const { return status != -1; }
    bool Exited() const { return Known() && WIFEXITED(status); }
    bool ExitedWith(int code) const { return Exited() && WEXITSTATUS(status) == code; }
    // The exit code; -1 when a signal ended it.
    int Code() const { return Exited() ? WEXITSTATUS(status) : -1; }
    // The signal that ended it; 0 when it exited.
    int Signal() const { return Known() && WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
    std::string Describe() const {
        return !Known()   ? std::string("no known end")
               : Exited() ? "exit status " + std::to_string(WEXITSTATUS(status))
                          : "signal " + std::to_string(Signal()) + " (" + ::strsignal(Signal()) + ")";
    }
};

struct ChildOptions {
    // Changes to this process's environment: "NAME=value" sets NAME, "NAME" alone
    // removes it.
    std::vector<std::string> env;
    // The child's current folder; empty: this process's.
    std::filesystem::path folder;
    // Standard input, output and error from and to files (output files are created
    // or emptied); empty: this process's own.
    std::filesystem::path in, out, err;
    // Standard error goes where standard output goes.
    bool errToOut = false;
    // Descriptors of this process the child sees under other numbers:
    // {this process's descriptor, the child's number}. They win over the files above.
    std::vector<std::pair<int, int>> fds;
    // What Stop and the end of the owner's scope send first (SIGTERM lets a
    // simulator remove its socket); SIGKILL follows when it has not ended after
    // `stopGrace`.
    int stopSignal = SIGKILL;
    std::chrono::milliseconds stopGrace{10000};
};

// What a child run to its end wrote (standard output, and standard error with
// errToOut) and how it ended; `finished` is false when it ran past its limit and
// was killed.
struct ChildRun {
    ChildEnd end;
    std::string out;
    bool finished = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        if (this != &other) {
            Stop();
            m_pid = std::exchange(other.m_pid, -1);
            m_pidfd = std::exchange(other.m_pidfd, -1);
            m_end = std::exchange(other.m_end, std::nullopt);
            m_stopSignal = other.m_stopSignal;
            m_stopGrace = other.m_stopGrace;
        }
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv` (argv[0] a path, or a name looked up in PATH). A child that
    // could not start ends with status 127 (126: its folder could not be entered);
    // a failed fork fails the case and leaves Pid() at -1.
    static ChildProcess Start(const std::vector<std::string>& argv, const ChildOptions& options = {}) {
        ChildProcess child;
        child.m_stopSignal = options.stopSignal;
        child.m_stopGrace = options.stopGrace;
        if (argv.empty()) {
            ADD_FAILURE() << "no program to start";
            return child;
        }
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& a : args) {
            argp.push_back(a.data());
        }
        argp.push_back(nullptr);
        std::vector<std::string> env = Environment(options.env);
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string program = ProgramPath(argv.front(), env);
        const std::string folder = options.folder.string();
        Descriptors fds;
        if (!fds.Prepare(options)) {
            return child;
        }
        child.Fork([&] {
            fds.Apply();
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
                return 126;
            }
            ::execve(program.c_str(), argp.data(), envp.data());
            return 127;
        });
        return child;
    }

    // Runs `body` in a forked copy of this process, which exits with its result
    // (taken modulo 256) and skips this process's exit handlers.
    static ChildProcess Run(const std::function<int()>& body, const ChildOptions& options = {}) {
        ChildProcess child;
        child.m_stopSignal = options.stopSignal;
        child.m_stopGrace = options.stopGrace;
        child.Fork(body);
        return child;
    }

    // Starts `argv` with its standard input and output on pipes of this process:
    // `in` is written to it, `out` read from it (both -1 when no pipe could be made).
    struct Piped;
    static Piped StartPiped(const std::vector<std::string>& argv, ChildOptions options = {});

    // Starts `argv`, reads its standard output (and standard error with errToOut;
    // with `stream` STDERR_FILENO its standard error alone) to the end and waits for
    // it; one that runs past `limit` is killed.
    static ChildRun Capture(const std::vector<std::string>& argv, ChildOptions options = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(60),
                            int stream = STDOUT_FILENO) {
        ChildRun run;
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return run;
        }
        options.fds.insert(options.fds.begin(), {pipe[1], stream});
        if (options.errToOut && stream == STDOUT_FILENO) {
            options.fds.insert(options.fds.begin() + 1, {pipe[1], STDERR_FILENO});
        }
        ChildProcess child = Start(argv, options);
        ::close(pipe[1]);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Until the pipe closes, or the child has ended and what it left is read: a
        // process it started may keep the pipe open.
        bool ended = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd watched[2] = {{pipe[0], POLLIN, 0}, {child.m_pidfd, POLLIN, 0}};
            const int ready = ::poll(watched, child.m_pidfd >= 0 && !ended ? 2 : 1,
                                     ended ? 0 : static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0 && ended) {
                break;
            }
            if ((watched[0].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                run.out.append(buffer, static_cast<std::size_t>(n));
            }
            if (!ended && (watched[1].revents & POLLIN) != 0) {
                ended = true;
            }
        }
        ::close(pipe[0]);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (const auto end = child.Wait(std::max(left, std::chrono::milliseconds(0)))) {
            run.end = *end;
            run.finished = true;
        } else {
            child.Signal(SIGKILL);
            run.end = child.Stop();
        }
        return run;
    }

    pid_t Pid() const { return m_pid; }
    // Whether it was started and has not been seen to end.
    bool Running() {
        Poll();
        return m_pid > 0 && !m_end;
    }
    // How it ended, once Wait, Stop or Running saw it end.
    std::optional<ChildEnd> End() const { return m_end; }

    // Gives the child up to a caller that stops and reaps it itself: its process id.
    // The death signal stays.
    pid_t Release() {
        if (m_pidfd >= 0) {
            ::close(std::exchange(m_pidfd, -1));
        }
        m_end.reset();
        return std::exchange(m_pid, -1);
    }

    void Signal(int signal) const {
        if (m_pid > 0 && !m_end) {
            ::kill(m_pid, signal);
        }
    }

    // Waits up to `limit` for its end; none while it still runs.
    std::optional<ChildEnd> Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0 && !m_end) {
            Poll();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (m_end || left.count() <= 0) {
                break;
            }
            if (m_pidfd >= 0) {
                pollfd p{m_pidfd, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(left.count()));
            } else {
                std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
            }
        }
        return m_end;
    }

    // Ends it (the stop signal, then SIGKILL after the grace) and reaps it; how it
    // ended. A stopped child is continued so that it can take the signal.
    ChildEnd Stop() {
        if (m_pid > 0 && !m_end) {
            ::kill(m_pid, m_stopSignal);
            ::kill(m_pid, SIGCONT);
            if (m_stopSignal == SIGKILL || !Wait(m_stopGrace)) {
                ::kill(m_pid, SIGKILL);
                int status = 0;
                while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
                }
                m_end = ChildEnd{status};
            }
        }
        if (m_pidfd >= 0) {
            ::close(std::exchange(m_pidfd, -1));
        }
        return m_end.value_or(ChildEnd{});
    }

private:
    // The descriptors a child takes over, first copied above the numbers it will
    // see them under, so that no copy overwrites another's source.
    class Descriptors {
    public:
        Descriptors() = default;
        Descriptors(const Descriptors&) = delete;
        Descriptors& operator=(const Descriptors&) = delete;
        ~Descriptors() {
            for (const auto& [from, to] : m_moves) {
                ::close(from);
            }
        }
        bool Prepare(const ChildOptions& options) {
            const auto file = [&](const std::filesystem::path& path, int flags, int to) {
                if (path.empty()) {
                    return true;
                }
                const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
                if (fd < 0) {
                    ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
                    return false;
                }
                Keep(fd, to);
                ::close(fd);
                return true;
            };
            if (!file(options.in, O_RDONLY, STDIN_FILENO) ||
                !file(options.out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO) ||
                !file(options.err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO)) {
                return false;
            }
            if (options.errToOut && !options.out.empty()) {
                for (const auto& [from, to] : m_moves) {
                    if (to == STDOUT_FILENO) {
                        Keep(from, STDERR_FILENO);
                        break;
                    }
                }
            }
            for (const auto& [from, to] : options.fds) {
                Keep(from, to);
            }
            return true;
        }
        // In the child: each descriptor under its number, open across the exec.
        void Apply() const {
            for (const auto& [from, to] : m_moves) {
                ::dup2(from, to);
            }
        }

    private:
        void Keep(int fd, int to) {
            // Above every number a child is given, and closed at its exec.
            const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 64);
            if (copy < 0) {
                ADD_FAILURE() << "cannot copy descriptor " << fd << ": " << std::strerror(errno);
                return;
            }
            const auto same =
                std::find_if(m_moves.begin(), m_moves.end(), [&](const auto& m) { return m.second == to; });
            if (same != m_moves.end()) {
                ::close(same->first);
                m_moves.erase(same);
            }
            m_moves.emplace_back(copy, to);
        }
        std::vector<std::pair<int, int>> m_moves;
    };

    // This process's environment with `changes` applied.
    static std::vector<std::string> Environment(const std::vector<std::string>& changes) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        for (const std::string& change : changes) {
            const std::string name = change.substr(0, change.find('='));
            std::erase_if(
                env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
            if (change.find('=') != std::string::npos) {
                env.push_back(change);
            }
        }
        return env;
    }

    // `name` itself when it holds a slash, else the first executable file of that
    // name in the child's PATH (the name unchanged when none is).
    static std::string ProgramPath(const std::string& name, const std::vector<std::string>& env) {
        if (name.find('/') != std::string::npos) {
            return name;
        }
        std::string path = "/usr/local/bin:/usr/bin:/bin";
        for (const std::string& e : env) {
            if (e.starts_with("PATH=")) {
                path = e.substr(5);
            }
        }
        for (std::size_t at = 0; at <= path.size();) {
            const std::size_t end = std::min(path.find(':', at), path.size());
            const std::string dir = end > at ? path.substr(at, end - at) : ".";
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            at = end + 1;
        }
        return name;
    }

    // Forks; the child takes the death signal, leaves at once when its parent has
    // already gone (the signal would never come), and runs `body`.
    template <typename Body> void Fork(const Body& body) {
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::_exit(body() & 0xFF);
        }
        if (m_pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return;
        }
        // A process handle to wait on without waking up to look (none on kernels before 5.3).
        m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    }

    void Poll() {
        if (m_pid <= 0 || m_end) {
            return;
        }
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(m_pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (r == m_pid) {
            m_end = ChildEnd{status};
        } else if (r < 0) {
            m_end = ChildEnd{}; // reaped by someone else
        }
    }

    pid_t m_pid = -1;
    int m_pidfd = -1;
    std::optional<ChildEnd> m_end;
    int m_stopSignal = SIGKILL;
    std::chrono::milliseconds m_stopGrace{10000};
};

// One line from `fd` (a child's announcement that it is ready), without its line
// end; what came before the descriptor closed or `limit` passed when no line ends.
inline std::string ReadLine(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            if (errno == EINTR && left.count() > 0) {
                continue;
            }
            return line;
        }
        char c = 0;
        if (::read(fd, &c, 1) != 1 || c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

struct ChildProcess::Piped {
    ChildProcess process;
    int in = -1;
    int out = -1;
};

inline ChildProcess::Piped ChildProcess::StartPiped(const std::vector<std::string>& argv,
                                                    ChildOptions options) {
    Piped piped;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return piped;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return piped;
    }
    options.fds.insert(options.fds.begin(), {{in[0], STDIN_FILENO}, {out[1], STDOUT_FILENO}});
    piped.process = Start(argv, options);
    ::close(in[0]);
    ::close(out[1]);
    piped.in = in[1];
    piped.out = out[0];
    return piped;
}

} // namespace quillon_test
