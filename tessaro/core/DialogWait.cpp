#include "tessaro/core/DialogWait.h"

#include <mutex>
#include <utility>

namespace tessaro {

namespace {

struct ProbeSlot {
    std::mutex mutex;
    DialogWaitProbe probe;
};

ProbeSlot& Slot() {
    static ProbeSlot slot;
    return slot;
}

} // namespace

DialogWaitProbe SetDialogWaitProbe(DialogWaitProbe probe) {
    ProbeSlot& s = Slot();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.probe, std::move(probe));
}

std::optional<std::string> DialogWaitedOn() {
    DialogWaitProbe probe;
    {
        ProbeSlot& s = Slot();
        std::lock_guard lock(s.mutex);
        probe = s.probe;
    }
    return probe ? probe() : std::nullopt;
}

} // namespace tessaro
