// Windows, messages and timers as the system uses them. A window is a handle bound
// to the thread that created it, with a handler. SendMessage runs the handler on
// that thread and waits for its result; a thread waiting in SendMessage still
// serves messages sent to its own windows, so two threads sending to each other
// never deadlock. PostMessage queues. PumpMessages serves what is pending.
//
// Across processes: a window created with a class name or title is published as a
// Unix-domain socket in a per-user runtime folder (mode 0700; peers of another
// user are refused), so FindWindow and WM_COPYDATA work between programs. A
// cross-process WM_COPYDATA is synchronous and returns the handler's LRESULT;
// while waiting, the sender still serves WM_COPYDATA sent back to its windows.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <string_view>

using WindowProc = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Creates a window owned by the calling thread. A non-empty class name or title
// makes it findable from other processes. The window is destroyed when its thread
// ends.
PLATFORM_API HWND CreateWindowHandle(WindowProc proc, std::string_view className = {},
                                     std::string_view title = {});
// From any thread; the handler is not called again. A window of another process
// cannot be destroyed.
PLATFORM_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_API BOOL IsWindow(HWND hwnd);
PLATFORM_API BOOL SetWindowText(HWND hwnd, std::string_view title);
PLATFORM_API std::string GetWindowText(HWND hwnd);

// Null class or title matches any; class names and titles compare without case,
// as on Windows. Windows of this process come first; the result may be a window of
// another process.
PLATFORM_API HWND FindWindow(const char* className, const char* title);

// A send to a window of another thread waits until its owner thread pumps. A
// window that is destroyed (or whose thread ends) before its handler ran gives 0.
// To a window of another process WM_COPYDATA is carried (lParam points to a
// COPYDATASTRUCT; the handler there gets exactly cbData bytes and wParam 0), and
// so are registered messages (0xC000-0xFFFF, wParam and lParam as plain values);
// a peer that is gone or dies during the call gives 0 promptly.
PLATFORM_API LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Show commands of ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_RESTORE = 9;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;

// Asks the window (of this process or another of the user's) to change how it
// shows: its handler gets WM_SHOWWINDOW with wParam = the show command and lParam
// 0, sent as by SendMessage. TRUE when the window took the request.
PLATFORM_API BOOL ShowWindow(HWND hwnd, int showCommand);

// Serves every message pending for the calling thread's windows (sent, posted,
// timers that are due, cross-process requests) and returns. Messages posted while
// it runs wait for the next call, so a handler that posts to itself cannot keep
// it going for ever.
PLATFORM_API void PumpMessages();

// Waits up to `timeoutMs` (of the platform clock, or of real time when that comes
// first, so a fake clock that stands still cannot hold it) for something to serve
// on the calling thread, serves it, and returns whether anything was served. The
// body of a modal message loop.
PLATFORM_API bool WaitAndPumpMessages(DWORD timeoutMs);

// WM_TIMER with wParam = id (non-zero) to the window's handler on its owner thread
// every `elapseMs` (at least 10, as on Windows) of the platform clock, when that
// thread pumps. Setting an existing id restarts it.
PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// A message number for `name`, unique to the user's session: from 0xC000 up, the
// same for the same name (compared without case) in every process of the user,
// and different for different names. 0 when the name is empty or the numbers
// (0xC000-0xFFFF) are used up.
PLATFORM_API UINT RegisterWindowMessage(std::string_view name);

namespace platform {

// Lets a GUI event loop learn that the calling thread has messages to serve: the
// hook is installed for the calling thread and is called, from whichever thread
// queued the work, each time a message is sent or posted to that thread's windows
// or one of its timers is set; the GUI then calls PumpMessages on its thread.
// Empty: none. A hook just replaced may still be running on another thread.
PLATFORM_API void SetWakeHook(std::function<void()> hook);

// Whether a GUI event loop serves the calling thread (a wake hook is installed for
// it): the thread of windows that must paint and answer at every moment.
PLATFORM_API bool IsGuiLoopThread();

inline constexpr DWORD kNoTimer = 0xFFFFFFFF;

// Milliseconds until the calling thread's next timer is due (0: due now; kNoTimer:
// none), so a GUI loop knows when to pump for timers.
PLATFORM_API DWORD NextTimerDelay();

// The one way to run a step on the thread that owns a window (a view, a dialog,
// the GUI thread's carrier): `fn` runs there in place of the window's handler, in
// order with the messages sent to that thread. RunOnWindowThread returns once it
// has run (at once on the owner thread itself, or when `window` is null); the
// caller serves its own thread's messages meanwhile, so two threads stepping into
// each other never deadlock. False when the window is gone, or its thread ended,
// before `fn` could run.
PLATFORM_API bool RunOnWindowThread(HWND window, const std::function<void()>& fn);
// Queues `fn` to run there and returns at once, even on the owner thread itself.
// False, with `fn` dropped, when there is no such window of this process; a step
// still queued when its window goes is dropped too.
PLATFORM_API bool PostToWindowThread(HWND window, std::function<void()> fn);

// In the handler of a message that another thread or process sent: should this
// thread serve anything else (a message, a step, a timer) before the handler ends,
// the sender is answered with `result` first and goes on while the handler still
// runs; what the handler returns then is not looked at, and what the message's
// parameters point to may be gone. A handler that waits serving (a send to another
// process does) so never holds its sender through what it serves meanwhile, whose
// work may wait for that sender. Without such a wait the sender gets the handler's
// own answer as usual. False, with nothing marked, in a message called on the
// window's own thread, posted, a timer, or answered already.
PLATFORM_API bool AnswerBeforeServing(LRESULT result);

} // namespace platform
