#include "tessaro/core/ServingWait.h"

#include "platform/winmsg.h"

#include <mutex>
#include <thread>
#include <utility>

namespace tessaro {

namespace {

struct ToolkitServer {
    std::mutex mutex;
    std::function<void()> serve;
    std::thread::id thread;
};

ToolkitServer& Server() {
    static ToolkitServer server;
    return server;
}

// The server, when the calling thread is the one it serves.
std::function<void()> ServerForThisThread() {
    ToolkitServer& s = Server();
    std::lock_guard lock(s.mutex);
    return s.thread == std::this_thread::get_id() ? s.serve : std::function<void()>();
}

// The longest a toolkit event, or the end of the work, waits to be seen while
// nothing of the platform's comes.
constexpr DWORD kLatencyMs = 1;

} // namespace

std::function<void()> SetToolkitEventServer(std::function<void()> serve) {
    ToolkitServer& s = Server();
    std::lock_guard lock(s.mutex);
    s.thread = std::this_thread::get_id();
    return std::exchange(s.serve, std::move(serve));
}

void WaitServing(const std::function<bool()>& done) {
    const std::function<void()> toolkit = ServerForThisThread();
    while (!done()) {
        if (toolkit) {
            toolkit();
        }
        // Wakes at once for the worker's messages; the toolkit's events and the
        // work's end are looked at again within a millisecond.
        WaitAndPumpMessages(kLatencyMs);
    }
}

} // namespace tessaro
