// Windows, messages and timers. Every table lives in one process-wide state
// guarded by one mutex; handlers always run without it held, so a handler may
// send, post, create and destroy freely.
//
// Each thread that touches windows gets a queue (sent messages, posted messages,
// timers) and a condition variable. A cross-thread SendMessage queues the call on
// the owner's queue and waits on its own condition variable, serving whatever is
// sent to its own thread meanwhile. A thread that waits for a peer process polls
// the peer's socket and an eventfd that every wake of its queue signals.
//
// Across processes, a process with a window that has a class name or a title
// listens on one Unix-domain socket in the per-user runtime folder. A request is
// one frame {magic, type, length, payload} on a fresh connection: LIST (the
// published windows with their class and title) or COPYDATA (window id, dwData,
// cbData, bytes), answered by one frame.
#include "platform/winmsg.h"

#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct ThreadQueue;

struct Window {
    std::uint64_t id = 0;
    std::shared_ptr<ThreadQueue> owner; // null for a window of another process
    WindowProc proc;
    std::string className;
    std::string title;
    // A window of another process: its socket and its id there.
    std::string remotePath;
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

// Never destroyed: the socket server's threads may outlive static destruction.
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
        std::vector<std::shared_ptr<Window>> owned;
        for (auto& [id, w] : s.windows) {
            if (w->owner == queue) {
                owned.push_back(w);
            }
        }
        for (auto& w : owned) {
            RemoveWindow(s, w);
        }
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

LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    return w->proc ? w->proc(ToHandle(w->id), msg, wParam, lParam) : 0;
}

// Runs one sent message on the owner thread and answers its sender.
void DispatchSent(const std::shared_ptr<SentMessage>& m) {
    LRESULT result = 0;
    try {
        result = CallProc(m->window, m->msg, m->wParam, m->lParam);
        if (m->reply) {
            m->reply(result);
        }
    } catch (...) {
        std::lock_guard lock(Global().mutex);
        Complete(*m, 0);
        throw;
    }
    std::lock_guard lock(Global().mutex);
    Complete(*m, result);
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
    ThreadQueue& self = *Link().queue;
    m->window = w;
    m->sender = Link().queue;
    w->owner->sent.push_back(m);
    WakeHook hook = Wake(*w->owner);
    lock.unlock();
    RunHook(hook);
    return WaitForReply(m, self);
}

// ---- wire format and sockets ------------------------------------------------

constexpr std::uint32_t kMagic = 0x314D5751; // "QWM1"
constexpr std::uint32_t kList = 1;
constexpr std::uint32_t kCopyData = 2;
constexpr std::uint32_t kListReply = 0x81;
constexpr std::uint32_t kCopyDataReply = 0x82;
constexpr std::uint32_t kMaxCopyData = 64u << 20; // far above any text or transfer the system sends
constexpr std::uint32_t kMaxListReply = 1u << 20; // window classes and titles are short
constexpr std::size_t kCopyDataHead = 8 + 8 + 4;  // window id, dwData, cbData
constexpr int kRequestTimeoutMs = 5000;           // a peer that sends half a request is dropped
constexpr int kListTimeoutMs = 2000;              // a listing is answered without running handlers

struct FrameHeader {
    std::uint32_t magic;
    std::uint32_t type;
    std::uint32_t length;
};

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            Reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { Reset(); }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; with a timeout (ms), gives up when the peer stalls.
bool ReadAll(int fd, void* data, std::size_t size, int timeoutMs = -1) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        if (timeoutMs >= 0) {
            pollfd pfd{fd, POLLIN, 0};
            int r = ::poll(&pfd, 1, timeoutMs);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                return false;
            }
        }
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendFrame(int fd, std::uint32_t type, const std::vector<char>& payload) {
    FrameHeader h{kMagic, type, static_cast<std::uint32_t>(payload.size())};
    return WriteAll(fd, &h, sizeof h) && (payload.empty() || WriteAll(fd, payload.data(), payload.size()));
}

