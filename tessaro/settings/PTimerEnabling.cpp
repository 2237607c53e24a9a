/*
 * Derives each control's enabled state from the window's progress value and the writer's
 * connection flags; open and save stay enabled.
 */
#include "tessaro/settings/PTimerEnabling.h"

namespace ptimer {

Enabling EnableMenuAndOp(const EnableInput& in) {
    // Reading needs only the chip's description in the writer; programming and verifying need the
    // user's options there as well.
    const bool chipInWriter = in.state == kStateOptionsInWriter || in.state == kStateIcInWriter;
    const bool optionsInWriter = in.state == kStateOptionsInWriter;
    const bool writerReady = in.connected && !in.writerInitialising;
    const bool canDownload = writerReady && !in.loadDriverFail;
    return {
        .blankCheck = chipInWriter,
        .lock = chipInWriter,
        .read = chipInWriter,
        .program = optionsInWriter,
        .verify = optionsInWriter,
        .setWriter = optionsInWriter,
        .autoRun = optionsInWriter && in.hasSetWriter,
        .open = true,
        .save = true,
        .saveAs = true,
        .selectIcAndProcess = writerReady,
        .upload = writerReady,
        .openAndDownload = canDownload,
        .download = canDownload,
    };
}

} // namespace ptimer
