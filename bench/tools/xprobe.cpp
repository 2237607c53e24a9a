// xprobe: how soon and how steadily a program's GUI thread answers, seen from the
// X server. The answer is the window manager's ping (_NET_WM_PING): the toolkit
// answers it from the thread that runs the window's event loop, so its round trip
// is the time that thread leaves a user waiting.
//   xprobe start PROGRAM [ARGS...]   runs the program; prints startup_ms, the time from
//                                     exec to the first ping answered after its main
//                                     window is mapped, then kills it
//   xprobe ping SECONDS [UNTIL_FILE]  pings the shown main window every 2 ms; with
//                                     UNTIL_FILE until that file exists (SECONDS at
//                                     the most), and says whether it came (ended=1)
//   xprobe command SECONDS CLASS CODE [TEXT]
//                                     the same while sending one command-mode command to
//                                     the window of that class, as the console does (its
//                                     window is there too, so the texts come here instead
//                                     of message boxes); the pings go on for SECONDS after
//                                     the command returned
//   xprobe windows                    lists the shown top-level windows, one a line:
//                                     id, type, width x height, title
// The others print key=value pairs: longest_ms (the longest round trip), pings, and for
// `command` its result, command_ms and during (the pings both sent and answered
// while the command ran: none when it ran on the window's thread). $DISPLAY names the server.
#include "common/CmdModeCodes.h"
#include "platform/winmsg.h"
#include "tests/support/xclient.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A main window: a titled, normal (or dialog) top-level window wider than a splash's bar.
std::optional<Window> FindMainWindow(Display* d) {
    for (const xclient::XWindow& w : xclient::Windows(d)) {
        if (!w.title.empty() && w.width > 100 && (w.type == "NORMAL" || w.type == "DIALOG")) {
            return w.id;
        }
    }
    return std::nullopt;
}

// One connection's pings to one window.
class Pinger {
public:
    explicit Pinger(Display* d) : m_d(d) {
        m_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(d, "_NET_WM_PING", False);
        // The answer goes to the root window for whoever listens to its structure.
        XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask | SubstructureNotifyMask);
        XSync(d, False);
    }
    // Sends a ping and waits for its answer (up to `limit`); the round trip, or none.
    std::optional<Clock::duration> Ping(Window w, Clock::duration limit) {
        const long stamp = ++m_serial;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = m_protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(m_ping);
        e.xclient.data.l[1] = stamp;
        e.xclient.data.l[2] = static_cast<long>(w);
        const Clock::time_point sent = Clock::now();
        XSendEvent(m_d, w, False, NoEventMask, &e);
        XFlush(m_d);
        const Clock::time_point until = sent + limit;
        for (;;) {
            while (XPending(m_d) > 0) {
                XEvent r{};
                XNextEvent(m_d, &r);
                if (r.type == ClientMessage && r.xclient.message_type == m_protocols &&
                    static_cast<Atom>(r.xclient.data.l[0]) == m_ping && r.xclient.data.l[1] == stamp) {
                    return Clock::now() - sent;
                }
            }
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) {
                return std::nullopt;
            }
            pollfd p{ConnectionNumber(m_d), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::max<double>(1, Ms(left))));
        }
    }

private:
    Display* m_d;
    Atom m_protocols = 0;
    Atom m_ping = 0;
    long m_serial = 0;
};

Display* Open() {
    Display* d = xclient::Open(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "xprobe: cannot open the display %s\n", std::getenv("DISPLAY"));
        std::exit(1);
    }
    return d;
}

std::optional<Window> WaitForMainWindow(Display* d, Clock::duration limit, pid_t child = -1) {
    const Clock::time_point until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (auto w = FindMainWindow(d)) {
            return w;
        }
        if (child > 0 && ::waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "xprobe: the program ended before its window came\n");
            return std::nullopt;
        }
        // Every map of a top-level window wakes the wait.
        XEvent e{};
        while (XPending(d) > 0) {
            XNextEvent(d, &e);
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 2);
    }
    return std::nullopt;
}

