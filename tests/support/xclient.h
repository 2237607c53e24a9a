// The X primitives that the real-window tests and the bench's probe share: a
// connection on which a window that vanished is no error, the top-level windows
// the server shows, a window's properties and its picture. Xlib's own header
// stays out of here, so its macros never meet a test's code.
#pragma once

#include <string>
#include <vector>

class QImage;
struct _XDisplay;

namespace xclient {

using Display = ::_XDisplay;
using WindowId = unsigned long;

// A top-level window the X server shows.
struct XWindow {
    WindowId id = 0;
    std::string title;
    // _NET_WM_WINDOW_TYPE without its prefix ("NORMAL", "DIALOG", "POPUP_MENU", ...).
    std::string type;
    int x = 0, y = 0, width = 0, height = 0; // on the screen
    long pid = 0;                            // _NET_WM_PID: the process that shows it
    bool modal = false;                      // _NET_WM_STATE_MODAL: it blocks its process's other windows
};

// Opens the display `name` (null: $DISPLAY) with X errors ignored: a window that
// goes away between listing and reading must not end the program. Null on failure.
Display* Open(const char* name);

// A text or atom property of a window ("" when it has none); `type` is an Atom.
std::string Property(Display* d, WindowId w, const char* name, unsigned long type);

// The 32-bit items of a window's property (atoms, cardinals); `type` is an Atom.
std::vector<unsigned long> Items(Display* d, WindowId w, const char* name, unsigned long type);

// The top-level windows the server shows (mapped and viewable), in stacking order:
// the programs' own windows, also where a window manager has framed them.
std::vector<XWindow> Windows(Display* d);

// The titles of the top-level windows that exist but are not shown (never mapped, or
// mapped and not yet framed by the window manager): what a case names when a window
// it waits for never appears.
std::vector<std::string> HiddenTitles(Display* d);

// The program's top-level window that holds `window` (the focus, say), or 0.
WindowId TopLevelOf(Display* d, WindowId window);

// What the server shows of the window now (null when it cannot be read).
QImage Grab(Display* d, WindowId window);

} // namespace xclient