template <typename T> void Put(std::vector<char>& out, T value) {
    const auto* p = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

template <typename T> bool Get(const std::vector<char>& in, std::size_t& pos, T& value) {
    if (in.size() - pos < sizeof value) {
        return false;
    }
    std::memcpy(&value, in.data() + pos, sizeof value);
    pos += sizeof value;
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// The per-user runtime folder, made on first use; refused unless it is a real
// folder of ours that nobody else can enter.
std::optional<std::string> RuntimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = (xdg != nullptr && xdg[0] == '/') ? std::string(xdg) + "/quillon"
                                                        : "/tmp/quillon-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            std::fprintf(stderr, "%s is not a private folder of this user; windows are not shared\n",
                         dir.c_str());
        });
        return std::nullopt;
    }
    return dir;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    if (path.size() >= sizeof addr.sun_path) {
        return false;
    }
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Connects to a peer process's socket; a socket nobody listens on any more is
// left by a process that died and is removed.
Fd ConnectPeer(const std::string& path) {
    sockaddr_un addr{};
    if (!MakeAddress(path, addr)) {
        return {};
    }
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return {};
    }
    int r;
    do {
        r = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        struct stat st {};
        if (errno == ECONNREFUSED && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == ::getuid()) {
            ::unlink(path.c_str());
        }
        return {};
    }
    if (!PeerIsSameUser(fd.Get())) {
        return {};
    }
    return fd;
}

struct RemoteWindow {
    std::uint64_t id = 0;
    std::string className;
    std::string title;
};

std::optional<std::vector<RemoteWindow>> ListPeer(const std::string& path) {
    Fd fd = ConnectPeer(path);
    if (!fd.Valid() || !SendFrame(fd.Get(), kList, {})) {
        return std::nullopt;
    }
    FrameHeader h{};
    if (!ReadAll(fd.Get(), &h, sizeof h, kListTimeoutMs) || h.magic != kMagic || h.type != kListReply ||
        h.length > kMaxListReply) {
        return std::nullopt;
    }
    std::vector<char> payload(h.length);
    if (!ReadAll(fd.Get(), payload.data(), payload.size(), kListTimeoutMs)) {
        return std::nullopt;
    }
    std::vector<RemoteWindow> out;
    std::size_t pos = 0;
    while (pos < payload.size()) {
        RemoteWindow w;
        std::uint32_t classLen = 0, titleLen = 0;
        if (!Get(payload, pos, w.id) || !Get(payload, pos, classLen) || !Get(payload, pos, titleLen) ||
            payload.size() - pos < std::size_t{classLen} + titleLen) {
            return std::nullopt;
        }
        w.className.assign(payload.data() + pos, classLen);
        pos += classLen;
        w.title.assign(payload.data() + pos, titleLen);
        pos += titleLen;
        out.push_back(std::move(w));
    }
    return out;
}

// ---- the server side: requests from other processes ----------------------------

std::vector<char> ListPublished() {
    State& s = Global();
    std::vector<char> out;
    std::lock_guard lock(s.mutex);
    for (auto& [id, w] : s.windows) {
        if (w->IsRemote() || !w->IsPublished()) {
            continue;
        }
        if (out.size() + 16 + w->className.size() + w->title.size() > kMaxListReply) {
            break;
        }
        Put(out, w->id);
        Put(out, static_cast<std::uint32_t>(w->className.size()));
        Put(out, static_cast<std::uint32_t>(w->title.size()));
        out.insert(out.end(), w->className.begin(), w->className.end());
        out.insert(out.end(), w->title.begin(), w->title.end());
    }
    return out;
}

// One request from a peer: read, carried to the window's owner thread like any
// sent message, answered with the handler's result.
void ServeConnection(Fd fd) {
    FrameHeader h{};
    if (!ReadAll(fd.Get(), &h, sizeof h, kRequestTimeoutMs) || h.magic != kMagic) {
        return;
    }
    if (h.type == kList && h.length == 0) {
        SendFrame(fd.Get(), kListReply, ListPublished());
        return;
    }
    if (h.type != kCopyData || h.length < kCopyDataHead || h.length - kCopyDataHead > kMaxCopyData) {
        return;
    }
    std::uint64_t windowId = 0, dwData = 0;
    std::uint32_t cbData = 0;
    if (!ReadAll(fd.Get(), &windowId, sizeof windowId, kRequestTimeoutMs) ||
        !ReadAll(fd.Get(), &dwData, sizeof dwData, kRequestTimeoutMs) ||
        !ReadAll(fd.Get(), &cbData, sizeof cbData, kRequestTimeoutMs) || cbData != h.length - kCopyDataHead) {
        return;
    }
    // Exactly cbData bytes, so a handler reading past them is caught, not fed garbage.
    std::vector<BYTE> data(cbData);
    if (cbData > 0 && !ReadAll(fd.Get(), data.data(), cbData, kRequestTimeoutMs)) {
        return;
    }
    auto sendReply = [&fd](LRESULT result) {
        std::vector<char> reply;
        Put(reply, static_cast<std::int64_t>(result));
        SendFrame(fd.Get(), kCopyDataReply, reply);
    };
    State& s = Global();
    std::unique_lock lock(s.mutex);
    auto it = s.windows.find(windowId);
    if (it == s.windows.end() || it->second->IsRemote() || !it->second->IsPublished()) {
        return;
    }
    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(dwData), cbData, cbData > 0 ? data.data() : nullptr};
    auto m = std::make_shared<SentMessage>();
    m->msg = WM_COPYDATA;
    m->lParam = reinterpret_cast<LPARAM>(&cds);
    m->reply = sendReply;
    SendToOwner(lock, it->second, m); // a window gone meanwhile: closed unanswered, which reads as 0
}

