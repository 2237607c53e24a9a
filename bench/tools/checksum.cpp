// checksum: the main window's checksum of code images of 1, 4, 16 and 64 MiB, each
// the best of several calls, so that side_by_side.sh can see whether the time
// grows with the size and no faster.
//   checksum      prints one line per size: size_mib, ms, ns_per_byte
#include "bench/LoadedImage.h"
#include "tessaro/core/FileIo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

int main() {
    using Clock = std::chrono::steady_clock;
    for (const DWORD mib : {1u, 4u, 16u, 64u}) {
        const DWORD bytes = mib << 20;
        bench::LoadedImage loaded(bytes);
        double best = 1e30;
        volatile WORD sink = 0;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
        for (int calls = 0; calls < 5 || Clock::now() < until; ++calls) {
            const Clock::time_point start = Clock::now();
            sink = loaded.main->GetCheckSum(0, fileio::RANGE_ALL);
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        static_cast<void>(sink);
        std::printf("size_mib=%u ms=%.3f ns_per_byte=%.4f\n", mib, best, best * 1e6 / bytes);
    }
    return 0;
}
