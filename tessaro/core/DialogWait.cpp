/*
 * Keeps one process-wide slot, guarded by a mutex, that holds the installed probe and a stack of
 * titles pushed by live ScopedDialogAnswer objects. DialogWaitedOn prefers what the probe reports
 * and falls back to the innermost title. Guards must die in reverse order of creation, because
 * each destructor pops the last entry whatever its title.
 */
#include "tessaro/core/DialogWait.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tessaro {

namespace {

struct ProbeSlot {
    std::mutex mutex;
    DialogWaitProbe probe;
    // The dialogs whose answers are being acted on, innermost last.
    std::vector<std::string> answers;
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
    std::optional<std::string> answering;
    {
        ProbeSlot& s = Slot();
        std::lock_guard lock(s.mutex);
        // The probe is copied and then called after the lock is released, so a probe that installs
        // a probe or creates a guard does not re-lock the mutex it would be waiting on.
        probe = s.probe;
        if (!s.answers.empty()) {
            answering = s.answers.back();
        }
    }
    if (std::optional<std::string> shown = probe ? probe() : std::nullopt) {
        return shown;
    }
    return answering;
}

ScopedDialogAnswer::ScopedDialogAnswer(std::string title) {
    ProbeSlot& s = Slot();
    std::lock_guard lock(s.mutex);
    s.answers.push_back(std::move(title));
}

ScopedDialogAnswer::~ScopedDialogAnswer() {
    ProbeSlot& s = Slot();
    std::lock_guard lock(s.mutex);
    s.answers.pop_back();
}

} // namespace tessaro
