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
    m_ids.clear();
    m_absentIds = {};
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
    // A handle closed may come back with another writer behind it.
    m_ids.clear();
    return kOk;
}

int Link::SelectWriter(int writer) {
    if (writer < 1 || writer > m_count || !AbsentWriterId(writer).empty())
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

    // The IDs that claim numbers 1..8; a key the file lacks reads "0" and claims none.
    const int numbers = static_cast<int>(std::min<long>(listed, kMaxWriters));
    std::array<std::string, kMaxWriters> claims{};
    for (int i = 0; i < numbers; ++i) {
        std::string id = ReadSetting(file, "Writer" + std::to_string(i + 1));
        if (id != "0")
            claims[static_cast<std::size_t>(i)] = std::move(id);
    }

    std::array<Handle, kMaxWriters> table{};
    std::vector<Handle> unlisted;
    for (int k = 0; k < m_count; ++k) {
        const Handle handle = m_table[static_cast<std::size_t>(k)];
        if (handle == nullptr)
            continue;
        // A writer whose information cannot be read has no ID: it must not inherit the
        // previous writer's.
        const std::string id = ReadId(handle);
        // An ID listed twice is matched at its first number only.
        const auto claim = std::find_if(claims.begin(), claims.end(), [&](const std::string& c) {
            return !id.empty() && strcasecmp(c.c_str(), id.c_str()) == 0;
        });
        if (claim != claims.end() && table[static_cast<std::size_t>(claim - claims.begin())] == nullptr)
            table[static_cast<std::size_t>(claim - claims.begin())] = handle;
        else
            unlisted.push_back(handle);
    }

    // A listed number whose writer is absent stays empty: a production line that
    // addresses it must not reach another writer. Unlisted writers take the numbers
    // nobody claims, in the order they were found.
    m_absentIds = {};
    int count = 0;
    auto next = unlisted.begin();
    for (int i = 0; i < kMaxWriters; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (!claims[at].empty()) {
            if (table[at] == nullptr)
                m_absentIds[at] = claims[at];
            count = i + 1;
        } else if (next != unlisted.end()) {
            table[at] = *next++;
            count = i + 1;
        }
    }
    // No number is left for these: they are closed rather than left open unreachable.
    for (; next != unlisted.end(); ++next) {
        ForgetId(*next);
        m_transport.Close(*next);
    }
    m_table = table;
    m_count = count;

    // Commands go to the writer the current number names, not to the last one asked;
    // when that number has none, to the first number that has one.
    if (m_currentIndex >= m_count || m_table[static_cast<std::size_t>(m_currentIndex)] == nullptr) {
        const auto present =
            std::find_if(m_table.begin(), m_table.begin() + m_count, [](Handle h) { return h != nullptr; });
        m_currentIndex =
            present == m_table.begin() + m_count ? 0 : static_cast<int>(present - m_table.begin());
    }
    m_current = m_table[static_cast<std::size_t>(m_currentIndex)];
    return 1;
}

std::string Link::ReadId(Handle handle) {
    const auto known =
        std::find_if(m_ids.begin(), m_ids.end(), [&](const auto& e) { return e.first == handle; });
    if (known != m_ids.end())
        return known->second;
    const Handle current = m_current;
    m_current = handle;
    std::array<BYTE, writerinfo::kSize> info{};
    std::string id;
    if (Upload(DATA_TYPE_WRITER_INFORMATION, static_cast<DWORD>(info.size()), info.data(), 0) == kOk)
        id = WriterIdText(&info[writerinfo::kId]).data();
    m_current = current;
    // An unreadable ID is asked again next time: the writer may answer then.
    if (!id.empty())
        m_ids.emplace_back(handle, id);
    return id;
}

void Link::ForgetId(Handle handle) {
    std::erase_if(m_ids, [&](const auto& e) { return e.first == handle; });
}

std::string Link::WriterId(int writer) {
    if (writer < 0 || writer > m_count)
        return {};
    const Handle handle = writer == 0 ? m_current : m_table[static_cast<std::size_t>(writer - 1)];
    return handle == nullptr ? std::string() : ReadId(handle);
}

const std::string& Link::AbsentWriterId(int writer) const {
    static const std::string none;
    if (writer < 1 || writer > kMaxWriters)
        return none;
    return m_absentIds[static_cast<std::size_t>(writer - 1)];
}

} // namespace pranvel
