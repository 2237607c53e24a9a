#include "writer/brisalt/core/BrisaltApp.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The log is a Windows text file: every line ends in CR LF.
void AppendLine(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
}

std::filesystem::path DefaultLogPath() {
    std::error_code ec;
    std::filesystem::path folder = platform::LocalAppDataFolder() / "Orvane" / "Quillon";
    std::filesystem::create_directories(folder, ec); // a missing folder only loses entries
    return folder / "UsbCmdLog.TXT";
}

// Closes its descriptor (and so drops the lock) on every path.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

int OpenForAppend(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a full disk loses the rest of the entry
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

LogTime LogTime::Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return LogTime{tm.tm_year + 1900,
                   tm.tm_mon + 1,
                   tm.tm_mday,
                   tm.tm_hour,
                   tm.tm_min,
                   tm.tm_sec,
                   static_cast<int>(ts.tv_nsec / 1'000'000)};
}

std::string FormatLogEntry(const LogTime& t, bool isResult, std::string_view name, std::string_view text,
                           DWORD result, const BYTE* data, DWORD dataLen) {
    const bool hasData = data != nullptr && dataLen > 0;
    std::string entry;
    entry.reserve(128 + (hasData ? dataLen * 3 + dataLen / 16 * 4 : 0));
    char line[160];
    std::snprintf(line, sizeof line, "# Time: %d/%d/%d %d:%d:%d:%d\n", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    AppendLine(entry, line);
    if (!isResult) {
        AppendLine(entry, "- Command Name: ");
        AppendLine(entry, name);
        AppendLine(entry, "\n");
        if (!text.empty() || hasData) {
            AppendLine(entry, "- Command Parameter\n");
            AppendLine(entry, text);
        }
    } else {
        AppendLine(entry, "  ");
        AppendLine(entry, name);
        std::snprintf(line, sizeof line, " Return: %XH\n", static_cast<unsigned>(result));
        AppendLine(entry, line);
        if (!text.empty()) {
            AppendLine(entry, "  Other Return Value:\n");
            AppendLine(entry, text);
        }
    }
    if (hasData) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        entry += "  Data:";
        for (DWORD i = 0; i < dataLen; ++i) {
            if (i % 16 == 0)
                entry += "\r\n  ";
            entry += kHex[data[i] >> 4];
            entry += kHex[data[i] & 0x0F];
            entry += ' ';
        }
    }
    AppendLine(entry, "\n\n");
    return entry;
}

CBrisaltApp::CBrisaltApp() : CBrisaltApp(DefaultLogPath()) {}

CBrisaltApp::CBrisaltApp(std::filesystem::path logFile, std::uint64_t maxSize)
    : m_strLogPath(std::move(logFile)), m_maxSize(maxSize) {}

int CBrisaltApp::WriteLog(bool isResult, std::string_view name, std::string_view text, DWORD result,
                          const BYTE* data, DWORD dataLen) {
    if (!m_bLogEnabled)
        return 1;
    const std::string entry = FormatLogEntry(LogTime::Now(), isResult, name, text, result, data, dataLen);

    std::lock_guard guard(m_lock);
    Fd fd(OpenForAppend(m_strLogPath));
    // Another process may delete the file between our open and our lock; the entry
    // must then go to the file that now carries the name. A few rounds settle it.
    for (int round = 0; fd.get() >= 0 && round < 4; ++round) {
        if (::flock(fd.get(), LOCK_EX) != 0)
            break; // unlockable (unusual file system): write unlocked rather than lose the entry
        struct stat mine {
        }, named{};
        if (::fstat(fd.get(), &mine) != 0)
            break;
        const bool stillNamed = ::stat(m_strLogPath.c_str(), &named) == 0 && named.st_ino == mine.st_ino &&
                                named.st_dev == mine.st_dev;
        if (stillNamed && static_cast<std::uint64_t>(mine.st_size) <= m_maxSize)
            break;
        if (stillNamed)
            ::unlink(m_strLogPath.c_str()); // over the limit: start a new file
        fd.reset(OpenForAppend(m_strLogPath));
    }
    if (fd.get() < 0)
        return 0;
    WriteAll(fd.get(), entry);
    return 1;
}
