// The library's application object: it owns the USB command log, UsbCmdLog.TXT
// in the user's local application data folder. Several processes (the main
// program, the console command line, an outside host) append to the same file,
// so each entry is appended whole under an advisory file lock, which also covers
// the size check and the deletion. The file stays open between entries, and a
// transfer's data dump is streamed to it rather than built in memory.
#pragma once

#include "platform/unique_fd.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A log above this size is deleted before the next entry.
inline constexpr std::uint64_t kMaxLogSize = 104'857'600;

// The local time written at the head of each entry.
struct LogTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    static LogTime Now();
};

// One entry of the log, exactly as it is written (each "\n" stands for CR LF).
// `text` is the parameter text of a request, or the other-return text of a result.
std::string FormatLogEntry(const LogTime& time, bool isResult, std::string_view name, std::string_view text,
                           DWORD result, const BYTE* data, DWORD dataLen);

class CBrisaltApp {
public:
    // The log file in "<local application data>/Orvane/Quillon", folders created on demand.
    CBrisaltApp();
    // `maxSize` is the limit above which the file is started afresh.
    explicit CBrisaltApp(std::filesystem::path logFile, std::uint64_t maxSize = kMaxLogSize);
    ~CBrisaltApp();
    CBrisaltApp(const CBrisaltApp&) = delete;
    CBrisaltApp& operator=(const CBrisaltApp&) = delete;

    // Appends one entry. Returns 1 when written (or logging is off), 0 when the
    // file could not be opened; a lost entry never affects the command.
    int WriteLog(bool isResult, std::string_view name, std::string_view text, DWORD result,
                 const BYTE* data = nullptr, DWORD dataLen = 0);

    const std::filesystem::path& LogPath() const { return m_strLogPath; }

private:
    // Leaves m_fd open on the file that carries the log's name, locked, and at
    // most at the size limit; false when no log file can be opened.
    bool LockCurrentLog();
    // Under the lock: room for `bytes` more beyond `end`, the end of the file, when that is large.
    void ReserveSpace(off_t end, std::size_t bytes);
    // Under the lock: an entry with a data dump; false when the file took not all of it.
    bool WriteDump(std::string_view head, const BYTE* data, DWORD dataLen);

    int m_bLogEnabled = 1;
    std::filesystem::path m_strLogPath;
    std::uint64_t m_maxSize;
    std::mutex m_lock;
    platform::UniqueFd m_fd;          // the log, open between entries
    std::int64_t m_nameCheckedAt = 0; // when the name was last seen to be this file
    off_t m_lockedEnd = -1;           // the file's end as the lock found it; -1: not known
    std::vector<char> m_buffer;       // a dump's piece as it is formatted
};
