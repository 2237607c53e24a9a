// Finding the writers, choosing the current one, and numbering them by the IDs
// a production line lists in WriterSetting.ini, so that the same physical writer
// always answers to the same number.
#include "writer/pranvel/core/Link.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace pranvel {

using namespace writer;

namespace {

struct Model {
    WORD productId;
    int code;
};

// Searched in this order; the first product id present decides the model.
constexpr Model kModels[] = {
    {pindle::kPidWriter8009, kModel8009}, {pindle::kPidWriter8007, kModel8007},
    {pindle::kPidWriter8023, kModel8023}, {pindle::kPidWriter8043, kModel8043},
    {pindle::kPidWriter8044, kModel8043},
};

constexpr DWORD kSettingValueSize = 100;
constexpr const char* kSettingFileName = "WriterSetting.ini";
constexpr const char* kSettingSection = "Setting";

std::string ReadSetting(const std::filesystem::path& file, const std::string& key) {
    char value[kSettingValueSize] = {};
    GetPrivateProfileString(kSettingSection, key, "0", value, kSettingValueSize, file);
    return value;
}

// The folder of the program that runs this process: a production line keeps its
// numbering beside its own program, which need not lie beside these libraries.
std::filesystem::path HostProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? platform::ProgramFolder() : exe.parent_path();
}

// A folder whose modification time lies this close to now may change again within
// the same tick of the file system's clock, unseen: its listing is not kept.
constexpr std::int64_t kSettledNs = 1'000'000'000;

std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The last lookup, and the folder's identity and modification time when it was made:
// adding, removing or renaming the file changes that time.
struct SettingLookup {
    std::mutex lock;
    std::filesystem::path folder;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modifiedNs = -1;
    std::filesystem::path file;
};

SettingLookup& LastLookup() {
    static SettingLookup last;
    return last;
}

} // namespace

std::filesystem::path Link::SettingFileIn(const std::filesystem::path& folder) {
    struct stat st {};
    const bool known = ::stat(folder.c_str(), &st) == 0;
    SettingLookup& last = LastLookup();
    std::lock_guard guard(last.lock);
    if (known && last.modifiedNs == Ns(st.st_mtim) && last.device == st.st_dev && last.inode == st.st_ino &&
        last.folder.native() == folder.native())
        return last.file;
    std::filesystem::path file =
        platform::FindFileNoCase(folder, kSettingFileName).value_or(folder / kSettingFileName);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = known && Ns(now) - Ns(st.st_mtim) >= kSettledNs;
    last.folder = settled ? folder : std::filesystem::path();
    last.device = st.st_dev;
    last.inode = st.st_ino;
    last.modifiedNs = settled ? Ns(st.st_mtim) : -1;
    last.file = file;
    return file;
}

std::filesystem::path Link::SettingFile() const {
    if (m_settingFile)
        return *m_settingFile;
    return SettingFileIn(HostProgramFolder());
}

int Link::ConnectToWriter() {
    // Whatever the last connection left open is closed first, so no handle leaks into
    // the new table.
    if (std::any_of(m_table.begin(), m_table.end(), [](Handle h) { return h != nullptr; }) ||
        m_current != nullptr)
        DisConnectWriter();
    m_table.fill(nullptr);
    m_count = 0;
    m_currentIndex = 0;
    m_current = nullptr;

    for (const Model& model : kModels) {
        Handle first = nullptr;
        const auto start = std::chrono::steady_clock::now();
        if (!m_transport.FindFirst(pindle::kVendorId, model.productId, first)) {
            // A search the bus let run out of time is one no other search gets an answer
            // to either: the connection costs one time limit, not one per product id.
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kSlowFailureMs)) {
                NoteFailure(UsbFailure::NoAnswer);
                return kModelNone;
            }
            continue;
        }
        if (first == nullptr) {
            // Found but not opened. The 0x8023 model shares its bus with the newer
            // ones, so the search goes on for those.
            if (model.productId == pindle::kPidWriter8023)
                continue;
            return kModelNone;
        }
        m_table[0] = first;
        m_current = first;
        m_count = 1;
        while (m_count < kMaxWriters) {
            Handle next = nullptr;
            if (!m_transport.FindNext(next) || next == nullptr)
                break;
            m_table[static_cast<std::size_t>(m_count++)] = next;
        }
        return model.code;
    }
    return kModelNone;
}

int Link::DisConnectWriter() {
    for (Handle& h : m_table) {
        if (h != nullptr && m_transport.Close(h))
            h = nullptr;
    }
    m_current = nullptr;
    return kOk;
}

int Link::SelectWriter(int writer) {
    if (writer < 1 || writer > m_count)
        return kUsbError;
    m_currentIndex = writer - 1;
    m_current = m_table[static_cast<std::size_t>(m_currentIndex)];
    return kOk;
}

int Link::AdjustWriter() {
    const std::filesystem::path file = SettingFile();
    const long listed = std::strtol(ReadSetting(file, "count").c_str(), nullptr, 10);
    if (listed <= 0)
        return 0;

    // Only the first `writer count` numbers can be claimed, so no more IDs are read.
    const int matchable = static_cast<int>(std::min<long>(listed, m_count));
    std::vector<std::string> ids;
    for (int i = 1; i <= matchable; ++i)
        ids.push_back(ReadSetting(file, "Writer" + std::to_string(i)));

    const auto found = m_table;
    std::array<BYTE, writerinfo::kSize> info{};
    for (int k = 0; k < m_count; ++k) {
        const Handle handle = found[static_cast<std::size_t>(k)];
        if (handle == nullptr)
            continue;
        m_current = handle;
        // A writer whose information cannot be read has no ID: it must not inherit the
        // previous writer's.
        info.fill(0);
        if (Upload(DATA_TYPE_WRITER_INFORMATION, static_cast<DWORD>(info.size()), info.data(), 0) != kOk)
            continue;
        const std::string id = WriterIdText(&info[writerinfo::kId]).data();
        for (int i = 0; i < matchable; ++i) {
            if (strcasecmp(id.c_str(), ids[static_cast<std::size_t>(i)].c_str()) != 0)
                continue;
            // Swap rather than overwrite: every writer keeps exactly one number.
            auto at = std::find(m_table.begin(), m_table.begin() + m_count, handle);
            if (at != m_table.begin() + m_count)
                std::swap(*at, m_table[static_cast<std::size_t>(i)]);
            break;
        }
    }
    // Commands go to the writer the current number names, not to the last one asked.
    m_current = m_table[static_cast<std::size_t>(m_currentIndex)];
    return 1;
}

} // namespace pranvel
