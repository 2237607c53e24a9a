// A stand-in for the outside component Rondure: it says an I/O board needs its
// reset bit unless RONDURE_FAKE_SKIP lists the board as "type:version" (hex,
// comma separated), read at every call.
#include "platform/export.h"
#include "platform/wintypes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

QUILLON_EXPORT int CreateEVPORTable(const char*) {
    return 1;
}

QUILLON_EXPORT int DoEVPowerOnReset(BYTE type, BYTE version) {
    const char* skip = std::getenv("RONDURE_FAKE_SKIP");
    if (!skip)
        return 1;
    char board[16];
    std::snprintf(board, sizeof board, "%02X:%02X", type, version);
    return std::string(skip).find(board) == std::string::npos ? 1 : 0;
}