class Server {
public:
    // Listens in the current runtime folder (again, when the folder changed).
    void Ensure() {
        std::lock_guard lock(m_mutex);
        auto dir = RuntimeDir();
        if (!dir || (m_thread.joinable() && *dir == m_dir)) {
            return;
        }
        StopLocked();
        Start(*dir);
    }

    std::string Path() {
        std::lock_guard lock(m_mutex);
        return m_path;
    }

    void UnlinkAtExit() {
        std::lock_guard lock(m_mutex);
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }

private:
    void Start(const std::string& dir) {
        std::random_device rd;
        char name[64];
        std::snprintf(name, sizeof name, "%d-%08x", static_cast<int>(::getpid()), rd());
        std::string path = dir + "/" + name + ".sock";
        std::string temp = dir + "/." + name + ".tmp";
        sockaddr_un addr{};
        if (!MakeAddress(temp, addr) || path.size() >= sizeof addr.sun_path) {
            return;
        }
        Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!listener.Valid()) {
            return;
        }
        ::unlink(temp.c_str());
        // Bound and listening before it gets its public name, so a peer that finds
        // the name refused is one that is gone.
        if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener.Get(), 16) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            return;
        }
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            ::unlink(path.c_str());
            return;
        }
        m_stopRead = Fd(pipeFds[0]);
        m_stopWrite = Fd(pipeFds[1]);
        m_dir = dir;
        m_path = path;
        m_thread = std::thread(&Server::Accept, std::move(listener), m_stopRead.Get());
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(&Server::AtExit); });
    }

    void StopLocked() {
        if (!m_thread.joinable()) {
            return;
        }
        char c = 0;
        [[maybe_unused]] auto n = ::write(m_stopWrite.Get(), &c, 1);
        m_thread.join();
        ::unlink(m_path.c_str());
        m_stopRead.Reset();
        m_stopWrite.Reset();
        m_path.clear();
        m_dir.clear();
    }

    static void Accept(Fd listener, int stopFd) {
        for (;;) {
            pollfd pfds[2] = {{listener.Get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(pfds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (pfds[1].revents != 0) {
                return;
            }
            Fd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid() || !PeerIsSameUser(client.Get())) {
                continue;
            }
            std::thread(ServeConnection, std::move(client)).detach();
        }
    }

    static void AtExit();

    std::mutex m_mutex;
    std::thread m_thread;
    Fd m_stopRead;
    Fd m_stopWrite;
    std::string m_dir;
    std::string m_path;
};

Server& TheServer() {
    static Server* server = new Server; // outlives exit; only its socket file is removed then
    return *server;
}

void Server::AtExit() {
    TheServer().UnlinkAtExit();
}

// ---- sending to a window of another process ----------------------------------

// Waits for the peer's answer while serving what is sent to the calling thread,
// so a peer that sends back inside the call is served. A peer that dies closes
// the connection, which ends the wait with 0.
LRESULT SendRemoteCopyData(const Window& proxy, const COPYDATASTRUCT* cds) {
    if (cds == nullptr || cds->cbData > kMaxCopyData || (cds->cbData > 0 && cds->lpData == nullptr)) {
        return 0;
    }
    Fd fd = ConnectPeer(proxy.remotePath);
    if (!fd.Valid()) {
        return 0;
    }
    std::vector<char> payload;
    payload.reserve(kCopyDataHead + cds->cbData);
    Put(payload, proxy.remoteId);
    Put(payload, static_cast<std::uint64_t>(cds->dwData));
    Put(payload, static_cast<std::uint32_t>(cds->cbData));
    const auto* bytes = static_cast<const char*>(cds->lpData);
    payload.insert(payload.end(), bytes, bytes + cds->cbData);
    if (!SendFrame(fd.Get(), kCopyData, payload)) {
        return 0;
    }

    ThreadQueue& self = Self();
    int eventFd;
    {
        std::lock_guard lock(Global().mutex);
        if (self.eventFd < 0) {
            self.eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        }
        eventFd = self.eventFd;
    }
    for (;;) {
        ServeSent(self);
        pollfd pfds[2] = {{fd.Get(), POLLIN, 0}, {eventFd, POLLIN, 0}};
        int r = ::poll(pfds, eventFd >= 0 ? 2 : 1, eventFd >= 0 ? -1 : 50);
        if (r < 0 && errno != EINTR) {
            return 0;
        }
        if (r > 0 && pfds[1].revents != 0) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(eventFd, &count, sizeof count);
        }
        if (r > 0 && pfds[0].revents != 0) {
            break;
        }
    }
    FrameHeader h{};
    std::int64_t result = 0;
    if (!ReadAll(fd.Get(), &h, sizeof h, kRequestTimeoutMs) || h.magic != kMagic ||
        h.type != kCopyDataReply || h.length != sizeof result ||
        !ReadAll(fd.Get(), &result, sizeof result, kRequestTimeoutMs)) {
        return 0;
    }
    return static_cast<LRESULT>(result);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
    });
}

