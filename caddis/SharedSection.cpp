/*
 * Maps a per-user file as the SharedData section that every Caddis process shares. The first
 * opener sizes and initialises it; later openers check its size, magic, layout and recorded size
 * before joining. The first opener is the one whose non-blocking exclusive flock succeeds. Each
 * process then keeps a shared flock on a duplicated descriptor until its SharedSection is
 * destroyed. Robust process-shared mutexes guard the section. A separate field mutex guards the
 * port type and mode text. The owner table records handle, pid and start time, so owners whose
 * processes have ended can be pruned.
 */
#include "caddis/SharedSection.h"

#include "caddis/ProcessIdentity.h"
#include "platform/runtime_dir.h"
#include "platform/winmsg_wire.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caddis {

namespace {

constexpr DWORD kInfinite = 0xFFFFFFFF;
constexpr const char* kSectionFile = "caddis-shared";
constexpr const char* kInitLockFile = "caddis-init.lock";

// Process-shared because the mutex lives in mapped memory. Robust so that when a holder dies, the
// next lock gets EOWNERDEAD instead of blocking forever.
bool InitMutex(pthread_mutex_t& m, int type) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    const bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_settype(&attr, type) == 0 && pthread_mutex_init(&m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

bool Initialise(SharedData& d) {
    std::memset(&d, 0, sizeof d);
    // The shareMemory mutex is recursive, so a thread may take it again. The other two are
    // error-checking. If any of them fails, the section is refused.
    if (!InitMutex(d.shareMemory, PTHREAD_MUTEX_RECURSIVE) ||
        !InitMutex(d.openDevice, PTHREAD_MUTEX_ERRORCHECK) || !InitMutex(d.fields, PTHREAD_MUTEX_ERRORCHECK))
        return false;
    // The memset has already zeroed the buffer, so copying at most size-1 bytes leaves it
    // terminated.
    std::strncpy(d.execMode, kInitialExecMode, sizeof d.execMode - 1);
    d.header.layout = kSectionLayout;
    d.header.size = sizeof(SharedData);
    // The magic goes last: a section is whole once it carries it.
    __atomic_store_n(&d.header.magic, kSectionMagic, __ATOMIC_RELEASE);
    return true;
}

bool LockFile(int fd, int operation) {
    // Retries only when a signal interrupted the wait.
    while (::flock(fd, operation) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// The short lock of the port type and mode text is never held across a call out.
class FieldLock {
public:
    explicit FieldLock(pthread_mutex_t& m) : m_mutex(m) {
        // EOWNERDEAD means the previous holder died. Marking the mutex consistent lets later locks
        // succeed, and the plain fields are taken as they stand.
        if (pthread_mutex_lock(&m_mutex) == EOWNERDEAD)
            pthread_mutex_consistent(&m_mutex);
    }
    ~FieldLock() { pthread_mutex_unlock(&m_mutex); }
    FieldLock(const FieldLock&) = delete;
    FieldLock& operator=(const FieldLock&) = delete;

private:
    pthread_mutex_t& m_mutex;
};

} // namespace

std::unique_ptr<SharedSection> SharedSection::Open(std::string& error) {
    const auto dir = platform::detail::RuntimeDir();
    if (!dir) {
        error = "no private runtime folder for this user";
        return nullptr;
    }
    return OpenIn(*dir, error);
}

std::unique_ptr<SharedSection> SharedSection::OpenIn(const std::filesystem::path& folder,
                                                     std::string& error) {
    using platform::detail::Fd;
    const auto fail = [&](const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return nullptr;
    };
    // Holding the init lock serialises the first-or-join decision among processes opening at the
    // same moment. It is released when `init` closes at return. O_NOFOLLOW refuses a symbolic link
    // as the last path component.
    Fd init(::open((folder / kInitLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!init.Valid())
        return fail("init lock");
    Fd file(::open((folder / kSectionFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.Valid())
        return fail("shared section");
    struct stat st {};
    // Joins only a regular file owned by this user.
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return fail("shared section is not a file of this user");
    if (!LockFile(init.Get(), LOCK_EX))
        return fail("init lock");
    // Nobody else holds the section: start it afresh. Otherwise join it as it is.
    const bool first = ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0;
    if (first && ::ftruncate(file.Get(), sizeof(SharedData)) != 0)
        return fail("shared section size");
    // A joiner requires the file size to match this build's SharedData before mapping it.
    if (!first && (::fstat(file.Get(), &st) != 0 || st.st_size != static_cast<off_t>(sizeof(SharedData)))) {
        error = "shared section in use by another build";
        return nullptr;
    }
    void* map = ::mmap(nullptr, sizeof(SharedData), PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (map == MAP_FAILED)
        return fail("mapping the shared section");
    auto section = std::unique_ptr<SharedSection>(new SharedSection);
    section->m_data = static_cast<SharedData*>(map);
    auto& h = section->m_data->header;
    // Initialise zeroes the whole mapping first, so stale contents left from an earlier run do not
    // matter.
    if (first && !Initialise(*section->m_data)) {
        error = "process-shared mutexes not available";
        return nullptr;
    }
    // Under the init lock a joiner sees either a finished section or one from a different build,
    // never a half-built one.
    if (!first && (h.magic != kSectionMagic || h.layout != kSectionLayout || h.size != sizeof(SharedData))) {
        error = "shared section in use by another build";
        return nullptr;
    }
    // On this descriptor the exclusive lock, if held, becomes shared. flock locks belong to the
    // open file description, so the dup keeps the hold after `file` closes at return.
    if (!LockFile(file.Get(), LOCK_SH))
        return fail("alive lock");
    section->m_fd = ::dup(file.Get());
    if (section->m_fd < 0)
        return fail("alive lock");
    return section;
}

SharedSection::~SharedSection() {
    if (m_data)
        ::munmap(m_data, sizeof(SharedData));
    if (m_fd >= 0)
        ::close(m_fd); // ends this process's hold of the section
}

pthread_mutex_t* SharedSection::MutexOf(NamedMutex which) {
    // Any value other than ShareMemory selects openDevice.
    return which == NamedMutex::ShareMemory ? &m_data->shareMemory : &m_data->openDevice;
}

LockResult SharedSection::Lock(NamedMutex which, DWORD timeoutMs) {
    pthread_mutex_t* m = MutexOf(which);
    int rc = 0;
    // kInfinite waits indefinitely, 0 tries once, and any other value waits until a monotonic
    // deadline. For example, 2500 ms adds 2 s and 500000000 ns. If tv_nsec was 700000000, the sum
    // of 1200000000 carries one second.
    if (timeoutMs == kInfinite) {
        rc = pthread_mutex_lock(m);
    } else if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(m);
    } else {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        rc = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline);
    }
    if (rc == 0)
        return LockResult::Obtained;
    // A timeout or busy mutex returns Failed. A recovered lock tells the caller the shared data
    // may be half updated.
    if (rc == EOWNERDEAD) {
        // The holder died while it held the lock; this thread holds it now.
        pthread_mutex_consistent(m);
        return LockResult::Recovered;
    }
    return LockResult::Failed;
}

bool SharedSection::Unlock(NamedMutex which) {
    return pthread_mutex_unlock(MutexOf(which)) == 0;
}

void SharedSection::SetPortType(INT type) {
    FieldLock lock(m_data->fields);
    m_data->portType = type;
}

INT SharedSection::PortType() {
    FieldLock lock(m_data->fields);
    return m_data->portType;
}

void SharedSection::SetExecMode(std::string_view mode) {
    FieldLock lock(m_data->fields);
    // Truncates to kExecModeSize-1 bytes and zero-fills the rest, so the text is always
    // terminated.
    const std::size_t n = std::min(mode.size(), kExecModeSize - 1);
    std::memcpy(m_data->execMode, mode.data(), n);
    std::memset(m_data->execMode + n, 0, kExecModeSize - n);
}

std::string SharedSection::ExecMode() {
    FieldLock lock(m_data->fields);
    // strnlen bounds the read to the buffer.
    return std::string(m_data->execMode, strnlen(m_data->execMode, kExecModeSize));
}

bool SharedSection::AddOwner(DWORD handle, pid_t pid) {
    auto& d = *m_data;
    // Refuses when the table is full or the count is out of range. The start time is recorded so
    // that a later process reusing the pid is not taken for this owner.
    if (d.ownerCount < 0 || d.ownerCount >= kMaxOwners)
        return false;
    d.owners[d.ownerCount] = {handle, static_cast<DWORD>(pid)};
    d.ownerStart[d.ownerCount] = ProcessStartTime(pid);
    ++d.ownerCount;
    return true;
}

void SharedSection::RemoveAt(int index) {
    auto& d = *m_data;
    // Shifting later entries down keeps the table packed and in order. The freed last slot is then
    // cleared.
    for (int i = index; i + 1 < d.ownerCount; ++i) {
        d.owners[i] = d.owners[i + 1];
        d.ownerStart[i] = d.ownerStart[i + 1];
    }
    --d.ownerCount;
    d.owners[d.ownerCount] = {};
    d.ownerStart[d.ownerCount] = 0;
}

bool SharedSection::RemoveOwner(DWORD handle, pid_t pid) {
    auto& d = *m_data;
    // Only the first matching pair is removed. The kMaxOwners bound keeps a corrupt count from
    // running past the table.
    for (int i = 0; i < d.ownerCount && i < kMaxOwners; ++i)
        if (d.owners[i].pid == static_cast<DWORD>(pid) && d.owners[i].handle == handle) {
            RemoveAt(i);
            return true;
        }
    return false;
}

int SharedSection::PruneDeadOwners() {
    auto& d = *m_data;
    if (d.ownerCount < 0 || d.ownerCount > kMaxOwners)
        d.ownerCount = 0; // a count no process could have written: nothing in the table is trusted
    int dropped = 0;
    for (int i = 0; i < d.ownerCount;) {
        // An owner stays only if its pid exists with the same start time. A pid reused by a new
        // process, or a zombie, is dropped.
        if (ProcessAlive(static_cast<pid_t>(d.owners[i].pid), d.ownerStart[i])) {
            ++i;
        } else {
            RemoveAt(i);
            ++dropped;
        }
    }
    // The adapter ids are cleared only when pruning leaves no owners at all.
    ClearIdsWhenUnowned();
    return dropped;
}

void SharedSection::ClearIdsWhenUnowned() {
    if (m_data->ownerCount == 0) {
        m_data->adapterVid = 0;
        m_data->adapterPid = 0;
    }
}

} // namespace caddis
