// The window-less main object and what the front end hands over (the record, the
// message window) serve one export call at a time, whichever thread of the host
// asks. A call from another thread waits its turn serving its own thread's
// messages (a text the running call sends to that thread's window still
// arrives), and a call that the running call's own thread makes from a handler
// goes in, as on Windows. While the running call waits for the host's window to
// take a message (SendToHost), its turn is lent: the handler that takes it runs
// on another thread of the host and may call again; the running call goes on once
// the turn is free again.
#pragma once

#include "platform/wintypes.h"

namespace tessaro {

class WindowlessTurn {
public:
    WindowlessTurn();
    ~WindowlessTurn();
    WindowlessTurn(const WindowlessTurn&) = delete;
    WindowlessTurn& operator=(const WindowlessTurn&) = delete;
};

// SendMessage to the host's window, the calling thread's turn lent meanwhile.
LRESULT SendToHost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace tessaro
