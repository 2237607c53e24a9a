// The server answers peers on threads of its own; the client waits for a peer's
// answer by polling the connection together with the calling thread's wake
// eventfd, so that messages sent to the caller meanwhile are served.
#include "platform/winmsg_remote.h"
#include "platform/winmsg.h"

#include "platform/runtime_dir.h"
#include "platform/winmsg_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::detail {
namespace {

// Also bounds each read of a reply in SendRemoteCopyData and SendRemoteMessage, which starts only
// after WaitServing saw the connection readable.
constexpr int kRequestTimeoutMs = 5000; // a peer that sends half a request is dropped
constexpr int kListTimeoutMs = 2000;    // a listing is answered without running handlers
constexpr int kBusyPauseMs = 100;       // after accept() ran out of descriptors

// ---- serving the requests of other processes ----

std::vector<char> EncodeList(const std::vector<RemoteWindow>& windows) {
    // Each record is 16 bytes of fixed fields (the id and two 32-bit lengths), then the class name
    // and title bytes, in the order ListPeer decodes them. For example, a window with class "A"
    // and title "Bc" takes 16 + 1 + 2 = 19 bytes. The first window that would push the reply past
    // kMaxListReply ends the list, so it and every later window are left out.
    std::vector<char> out;
    for (const RemoteWindow& w : windows) {
        if (out.size() + 16 + w.className.size() + w.title.size() > kMaxListReply) {
            break;
        }
        Put(out, w.id);
        Put(out, static_cast<std::uint32_t>(w.className.size()));
        Put(out, static_cast<std::uint32_t>(w.title.size()));
        out.insert(out.end(), w.className.begin(), w.className.end());
        out.insert(out.end(), w.title.begin(), w.title.end());
    }
    return out;
}

// One request from a peer, answered on the same connection.
void ServeConnection(Fd fd) {
    // Any malformed or late request makes this function return, so the connection is dropped
    // without an answer.
    auto h = ReadHeader(fd.Get(), kRequestTimeoutMs);
    if (!h) {
        return;
    }
    // A listing must carry no payload. It is answered from PublishedWindows, without running any
    // window handler.
    if (h->type == kList && h->length == 0) {
        SendFrame(fd.Get(), kListReply, EncodeList(PublishedWindows()));
        return;
    }
    // The fields are read in the order SendRemoteMessage writes them. CarriedAcross is checked
    // again on this side, so a peer cannot deliver a message number the sender would have refused.
    // lParam arrives as a plain value and is never followed as a pointer.
    if (h->type == kMessage && h->length == kMessageSize) {
        std::uint64_t windowId = 0, wParam = 0;
        std::uint32_t msg = 0;
        std::int64_t lParam = 0;
        if (!ReadAll(fd.Get(), &windowId, sizeof windowId, kRequestTimeoutMs) ||
            !ReadAll(fd.Get(), &msg, sizeof msg, kRequestTimeoutMs) ||
            !ReadAll(fd.Get(), &wParam, sizeof wParam, kRequestTimeoutMs) ||
            !ReadAll(fd.Get(), &lParam, sizeof lParam, kRequestTimeoutMs) || !CarriedAcross(msg)) {
            return;
        }
        DeliverMessage(windowId, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam),
                       [&fd](LRESULT result) {
                           std::vector<char> reply;
                           Put(reply, static_cast<std::int64_t>(result));
                           SendFrame(fd.Get(), kMessageReply, reply);
                       });
        return;
    }
    // The length is checked against kCopyDataHead before it is subtracted, and the || stops early
    // when it is too short. This keeps the unsigned difference from wrapping into a huge size that
    // would pass the kMaxCopyData test.
    if (h->type != kCopyData || h->length < kCopyDataHead || h->length - kCopyDataHead > kMaxCopyData) {
        return;
    }
    std::uint64_t windowId = 0, dwData = 0;
    std::uint32_t cbData = 0;
    // The declared byte count must equal what the frame holds beyond the head. A mismatch is
    // dropped rather than read short or long.
    if (!ReadAll(fd.Get(), &windowId, sizeof windowId, kRequestTimeoutMs) ||
        !ReadAll(fd.Get(), &dwData, sizeof dwData, kRequestTimeoutMs) ||
        !ReadAll(fd.Get(), &cbData, sizeof cbData, kRequestTimeoutMs) ||
        cbData != h->length - kCopyDataHead) {
        return;
    }
    // Exactly cbData bytes, so a handler reading past them is caught, not fed garbage.
    std::vector<BYTE> data(cbData);
    if (cbData > 0 && !ReadAll(fd.Get(), data.data(), cbData, kRequestTimeoutMs)) {
        return;
    }
    // With no bytes, lpData is null. SendRemoteCopyData accepts exactly that pairing from its own
    // callers.
    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(dwData), cbData, cbData > 0 ? data.data() : nullptr};
    // Waits for the handler, so `fd` outlives the reply. A request left unanswered
    // is closed, which the sender reads as 0.
    DeliverCopyData(windowId, cds, [&fd](LRESULT result) {
        std::vector<char> reply;
        Put(reply, static_cast<std::int64_t>(result));
        SendFrame(fd.Get(), kCopyDataReply, reply);
    });
}

