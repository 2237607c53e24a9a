// The exported transport functions: a table of open handles over the backend that
// the environment chooses (an in-process simulator, PINDLE_SIM, or hidraw).
#include "pindle/Pindle.h"
#include "pindle/HidBackend.h"
#include "pindle/PindleTest.h"
#include "pindle/SimBackend.h"
#include "pindle/SocketList.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <span>

namespace pindle {
namespace {

// One enumeration being walked by QZ_FindHidNextDevice: the backend it came from, the keys it
// found and the index of the next key to try.
struct Search {
    std::shared_ptr<Backend> backend;
    std::vector<std::string> keys;
    std::size_t next = 0;
};

// Holds the chosen backends, the table of open handles and the current search, all guarded by one
// mutex. No backend call is made while that mutex is held.
class Transport {
public:
    // A function-local static, so it is built once on first use, even when several threads race to
    // it.
    static Transport& Instance() {
        static Transport t;
        return t;
    }

    // PINDLE_TIMEOUT_MS shortens or lengthens the limit of every call (tests, slow machines).
    static int CallTimeoutMs() {
        const char* text = std::getenv("PINDLE_TIMEOUT_MS");
        const long ms = text ? std::strtol(text, nullptr, 10) : 0;
        // A missing, non-numeric, zero, negative or over-600000 value falls back to
        // kCallTimeoutMs. For example, "500" gives 500 and "abc" gives 2000.
        return ms > 0 && ms <= 600000 ? static_cast<int>(ms) : kCallTimeoutMs;
    }

    // Order of choice: the bound in-process handler, then PINDLE_SIM, then hidraw. The environment
    // is read on every call, so setting or clearing PINDLE_SIM later switches backends.
    std::shared_ptr<Backend> ChooseBackend() {
        std::lock_guard lock(m_mutex);
        if (m_inProcess)
            return m_inProcess;
        const char* sim = std::getenv("PINDLE_SIM");
        if (sim && *sim) {
            // Each distinct PINDLE_SIM value gets its own backend, created once and kept for the
            // life of the process.
            auto& backend = m_sockets[sim];
            if (!backend)
                backend = MakeSocketListBackend(sim, CallTimeoutMs());
            return backend;
        }
        // The hidraw backend is created on first need and then reused.
        if (!m_hid)
            m_hid = std::make_shared<HidBackend>(CallTimeoutMs());
        return m_hid;
    }

    QZ_HANDLE Add(std::unique_ptr<Device> device) {
        std::lock_guard lock(m_mutex);
        // Handles count up from 0x1000 and are never reused, so a null or stale value is never
        // mistaken for a live handle.
        const std::uintptr_t id = m_nextHandle++;
        m_handles.emplace(id, std::shared_ptr<Device>(std::move(device)));
        return reinterpret_cast<QZ_HANDLE>(id);
    }

    // Hands out shared ownership, so a device outlives a concurrent Remove or Bind until the call
    // using it returns.
    std::shared_ptr<Device> Find(QZ_HANDLE handle) {
        std::lock_guard lock(m_mutex);
        auto it = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_handles.end() ? nullptr : it->second;
    }

    void Remove(QZ_HANDLE handle) {
        std::lock_guard lock(m_mutex);
        m_handles.erase(reinterpret_cast<std::uintptr_t>(handle));
    }

    // Opens the key-th device of a search; false when it cannot be reached.
    bool OpenFrom(Search& search, QZ_HANDLE* handle) {
        *handle = nullptr;
        // A search whose keys are used up or that has no backend yields false with a null handle.
        if (!search.backend || search.next >= search.keys.size())
            return false;
        std::unique_ptr<Device> device;
        // The index advances before the open, so a key that fails is not tried again by the next
        // call.
        const auto result = search.backend->Open(search.keys[search.next++], false, device);
        if (result == OpenResult::Failed)
            return false;
        // NotOpened returns true with a null handle: the device was found but not opened.
        if (result == OpenResult::Opened)
            *handle = Add(std::move(device));
        return true;
    }

    // Returns a copy. The caller advances it and writes it back with StoreSearch, and the lock is
    // not held in between.
    Search TakeSearch() {
        std::lock_guard lock(m_mutex);
        return m_search;
    }
    void StoreSearch(Search search) {
        std::lock_guard lock(m_mutex);
        m_search = std::move(search);
    }

    bool Simulated() {
        std::lock_guard lock(m_mutex);
        const char* sim = std::getenv("PINDLE_SIM");
        return m_inProcess || (sim && *sim);
    }

