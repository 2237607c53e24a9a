// Windows, messages and timers of this process. Every table lives in one
// process-wide state guarded by one mutex; handlers always run without it held,
// so a handler may send, post, create and destroy freely.
//
// Each thread that touches windows gets a queue (sent messages, posted messages,
// timers) and a condition variable. A cross-thread SendMessage queues the call on
// the owner's queue and waits on its own condition variable, serving whatever is
// sent to its own thread meanwhile. A thread that waits for a peer process polls
// the peer's socket and an eventfd that every wake of its queue signals.
//
// A window of another process is a proxy in the same table: a handle standing
// for its socket and its id there; the transport is in winmsg_remote.cpp.
#include "platform/winmsg.h"
#include "platform/nocase.h"

#include "platform/clock.h"
#include "platform/winmsg_remote.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using ::platform::detail::EqualNoCase;

using platform::detail::RemoteWindow;

struct ThreadQueue;

struct Window {
    std::uint64_t id = 0;
    std::shared_ptr<ThreadQueue> owner; // null for a window of another process
    WindowProc proc;
    std::string className;
    std::string title;
    // A window of another process: its socket and its id there.
    std::string remoteSocket;
    std::uint64_t remoteId = 0;

    bool IsRemote() const { return !owner; }
    bool IsPublished() const { return !className.empty() || !title.empty(); }
};

struct SentMessage {
    std::shared_ptr<Window> window;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
    // For a request of another process: answers it on the owner thread as soon as
    // the handler returned, before the owner can go on (and perhaps end the process).
    std::function<void(LRESULT)> reply;
    // A step carried to the owner thread, run in place of the handler (result 1).
    std::function<void()> step;
    // The owner thread's alone: answered (before the handler's end, or at it), and the
    // answer its handler gives before the thread serves anything else meanwhile.
    bool answered = false;
    std::optional<LRESULT> answerBeforeServing;
};

struct PostedMessage {
    std::uint64_t windowId = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct Timer {
    std::uint64_t windowId = 0;
    UINT_PTR id = 0;
    UINT elapseMs = 0;
    std::uint64_t due = 0;
};

using WakeHook = std::shared_ptr<const std::function<void()>>;

struct ThreadQueue {
    std::condition_variable cv;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<PostedMessage> posted;
    std::vector<Timer> timers;
    bool alive = true;
    int eventFd = -1; // made when the thread first waits for a peer process
    WakeHook wakeHook;
};

struct State {
    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<Window>> windows; // in creation order
    std::uint64_t nextId = 0x10000;
};

// Never destroyed: the threads that serve other processes may outlive static
// destruction.
State& Global() {
    static State* state = new State;
    return *state;
}

HWND ToHandle(std::uint64_t id) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}
std::uint64_t ToId(HWND hwnd) {
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

// Wakes a thread waiting on its queue (under the state mutex).
void Notify(ThreadQueue& q) {
    q.cv.notify_all();
    if (q.eventFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(q.eventFd, &one, sizeof one);
    }
}

// Notify, and hand back the thread's wake hook for the caller to run unlocked.
WakeHook Wake(ThreadQueue& q) {
    Notify(q);
    return q.wakeHook;
}

void RunHook(const WakeHook& hook) {
    if (hook && *hook) {
        (*hook)();
    }
}

// Completes a sent message with `result` (under the state mutex).
void Complete(SentMessage& m, LRESULT result) {
    m.result = result;
    m.done = true;
    if (m.sender) {
        Notify(*m.sender);
    }
}

// Takes a window out of the tables: its queued messages are answered with 0 and
// its timers stop (under the state mutex).
void RemoveWindow(State& s, const std::shared_ptr<Window>& w) {
    s.windows.erase(w->id);
    if (!w->owner) {
        return;
    }
    ThreadQueue& q = *w->owner;
    std::erase_if(q.sent, [&](const std::shared_ptr<SentMessage>& m) {
        if (m->window != w) {
            return false;
        }
        Complete(*m, 0);
        return true;
    });
    std::erase_if(q.posted, [&](const PostedMessage& p) { return p.windowId == w->id; });
    std::erase_if(q.timers, [&](const Timer& t) { return t.windowId == w->id; });
}

// The calling thread's queue; when the thread ends, its windows are destroyed
// and every call waiting on them returns 0.
struct ThreadLink {
    std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();

    ThreadLink() = default;
    ThreadLink(const ThreadLink&) = delete;
    ThreadLink& operator=(const ThreadLink&) = delete;
    ~ThreadLink() {
        State& s = Global();
        std::lock_guard lock(s.mutex);
        queue->alive = false;
        std::erase_if(s.windows, [&](const auto& entry) { return entry.second->owner == queue; });
        for (auto& m : queue->sent) {
            Complete(*m, 0);
        }
        queue->sent.clear();
        queue->posted.clear();
        queue->timers.clear();
        queue->wakeHook.reset();
        if (queue->eventFd >= 0) {
            ::close(queue->eventFd);
            queue->eventFd = -1;
        }
    }
};

ThreadLink& Link() {
    thread_local ThreadLink link;
    return link;
}

ThreadQueue& Self() {
    return *Link().queue;
}

std::shared_ptr<Window> FindLocked(State& s, HWND hwnd) {
    auto it = s.windows.find(ToId(hwnd));
    return it == s.windows.end() ? nullptr : it->second;
}

// The messages the calling thread is handling, innermost last; null for one that no
// other thread waits for (called on the window's own thread, posted, a timer).
thread_local std::vector<SentMessage*> t_handling;

void Answer(SentMessage& m, LRESULT result);

// Before the calling thread serves a message, a step or a timer while handlers are
// still running on it: the senders those handlers let go are answered first.
void AnswerHeldSenders() {
    for (SentMessage* m : t_handling) {
        if (m != nullptr && m->answerBeforeServing) {
            Answer(*m, *m->answerBeforeServing);
        }
    }
}

class Handling {
public:
    explicit Handling(SentMessage* m) { t_handling.push_back(m); }
    ~Handling() { t_handling.pop_back(); }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
};

LRESULT Invoke(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    return w.proc ? w.proc(ToHandle(w.id), msg, wParam, lParam) : 0;
}

// A handler called with nobody waiting on another thread for its answer.
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    const Handling handling(nullptr);
    return Invoke(*w, msg, wParam, lParam);
}

