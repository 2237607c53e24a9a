// A handle is a key into this process's transport table: it means nothing to
// another process. So each process keeps its own handle and open count and
// closes its handle when its own count reaches 0; the shared section only
// counts the opens of every process (under Mutex_For_ShareMemory).
#include "caddis/usbice/Link.h"

#include "caddis/Library.h"
#include "caddis/usbice/UsbIceProtocol.h"
#include "common/ByteOrder.h"
#include "pindle/Pindle.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

namespace caddis::usbice_link {

namespace {

// Pause before the single retry of a failed send.
constexpr DWORD kRetryPauseMs = 100;

// Per-process link state. The mutex is recursive because ReadSpace and WriteSpace hold it while
// calling Send and ReadData, and Connect holds it while calling DisconnectLocked, all of which
// lock it again.
struct Local {
    std::recursive_mutex mutex;
    QZ_HANDLE handle = nullptr;
    // Connect calls not yet matched by Disconnect; the handle is closed when this reaches 0.
    int opens = 0;
};

// A function-local static, built on first use and shared by every thread of the process.
Local& L() {
    static Local local;
    return local;
}

// Adds `delta` to the count of opens of every process.
void CountShared(int delta, DWORD handleValue) {
    // Does nothing if the process is not attached or the lock fails. The total never goes below 0;
    // an open records this handle's value, and the value is cleared once the total reaches 0.
    ProcessState* s = Attached();
    if (!s)
        return;
    if (s->section->Lock(NamedMutex::ShareMemory, 0xFFFFFFFFu) == LockResult::Failed)
        return;
    auto& d = s->section->Data();
    d.usbEmulatorOpens = std::max(0, d.usbEmulatorOpens + delta);
    if (delta > 0)
        d.usbEmulatorHandle = handleValue;
    else if (d.usbEmulatorOpens == 0)
        d.usbEmulatorHandle = 0;
    s->section->Unlock(NamedMutex::ShareMemory);
}

DWORD ValueOf(QZ_HANDLE h) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(h));
}

// The caller holds the mutex. Returns 0 when there is no handle, and clears the handle even if the
// close fails.
int CloseLocked() {
    Local& l = L();
    if (!l.handle)
        return 0;
    const BOOL closed = QZ_CloseDevice(l.handle);
    l.handle = nullptr;
    return closed ? 1 : 0;
}

// With no opens left it changes nothing and answers 1.
int DisconnectLocked() {
    Local& l = L();
    if (l.opens <= 0)
        return 1;
    --l.opens;
    CountShared(-1, 0);
    return l.opens == 0 ? CloseLocked() : 1;
}

// Layout: code, space, the 32-bit address low byte first at 2, and the 16-bit length at 6.
std::array<BYTE, ::usbice::kCommandSize> SpaceCommand(BYTE code, int space, DWORD address, DWORD length) {
    std::array<BYTE, ::usbice::kCommandSize> c{code, static_cast<BYTE>(space)};
    quillon::PutLe32(c.data() + 2, address);
    quillon::PutLe16(c.data() + 6, static_cast<WORD>(length));
    return c;
}

} // namespace

int Connect() {
    std::lock_guard lock(L().mutex);
    Local& l = L();
    // A held handle first drops one open. If that was the last one the handle closes and a fresh
    // one is opened; otherwise the count goes back up on the same handle.
    if (l.handle)
        DisconnectLocked();
    if (!l.handle) {
        l.handle = QZ_OpenDevice(::usbice::kVendorId, ::usbice::kProductId);
        if (l.handle) {
            ++l.opens;
            CountShared(1, ValueOf(l.handle));
        }
    } else {
        ++l.opens; // another open of the handle still held
        CountShared(1, ValueOf(l.handle));
    }
    return l.handle ? 1 : 0;
}

int Connected() {
    std::lock_guard lock(L().mutex);
    return L().handle ? 1 : 0;
}

int Disconnect() {
    std::lock_guard lock(L().mutex);
    return DisconnectLocked();
}

int Close() {
    std::lock_guard lock(L().mutex);
    return CloseLocked();
}

DWORD HandleValue() {
    std::lock_guard lock(L().mutex);
    return ValueOf(L().handle);
}

bool DeviceInfo(WORD& vendorId, WORD& productId, WORD& release) {
    std::lock_guard lock(L().mutex);
    return L().handle && QZ_GetDeviceInfo(L().handle, &vendorId, &productId, &release);
}

bool Send(std::span<const BYTE> block) {
    std::lock_guard lock(L().mutex);
    const auto size = static_cast<DWORD>(block.size());
    if (!L().handle)
        return false;
    if (QZ_SetUSBCmd(L().handle, size, block.data()))
        return true;
    // The second attempt decides the result; there is no further retry.
    Sleep(kRetryPauseMs);
    return QZ_SetUSBCmd(L().handle, size, block.data()) != 0;
}

bool Ack(std::span<BYTE> reply) {
    std::lock_guard lock(L().mutex);
    return L().handle && QZ_GetUSBAck(L().handle, static_cast<DWORD>(reply.size()), reply.data());
}

bool ReadData(std::span<BYTE> buffer) {
    std::lock_guard lock(L().mutex);
    return L().handle && QZ_ReadUSB(L().handle, buffer.data(), static_cast<DWORD>(buffer.size()));
}

bool WriteData(std::span<const BYTE> data) {
    std::lock_guard lock(L().mutex);
    return L().handle && QZ_WriteUSB(L().handle, data.data(), static_cast<DWORD>(data.size()));
}

bool ReadSpace(int space, DWORD address, std::span<BYTE> buffer) {
    std::lock_guard lock(L().mutex);
    std::size_t done = 0;
    do {
        // Data moves in pieces of at most kMaxPiece bytes, each a command followed by its
        // transfer, with the address advancing by the bytes done. An empty buffer still runs once
        // with length 0. The mutex is held across all pieces, so another thread's exchange cannot
        // interleave.
        const auto piece =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, ::usbice::kMaxPiece));
        if (!Send(SpaceCommand(::usbice::kReadSpace, space, address + static_cast<DWORD>(done), piece)) ||
            !ReadData(buffer.subspan(done, piece)))
            return false;
        done += piece;
    } while (done < buffer.size());
    return true;
}

bool WriteSpace(int space, DWORD address, std::span<const BYTE> data) {
    std::lock_guard lock(L().mutex);
    std::size_t done = 0;
    do {
        // Same piece loop as ReadSpace, with the data sent after each write command.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, ::usbice::kMaxPiece));
        if (!Send(SpaceCommand(::usbice::kWriteSpace, space, address + static_cast<DWORD>(done), piece)) ||
            !WriteData(data.subspan(done, piece)))
            return false;
        done += piece;
    } while (done < data.size());
    return true;
}

} // namespace caddis::usbice_link