    void Bind(PindleFrameHandler handler, void* context) {
        std::lock_guard lock(m_mutex);
        m_inProcess = handler
                          ? std::make_shared<SimBackend>(std::make_shared<InProcessChannel>(handler, context))
                          : nullptr;
        // Dropping every handle makes calls with earlier handles fail, including handles from the
        // hidraw or socket backend.
        m_handles.clear();
        m_search = {};
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Backend> m_inProcess;
    std::map<std::string, std::shared_ptr<Backend>> m_sockets;
    std::shared_ptr<Backend> m_hid;
    std::map<std::uintptr_t, std::shared_ptr<Device>> m_handles;
    std::uintptr_t m_nextHandle = 0x1000;
    Search m_search;
};

// Tries the keys in enumeration order and returns the first one that opens. Both Failed and
// NotOpened move on to the next key, and null comes back only when none opens.
QZ_HANDLE OpenFirst(WORD vendorId, WORD productId, bool shared) {
    auto backend = Transport::Instance().ChooseBackend();
    for (const auto& key : backend->Enumerate(vendorId, productId)) {
        std::unique_ptr<Device> device;
        if (backend->Open(key, shared, device) == OpenResult::Opened)
            return Transport::Instance().Add(std::move(device));
    }
    return nullptr;
}

// The same walk over the vendor-specific face, which only backends offering EnumerateUsb and
// OpenUsb fill.
QZ_HANDLE OpenFirstUsb(WORD vendorId, WORD productId) {
    auto backend = Transport::Instance().ChooseBackend();
    for (const auto& key : backend->EnumerateUsb(vendorId, productId)) {
        std::unique_ptr<Device> device;
        if (backend->OpenUsb(key, device) == OpenResult::Opened)
            return Transport::Instance().Add(std::move(device));
    }
    return nullptr;
}

template <typename F> BOOL WithDevice(QZ_HANDLE handle, F&& f) {
    auto device = Transport::Instance().Find(handle);
    // An unknown handle gives FALSE without running f.
    return device && f(*device) ? TRUE : FALSE;
}

} // namespace
} // namespace pindle

using pindle::Device;
using pindle::OpenResult;
using pindle::Transport;

// Begins a new search that replaces any earlier one.
QUILLON_EXPORT BOOL QZ_FindHidFirstDevice(WORD vendorId, WORD productId, QZ_HANDLE* handle) {
    if (!handle)
        return FALSE;
    *handle = nullptr;
    auto& t = Transport::Instance();
    pindle::Search search;
    search.backend = t.ChooseBackend();
    search.keys = search.backend->Enumerate(vendorId, productId);
    const bool ok = t.OpenFrom(search, handle);
    // The search is stored even on failure, with its index already moved past the key that failed.
    // A following QZ_FindHidNextDevice then tries the next key.
    t.StoreSearch(std::move(search));
    return ok ? TRUE : FALSE;
}

QUILLON_EXPORT BOOL QZ_FindHidNextDevice(QZ_HANDLE* handle) {
    if (!handle)
        return FALSE;
    *handle = nullptr;
    auto& t = Transport::Instance();
    auto search = t.TakeSearch();
    // Writing back the advanced index makes each call move one key further.
    const bool ok = t.OpenFrom(search, handle);
    t.StoreSearch(std::move(search));
    // A device found but not opened ends the search as well: the caller asks for handles.
    return ok && *handle ? TRUE : FALSE;
}

QUILLON_EXPORT BOOL QZ_SetUSBCmd(QZ_HANDLE handle, DWORD length, const BYTE* block) {
    // Command, acknowledgement and feature calls refuse an empty block. Write and Read (below)
    // accept length 0 with a null pointer and pass an empty span on.
    if (!block || length == 0)
        return FALSE;
    return pindle::WithDevice(handle, [&](Device& d) { return d.SetCmd({block, length}); });
}

QUILLON_EXPORT BOOL QZ_GetUSBAck(QZ_HANDLE handle, DWORD length, BYTE* block) {
    if (!block || length == 0)
        return FALSE;
    return pindle::WithDevice(handle, [&](Device& d) { return d.GetAck({block, length}); });
}

QUILLON_EXPORT BOOL QZ_WriteUSB(QZ_HANDLE handle, const BYTE* data, DWORD length) {
    if (!data && length != 0)
        return FALSE;
    return pindle::WithDevice(handle, [&](Device& d) { return d.Write({data, length}); });
}

QUILLON_EXPORT BOOL QZ_ReadUSB(QZ_HANDLE handle, BYTE* buffer, DWORD length) {
    if (!buffer && length != 0)
        return FALSE;
    return pindle::WithDevice(handle, [&](Device& d) { return d.Read({buffer, length}); });
}

QUILLON_EXPORT BOOL QZ_SetFeature(QZ_HANDLE handle, const BYTE* report, DWORD length) {
    if (!report || length == 0)
        return FALSE;
    return pindle::WithDevice(handle, [&](Device& d) { return d.SetFeature({report, length}); });
}

QUILLON_EXPORT BOOL QZ_GetFeature(QZ_HANDLE handle, BYTE* report, DWORD length) {
    if (!report || length == 0)
        return FALSE;
    return pindle::WithDevice(handle, [&](Device& d) { return d.GetFeature({report, length}); });
}

QUILLON_EXPORT QZ_HANDLE QZ_OpenDevice(WORD vendorId, WORD productId) {
    return pindle::OpenFirst(vendorId, productId, false);
}

QUILLON_EXPORT QZ_HANDLE QZ_OpenDeviceI(WORD vendorId, WORD productId) {
    return pindle::OpenFirst(vendorId, productId, true);
}

QUILLON_EXPORT BOOL QZ_CloseDevice(QZ_HANDLE handle) {
    auto device = Transport::Instance().Find(handle);
    if (!device || !device->Close())
        return FALSE;
    // The handle is removed only after the device's Close succeeded, so a failed close leaves the
    // handle usable for another try.
    Transport::Instance().Remove(handle);
    return TRUE;
}

QUILLON_EXPORT BOOL QZ_GetConnectStatus(QZ_HANDLE handle) {
    return pindle::WithDevice(handle, [](Device& d) { return d.Connected(); });
}

QUILLON_EXPORT BOOL QZ_GetDeviceInfo(QZ_HANDLE handle, WORD* vendorId, WORD* productId, WORD* release) {
    if (!vendorId || !productId || !release)
        return FALSE;
    return pindle::WithDevice(handle, [&](Device& d) { return d.Info(*vendorId, *productId, *release); });
}

QUILLON_EXPORT void PindleTest_BindFrameHandler(PindleFrameHandler handler, void* context) {
    Transport::Instance().Bind(handler, context);
}

QUILLON_EXPORT BOOL QZ_GetReportLengths(QZ_HANDLE handle, WORD* inputLength, WORD* outputLength) {
    if (!inputLength || !outputLength)
        return FALSE;
    return pindle::WithDevice(handle,
                              [&](Device& d) { return d.ReportLengths(*inputLength, *outputLength); });
}

QUILLON_EXPORT int QZ_ReportSlice(QZ_HANDLE handle, BOOL write, BYTE* report, DWORD length, DWORD sliceMs,
                                  DWORD* waitedMs) {
    DWORD waited = 0;
    int result = -1;
    // Bad arguments or an unknown handle return -1 with *waitedMs set to 0.
    if (report && length != 0)
        if (auto device = Transport::Instance().Find(handle))
            result = device->ReportSlice(write != FALSE, {report, length}, sliceMs, waited);
    if (waitedMs)
        *waitedMs = waited;
    return result;
}

QUILLON_EXPORT BOOL QZ_IsSimulated() {
    return Transport::Instance().Simulated() ? TRUE : FALSE;
}

QUILLON_EXPORT QZ_HANDLE QZ_OpenUsbDevice(WORD vendorId, WORD productId) {
    return pindle::OpenFirstUsb(vendorId, productId);
}

QUILLON_EXPORT int QZ_UsbControl(QZ_HANDLE handle, BYTE requestType, BYTE request, BYTE* data, DWORD length) {
    // Control and Bulk return -1, not FALSE, on bad arguments or an unknown handle, matching their
    // byte-count results.
    if (!data && length != 0)
        return -1;
    auto device = Transport::Instance().Find(handle);
    return device ? device->Control(requestType, request, {data, length}) : -1;
}

QUILLON_EXPORT int QZ_UsbBulk(QZ_HANDLE handle, BYTE endpoint, BYTE* data, DWORD length) {
    if (!data && length != 0)
        return -1;
    auto device = Transport::Instance().Find(handle);
    return device ? device->Bulk(endpoint, {data, length}) : -1;
}
