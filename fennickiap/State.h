// FennickIap in one process: the model tables, the current application id, the
// message state, the six adapter functions bound from Caddis, and whether an
// update runs. Start-up happens in QuillonModuleAttach (LoadLibrary), or at the
// first export call when a host only dlopens the library. A host calls the
// exports from any of its threads, several at once: what they change after the
// start-up is atomic or under a lock.
#pragma once

#include "fennickiap/FennickConfig.h"
#include "fennickiap/Messages.h"
#include "pindle/Pindle.h"

#include <atomic>
#include <mutex>

namespace fennickiap {

struct CaddisApi {
    int (*lock)(DWORD) = nullptr;
    int (*unlock)() = nullptr;
    int (*open)(DWORD, DWORD, void**, DWORD) = nullptr;
    int (*close)(DWORD) = nullptr;
    int (*readData)(DWORD, DWORD, BYTE*, DWORD) = nullptr;
    int (*writeData)(DWORD, DWORD, const BYTE*, DWORD) = nullptr;
};

struct AppId {
    WORD pid = 0;
    WORD vid = 0;
};

struct IapState {
    // Read-only once started, but for the current application id (CurrentApp).
    FennickTables tables;
    Messages messages;
    std::atomic<int> closeAfterQuery{1};
    CaddisApi caddis;
    HMODULE caddisModule = nullptr;
    std::atomic<bool> updating{false};

    AppId CurrentApp() const {
        std::lock_guard lock(appMutex);
        return {tables.apPid, tables.apVid};
    }
    void SetCurrentApp(AppId id) {
        std::lock_guard lock(appMutex);
        tables.apPid = id.pid;
        tables.apVid = id.vid;
    }

private:
    mutable std::mutex appMutex;
};

// This process's state once the start-up succeeded; null when it failed.
IapState* Attached();

// What OpenFennick and CloseFennick are given: without meaning inside a locked
// export; Is32Bit's opens without the export's lock wait this long at most.
inline constexpr DWORD kInfinite = 0xFFFFFFFFu;

// Holds the adapter lock for an export and shows the boxes its reports asked for
// once the lock is released, so a box never stops the other programs.
class ExportScope {
public:
    explicit ExportScope(IapState& s) : m_state(s), m_boxes(s.messages) {}
    // The boxes (a member) are shown after the body's release.
    ~ExportScope() { Unlock(); }
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;
    bool Lock() { return m_locked = m_state.caddis.lock(kInfinite) != 0; }
    // The release's result (1 when nothing was held).
    int Unlock() {
        if (!m_locked)
            return 1;
        m_locked = false;
        return m_state.caddis.unlock();
    }

private:
    IapState& m_state;
    BoxScope m_boxes;
    bool m_locked = false;
};

} // namespace fennickiap