// One listening socket per process in the runtime folder. An accept thread serves it, and a pipe
// is used to stop that thread. m_mutex guards all members, because Ensure, Path and UnlinkAtExit
// can run on any thread.
class Server {
public:
    void Ensure() {
        std::lock_guard lock(m_mutex);
        auto dir = RuntimeDir();
        // Nothing happens when the server is already running for the same folder, or when there is
        // no folder at all. In that case an existing server is left running. A changed folder
        // stops and unlinks the old socket before a new one is published.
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
        // The pid plus 32 random bits, so a restart in the same process gets a fresh socket name.
        // The ".name.tmp" helper path starts with a dot and lacks ".sock", so PeerSockets never
        // lists it.
        std::snprintf(name, sizeof name, "%d-%08x", static_cast<int>(::getpid()), rd());
        std::string path = dir + "/" + name + ".sock";
        Fd listener = ListenAt(path, dir + "/." + name + ".tmp");
        if (!listener.Valid()) {
            return;
        }
        int pipeFds[2];
        // Without the stop pipe the accept thread could never be ended, so the socket that was
        // just published is removed again.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            ::unlink(path.c_str());
            return;
        }
        m_stopRead = Fd(pipeFds[0]);
        m_stopWrite = Fd(pipeFds[1]);
        m_dir = dir;
        m_path = path;
        // The thread takes ownership of the listener. stopFd stays valid because StopLocked resets
        // the pipe only after the join.
        m_thread = std::thread(&Server::Accept, std::move(listener), m_stopRead.Get());
        static std::once_flag registered;
        // Registered once per process, so every later Start still gets its socket file removed at
        // a normal exit.
        std::call_once(registered, [] { std::atexit(&Server::AtExit); });
    }

    void StopLocked() {
        if (!m_thread.joinable()) {
            return;
        }
        // The byte makes the stop descriptor readable, which wakes Accept's poll. The join comes
        // before the pipe is closed, so the thread never polls a closed descriptor.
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
            // Stop is checked before accepting, so it wins even when peers are queued. Any revents
            // counts, including POLLHUP.
            if (pfds[1].revents != 0) {
                return;
            }
            Fd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid()) {
                // Out of descriptors or memory: the peer stays queued and the
                // listener stays readable, so pause rather than spin on it.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    pollfd stop{stopFd, POLLIN, 0};
                    if (::poll(&stop, 1, kBusyPauseMs) > 0) {
                        return;
                    }
                }
                continue;
            }
            // Connections from another user are dropped by the continue without a reply.
            if (!PeerIsSameUser(client.Get())) {
                continue;
            }
            // No thread to spare: the connection closes, which the peer reads as 0,
            // rather than the exception ending this process.
            try {
                // A detached thread per connection means a slow handler never holds up the
                // accepting of other peers.
                std::thread(ServeConnection, std::move(client)).detach();
            } catch (const std::system_error&) {
            }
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
    // A static Server would be destroyed at exit while its accept thread is still joinable, and
    // std::thread's destructor would then call std::terminate.
    static Server* server = new Server; // outlives exit; only its socket file is removed then
    return *server;
}

