#include "tessaro/core/WindowlessTurn.h"

#include "platform/winmsg.h"

#include <mutex>
#include <thread>

namespace tessaro {

namespace {

// Who holds the turn and how deep its calls go; depth 0: free.
struct Turn {
    std::mutex mutex;
    std::thread::id owner;
    int depth = 0;

    bool TryTake(int depthToTake) {
        std::lock_guard lock(mutex);
        if (depth != 0 && owner != std::this_thread::get_id())
            return false;
        owner = std::this_thread::get_id();
        depth += depthToTake;
        return true;
    }
    // The calling thread's depth, the turn left free; 0 when it holds none.
    int Lend() {
        std::lock_guard lock(mutex);
        if (depth == 0 || owner != std::this_thread::get_id())
            return 0;
        const int lent = depth;
        depth = 0;
        owner = {};
        return lent;
    }
    void Give() {
        std::lock_guard lock(mutex);
        if (--depth == 0)
            owner = {};
    }
};

Turn& TheTurn() {
    static Turn turn;
    return turn;
}

void Take(int depth) {
    while (!TheTurn().TryTake(depth))
        WaitAndPumpMessages(1);
}

} // namespace

WindowlessTurn::WindowlessTurn() {
    Take(1);
}

WindowlessTurn::~WindowlessTurn() {
    TheTurn().Give();
}

LRESULT SendToHost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int lent = TheTurn().Lend();
    const LRESULT result = ::SendMessage(hwnd, msg, wParam, lParam);
    if (lent != 0)
        Take(lent);
    return result;
}

} // namespace tessaro
