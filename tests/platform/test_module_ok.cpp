// A library that accepts being loaded and reports its attach and detach.
#include "platform/export.h"

namespace {
int g_attaches = 0;
int* g_detachFlag = nullptr;
} // namespace

QUILLON_EXPORT int QuillonModuleAttach() {
    ++g_attaches;
    return 1;
}

QUILLON_EXPORT void QuillonModuleDetach() {
    if (g_detachFlag != nullptr)
        ++*g_detachFlag;
}

QUILLON_EXPORT int TestAttachCount() {
    return g_attaches;
}

// The test passes memory of its own, which outlives this library's unloading.
QUILLON_EXPORT void TestSetDetachCounter(int* counter) {
    g_detachFlag = counter;
}
