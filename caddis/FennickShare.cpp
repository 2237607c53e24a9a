// Sharing the Fennick adapter between processes. Every process opens the adapter
// itself (a shared open) while it holds Mutex_For_ShareMemory, after checking
// that it asks for the ids the first holder used: a handle is a key into one
// process's transport table and means nothing in another, so the owner table
// keeps {handle, process id} only to count holders and to find a process's own
// entry. Every shared field and every exchange with the adapter is touched only
// with the lock held, so commands of different processes never interleave.
#include "caddis/Caddis.h"
#include "caddis/FennickProtocol.h"
#include "caddis/Library.h"

#include <array>
#include <cstring>

#include <unistd.h>

namespace caddis {

namespace {

DWORD HandleValue(QZ_HANDLE handle) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}

// Takes the adapter lock. A lock abandoned by a process that died is taken as
// well: the state it guarded may be half changed, so the dead holders are
// dropped and the cache is read again before anyone trusts it.
bool TakeLock(ProcessState& s, DWORD timeoutMs) {
    const LockResult r = s.section->Lock(NamedMutex::ShareMemory, timeoutMs);
    if (r == LockResult::Recovered) {
        s.section->PruneDeadOwners();
        s.section->Data().cacheValid = 0;
    }
    return r != LockResult::Failed;
}

class HeldLock {
public:
    HeldLock(ProcessState& s, DWORD timeoutMs) : m_state(s), m_held(TakeLock(s, timeoutMs)) {}
    ~HeldLock() {
        if (m_held)
            m_state.section->Unlock(NamedMutex::ShareMemory);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    explicit operator bool() const { return m_held; }

private:
    ProcessState& m_state;
    bool m_held;
};

std::array<BYTE, fennick::kCommandSize> AreaCommand(BYTE code, DWORD offset, DWORD length) {
    return {code,
            static_cast<BYTE>(offset),
            static_cast<BYTE>(offset >> 8),
            static_cast<BYTE>(length),
            static_cast<BYTE>(length >> 8),
            0,
            0,
            0};
}

// Reads the whole data area into the shared cache; the valid flag is the result.
bool FillCache(ProcessState& s) {
    auto& d = s.section->Data();
    const auto cmd = AreaCommand(fennick::kReadDataArea, 0, fennick::kDataAreaSize);
    const bool ok = QZ_SetUSBCmd(s.adapter, fennick::kCommandSize, cmd.data()) &&
                    QZ_ReadUSB(s.adapter, d.cache, fennick::kDataAreaSize);
    d.cacheValid = ok ? 1 : 0;
    return ok;
}

// The bound the adapter's users rely on: offset + length up to 1023, so the area's last
// byte stays out of reach (kept as the interface has always had it).
constexpr DWORD kAreaLimit = fennick::kDataAreaSize - 1;

bool InBounds(DWORD offset, DWORD length) {
    return offset + length <= kAreaLimit;
}

// Runs one access to the data area with the adapter lock held. Offsets and lengths
// travel as 16 bits, so the higher bits are dropped before anything is checked.
template <class Access> int WithDataArea(DWORD offset, DWORD length, DWORD timeoutMs, Access access) {
    ProcessState* s = Attached();
    if (!s)
        return 0;
    HeldLock lock(*s, timeoutMs);
    if (!lock)
        return 0;
    return access(*s, offset & 0xFFFF, length & 0xFFFF);
}

// Opens the adapter for this process through the transport and enters it in the
// table; a full table closes it again.
bool OpenAndEnter(ProcessState& s, WORD vid, WORD pid) {
    QZ_HANDLE h = QZ_OpenDeviceI(vid, pid);
    if (!h)
        return false;
    if (!s.section->AddOwner(HandleValue(h), ::getpid())) {
        QZ_CloseDevice(h);
        return false;
    }
    s.adapter = h;
    return true;
}

} // namespace

int CloseAdapter(ProcessState& s, DWORD timeoutMs) {
    HeldLock lock(s, timeoutMs);
    // A wait that times out changes nothing: dropping the handle without its table
    // entry would leave an entry that no later close can find.
    if (!lock || !s.adapter)
        return 0;
    s.section->RemoveOwner(HandleValue(s.adapter), ::getpid());
    const BOOL closed = QZ_CloseDevice(s.adapter);
    s.adapter = nullptr;
    s.section->ClearIdsWhenUnowned();
    return closed ? 1 : 0;
}

} // namespace caddis

