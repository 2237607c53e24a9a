// xprobe: how soon and how steadily a program's GUI thread answers, seen from the
// X server. The answer is the window manager's ping (_NET_WM_PING): the toolkit
// answers it from the thread that runs the window's event loop. Pings go at a fixed
// pace (every 2 ms) whether or not the earlier ones were answered, each stamped when
// sent and when its answer is read; a stall is the time the window kept a ping
// waiting since it last answered, so a probe that sends late never blames the window,
// and a stall between two answers is never missed.
//   xprobe start PROGRAM [ARGS...]   runs the program; prints startup_ms, the time from
//                                     exec to its main window's content painted (the
//                                     window read back from the X server shows more than
//                                     its background), then kills it
//   xprobe ping SECONDS [UNTIL_FILE]  pings the shown main window; with UNTIL_FILE
//                                     until that file exists (SECONDS at the most), and
//                                     says whether it came (ended=1)
//   xprobe command SECONDS CLASS CODE [TEXT]
//                                     the same while sending one command-mode command to
//                                     the window of that class, as the console does (its
//                                     window is there too, so the texts come here instead
//                                     of message boxes); the pings go on for SECONDS after
//                                     the command returned
//   xprobe script SECONDS CLASS CODE [TEXT]
//                                     the same from a script with no console: the main
//                                     window shows the command's texts in its message list
//   xprobe keypaint TITLE KEY...      presses the keys (X key names, "Control_L" ...)
//                                     as one chord on the focused window; prints
//                                     paint_ms, the time from the press to a window of
//                                     that title shown with its content painted
//   xprobe windows                    lists the shown top-level windows, one a line:
//                                     id, type, width x height, title
// The others print key=value pairs: longest_ms (the longest stall), pings, answered,
// unanswered, and for `command` and `script` its result, command_ms and during (the pings both
// sent and answered while the command ran: none when it ran on the window's thread).
// $DISPLAY names the server.
#include "common/CmdModeCodes.h"
#include "platform/winmsg.h"
#include "tests/support/xclient.h"

#include <QImage>

#include <X11/Xlib.h>

#include <dlfcn.h>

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

// One connection's pings to one window: sent without waiting, answers read as they come.
class Pinger {
public:
    explicit Pinger(Display* d) : m_d(d) {
        m_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(d, "_NET_WM_PING", False);
        // The answer goes to the root window for whoever listens to its structure.
        XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask | SubstructureNotifyMask);
        XSync(d, False);
    }
    void Send(Window w, long stamp) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = m_protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(m_ping);
        e.xclient.data.l[1] = stamp;
        e.xclient.data.l[2] = static_cast<long>(w);
        XSendEvent(m_d, w, False, NoEventMask, &e);
        XFlush(m_d);
    }
    // Reads what has come; `answer` gets the stamp of each ping answered.
    template <class F> void Drain(F&& answer) {
        while (XPending(m_d) > 0) {
            XEvent r{};
            XNextEvent(m_d, &r);
            if (r.type == ClientMessage && r.xclient.message_type == m_protocols &&
                static_cast<Atom>(r.xclient.data.l[0]) == m_ping) {
                answer(r.xclient.data.l[1]);
            }
        }
    }
    // Waits up to `limit` for something to read.
    void Wait(Clock::duration limit) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(limit, Clock::duration::zero()));
        const timespec t{static_cast<time_t>(ns.count() / 1000000000),
                         static_cast<long>(ns.count() % 1000000000)};
        pollfd p{ConnectionNumber(m_d), POLLIN, 0};
        ::ppoll(&p, 1, &t, nullptr);
    }

private:
    Display* m_d;
    Atom m_protocols = 0;
    Atom m_ping = 0;
};

// Whether a window's picture shows its content: more than one pixel in a hundred
// differs from its background, the colour most of its corners show. A window the
// toolkit has mapped but not yet painted shows its background alone.
bool Painted(Display* d, Window w) {
    const QImage image = xclient::Grab(d, w);
    if (image.isNull() || image.width() < 2 || image.height() < 2) {
        return false;
    }
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    const QRgb corners[] = {image.pixel(0, 0), image.pixel(right, 0), image.pixel(0, bottom),
                            image.pixel(right, bottom)};
    QRgb background = corners[0];
    for (const QRgb c : corners) {
        if (std::count(std::begin(corners), std::end(corners), c) >
            std::count(std::begin(corners), std::end(corners), background)) {
            background = c;
        }
    }
    long differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        differing += image.width() - std::count(line, line + image.width(), background);
    }
    return differing * 100 > static_cast<long>(image.width()) * image.height();
}

