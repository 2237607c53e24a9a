// A library whose initialisation fails, so it must never stay loaded.
#include "platform/export.h"

QUILLON_EXPORT int QuillonModuleAttach() {
    return 0;
}

QUILLON_EXPORT int TestRefusedFunction() {
    return 42;
}
