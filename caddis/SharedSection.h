// The state that every process with Caddis loaded shares: one fixed record in a
// file of the user's runtime folder, mapped MAP_SHARED, with the named mutexes
// inside it as robust process-shared mutexes. The first process to attach (no
// other holds the section's "alive" lock) sets it to its initial values; a
// process keeps a shared hold of that lock for as long as it has the section,
// and the kernel drops the hold of a process that dies, so a crash never keeps
// stale state alive for the next start.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace caddis {

inline constexpr std::uint32_t kSectionMagic = 0x53444143; // "CADS"
inline constexpr std::uint32_t kSectionLayout = 1;
inline constexpr int kMaxOwners = 19;
inline constexpr std::size_t kExecModeSize = 256;
inline constexpr std::size_t kAdapterAreaSize = 1024;
inline constexpr const char* kInitialExecMode = "QZ19B0";

struct OwnerEntry {
    DWORD handle; // the handle value in the owning process: meaningful only there
    DWORD pid;
};

struct SectionHeader {
    std::uint32_t magic;
    std::uint32_t layout;
    std::uint32_t size; // sizeof(SharedData) of the build that made the section
    std::uint32_t reserved;
};

// The fields of the shared state, in their fixed order and widths.
struct SharedData {
    SectionHeader header;
    pthread_mutex_t shareMemory; // Mutex_For_ShareMemory: the adapter fields and every adapter exchange
    pthread_mutex_t openDevice;  // MutexToOpenDevice: one FTDI transaction from open to close
    pthread_mutex_t fields;      // a short lock of the port type and the mode text

    INT portType;
    char execMode[kExecModeSize];
    BYTE lcd[4];
    WORD adapterVid;
    WORD adapterPid;
    INT cacheValid;
    INT ownerCount;
    OwnerEntry owners[kMaxOwners];
    BYTE cache[kAdapterAreaSize];
    DWORD usbEmulatorHandle;
    INT usbEmulatorOpens;

    // Beside the owner table: when each owner started, so a reused id is never
    // taken for a live owner.
    std::uint64_t ownerStart[kMaxOwners];
};

enum class NamedMutex { ShareMemory, OpenDevice };

enum class LockResult {
    Failed,    // not obtained within the time-out
    Obtained,  //
    Recovered, // obtained from a holder that died: the state it guarded may be half changed
};

class SharedSection {
public:
    // Maps the section in the user's runtime folder; nothing, with a reason, when
    // it cannot be made or belongs to an incompatible build still in use.
    static std::unique_ptr<SharedSection> Open(std::string& error);
    // The same in `folder` (tests).
    static std::unique_ptr<SharedSection> OpenIn(const std::filesystem::path& folder, std::string& error);
    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    SharedData& Data() { return *m_data; }

    // Waits up to `timeoutMs` (0xFFFFFFFF: without limit; 0: not at all).
    LockResult Lock(NamedMutex which, DWORD timeoutMs);
    bool Unlock(NamedMutex which);

    // The last writer wins; a reader never sees half a text.
    void SetPortType(INT type);
    INT PortType();
    void SetExecMode(std::string_view mode);
    std::string ExecMode();

    // Owner table; call with Mutex_For_ShareMemory held.
    bool AddOwner(DWORD handle, pid_t pid);
    // Removes this process's entry with this handle; false when there is none.
    bool RemoveOwner(DWORD handle, pid_t pid);
    // Drops the entries of processes that ended; the number dropped.
    int PruneDeadOwners();
    // Clears the shared ids once nobody holds the adapter.
    void ClearIdsWhenUnowned();

private:
    SharedSection() = default;
    pthread_mutex_t* MutexOf(NamedMutex which);
    void RemoveAt(int index);

    SharedData* m_data = nullptr;
    int m_fd = -1; // the section file; holds the shared "alive" lock
};

} // namespace caddis
