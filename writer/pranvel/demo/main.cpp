// A short session with a writer through the command set: connect, read the
// version, download 4 KiB with progress, program it and show the writer's status.
#include "writer/pranvel/Pranvel.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Turns the code ConnectToWriter returns into a label. One code stands for both 0x8043 and 0x8044,
// so its label names both.
const char* ModelName(int code) {
    switch (code) {
    case PRANVEL_WRITER_8009:
        return "writer 0x8009";
    case PRANVEL_WRITER_8007:
        return "writer 0x8007";
    case PRANVEL_WRITER_8023:
        return "writer 0x8023";
    case PRANVEL_WRITER_8043:
        return "writer 0x8043/0x8044";
    default:
        return "no writer";
    }
}

// Prints the step and its result, and closes the writers so no handle stays open. It returns 1,
// which main passes on as the exit status.
int Fail(const char* step, int result) {
    std::printf("%s failed: %d\n", step, result);
    DisConnectWriter();
    return 1;
}

} // namespace

int main() {
    // Line buffering makes each progress line appear as soon as it is printed, even when stdout is
    // a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Connecting to writer ...\n");
    const int model = ConnectToWriter();
    std::printf("ConnectToWriter: %d (%s), %d writer(s), current %d\n", model, ModelName(model),
                GetNumberOfWriter(), GetCurrentWriter());
    if (model == PRANVEL_NO_WRITER)
        return 1;

    WORD version = 0, purpose = 0;
    BYTE type = 0, flashRomId = 0, minor = 0;
    if (int r = GetWriterVersionEX(&version, &purpose, &type, &flashRomId, &minor); r != PRANVEL_OK)
        return Fail("GetWriterVersionEX", r);
    std::printf("Firmware version 0x%04X.%u, type %u, purpose 0x%04X, flash ROM id 0x%02X\n", version, minor,
                type, purpose, flashRomId);

    // The pattern is i*7+3 cut to one byte, so i=40 gives 283, which becomes 27.
    std::vector<BYTE> image(4096);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<BYTE>(i * 7 + 3);
    std::printf("Downloading %zu bytes ...\n", image.size());
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    // The download runs on its own thread so this thread can poll GetTransProgress while it goes
    // on. result and done are atomic because both threads touch them.
    std::thread transfer([&] {
        result = DownloadToFlash(PRANVEL_DATA_TYPE_DATA, static_cast<DWORD>(image.size()), image.data(), 0);
        done = true;
    });
    int shown = 0; // progress is printed in steps of ten per cent
    while (!done) {
        const int progress = GetTransProgress();
        // With shown at 0 and progress at 23, shown becomes 20 and 23% is printed. The next line
        // needs 30 or more.
        if (progress >= shown + 10) {
            shown = progress / 10 * 10;
            std::printf("  progress %d%%\n", progress);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    transfer.join();
    // The loop can end between two polls, so the final percentage is printed here if it got past
    // the last step shown.
    if (GetTransProgress() > shown)
        std::printf("  progress %d%%\n", GetTransProgress());
    if (result != PRANVEL_OK)
        return Fail("DownloadToFlash", result);
    std::printf("Download complete\n");

    std::printf("Programming ...\n");
    if (int r = Write(0, 0, static_cast<DWORD>(image.size())); r != PRANVEL_OK)
        return Fail("Write", r);
    // The writer accepted the command and programs on its own; its status block shows
    // how far it got until the status byte leaves busy.
    BYTE status[8] = {};
    constexpr int kMaxPolls = 100000;
    // The poll count is bounded and nothing sleeps between polls. A status byte of 0xFF means the
    // writer is still busy.
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        if (int r = GetWriterStatus(status); r != PRANVEL_OK)
            return Fail("GetWriterStatus", r);
        if (status[0] != 0xFF)
            break;
    }
    // Bytes 3 to 5 form a 24-bit little-endian address, so 00 10 00 reads as 0x001000.
    std::printf("Writer status: code %u, last command 0x%02X, area %u, address 0x%06X\n", status[0],
                status[1], status[2], static_cast<unsigned>(status[3] | status[4] << 8 | status[5] << 16));
    std::printf("%s\n", status[0] == 0      ? "Programming ok"
                        : status[0] == 0xFF ? "Writer still busy"
                                            : "Programming failed");
    DisConnectWriter();
    // The exit status is 0 only when the writer reports code 0.
    return status[0] == 0 ? 0 : 1;
}