using caddis::HeldLock;
using caddis::ProcessState;

QUILLON_EXPORT int LockFennick(DWORD timeoutMs) {
    ProcessState* s = caddis::Attached();
    return s && caddis::TakeLock(*s, timeoutMs) ? 1 : 0;
}

QUILLON_EXPORT int UnLockFennick() {
    ProcessState* s = caddis::Attached();
    return s && s->section->Unlock(caddis::NamedMutex::ShareMemory) ? 1 : 0;
}

QUILLON_EXPORT int OpenFennick(DWORD vendorId, DWORD productId, HANDLE* handle, DWORD timeoutMs) {
    const WORD vid = static_cast<WORD>(vendorId);
    const WORD pid = static_cast<WORD>(productId);
    if (vid == 0 && pid == 0)
        return 0;
    ProcessState* s = caddis::Attached();
    if (!s)
        return 0;
    HeldLock lock(*s, timeoutMs);
    if (!lock)
        return 0;
    auto& d = s->section->Data();
    // Holders that ended without closing would otherwise fill the table for ever.
    s->section->PruneDeadOwners();
    if (d.ownerCount != 0) {
        if (vid != d.adapterVid || pid != d.adapterPid)
            return 0;
        if (!s->adapter && !caddis::OpenAndEnter(*s, vid, pid))
            return 0;
    } else {
        if (s->adapter)
            return 0;
        if (!caddis::OpenAndEnter(*s, vid, pid))
            return 0;
        d.adapterVid = vid;
        d.adapterPid = pid;
        // Opened anew: whatever the cache holds may be another adapter's data.
        d.cacheValid = 0;
    }
    if (handle)
        *handle = s->adapter;
    return 1;
}

QUILLON_EXPORT int CloseFennick(DWORD timeoutMs) {
    ProcessState* s = caddis::Attached();
    return s ? caddis::CloseAdapter(*s, timeoutMs) : 0;
}

QUILLON_EXPORT int Fennick_ReadData(DWORD offset, DWORD length, BYTE* buffer, DWORD timeoutMs) {
    return caddis::WithDataArea(offset, length, timeoutMs, [buffer](ProcessState& s, DWORD at, DWORD count) {
        auto& d = s.section->Data();
        if (!d.cacheValid && !caddis::FillCache(s))
            return 0;
        if (!caddis::InBounds(at, count) || (count != 0 && !buffer))
            return 0;
        if (count)
            std::memcpy(buffer, d.cache + at, count);
        return 1;
    });
}

QUILLON_EXPORT int Fennick_WriteData(DWORD offset, DWORD length, const BYTE* data, DWORD timeoutMs) {
    return caddis::WithDataArea(offset, length, timeoutMs, [data](ProcessState& s, DWORD at, DWORD count) {
        if (!caddis::InBounds(at, count) || (count != 0 && !data))
            return 0;
        if (count == 0)
            return 1;
        const auto cmd = caddis::AreaCommand(fennick::kWriteDataArea, at, count);
        if (!QZ_SetUSBCmd(s.adapter, fennick::kCommandSize, cmd.data()) ||
            !QZ_WriteUSB(s.adapter, data, count))
            return 0;
        return caddis::FillCache(s) ? 1 : 0;
    });
}

QUILLON_EXPORT int GetFennickVidPid(WORD* vendorId, WORD* productId) {
    ProcessState* s = caddis::Attached();
    WORD vid = 0, pid = 0;
    if (s) {
        auto& d = s->section->Data();
        vid = __atomic_load_n(&d.adapterVid, __ATOMIC_ACQUIRE);
        pid = __atomic_load_n(&d.adapterPid, __ATOMIC_ACQUIRE);
    }
    if (vendorId)
        *vendorId = vid;
    if (productId)
        *productId = pid;
    return 1;
}

QUILLON_EXPORT int SetPollingDeviceID(DWORD vendorId, DWORD productId) {
    ProcessState* s = caddis::Attached();
    if (!s)
        return 0;
    s->pollingIds = (vendorId & 0xFFFFu) << 16 | (productId & 0xFFFFu);
    return 1;
}