void Server::AtExit() {
    TheServer().UnlinkAtExit();
}

// ---- asking other processes ----

// The sockets of the other processes in the runtime folder, by name.
std::vector<std::string> PeerSockets() {
    std::vector<std::string> out;
    auto dir = RuntimeDir();
    if (!dir) {
        return out;
    }
    DIR* d = ::opendir(dir->c_str());
    if (d == nullptr) {
        return out;
    }
    const std::string own = TheServer().Path();
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // Only names like "123-0a1b2c3d.sock" pass this filter. Dot entries and temporary files
        // are skipped, and this process's own socket is left out. Before this process has a
        // socket, own is empty and nothing is excluded.
        if (name.size() > 5 && name.ends_with(".sock") && name.front() != '.') {
            std::string path = *dir + "/" + std::string(name);
            if (path != own) {
                out.push_back(std::move(path));
            }
        }
    }
    ::closedir(d);
    // Sorting by name gives FindRemoteWindow a fixed order of peers to search.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::vector<RemoteWindow>> ListPeer(const std::string& socket) {
    Fd fd = ConnectPeer(socket);
    if (!fd.Valid() || !SendFrame(fd.Get(), kList, {})) {
        return std::nullopt;
    }
    auto payload = ReadReply(fd.Get(), kListReply, kMaxListReply, kListTimeoutMs);
    if (!payload) {
        return std::nullopt;
    }
    std::vector<RemoteWindow> out;
    std::size_t pos = 0;
    // One bad record makes the whole peer's list nullopt rather than a partial list.
    while (pos < payload->size()) {
        RemoteWindow w;
        w.socket = socket;
        std::uint32_t classLen = 0, titleLen = 0;
        if (!Get(*payload, pos, w.id) || !Get(*payload, pos, classLen) || !Get(*payload, pos, titleLen) ||
            payload->size() - pos < std::size_t{classLen} + titleLen) {
            return std::nullopt;
        }
        w.className.assign(payload->data() + pos, classLen);
        pos += classLen;
        w.title.assign(payload->data() + pos, titleLen);
        pos += titleLen;
        out.push_back(std::move(w));
    }
    return out;
}

// Waits until the peer answers (or closes), serving what is sent to the calling
// thread meanwhile; false on a poll error.
bool WaitServing(int fd) {
    // There is no time limit here. The wait ends only on the peer's reply, the peer closing, or a
    // poll error.
    const int eventFd = WakeFd();
    for (;;) {
        // Serving before every poll also covers messages that were already pending before the
        // first wake.
        ServeSentMessages();
        // Without an eventfd, a short poll keeps sent messages served.
        pollfd pfds[2] = {{fd, POLLIN, 0}, {eventFd, POLLIN, 0}};
        // With no eventfd, only the connection is polled. pfds[1] keeps revents 0, so the check
        // below cannot misfire.
        int r = ::poll(pfds, eventFd >= 0 ? 2 : 1, eventFd >= 0 ? -1 : 50);
        if (r < 0 && errno != EINTR) {
            return false;
        }
        if (r > 0 && pfds[1].revents != 0) {
            std::uint64_t count;
            // The eventfd counter is drained so that the next poll blocks again instead of
            // returning at once.
            [[maybe_unused]] auto n = ::read(eventFd, &count, sizeof count);
        }
        // A closed or dead peer also makes the connection readable. ReadReply then fails, and the
        // caller gives 0 promptly.
        if (r > 0 && pfds[0].revents != 0) {
            return true;
        }
    }
}

} // namespace