// Answers a sent message once, on its owner thread: a peer process first, on its
// connection, then the waiting sender.
void Answer(SentMessage& m, LRESULT result) {
    if (m.answered) {
        return;
    }
    m.answered = true;
    if (m.reply) {
        m.reply(result);
    }
    std::lock_guard lock(Global().mutex);
    Complete(m, result);
}

// Runs one sent message on the owner thread and answers its sender.
void DispatchSent(const std::shared_ptr<SentMessage>& m) {
    AnswerHeldSenders();
    LRESULT result = 0;
    try {
        const Handling handling(m.get());
        if (m->step) {
            m->step();
            result = 1;
        } else {
            result = Invoke(*m->window, m->msg, m->wParam, m->lParam);
        }
    } catch (...) {
        // A peer process that got no answer reads the closed connection as 0.
        if (!m->answered) {
            m->answered = true;
            std::lock_guard lock(Global().mutex);
            Complete(*m, 0);
        }
        throw;
    }
    Answer(*m, result);
}

// Serves every message sent to the calling thread; returns whether any was.
bool ServeSent(ThreadQueue& self) {
    State& s = Global();
    bool served = false;
    for (;;) {
        std::shared_ptr<SentMessage> m;
        {
            std::lock_guard lock(s.mutex);
            if (self.sent.empty()) {
                return served;
            }
            m = std::move(self.sent.front());
            self.sent.pop_front();
        }
        DispatchSent(m);
        served = true;
    }
}

// Waits for a message sent to another thread of this process, serving what is
// sent to the calling thread meanwhile.
LRESULT WaitForReply(const std::shared_ptr<SentMessage>& m, ThreadQueue& self) {
    State& s = Global();
    std::unique_lock lock(s.mutex);
    while (!m->done) {
        if (!self.sent.empty()) {
            auto incoming = std::move(self.sent.front());
            self.sent.pop_front();
            lock.unlock();
            DispatchSent(incoming);
            lock.lock();
            continue;
        }
        self.cv.wait(lock);
    }
    return m->result;
}

// Queues a message on the owner thread of `w` (not the calling thread) and
// waits for it; `lock` holds the state mutex and is released.
LRESULT SendToOwner(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Window>& w,
                    std::shared_ptr<SentMessage> m) {
    if (!w->owner->alive) {
        return 0;
    }
    m->window = w;
    m->sender = Link().queue;
    w->owner->sent.push_back(m);
    WakeHook hook = Wake(*w->owner);
    lock.unlock();
    RunHook(hook);
    return WaitForReply(m, Self());
}

bool Matches(const char* className, const char* title, std::string_view cls, std::string_view ttl) {
    // As on Windows, neither the class name nor the title is compared with case.
    return (className == nullptr || EqualNoCase(className, cls)) &&
           (title == nullptr || EqualNoCase(title, ttl));
}