int Start(char** argv) {
    Display* d = Open();
    Pinger pinger(d);
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        return 1;
    }
    if (child == 0) {
        // A probe that dies takes the program with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int result = 1;
    if (const auto w = WaitForMainWindow(d, std::chrono::seconds(60), child)) {
        // The first ping answered: the window is there and its thread serves it.
        for (int tries = 0; tries < 600; ++tries) {
            if (pinger.Ping(*w, std::chrono::milliseconds(100))) {
                std::printf("startup_ms=%.1f\n", Ms(Clock::now() - start));
                result = 0;
                break;
            }
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    XCloseDisplay(d);
    return result;
}

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Pings every 2 ms until `stop` holds and `after` has passed since; the longest round trip.
struct PingRun {
    double longestMs = 0;
    Clock::time_point longestAt{}; // when the longest ping was sent
    int pings = 0;
    int unanswered = 0;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> answered; // sent, answered
    // The pings sent after `from` and answered by `to`.
    int AnsweredWithin(Clock::time_point from, Clock::time_point to) const {
        return static_cast<int>(std::count_if(answered.begin(), answered.end(), [&](const auto& p) {
            return p.first >= from && p.second <= to;
        }));
    }
};
PingRun PingUntil(Display* d, Window w, const std::atomic<bool>& stop, Clock::duration after) {
    Pinger pinger(d);
    PingRun run;
    std::optional<Clock::time_point> end;
    for (Clock::time_point next = Clock::now();; next += std::chrono::milliseconds(2)) {
        if (stop.load() && !end) {
            end = Clock::now() + after;
        }
        if (end && Clock::now() >= *end) {
            break;
        }
        const Clock::time_point sent = Clock::now();
        const auto trip = pinger.Ping(w, std::chrono::seconds(10));
        if (const double ms = Ms(trip ? *trip : Clock::now() - sent); ms > run.longestMs) {
            run.longestMs = ms;
            run.longestAt = sent;
        }
        if (trip) {
            run.answered.emplace_back(sent, sent + *trip);
        }
        run.unanswered += trip ? 0 : 1;
        ++run.pings;
        std::this_thread::sleep_until(std::max(next, Clock::now()));
    }
    return run;
}

// With `until`, the pings go on until that file exists (at most `seconds`), and a
// tenth of a second more.
int Ping(double seconds, const char* until) {
    Display* d = Open();
    const auto w = WaitForMainWindow(d, std::chrono::seconds(30));
    if (!w) {
        return 1;
    }
    std::atomic<bool> stop{until == nullptr};
    PingRun run;
    std::thread pings([&] { run = PingUntil(d, *w, stop, Seconds(until == nullptr ? seconds : 0.1)); });
    bool arrived = false;
    if (until != nullptr) {
        for (const Clock::time_point limit = Clock::now() + Seconds(seconds); Clock::now() < limit;) {
            if (::access(until, F_OK) == 0) {
                arrived = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop.store(true);
    }
    pings.join();
    std::printf("longest_ms=%.1f pings=%d unanswered=%d", run.longestMs, run.pings, run.unanswered);
    std::printf(until != nullptr ? (arrived ? " ended=1\n" : " ended=0\n") : "\n");
    XCloseDisplay(d);
    return 0;
}

int Command(double seconds, const char* cls, unsigned long code, const char* text) {
    Display* d = Open();
    const auto w = WaitForMainWindow(d, std::chrono::seconds(30));
    HWND target = FindWindow(cls, nullptr);
    if (!w || target == nullptr) {
        std::fprintf(stderr, "xprobe: no main window%s\n", target == nullptr ? " of that class" : "");
        return 1;
    }
    // The console's window: the main window sends it the command's texts.
    int texts = 0;
    HWND console = CreateWindowHandle(
        [&texts](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            texts += msg == WM_COPYDATA ? 1 : 0;
            return 1;
        },
        {}, std::string(cls) + std::string(kCommandModeTitleSuffix));
    std::atomic<bool> stop{false};
    PingRun run;
    std::thread pings([&] { run = PingUntil(d, *w, stop, Seconds(seconds)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // pinging before the command goes
    std::string copy = text != nullptr ? text : "";
    COPYDATASTRUCT cds{code, text != nullptr ? static_cast<DWORD>(copy.size() + 1) : 0,
                       text != nullptr ? copy.data() : nullptr};
    const Clock::time_point sent = Clock::now();
    const LRESULT result = SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    const Clock::time_point returned = Clock::now();
    const double commandMs = Ms(returned - sent);
    stop.store(true);
    pings.join();
    DestroyWindow(console);
    std::printf(
        "result=%ld command_ms=%.1f longest_ms=%.1f longest_at_ms=%.1f pings=%d unanswered=%d texts=%d "
        "during=%d\n",
        static_cast<long>(result), commandMs, run.longestMs, Ms(run.longestAt - sent), run.pings,
        run.unanswered, texts, run.AnsweredWithin(sent, returned));
    XCloseDisplay(d);
    return 0;
}

// The shown top-level windows, one a line: id, type and title.
int ListWindows() {
    Display* d = Open();
    for (const xclient::XWindow& w : xclient::Windows(d)) {
        std::printf("0x%lx %s %dx%d %s\n", w.id, w.type.empty() ? "-" : w.type.c_str(), w.width, w.height,
                    w.title.c_str());
    }
    XCloseDisplay(d);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "start") == 0) {
        return Start(argv + 2);
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "ping") == 0) {
        return Ping(std::atof(argv[2]), argc == 4 ? argv[3] : nullptr);
    }
    if (argc == 2 && std::strcmp(argv[1], "windows") == 0) {
        return ListWindows();
    }
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "command") == 0) {
        return Command(std::atof(argv[2]), argv[3], std::strtoul(argv[4], nullptr, 0),
                       argc == 6 ? argv[5] : nullptr);
    }
    std::fprintf(stderr, "usage: xprobe start PROGRAM [ARGS...] | xprobe ping SECONDS [UNTIL_FILE] |\n"
                         "       xprobe command SECONDS CLASS CODE [TEXT] | xprobe windows\n");
    return 2;
}
