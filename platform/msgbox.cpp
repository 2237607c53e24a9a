// Message boxes are answered on the thread that installed the handler (the GUI
// thread, where a dialog may be shown). A call from another thread is carried
// there as a message sent to a hidden window of that thread, so it is answered
// when that thread pumps its messages (its event loop, or PumpMessages while it
// waits), and the caller blocks until then.
#include "platform/msgbox.h"

#include "platform/winmsg.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

namespace {

constexpr UINT kAsk = WM_USER; // private to the hidden window

using SharedHandler = std::shared_ptr<const MessageBoxHandler>;

struct Request {
    SharedHandler handler;
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
    bool answered = false;
};

struct Installed {
    std::mutex mutex;
    SharedHandler handler;
    HWND window = nullptr;
};

Installed& TheInstalled() {
    static Installed installed;
    return installed;
}

LRESULT AskProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
    if (msg != kAsk) {
        return 0;
    }
    auto* request = reinterpret_cast<Request*>(lParam);
    request->answered = true;
    return (*request->handler)(request->owner, request->text, request->caption, request->type);
}

int AnswerWithoutHandler(const std::string& text, const std::string& caption, UINT type) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return platform::DefaultMessageBoxResult(type);
}

} // namespace

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    Request request;
    request.owner = owner;
    request.text = text;
    request.caption = caption;
    request.type = type;
    HWND window;
    {
        Installed& installed = TheInstalled();
        std::lock_guard lock(installed.mutex);
        request.handler = installed.handler;
        window = installed.window;
    }
    if (!request.handler) {
        return AnswerWithoutHandler(request.text, request.caption, type);
    }
    // On the handler's own thread this is a direct call.
    auto answer = static_cast<int>(SendMessage(window, kAsk, 0, reinterpret_cast<LPARAM>(&request)));
    if (!request.answered) {
        // The handler was replaced or its thread has ended (its window with it).
        return AnswerWithoutHandler(request.text, request.caption, type);
    }
    return answer;
}

namespace platform {

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    SharedHandler installedHandler;
    HWND window = nullptr;
    if (handler) {
        installedHandler = std::make_shared<const MessageBoxHandler>(std::move(handler));
        window = CreateWindowHandle(AskProc);
    }
    SharedHandler previous;
    HWND previousWindow;
    {
        Installed& installed = TheInstalled();
        std::lock_guard lock(installed.mutex);
        previous = std::exchange(installed.handler, installedHandler);
        previousWindow = std::exchange(installed.window, window);
    }
    if (previousWindow != nullptr) {
        DestroyWindow(previousWindow); // a caller waiting on it gets the default answer
    }
    return previous ? *previous : MessageBoxHandler{};
}

bool HasMessageBoxHandler() {
    Installed& installed = TheInstalled();
    std::lock_guard lock(installed.mutex);
    return installed.handler != nullptr;
}

int DefaultMessageBoxResult(UINT type) {
    static constexpr int kOk[] = {IDOK};
    static constexpr int kOkCancel[] = {IDOK, IDCANCEL};
    static constexpr int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
    static constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static constexpr int kYesNo[] = {IDYES, IDNO};
    static constexpr int kRetryCancel[] = {IDRETRY, IDCANCEL};
    std::span<const int> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = kOkCancel;
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = kAbortRetryIgnore;
        break;
    case MB_YESNOCANCEL:
        buttons = kYesNoCancel;
        break;
    case MB_YESNO:
        buttons = kYesNo;
        break;
    case MB_RETRYCANCEL:
        buttons = kRetryCancel;
        break;
    default:
        buttons = kOk;
        break;
    }
    // A default button the box does not have falls back to the first, as on Windows.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

} // namespace platform