bool Matches(const char* className, const char* title, std::string_view cls, std::string_view ttl) {
    return (className == nullptr || EqualNoCase(className, cls)) && (title == nullptr || title == ttl);
}

std::vector<std::string> PeerSockets(const std::string& dir, const std::string& own) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() > 5 && name.ends_with(".sock") && name.front() != '.') {
            std::string path = dir + "/" + std::string(name);
            if (path != own) {
                out.push_back(std::move(path));
            }
        }
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// The local handle standing for a window of another process (one per window).
HWND ProxyFor(const std::string& path, const RemoteWindow& rw) {
    State& s = Global();
    std::lock_guard lock(s.mutex);
    for (auto& [id, w] : s.windows) {
        if (w->IsRemote() && w->remoteId == rw.id && w->remotePath == path) {
            w->className = rw.className;
            w->title = rw.title;
            return ToHandle(id);
        }
    }
    auto w = std::make_shared<Window>();
    w->id = s.nextId++;
    w->className = rw.className;
    w->title = rw.title;
    w->remotePath = path;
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
        TheServer().Ensure();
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
    std::string path;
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
        path = w->remotePath;
        remoteId = w->remoteId;
    }
    auto list = ListPeer(path);
    return list && std::ranges::any_of(*list, [&](const RemoteWindow& rw) { return rw.id == remoteId; });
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
        TheServer().Ensure();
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
    auto dir = RuntimeDir();
    if (!dir) {
        return nullptr;
    }
    for (const std::string& path : PeerSockets(*dir, TheServer().Path())) {
        auto list = ListPeer(path);
        if (!list) {
            continue;
        }
        for (const RemoteWindow& rw : *list) {
            if (Matches(className, title, rw.className, rw.title)) {
                return ProxyFor(path, rw);
            }
        }
    }
    return nullptr;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = Global();
    const std::shared_ptr<ThreadQueue>& self = Link().queue;
    std::unique_lock lock(s.mutex);
    auto w = FindLocked(s, hwnd);
    if (!w) {
        return 0;
    }
    if (w->IsRemote()) {
        lock.unlock();
        return msg == WM_COPYDATA ? SendRemoteCopyData(*w, reinterpret_cast<const COPYDATASTRUCT*>(lParam))
                                  : 0;
    }
    if (w->owner == self) {
        lock.unlock();
        return CallProc(w, msg, wParam, lParam);
    }
    auto m = std::make_shared<SentMessage>();
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    return SendToOwner(lock, w, std::move(m));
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
        for (const Timer& t : self.timers) {
            wait = std::min(wait, t.due > now ? t.due - now : 0);
        }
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

DWORD NextTimerDelay() {
    const std::uint64_t now = GetTickCount64();
    State& s = Global();
    ThreadQueue& self = Self();
    std::lock_guard lock(s.mutex);
    std::uint64_t wait = kNoTimer;
    for (const Timer& t : self.timers) {
        wait = std::min(wait, t.due > now ? t.due - now : 0);
    }
    return static_cast<DWORD>(wait);
}

} // namespace platform
