// Every widget, dialog and message box lives on the GUI thread: Qt's widgets are
// not thread-safe, and a dialog built on a worker thread (a download's package
// question, a firmware question) meets parents, timers and event filters of
// another thread, which ends in a crash sooner or later. A worker that needs an
// answer from the user hands the whole dialog to the GUI thread and waits.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qtplatform {

// Whether the calling thread is the Qt application's (true without an application).
bool IsGuiThread();

// Runs `fn` on the GUI thread and returns once it has run: at once on the GUI
// thread itself, else carried there by platform::RunOnWindowThread, which the
// GUI thread serves from its Qt event loop and from every wait of its own (so
// a GUI thread that waits for this worker still answers it). Without a running
// GUI loop in the process there is no other thread to carry it to, and it runs
// here. False when the GUI loop ended before `fn` could run.
bool RunOnGuiThread(const std::function<void()>& fn);

// `handler` wrapped so that every call runs it on the GUI thread, the caller
// waiting for its result; a call the GUI could no longer take answers R{}
// (a cancelled dialog).
template <typename R, typename... Args>
std::function<R(Args...)> OnGuiThread(std::function<R(Args...)> handler) {
    if (!handler) {
        return handler;
    }
    return [handler = std::move(handler)](Args... args) -> R {
        if constexpr (std::is_void_v<R>) {
            RunOnGuiThread([&] { handler(std::forward<Args>(args)...); });
        } else {
            std::optional<R> result;
            RunOnGuiThread([&] { result.emplace(handler(std::forward<Args>(args)...)); });
            return result ? std::move(*result) : R{};
        }
    };
}

// Sets a dialog seam to `handler`, run on the GUI thread whichever thread calls it.
template <typename Signature, typename Handler>
void SetOnGuiThread(std::function<Signature>& seam, Handler&& handler) {
    seam = OnGuiThread(std::function<Signature>(std::forward<Handler>(handler)));
}

// While it lives, the calling thread (the GUI thread) takes the steps of
// RunOnGuiThread; made by the Qt event loop's platform adapter.
class GuiThreadCarrier {
public:
    GuiThreadCarrier();
    ~GuiThreadCarrier();
    GuiThreadCarrier(const GuiThreadCarrier&) = delete;
    GuiThreadCarrier& operator=(const GuiThreadCarrier&) = delete;

private:
    HWND m_window = nullptr;
    HWND m_previous = nullptr;
};

} // namespace qtplatform