void PublishWindows() {
    TheServer().Ensure();
}

std::optional<RemoteWindow> FindRemoteWindow(const std::function<bool(const RemoteWindow&)>& match) {
    for (const std::string& socket : PeerSockets()) {
        auto list = ListPeer(socket);
        if (!list) {
            continue;
        }
        // The first match in sorted peer order wins. Peers that cannot be listed are skipped.
        auto it = std::ranges::find_if(*list, match);
        if (it != list->end()) {
            return std::move(*it);
        }
    }
    return std::nullopt;
}

bool RemoteWindowExists(const std::string& socket, std::uint64_t id) {
    auto list = ListPeer(socket);
    return list && std::ranges::any_of(*list, [&](const RemoteWindow& w) { return w.id == id; });
}

LRESULT SendRemoteCopyData(const std::string& socket, std::uint64_t id, const COPYDATASTRUCT* cds) {
    // Bad input returns 0 before any connection is made.
    if (cds == nullptr || cds->cbData > kMaxCopyData || (cds->cbData > 0 && cds->lpData == nullptr)) {
        return 0;
    }
    Fd fd = ConnectPeer(socket);
    if (!fd.Valid()) {
        return 0;
    }
    std::vector<char> payload;
    payload.reserve(kCopyDataHead + cds->cbData);
    // The fields are written in the order ServeConnection reads them: id, dwData, cbData, then the
    // bytes.
    Put(payload, id);
    Put(payload, static_cast<std::uint64_t>(cds->dwData));
    Put(payload, static_cast<std::uint32_t>(cds->cbData));
    const auto* bytes = static_cast<const char*>(cds->lpData);
    payload.insert(payload.end(), bytes, bytes + cds->cbData);
    if (!SendFrame(fd.Get(), kCopyData, payload) || !WaitServing(fd.Get())) {
        return 0;
    }
    std::int64_t result = 0;
    std::size_t pos = 0;
    auto reply = ReadReply(fd.Get(), kCopyDataReply, sizeof result, kRequestTimeoutMs);
    // Only a reply of exactly one 64-bit result counts. Anything else reads as 0.
    if (!reply || reply->size() != sizeof result || !Get(*reply, pos, result)) {
        return 0;
    }
    return static_cast<LRESULT>(result);
}

bool CarriedAcross(UINT msg) {
    // Registered numbers plus WM_SHOWWINDOW, which is what lets ShowWindow reach another process.
    // Both sender and receiver check this.
    return (msg >= 0xC000 && msg <= 0xFFFF) || msg == WM_SHOWWINDOW;
}

// nullopt keeps a failed send apart from a handler that returned 0.
std::optional<LRESULT> SendRemoteMessage(const std::string& socket, std::uint64_t id, UINT msg, WPARAM wParam,
                                         LPARAM lParam) {
    if (!CarriedAcross(msg)) {
        return std::nullopt;
    }
    Fd fd = ConnectPeer(socket);
    if (!fd.Valid()) {
        return std::nullopt;
    }
    std::vector<char> payload;
    Put(payload, id);
    Put(payload, static_cast<std::uint32_t>(msg));
    Put(payload, static_cast<std::uint64_t>(wParam));
    Put(payload, static_cast<std::int64_t>(lParam));
    if (!SendFrame(fd.Get(), kMessage, payload) || !WaitServing(fd.Get())) {
        return std::nullopt;
    }
    std::int64_t result = 0;
    std::size_t pos = 0;
    auto reply = ReadReply(fd.Get(), kMessageReply, sizeof result, kRequestTimeoutMs);
    if (!reply || reply->size() != sizeof result || !Get(*reply, pos, result)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

} // namespace platform::detail
