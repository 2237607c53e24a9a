// A library with no attach or detach function of its own, linked against one that
// refuses to load: only a library's own exports may speak for it.
#include "platform/export.h"

QUILLON_EXPORT int TestRefusedFunction();

QUILLON_EXPORT int TestDependentFunction() {
    return TestRefusedFunction() + 1;
}
