// The library's three exports over one module object.
#include "writer/brisalt/Brisalt.h"
#include "writer/brisalt/core/FunOperate.h"

namespace {

// The app is declared before `operate` so that it is built first, since `operate` is constructed
// with it.
struct Module {
    CBrisaltApp app;
    CFunOperate operate{app, PranvelLibrary()};
};

// A function-local static, so the module is built on the first export call, once, even under
// concurrent first calls.
Module& TheModule() {
    static Module module;
    return module;
}

} // namespace

QUILLON_EXPORT int InitModule(_GLOBAL_INFO* pInfo) {
    return TheModule().operate.InitModule(pInfo);
}

QUILLON_EXPORT int SetMsgWnd(HWND hWnd) {
    return TheModule().operate.SetMsgWnd(hWnd);
}

QUILLON_EXPORT int FunOperate(unsigned op, int p1, int p2, int p3, int p4, int p5) {
    return TheModule().operate.FunOperate(op, p1, p2, p3, p4, p5);
}