// The DAMAGE extension, bound at run time like XTest below (the library comes with
// the toolkit's X libraries; its header need not be installed). The server tells a
// client when a window's content has been drawn, so the probe reads the window back
// only then: reading it back every millisecond, as a poll must, costs the probe and
// the server as much CPU as the program being timed, and on a busy machine they take
// it from that program.
class DamageWatch {
public:
    DamageWatch(Display* d, Window w) : m_d(d) {
        static const Api api = Bind();
        int error = 0;
        if (api.create == nullptr || api.query(d, &m_eventBase, &error) == 0) {
            return;
        }
        m_subtract = api.subtract;
        m_destroy = api.destroy;
        m_damage = api.create(d, w, kReportNonEmpty);
        XSync(d, False);
    }
    ~DamageWatch() {
        if (m_damage != 0) {
            m_destroy(m_d, m_damage);
        }
    }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // Waits until the window was drawn since the last call (true), or up to `limit`
    // (false). Without the extension every wait is a short timed one, so the
    // caller reads the window back every few milliseconds.
    bool WaitDrawn(Clock::duration limit) {
        if (m_damage == 0) {
            std::this_thread::sleep_for(std::min<Clock::duration>(limit, std::chrono::milliseconds(2)));
            return true;
        }
        const Clock::time_point until = Clock::now() + limit;
        for (;;) {
            bool drawn = false;
            while (XPending(m_d) > 0) {
                XEvent e{};
                XNextEvent(m_d, &e);
                drawn = drawn || e.type == m_eventBase + kDamageNotify;
            }
            if (drawn) {
                // Reset before the window is read back: what is drawn after this
                // reports again.
                m_subtract(m_d, m_damage, 0, 0);
                XSync(m_d, False);
                return true;
            }
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) {
                return false;
            }
            const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            pollfd p{ConnectionNumber(m_d), POLLIN, 0};
            ::poll(&p, 1, std::min(ms, 50));
        }
    }

private:
    using Damage = XID;
    static constexpr int kReportNonEmpty = 3; // XDamageReportNonEmpty
    static constexpr int kDamageNotify = 0;   // XDamageNotify, from the event base
    struct Api {
        Bool (*query)(Display*, int*, int*) = nullptr;
        Damage (*create)(Display*, Drawable, int) = nullptr;
        void (*subtract)(Display*, Damage, XID, XID) = nullptr;
        void (*destroy)(Display*, Damage) = nullptr;
    };
    static Api Bind() {
        Api api;
        void* lib = ::dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            std::fprintf(stderr, "xprobe: no DAMAGE extension library; the window is read back every 2 ms\n");
            return api;
        }
        api.query = reinterpret_cast<decltype(api.query)>(::dlsym(lib, "XDamageQueryExtension"));
        api.create = reinterpret_cast<decltype(api.create)>(::dlsym(lib, "XDamageCreate"));
        api.subtract = reinterpret_cast<decltype(api.subtract)>(::dlsym(lib, "XDamageSubtract"));
        api.destroy = reinterpret_cast<decltype(api.destroy)>(::dlsym(lib, "XDamageDestroy"));
        if (api.query == nullptr || api.subtract == nullptr || api.destroy == nullptr) {
            api.create = nullptr;
        }
        return api;
    }

    Display* m_d;
    int m_eventBase = 0;
    Damage m_damage = 0;
    void (*m_subtract)(Display*, Damage, XID, XID) = nullptr;
    void (*m_destroy)(Display*, Damage) = nullptr;
};

// The moment the window shows its content: read back once at once, then after each
// report that it was drawn. Empty when `until` passes first.
std::optional<Clock::time_point> WaitPainted(Display* d, Window w, Clock::time_point until) {
    DamageWatch damage(d, w);
    for (bool drawn = true; Clock::now() < until; drawn = damage.WaitDrawn(until - Clock::now())) {
        if (drawn && Painted(d, w)) {
            return Clock::now();
        }
    }
    return std::nullopt;
}

Display* Open() {
    Display* d = xclient::Open(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "xprobe: cannot open the display %s\n", std::getenv("DISPLAY"));
        std::exit(1);
    }
    // Every map of a top-level window reaches this connection and wakes its waits.
    XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask | SubstructureNotifyMask);
    return d;
}

