// Stand-in for QZCommon, the development environment's common library, as far as
// Caddis calls it: where the environment keeps its application data.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

// Fills `buffer` (room for MAX_PATH characters with the terminating zero) with the
// environment's application-data folder, `$XDG_DATA_HOME/Orvane/Tamberlin`, and
// creates the folder when it is missing. `kind` 1 is the only kind the system asks
// for. Non-zero on success; 0, with an empty buffer, when the path does not fit or
// the folder cannot be made.
QUILLON_EXPORT BOOL GetAppDataPath_IDE(char* buffer, int kind);
