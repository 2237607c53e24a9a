// The shared X primitives (see xclient.h), but for the picture (xclient_grab.cpp).
#include "tests/support/xclient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xclient {

namespace {

// A window that goes away between listing and reading must not end the test program.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

Display* Open(const char* name) {
    // The handler is set for the whole process, not only for this connection, so any later failure
    // on any display is ignored in the same way.
    XSetErrorHandler(&IgnoreXErrors);
    return XOpenDisplay(name);
}

// Reads at most 1024 32-bit units (4096 bytes of 8-bit text). Text comes back as given, an
// atom-typed property as the name of its first atom, and anything else, missing or failed reads as
// an empty string.
std::string Property(Display* d, WindowId w, const char* name, unsigned long type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (format == 8) {
            out.assign(reinterpret_cast<const char*>(data), count);
        } else if (format == 32 && count > 0 && type == XA_ATOM) {
            char* atomName = XGetAtomName(d, reinterpret_cast<Atom*>(data)[0]);
            if (atomName != nullptr) {
                out = atomName;
                XFree(atomName);
            }
        }
        XFree(data);
    }
    return out;
}

// Returns up to 64 32-bit items; Xlib hands them back as longs, which is why they are copied as
// unsigned long. A property of another format or a failed read gives an empty list.
std::vector<unsigned long> Items(Display* d, WindowId w, const char* name, unsigned long type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

namespace {

bool HasWmState(Display* d, Window w) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 asks for no data: a property that exists still reports its actual type, and a
    // missing one reports None.
    const bool has = XGetWindowProperty(d, w, XInternAtom(d, "WM_STATE", False), 0, 0, False, AnyPropertyType,
                                        &actual, &format, &count, &after, &data) == Success &&
                     actual != None;
    // Xlib may return a buffer even when no bytes were asked for, so it is freed whenever one came
    // back.
    if (data != nullptr) {
        XFree(data);
    }
    return has;
}

// The program's own window inside what the root shows: a window manager puts each
// window it manages into a frame of its own (marking the program's window with
// WM_STATE), while menus and other override-redirect windows, and every window on a
// display without a manager, stand at the root themselves.
Window ClientOf(Display* d, Window top, int depth = 0) {
    if (HasWmState(d, top)) {
        return top;
    }
    // The search checks `top` and three levels below it; a client nested deeper is not found and
    // gives None.
    if (depth == 3) {
        return None;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    // A failed query leaves `found` as None, so that branch ends the search with no client.
    if (XQueryTree(d, top, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == None; ++i) {
            found = ClientOf(d, children[i], depth + 1);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The root window's children, bottom first.
std::vector<Window> RootChildren(Display* d) {
    // XQueryTree lists children in stacking order, lowest first, which callers keep as the order
    // of the list.
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) {
        return {};
    }
    std::vector<Window> out(children, children + count);
    if (children != nullptr) {
        XFree(children);
    }
    return out;
}

std::string TitleOf(Display* d, Window w) {
    // The UTF-8 title is preferred; the older WM_NAME is read only when the UTF-8 one is empty or
    // missing.
    const std::string title = Property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    return title.empty() ? Property(d, w, "WM_NAME", XA_STRING) : title;
}

} // namespace

// Walks up from `window` to the first ancestor marked with WM_STATE. On reaching a child of the
// root with no mark, it searches down from there and falls back to that child. Gives 0 for no
// display, a failed query, or a start at None, PointerRoot or the root.
WindowId TopLevelOf(Display* d, WindowId window) {
    if (d == nullptr) {
        return 0;
    }
    const Window root = DefaultRootWindow(d);
    for (Window w = window; w != None && w != PointerRoot && w != root;) {
        if (HasWmState(d, w)) {
            return w;
        }
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, w, &rootOut, &parent, &children, &count) == 0) {
            return 0;
        }
        if (children != nullptr) {
            XFree(children);
        }
        // The parent of `w` is the root, so `w` is a frame or an unmanaged window, and the client
        // can only lie below it.
        if (parent == root) {
            const Window client = ClientOf(d, w);
            return client != None ? client : w;
        }
        w = parent;
    }
    return 0;
}

std::vector<XWindow> Windows(Display* d) {
    std::vector<XWindow> out;
    if (d == nullptr) {
        return out;
    }
    const Window root = DefaultRootWindow(d);
    // The window manager's own mapped window says that it runs; it shows nothing.
    const std::vector<unsigned long> manager = Items(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    for (const Window child : RootChildren(d)) {
        XWindowAttributes attributes{};
        // The manager's check window is compared only against the first item of the property.
        if (!manager.empty() && child == manager.front()) {
            continue;
        }
        if (XGetWindowAttributes(d, child, &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        const Window client = ClientOf(d, child);
        XWindow w;
        w.id = client != None ? client : child;
        // When a frame holds the client, the client's own map state counts, and `attributes` now
        // holds the client's size rather than the frame's.
        if (w.id != child &&
            (XGetWindowAttributes(d, w.id, &attributes) == 0 || attributes.map_state != IsViewable)) {
            continue;
        }
        w.title = TitleOf(d, w.id);
        w.type = Property(d, w.id, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (const auto pid = Items(d, w.id, "_NET_WM_PID", XA_CARDINAL); !pid.empty()) {
            w.pid = static_cast<long>(pid.front());
        }
        const Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
        for (const unsigned long state : Items(d, w.id, "_NET_WM_STATE", XA_ATOM)) {
            w.modal = w.modal || state == modal;
        }
        // The atom name loses its common prefix, so "_NET_WM_WINDOW_TYPE_DIALOG" is kept as
        // "DIALOG".
        if (const auto prefix = std::string("_NET_WM_WINDOW_TYPE_"); w.type.rfind(prefix, 0) == 0) {
            w.type.erase(0, prefix.size());
        }
        Window under = 0;
        // Gives the client's top-left corner in root coordinates, inside any frame decoration.
        XTranslateCoordinates(d, w.id, root, 0, 0, &w.x, &w.y, &under);
        w.width = attributes.width;
        w.height = attributes.height;
        out.push_back(std::move(w));
    }
    return out;
}

// Lists the root's children that cannot be seen, each with its map state. The title is read from
// that child itself, with no search down for a client, and untitled ones are left out.
std::vector<std::string> HiddenTitles(Display* d) {
    std::vector<std::string> out;
    if (d == nullptr) {
        return out;
    }
    for (const Window child : RootChildren(d)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, child, &attributes) == 0 || attributes.map_state == IsViewable) {
            continue;
        }
        if (const std::string title = TitleOf(d, child); !title.empty()) {
            out.push_back(title +
                          (attributes.map_state == IsUnmapped ? " (unmapped)" : " (mapped, unviewable)"));
        }
    }
    return out;
}

} // namespace xclient