// The local handle standing for a window of another process (one per window).
HWND ProxyFor(const RemoteWindow& rw) {
    State& s = Global();
    std::lock_guard lock(s.mutex);
    for (auto& [id, w] : s.windows) {
        if (w->IsRemote() && w->remoteId == rw.id && w->remoteSocket == rw.socket) {
            w->className = rw.className;
            w->title = rw.title;
            return ToHandle(id);
        }
    }
    auto w = std::make_shared<Window>();
    w->id = s.nextId++;
    w->className = rw.className;
    w->title = rw.title;
    w->remoteSocket = rw.socket;
    w->remoteId = rw.id;
    s.windows.emplace(w->id, w);
    return ToHandle(w->id);
}

} // namespace

HWND CreateWindowHandle(WindowProc proc, std::string_view className, std::string_view title) {
    State& s = Global();
    auto w = std::make_shared<Window>();
    w->owner = Link().queue;
    w->proc = std::move(proc);
    w->className = className;
    w->title = title;
    {
        std::lock_guard lock(s.mutex);
        w->id = s.nextId++;
        s.windows.emplace(w->id, w);
    }
    if (w->IsPublished()) {
        platform::detail::PublishWindows();
    }
    return ToHandle(w->id);
}

BOOL DestroyWindow(HWND hwnd) {
    State& s = Global();
    std::lock_guard lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    if (!w || w->IsRemote()) {
        return FALSE; // another process's window is not ours to destroy
    }
    RemoveWindow(s, w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::string socket;
    std::uint64_t remoteId = 0;
    {
        State& s = Global();
        std::lock_guard lock(s.mutex);
        auto w = FindLocked(s, hwnd);
        if (!w) {
            return FALSE;
        }
        if (!w->IsRemote()) {
            return TRUE;
        }
        socket = w->remoteSocket;
        remoteId = w->remoteId;
    }
    return platform::detail::RemoteWindowExists(socket, remoteId) ? TRUE : FALSE;
}

BOOL SetWindowText(HWND hwnd, std::string_view title) {
    State& s = Global();
    bool published;
    {
        std::lock_guard lock(s.mutex);
        auto w = FindLocked(s, hwnd);
        if (!w || w->IsRemote()) {
            return FALSE;
        }
        w->title = title;
        published = w->IsPublished();
    }
    if (published) {
        platform::detail::PublishWindows();
    }
    return TRUE;
}

std::string GetWindowText(HWND hwnd) {
    State& s = Global();
    std::lock_guard lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    return w ? w->title : std::string();
}

HWND FindWindow(const char* className, const char* title) {
    {
        State& s = Global();
        std::lock_guard lock(s.mutex);
        for (auto& [id, w] : s.windows) {
            if (!w->IsRemote() && Matches(className, title, w->className, w->title)) {
                return ToHandle(id);
            }
        }
    }
    auto remote = platform::detail::FindRemoteWindow(
        [&](const RemoteWindow& rw) { return Matches(className, title, rw.className, rw.title); });
    return remote ? ProxyFor(*remote) : nullptr;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = Global();
    ThreadQueue& self = Self();
    std::unique_lock lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    if (!w) {
        return 0;
    }
    if (w->IsRemote()) {
        lock.unlock();
        if (msg == WM_COPYDATA)
            return platform::detail::SendRemoteCopyData(w->remoteSocket, w->remoteId,
                                                        reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        if (msg >= 0xC000 && msg <= 0xFFFF)
            return platform::detail::SendRemoteMessage(w->remoteSocket, w->remoteId, msg, wParam, lParam)
                .value_or(0);
        return 0;
    }
    if (w->owner.get() == &self) {
        lock.unlock();
        return CallProc(w, msg, wParam, lParam);
    }
    auto m = std::make_shared<SentMessage>();
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    return SendToOwner(lock, w, std::move(m));
}

namespace platform {

bool AnswerBeforeServing(LRESULT result) {
    if (t_handling.empty() || t_handling.back() == nullptr || t_handling.back()->answered) {
        return false;
    }
    t_handling.back()->answerBeforeServing = result;
    return true;
}

bool RunOnWindowThread(HWND window, const std::function<void()>& fn) {
    if (window == nullptr) {
        fn();
        return true;
    }
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto w = FindLocked(s, window);
    if (!w || w->IsRemote()) {
        return false;
    }
    if (w->owner.get() == &Self()) {
        lock.unlock();
        fn();
        return true;
    }
    auto m = std::make_shared<SentMessage>();
    m->step = [&fn] { fn(); };
    return SendToOwner(lock, w, std::move(m)) != 0;
}

bool PostToWindowThread(HWND window, std::function<void()> fn) {
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto w = FindLocked(s, window);
    if (!w || w->IsRemote() || !w->owner->alive) {
        return false;
    }
    auto m = std::make_shared<SentMessage>();
    m->window = w;
    m->step = std::move(fn);
    w->owner->sent.push_back(std::move(m));
    WakeHook hook = Wake(*w->owner);
    lock.unlock();
    RunHook(hook);
    return true;
}

} // namespace platform

BOOL ShowWindow(HWND hwnd, int showCommand) {
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    if (!w) {
        return FALSE;
    }
    if (w->IsRemote()) {
        lock.unlock();
        return platform::detail::SendRemoteMessage(w->remoteSocket, w->remoteId, WM_SHOWWINDOW,
                                                   static_cast<WPARAM>(showCommand), 0)
                   ? TRUE
                   : FALSE;
    }
    lock.unlock();
    SendMessage(hwnd, WM_SHOWWINDOW, static_cast<WPARAM>(showCommand), 0);
    return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    if (!w || w->IsRemote() || !w->owner->alive) {
        return FALSE;
    }
    w->owner->posted.push_back({w->id, msg, wParam, lParam});
    WakeHook hook = Wake(*w->owner);
    lock.unlock();
    RunHook(hook);
    return TRUE;
}

namespace {

// A window of the calling thread that is still there (null otherwise).
std::shared_ptr<Window> OwnWindow(State& s, ThreadQueue& self, std::uint64_t id) {
    auto it = s.windows.find(id);
    return it != s.windows.end() && it->second->owner.get() == &self ? it->second : nullptr;
}

// Milliseconds from `now` until the first of the thread's timers is due (0: one
// is due), at most `limit` (under the state mutex).
std::uint64_t UntilNextTimer(const ThreadQueue& q, std::uint64_t now, std::uint64_t limit) {
    for (const Timer& t : q.timers) {
        limit = std::min(limit, t.due > now ? t.due - now : 0);
    }
    return limit;
}

// One pass over the calling thread's queue: sent messages, the posted messages
// that were waiting when the pass began, then the timers that are due.
bool PumpOnce(ThreadQueue& self) {
    State& s = Global();
    bool served = ServeSent(self);

    std::size_t pending;
    {
        std::lock_guard lock(s.mutex);
        pending = self.posted.size();
    }
    for (; pending > 0; --pending) {
        PostedMessage p;
        std::shared_ptr<Window> w;
        {
            std::lock_guard lock(s.mutex);
            if (self.posted.empty()) {
                break;
            }
            p = self.posted.front();
            self.posted.pop_front();
            w = OwnWindow(s, self, p.windowId);
        }
        if (w) {
            AnswerHeldSenders();
            CallProc(w, p.msg, p.wParam, p.lParam);
            served = true;
        }
        served = ServeSent(self) || served;
    }

    const std::uint64_t now = GetTickCount64();
    std::vector<std::pair<std::uint64_t, UINT_PTR>> due;
    {
        std::lock_guard lock(s.mutex);
        for (Timer& t : self.timers) {
            if (t.due <= now) {
                due.emplace_back(t.windowId, t.id);
                t.due = now + t.elapseMs;
            }
        }
    }
    for (auto [windowId, timerId] : due) {
        std::shared_ptr<Window> w;
        {
            // A handler earlier in this pass may have killed the timer.
            std::lock_guard lock(s.mutex);
            bool alive = std::ranges::any_of(
                self.timers, [&](const Timer& t) { return t.windowId == windowId && t.id == timerId; });
            w = alive ? OwnWindow(s, self, windowId) : nullptr;
        }
        if (w) {
            AnswerHeldSenders();
            CallProc(w, WM_TIMER, timerId, 0);
            served = true;
        }
        served = ServeSent(self) || served;
    }
    return served;
}

} // namespace

void PumpMessages() {
    PumpOnce(Self());
}

// The time-out ends on whichever clock reaches it first: the platform clock, so a
// fake clock that is advanced ends it at once, or the real one, so a fake clock
// that stands still cannot hold the thread for ever.
bool WaitAndPumpMessages(DWORD timeoutMs) {
    using RealClock = std::chrono::steady_clock;
    State& s = Global();
    ThreadQueue& self = Self();
    const std::uint64_t start = GetTickCount64();
    const auto realDeadline = RealClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (PumpOnce(self)) {
            return true;
        }
        const std::uint64_t now = GetTickCount64();
        const std::uint64_t elapsed = now > start ? now - start : 0;
        const auto realLeft = std::chrono::ceil<std::chrono::milliseconds>(realDeadline - RealClock::now());
        if (elapsed >= timeoutMs || realLeft.count() <= 0) {
            return false;
        }
        auto wait = static_cast<std::uint64_t>(std::min<std::int64_t>(timeoutMs - elapsed, realLeft.count()));
        std::unique_lock lock(s.mutex);
        if (!self.sent.empty() || !self.posted.empty()) {
            continue;
        }
        wait = UntilNextTimer(self, now, wait);
        if (wait > 0) {
            self.cv.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    constexpr UINT kMinimumMs = 10; // as on Windows: a shorter period is raised to this
    if (id == 0) {
        return 0;
    }
    const std::uint64_t now = GetTickCount64();
    elapseMs = std::max(elapseMs, kMinimumMs);
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    if (!w || w->IsRemote()) {
        return 0;
    }
    auto& timers = w->owner->timers;
    auto it = std::ranges::find_if(timers, [&](const Timer& t) { return t.windowId == w->id && t.id == id; });
    if (it != timers.end()) {
        it->elapseMs = elapseMs;
        it->due = now + elapseMs;
    } else {
        timers.push_back({w->id, id, elapseMs, now + elapseMs});
    }
    WakeHook hook = Wake(*w->owner); // a waiting owner recomputes its wait
    lock.unlock();
    RunHook(hook);
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    State& s = Global();
    std::lock_guard lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    if (!w || w->IsRemote()) {
        return FALSE;
    }
    return std::erase_if(w->owner->timers,
                         [&](const Timer& t) { return t.windowId == w->id && t.id == id; }) > 0
               ? TRUE
               : FALSE;
}

namespace platform {

void SetWakeHook(std::function<void()> hook) {
    State& s = Global();
    ThreadQueue& self = Self();
    WakeHook installed = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    bool pending;
    {
        std::lock_guard lock(s.mutex);
        self.wakeHook = installed;
        pending = !self.sent.empty() || !self.posted.empty();
    }
    if (pending) {
        RunHook(installed); // work that arrived before the hook
    }
}

bool IsGuiLoopThread() {
    State& s = Global();
    ThreadQueue& self = Self();
    std::lock_guard lock(s.mutex);
    return self.wakeHook != nullptr;
}

DWORD NextTimerDelay() {
    const std::uint64_t now = GetTickCount64();
    State& s = Global();
    ThreadQueue& self = Self();
    std::lock_guard lock(s.mutex);
    return static_cast<DWORD>(UntilNextTimer(self, now, kNoTimer));
}

} // namespace platform

namespace platform::detail {

std::vector<RemoteWindow> PublishedWindows() {
    State& s = Global();
    std::vector<RemoteWindow> out;
    std::lock_guard lock(s.mutex);
    for (auto& [id, w] : s.windows) {
        if (!w->IsRemote() && w->IsPublished()) {
            out.push_back({{}, id, w->className, w->title});
        }
    }
    return out;
}

void DeliverCopyData(std::uint64_t id, const COPYDATASTRUCT& cds, std::function<void(LRESULT)> reply) {
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto it = s.windows.find(id);
    if (it == s.windows.end() || it->second->IsRemote() || !it->second->IsPublished()) {
        return;
    }
    auto m = std::make_shared<SentMessage>();
    m->msg = WM_COPYDATA;
    m->lParam = reinterpret_cast<LPARAM>(&cds);
    m->reply = std::move(reply);
    SendToOwner(lock, it->second, std::move(m));
}

void DeliverMessage(std::uint64_t id, UINT msg, WPARAM wParam, LPARAM lParam,
                    std::function<void(LRESULT)> reply) {
    if (!CarriedAcross(msg)) {
        return;
    }
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto it = s.windows.find(id);
    if (it == s.windows.end() || it->second->IsRemote() || !it->second->IsPublished()) {
        return;
    }
    auto m = std::make_shared<SentMessage>();
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    m->reply = std::move(reply);
    SendToOwner(lock, it->second, std::move(m));
}

int WakeFd() {
    ThreadQueue& self = Self();
    std::lock_guard lock(Global().mutex);
    if (self.eventFd < 0) {
        self.eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    return self.eventFd;
}

void ServeSentMessages() {
    ServeSent(Self());
}

} // namespace platform::detail
