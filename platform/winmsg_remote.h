// Windows of other processes (private to the platform library): the seam between
// the window tables of this process (winmsg.cpp) and the socket transport that
// carries FindWindow and WM_COPYDATA between processes (winmsg_remote.cpp).
//
// A process with a published window (one with a class name or a title) listens
// on one Unix-domain socket, `<pid>-<random>.sock`, in the per-user runtime
// folder; every connection is one request (see winmsg_wire.h), served on a
// thread of its own and carried to the window's owner thread like any sent
// message.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::detail {

struct RemoteWindow {
    std::string socket;   // of the process that owns it
    std::uint64_t id = 0; // its id in that process
    std::string className;
    std::string title;
};

// ---- the transport, for the window tables (winmsg_remote.cpp) ----

// Makes this process's published windows reachable: listens in the current
// runtime folder (again, when the folder changed since).
void PublishWindows();

// The first window of another process that `match` accepts, peers taken in the
// order of their socket names. Sockets left by processes that died are removed.
std::optional<RemoteWindow> FindRemoteWindow(const std::function<bool(const RemoteWindow&)>& match);

// Whether the window is still there (its process answers and still lists it).
bool RemoteWindowExists(const std::string& socket, std::uint64_t id);

// A synchronous WM_COPYDATA to the window; while it waits, the calling thread
// serves what is sent to its own windows, so a peer that sends back inside the
// call is served. A peer that is gone or dies during the call gives 0.
LRESULT SendRemoteCopyData(const std::string& socket, std::uint64_t id, const COPYDATASTRUCT* cds);

// A synchronous message that carries no pointer (see CarriedAcross) to the window;
// nothing when the peer is gone, refuses it or dies during the call.
std::optional<LRESULT> SendRemoteMessage(const std::string& socket, std::uint64_t id, UINT msg, WPARAM wParam,
                                         LPARAM lParam);

// The messages other than WM_COPYDATA that go to another process: registered
// messages and show requests, whose parameters are plain values.
bool CarriedAcross(UINT msg);

// ---- the window tables, for the transport (winmsg.cpp) ----

// This process's published windows in creation order (`socket` left empty).
std::vector<RemoteWindow> PublishedWindows();

// Carries a peer's WM_COPYDATA to the published window `id` on its owner thread
// and waits for the handler. `reply` runs on the owner thread as soon as the
// handler returned, before the owner can go on (and perhaps end the process). A
// window that is not there or goes before its handler ran gets no reply.
void DeliverCopyData(std::uint64_t id, const COPYDATASTRUCT& cds, std::function<void(LRESULT)> reply);

// As DeliverCopyData, for a message that CarriedAcross accepts.
void DeliverMessage(std::uint64_t id, UINT msg, WPARAM wParam, LPARAM lParam,
                    std::function<void(LRESULT)> reply);

// An eventfd that every wake of the calling thread's queue signals, made on first
// use; -1 if none can be made.
int WakeFd();

// Serves every message sent to the calling thread's windows.
void ServeSentMessages();

} // namespace platform::detail
