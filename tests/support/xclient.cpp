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
    XSetErrorHandler(&IgnoreXErrors);
    return XOpenDisplay(name);
}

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

std::vector<XWindow> Windows(Display* d) {
    std::vector<XWindow> out;
    if (d == nullptr) {
        return out;
    }
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) {
        return out;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        XWindow w;
        w.id = children[i];
        w.title = Property(d, children[i], "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
        if (w.title.empty()) {
            w.title = Property(d, children[i], "WM_NAME", XA_STRING);
        }
        w.type = Property(d, children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (const auto pid = Items(d, children[i], "_NET_WM_PID", XA_CARDINAL); !pid.empty()) {
            w.pid = static_cast<long>(pid.front());
        }
        const Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
        for (const unsigned long state : Items(d, children[i], "_NET_WM_STATE", XA_ATOM)) {
            w.modal = w.modal || state == modal;
        }
        if (const auto prefix = std::string("_NET_WM_WINDOW_TYPE_"); w.type.rfind(prefix, 0) == 0) {
            w.type.erase(0, prefix.size());
        }
        Window child = 0;
        XTranslateCoordinates(d, children[i], root, 0, 0, &w.x, &w.y, &child);
        w.width = attributes.width;
        w.height = attributes.height;
        out.push_back(std::move(w));
    }
    if (children != nullptr) {
        XFree(children);
    }
    return out;
}

} // namespace xclient
