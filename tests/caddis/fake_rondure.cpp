// A stand-in for the outside component Rondure: it records every CreateEVPORTable
// call, one path a line, in the file named by RONDURE_FAKE_LOG, and says that
// every I/O board needs its reset bit.
#include "platform/export.h"
#include "platform/wintypes.h"

#include <cstdio>
#include <cstdlib>

QUILLON_EXPORT int CreateEVPORTable(const char* path) {
    if (const char* log = std::getenv("RONDURE_FAKE_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", path ? path : "(null)");
            std::fclose(f);
        }
    return 1;
}

QUILLON_EXPORT int DoEVPowerOnReset(BYTE, BYTE) {
    return 1;
}
