// A shared library's start-up, run once per process by whichever call comes
// first (the loader's attach hook or an export): later calls see its outcome,
// and a refused start-up is never tried again. The unload runs only after a
// start-up that succeeded, and only once.
#pragma once

#include "platform/module.h"

#include <atomic>
#include <mutex>

namespace quillon {

template <class State> class ModuleStartUp {
public:
    using AttachFn = bool (*)(State&);
    using DetachFn = void (*)(State&);

    explicit ModuleStartUp(AttachFn attach, DetachFn detach = nullptr) : m_attach(attach), m_detach(detach) {}
    ModuleStartUp(const ModuleStartUp&) = delete;
    ModuleStartUp& operator=(const ModuleStartUp&) = delete;

    // Runs the start-up unless it has run; whether it succeeded. The loader's lock
    // comes first, as when the loader runs the start-up: a start-up loads other
    // libraries, whose own start-ups the loader runs under its lock.
    bool Attach() {
        std::lock_guard loader(platform::LoaderLock());
        std::lock_guard lock(m_mutex);
        if (m_stage == Stage::NotStarted)
            m_stage = m_attach(m_state) ? Stage::Attached : Stage::Refused;
        return m_stage == Stage::Attached;
    }

    // The platform loader's attach at each load of the library: a start-up that was
    // refused or unloaded before runs again, as it would in a library mapped afresh.
    // The system may keep a library mapped across an unload (a C++ library with
    // unique symbols, or one still needed by another), and a load must not inherit
    // the outcome of an earlier one.
    bool AttachAgain() {
        std::lock_guard lock(m_mutex);
        if (m_stage != Stage::Attached)
            m_stage = m_attach(m_state) ? Stage::Attached : Stage::Refused;
        return m_stage == Stage::Attached;
    }

    // Runs the unload once after a successful start-up.
    void Detach() {
        std::lock_guard lock(m_mutex);
        if (m_stage != Stage::Attached)
            return;
        m_stage = Stage::Detached;
        if (m_detach)
            m_detach(m_state);
    }

    // The state once started (starting it on the first call); null when refused or unloaded.
    State* Attached() {
        const Stage stage = m_stage.load();
        if (stage == Stage::Attached)
            return &m_state;
        if (stage != Stage::NotStarted)
            return nullptr;
        return Attach() ? &m_state : nullptr;
    }

private:
    enum class Stage { NotStarted, Attached, Refused, Detached };

    std::mutex m_mutex;
    std::atomic<Stage> m_stage{Stage::NotStarted};
    State m_state;
    AttachFn m_attach;
    DetachFn m_detach;
};

} // namespace quillon