// Drops what has come, then waits up to `limit` for more.
void WaitForEvents(Display* d, std::chrono::milliseconds limit) {
    XEvent e{};
    while (XPending(d) > 0) {
        XNextEvent(d, &e);
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(limit.count()));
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
        // Every map of a top-level window wakes the wait; the list of windows is
        // asked for again only then (and every 20 ms besides), since asking costs
        // the server a round of requests that the program being timed waits behind.
        WaitForEvents(d, std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

int Start(char** argv) {
    Display* d = Open();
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
        // Mapped is not yet shown: the clock stops when the server holds its content.
        if (const auto painted = WaitPainted(d, *w, Clock::now() + std::chrono::seconds(60))) {
            std::printf("startup_ms=%.1f\n", Ms(*painted - start));
            result = 0;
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

// Every ping of a run: when it was sent, and when its answer was read.
struct PingRun {
    std::vector<Clock::time_point> sent;
    std::vector<std::optional<Clock::time_point>> answered;
    Clock::time_point end{};
    double longestMs = 0;
    Clock::time_point longestAt{}; // when the longest stall began

    // The window answers pings in order. A ping's stall runs from its sending, or
    // from the answer before it when that came later, to its own answer (or to the
    // end of the run, unanswered).
    void Judge() {
        std::optional<Clock::time_point> previous;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const Clock::time_point from = previous ? std::max(sent[i], *previous) : sent[i];
            const Clock::time_point to = answered[i] ? *answered[i] : end;
            if (Ms(to - from) > longestMs) {
                longestMs = Ms(to - from);
                longestAt = from;
            }
            if (!answered[i]) {
                break; // the later ones waited behind it
            }
            previous = answered[i];
        }
    }
    int Answered() const {
        return static_cast<int>(
            std::count_if(answered.begin(), answered.end(), [](const auto& a) { return a.has_value(); }));
    }
    // The pings sent after `from` and answered by `to`.
    int AnsweredWithin(Clock::time_point from, Clock::time_point to) const {
        int n = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            n += sent[i] >= from && answered[i] && *answered[i] <= to ? 1 : 0;
        }
        return n;
    }
};

// Pings every 2 ms until `stop` holds and `after` has passed since, then waits up to
// a second for the answers still due.
PingRun PingUntil(Display* d, Window w, const std::atomic<bool>& stop, Clock::duration after) {
    constexpr auto kPace = std::chrono::milliseconds(2);
    Pinger pinger(d);
    PingRun run;
    const auto answer = [&run](long stamp) {
        if (stamp >= 1 && static_cast<std::size_t>(stamp) <= run.answered.size() &&
            !run.answered[stamp - 1]) {
            run.answered[stamp - 1] = Clock::now();
        }
    };
    std::optional<Clock::time_point> end;
    for (Clock::time_point next = Clock::now();;) {
        const Clock::time_point now = Clock::now();
        if (stop.load() && !end) {
            end = now + after;
        }
        if (end && now >= *end) {
            break;
        }
        if (now >= next) {
            run.sent.push_back(now);
            run.answered.emplace_back();
            pinger.Send(w, static_cast<long>(run.sent.size()));
            while (next <= now) {
                next += kPace; // a probe that woke late sends one, not a burst
            }
        }
        pinger.Drain(answer);
        pinger.Wait(next - Clock::now());
    }
    run.end = Clock::now();
    for (const Clock::time_point limit = run.end + std::chrono::seconds(1);
         Clock::now() < limit && run.Answered() < static_cast<int>(run.sent.size());) {
        pinger.Drain(answer);
        pinger.Wait(std::chrono::milliseconds(1));
    }
    // An answer read after the end still ends its stall.
    run.end = std::max(run.end, Clock::now());
    run.Judge();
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
    std::printf("longest_ms=%.1f pings=%zu answered=%d unanswered=%zu", run.longestMs, run.sent.size(),
                run.Answered(), run.sent.size() - static_cast<std::size_t>(run.Answered()));
    std::printf(until != nullptr ? (arrived ? " ended=1\n" : " ended=0\n") : "\n");
    XCloseDisplay(d);
    return 0;
}

// `console`: the command comes from a console, a window titled as the console is,
// which the main window sends the command's texts; else from a script with no
// console, whose texts the main window shows in its own message list.
int Command(double seconds, const char* cls, unsigned long code, const char* text, bool console) {
    Display* d = Open();
    const auto w = WaitForMainWindow(d, std::chrono::seconds(30));
    HWND target = FindWindow(cls, nullptr);
    if (!w || target == nullptr) {
        std::fprintf(stderr, "xprobe: no main window%s\n", target == nullptr ? " of that class" : "");
        return 1;
    }
    // The console's window: the main window sends it the command's texts.
    int texts = 0;
    HWND consoleWindow = console ? CreateWindowHandle(
                                       [&texts](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
                                           texts += msg == WM_COPYDATA ? 1 : 0;
                                           return 1;
                                       },
                                       {}, std::string(cls) + std::string(kCommandModeTitleSuffix))
                                 : nullptr;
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
    if (consoleWindow != nullptr)
        DestroyWindow(consoleWindow);
    std::printf(
        "result=%ld command_ms=%.1f longest_ms=%.1f longest_at_ms=%.1f pings=%zu answered=%d unanswered=%zu "
        "texts=%d during=%d\n",
        static_cast<long>(result), commandMs, run.longestMs, Ms(run.longestAt - sent), run.sent.size(),
        run.Answered(), run.sent.size() - static_cast<std::size_t>(run.Answered()), texts,
        run.AnsweredWithin(sent, returned));
    XCloseDisplay(d);
    return 0;
}

// The XTest extension's key press, bound at run time (the library comes with the
// key tools the scripts use; its header need not be installed).
using FakeKeyFn = int (*)(Display*, unsigned int keycode, int press, unsigned long delay);
FakeKeyFn FakeKey() {
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return xtst != nullptr ? reinterpret_cast<FakeKeyFn>(::dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
}

int KeyPaint(const char* title, char** keys, int count) {
    Display* d = Open();
    const FakeKeyFn fake = FakeKey();
    if (fake == nullptr) {
        std::fprintf(stderr, "xprobe: no XTest (libXtst.so.6)\n");
        return 1;
    }
    std::vector<unsigned int> codes;
    for (int i = 0; i < count; ++i) {
        const KeySym sym = XStringToKeysym(keys[i]);
        const KeyCode code = sym != NoSymbol ? XKeysymToKeycode(d, sym) : 0;
        if (code == 0) {
            std::fprintf(stderr, "xprobe: no key %s\n", keys[i]);
            return 1;
        }
        codes.push_back(code);
    }
    const Clock::time_point pressed = Clock::now();
    for (unsigned int code : codes) {
        fake(d, code, True, 0);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        fake(d, *it, False, 0);
    }
    XFlush(d);
    const Clock::time_point until = pressed + std::chrono::seconds(30);
    for (std::optional<Window> shown; Clock::now() < until;) {
        for (const xclient::XWindow& w : xclient::Windows(d)) {
            if (w.title == title) {
                shown = w.id;
                break;
            }
        }
        if (!shown) {
            // Every map of a top-level window wakes the wait.
            WaitForEvents(d, std::chrono::milliseconds(20));
            continue;
        }
        if (const auto painted = WaitPainted(d, *shown, until)) {
            std::printf("paint_ms=%.1f\n", Ms(*painted - pressed));
            XCloseDisplay(d);
            return 0;
        }
    }
    std::fprintf(stderr, "xprobe: no window \"%s\" was painted\n", title);
    XCloseDisplay(d);
    return 1;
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
    if (argc >= 4 && std::strcmp(argv[1], "keypaint") == 0) {
        return KeyPaint(argv[2], argv + 3, argc - 3);
    }
    if (argc == 2 && std::strcmp(argv[1], "windows") == 0) {
        return ListWindows();
    }
    if ((argc == 5 || argc == 6) &&
        (std::strcmp(argv[1], "command") == 0 || std::strcmp(argv[1], "script") == 0)) {
        return Command(std::atof(argv[2]), argv[3], std::strtoul(argv[4], nullptr, 0),
                       argc == 6 ? argv[5] : nullptr, std::strcmp(argv[1], "command") == 0);
    }
    std::fprintf(stderr,
                 "usage: xprobe start PROGRAM [ARGS...] | xprobe ping SECONDS [UNTIL_FILE] |\n"
                 "       xprobe command|script SECONDS CLASS CODE [TEXT] | xprobe keypaint TITLE KEY... |\n"
                 "       xprobe windows\n");
    return 2;
}
