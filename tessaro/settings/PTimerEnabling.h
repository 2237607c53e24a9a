// Which of the timer window's buttons and menu items are enabled, from the
// window's progress and the writer's connection, without the window.
#pragma once

#include "platform/wintypes.h"

namespace ptimer {

// The window's progress (the application's window-state value).
enum : DWORD {
    kStateNothingInWriter = 0, // new or opened file, changed option, failure
    kStateOptionsInWriter = 1, // download or upload succeeded
    kStateIcInWriter = 2,      // the chip's description without the user's options
};

struct EnableInput {
    DWORD state = kStateNothingInWriter;
    bool hasSetWriter = false; // Set Writer succeeded since the last change
    bool connected = false;
    bool writerInitialising = false;
    bool loadDriverFail = false; // the chip's device information could not be loaded
};

struct Enabling {
    bool blankCheck, lock, read;
    bool program, verify, setWriter;
    bool autoRun;
    bool open, save, saveAs;
    bool selectIcAndProcess, upload;
    bool openAndDownload, download;
};

Enabling EnableMenuAndOp(const EnableInput& in);

} // namespace ptimer
