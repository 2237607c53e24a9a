// A QZCommon that lacks GetAppDataPath_IDE, for the start-up tests.
#include "platform/export.h"

QUILLON_EXPORT int QZCommonVersion() {
    return 1;
}
