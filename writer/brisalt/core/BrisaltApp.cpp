#include "writer/brisalt/core/BrisaltApp.h"

#include "platform/paths.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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

// Only a regular file is a log: a FIFO in its place would block every command's
// entry (and with it every run) for ever, and a device would take the entries
// somewhere else (a FIFO with no reader cannot even be opened without waiting).
// What is refused is said once, on standard error; the commands
// run on without their entries.
int OpenForAppend(const std::filesystem::path& path) {
    const int fd = platform::OpenRegularFile(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0 && (errno == EINVAL || errno == EISDIR || errno == ENXIO)) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            std::fprintf(stderr,
                         "The USB command log %s is not a regular file: writer commands are not logged\n",
                         path.c_str());
    }
    return fd;
}

bool WriteAll(int fd, std::string_view text) {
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

// The head of an entry: its time line, then the name and the parameter or
// other-return text; "  Data:" when a dump follows.
void AppendHead(std::string& entry, const LogTime& t, bool isResult, std::string_view name,
                std::string_view text, DWORD result, bool hasData) {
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
    if (hasData)
        entry += "  Data:";
}

// Each byte's cell in the dump, two upper-case digits and a blank, packed so that
// one 4-byte store writes it (the fourth byte is overwritten by the next cell).
constexpr auto kDumpCells = [] {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::array<std::uint32_t, 256> cells{};
    for (unsigned b = 0; b < 256; ++b)
        cells[b] = static_cast<std::uint32_t>(static_cast<unsigned char>(kHex[b >> 4])) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(kHex[b & 0x0F])) << 8 |
                   std::uint32_t{' '} << 16;
    return cells;
}();
static_assert(std::endian::native == std::endian::little, "cells are packed little-endian");

constexpr std::size_t kLineBytes = 16;
constexpr std::string_view kLineStart = "\r\n  ";

// The size of the dump of data[from, to), lines counted from data[0].
constexpr std::size_t DumpSize(DWORD from, DWORD to) {
    const std::size_t lines =
        (std::size_t{to} + kLineBytes - 1) / kLineBytes - (std::size_t{from} + kLineBytes - 1) / kLineBytes;
    return std::size_t{to - from} * 3 + lines * kLineStart.size();
}

// Whole lines of the dump, `lines` times sixteen bytes: each a line start and its
// sixteen cells, one table look-up and one 4-byte store a byte (the store reaches
// one byte beyond the line, which the next line start or the caller's spare byte
// takes).
char* PutLinesByTable(char* out, const BYTE* data, std::size_t lines) {
    for (; lines > 0; --lines, data += kLineBytes) {
        std::memcpy(out, kLineStart.data(), kLineStart.size());
        out += kLineStart.size();
        for (std::size_t k = 0; k < kLineBytes; ++k)
            std::memcpy(out + 3 * k, &kDumpCells[data[k]], 4);
        out += 3 * kLineBytes;
    }
    return out;
}

#if defined(__x86_64__)
// The same sixteen bytes at a time in vector registers: the digits of all sixteen
// by two table shuffles, then spread over the line's 48 characters by three more,
// the blanks laid over the gaps. A dump is three characters for every byte a
// transfer moves, so this is most of what the log costs a large transfer.
__attribute__((target("ssse3"))) char* PutLinesByVector(char* out, const BYTE* data, std::size_t lines) {
    const __m128i digits =
        _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m128i nibble = _mm_set1_epi8(0x0F);
    // Output character n of a line comes from digit pair character n - n / 3 (high
    // digit, low digit per byte) of bytes 0-7 (`lo`) or 8-15 (`hi`); -1: a blank.
    const __m128i part0 = _mm_setr_epi8(0, 1, -1, 2, 3, -1, 4, 5, -1, 6, 7, -1, 8, 9, -1, 10);
    const __m128i part1lo = _mm_setr_epi8(11, -1, 12, 13, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i part1hi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, -1, 2, 3, -1, 4, 5);
    const __m128i part2 = _mm_setr_epi8(-1, 6, 7, -1, 8, 9, -1, 10, 11, -1, 12, 13, -1, 14, 15, -1);
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i blanks0 = _mm_and_si128(_mm_cmplt_epi8(part0, _mm_setzero_si128()), blank);
    const __m128i blanks1 =
        _mm_and_si128(_mm_cmplt_epi8(_mm_and_si128(part1lo, part1hi), _mm_setzero_si128()), blank);
    const __m128i blanks2 = _mm_and_si128(_mm_cmplt_epi8(part2, _mm_setzero_si128()), blank);
    for (; lines > 0; --lines, data += kLineBytes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
        const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(bytes, nibble));
        const __m128i lo = _mm_unpacklo_epi8(high, low);
        const __m128i hi = _mm_unpackhi_epi8(high, low);
        std::memcpy(out, kLineStart.data(), kLineStart.size());
        out += kLineStart.size();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_shuffle_epi8(lo, part0), blanks0));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + 16),
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(lo, part1lo), _mm_shuffle_epi8(hi, part1hi)),
                         blanks1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                         _mm_or_si128(_mm_shuffle_epi8(hi, part2), blanks2));
        out += 3 * kLineBytes;
    }
    return out;
}

// Four lines at a time where byte permutes across a whole 64-byte register exist:
// the digits of 64 bytes by two table shuffles, then each of the block's four
// 64-character stretches picked from them by one two-register permute, the line
// starts and blanks laid over the gaps. About a third of the instructions of the
// 16-byte form per byte.
constexpr std::size_t kBlockLines = 4;
constexpr std::size_t kBlockText = kBlockLines * (kLineStart.size() + 3 * kLineBytes); // 208

// Per character of a block: where it comes from (0-63: the high digit of that
// byte, 64-127: its low digit), or the fixed character it is (a line start, a blank).
struct BlockPlan {
    std::array<std::uint8_t, 256> index{};
    std::array<char, 256> fixed{};
    std::array<std::uint64_t, 4> picked{}; // per 64-character stretch: bit n set when n is a digit
};
constexpr BlockPlan kBlockPlan = [] {
    BlockPlan plan;
    for (std::size_t p = 0; p < kBlockText; ++p) {
        const std::size_t line = p / (kBlockText / kBlockLines), q = p % (kBlockText / kBlockLines);
        if (q < kLineStart.size()) {
            plan.fixed[p] = kLineStart[q];
            continue;
        }
        const std::size_t cell = (q - kLineStart.size()) / 3, part = (q - kLineStart.size()) % 3;
        if (part == 2) {
            plan.fixed[p] = ' ';
            continue;
        }
        plan.index[p] = static_cast<std::uint8_t>(part * 64 + line * kLineBytes + cell);
        plan.picked[p / 64] |= std::uint64_t{1} << (p % 64);
    }
    return plan;
}();

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) char* PutLinesByPermute(char* out, const BYTE* data,
                                                                               std::size_t lines) {
    static constexpr char kDigits[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const __m512i digits = _mm512_loadu_si512(kDigits); // the same sixteen digits in every lane
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    __m512i index[4], fixed[4];
    for (std::size_t k = 0; k < 4; ++k) {
        index[k] = _mm512_loadu_si512(kBlockPlan.index.data() + 64 * k);
        fixed[k] = _mm512_loadu_si512(kBlockPlan.fixed.data() + 64 * k);
    }
    for (; lines >= kBlockLines; lines -= kBlockLines, data += kBlockLines * kLineBytes) {
        const __m512i bytes = _mm512_loadu_si512(data);
        const __m512i high =
            _mm512_shuffle_epi8(digits, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble));
        const __m512i low = _mm512_shuffle_epi8(digits, _mm512_and_si512(bytes, nibble));
        for (std::size_t k = 0; k < 3; ++k)
            _mm512_storeu_si512(out + 64 * k, _mm512_or_si512(_mm512_maskz_permutex2var_epi8(
                                                                  kBlockPlan.picked[k], high, index[k], low),
                                                              fixed[k]));
        // The block's last 16 characters; nothing beyond them is touched.
        _mm512_mask_storeu_epi8(
            out + 192, 0xFFFF,
            _mm512_or_si512(_mm512_maskz_permutex2var_epi8(kBlockPlan.picked[3], high, index[3], low),
                            fixed[3]));
        out += kBlockText;
    }
    return lines > 0 ? PutLinesByVector(out, data, lines) : out;
}
#endif

char* PutLines(char* out, const BYTE* data, std::size_t lines) {
#if defined(__x86_64__)
    static const bool permute = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi");
    static const bool vector = __builtin_cpu_supports("ssse3");
    if (permute)
        return PutLinesByPermute(out, data, lines);
    if (vector)
        return PutLinesByVector(out, data, lines);
#endif
    return PutLinesByTable(out, data, lines);
}

// Writes the dump of data[from, to) at `out` and returns its end: sixteen bytes a
// line, counted from data[0]; whole lines go at once. A cell's store may reach one
// byte beyond the end, so `out` needs it spare.
char* PutDump(char* out, const BYTE* data, DWORD from, DWORD to) {
    DWORD i = from;
    while (i < to) {
        if (i % kLineBytes == 0) {
            if (const std::size_t lines = (to - i) / kLineBytes; lines > 0) {
                out = PutLines(out, data + i, lines);
                i += static_cast<DWORD>(lines * kLineBytes);
                continue;
            }
            std::memcpy(out, kLineStart.data(), kLineStart.size());
            out += kLineStart.size();
        }
        std::memcpy(out, &kDumpCells[data[i]], 4);
        out += 3;
        ++i;
    }
    return out;
}

void AppendDump(std::string& out, const BYTE* data, DWORD from, DWORD to) {
    const std::size_t at = out.size();
    const std::size_t size = DumpSize(from, to);
    out.resize(at + size + 1); // the spare byte of the last cell's store
    PutDump(out.data() + at, data, from, to);
    out.resize(at + size);
}

constexpr std::string_view kEntryEnd = "\r\n\r\n";

// A dump is written in pieces that end where the file reaches a multiple of this
// size, so a large transfer never has its whole dump in memory and the file system
// takes each piece in large pages: a piece that starts and ends on such a boundary
// costs it about a third less than one that does not. Larger pieces cost the file
// system less in isolation but more in a transfer: the buffer they are formatted in
// no longer stays in the processor's own cache.
constexpr std::size_t kWriteAlign = 256 * 1024;

// An entry at least this long has its room in the file reserved before it is written.
constexpr std::size_t kReserveFrom = 1 << 20;

// The name is looked at again at most this often; in between, a file another
// process started afresh is told by its link count.
constexpr std::int64_t kNameCheckNs = 1'000'000'000;

std::int64_t CoarseNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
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
    AppendHead(entry, t, isResult, name, text, result, hasData);
    if (hasData)
        AppendDump(entry, data, 0, dataLen);
    entry += kEntryEnd;
    return entry;
}

CBrisaltApp::CBrisaltApp() : CBrisaltApp(DefaultLogPath()) {}

CBrisaltApp::CBrisaltApp(std::filesystem::path logFile, std::uint64_t maxSize)
    : m_strLogPath(std::move(logFile)), m_maxSize(maxSize) {}

CBrisaltApp::~CBrisaltApp() = default;

// The log stays open between entries. Under the lock, one fstat() tells the size
// and whether another process has started the file afresh (our file then has no
// link left); the name itself is checked again now and then, and on any doubt.
bool CBrisaltApp::LockCurrentLog() {
    m_lockedEnd = -1;
    for (int round = 0; round < 4; ++round) {
        if (!m_fd.Valid()) {
            m_fd.Reset(OpenForAppend(m_strLogPath));
            if (!m_fd.Valid())
                return false;
            m_nameCheckedAt = CoarseNow();
        }
        if (::flock(m_fd.Get(), LOCK_EX) != 0)
            return true; // unlockable (unusual file system): write unlocked rather than lose the entry
        struct stat mine {};
        if (::fstat(m_fd.Get(), &mine) != 0)
            return true;
        bool stillNamed = mine.st_nlink > 0;
        if (stillNamed && CoarseNow() - m_nameCheckedAt >= kNameCheckNs) {
            struct stat named {};
            stillNamed = ::stat(m_strLogPath.c_str(), &named) == 0 && named.st_ino == mine.st_ino &&
                         named.st_dev == mine.st_dev;
            m_nameCheckedAt = CoarseNow();
        }
        if (stillNamed && static_cast<std::uint64_t>(mine.st_size) <= m_maxSize) {
            m_lockedEnd = mine.st_size; // every writer appends under the lock
            return true;
        }
        if (stillNamed)
            ::unlink(m_strLogPath.c_str()); // over the limit: start a new file
        m_fd.Reset();                       // also drops the lock
    }
    // Still changing hands after a few rounds: write unchecked rather than lose the entry.
    m_fd.Reset(OpenForAppend(m_strLogPath));
    return m_fd.Valid();
}

// A large entry's blocks are reserved before it is written: the file system then
// places them at once instead of page by page as the pieces arrive. The reserve
// lies beyond the end of the file, so the file's size and content are as before,
// and a file system that cannot reserve simply takes the writes as they come.
void CBrisaltApp::ReserveSpace(off_t end, std::size_t bytes) {
    if (end >= 0 && bytes >= kReserveFrom)
        ::fallocate(m_fd.Get(), FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(bytes));
}

// The dump goes out in pieces formatted into a buffer kept for the next entry, the
// head before the first: each piece is written when the buffer reaches the next
// boundary of the file (the few bytes past it move to the front), the rest with
// the entry's end.
bool CBrisaltApp::WriteDump(std::string_view head, const BYTE* data, DWORD dataLen) {
    constexpr std::size_t kLineText = kLineStart.size() + 3 * kLineBytes;
    const off_t end = m_lockedEnd >= 0 ? m_lockedEnd : ::lseek(m_fd.Get(), 0, SEEK_END);
    ReserveSpace(end, head.size() + DumpSize(0, dataLen) + kEntryEnd.size());
    std::size_t toBoundary = kWriteAlign - (end > 0 ? static_cast<std::size_t>(end) % kWriteAlign : 0);
    if (m_buffer.size() < head.size() + kEntryEnd.size() + 1)
        m_buffer.resize(head.size() + kEntryEnd.size() + 1);
    std::size_t used = std::copy(head.begin(), head.end(), m_buffer.data()) - m_buffer.data();
    for (DWORD from = 0; from < dataLen;) {
        // Whole lines up to the boundary (from always starts a line).
        const std::size_t wanted = toBoundary > used ? toBoundary - used : 0;
        const std::size_t lines = std::max<std::size_t>(1, (wanted + kLineText - 1) / kLineText);
        const DWORD to =
            lines * kLineBytes >= dataLen - from ? dataLen : from + static_cast<DWORD>(lines * kLineBytes);
        const std::size_t room = used + DumpSize(from, to) + kEntryEnd.size() + 1; // the spare byte of a cell
        if (m_buffer.size() < room)
            m_buffer.resize(room);
        used = PutDump(m_buffer.data() + used, data, from, to) - m_buffer.data();
        from = to;
        if (used >= toBoundary) {
            if (!WriteAll(m_fd.Get(), std::string_view(m_buffer.data(), toBoundary)))
                return false;
            std::memmove(m_buffer.data(), m_buffer.data() + toBoundary, used - toBoundary);
            used -= toBoundary;
            toBoundary = kWriteAlign;
        }
    }
    used = std::copy(kEntryEnd.begin(), kEntryEnd.end(), m_buffer.data() + used) - m_buffer.data();
    return WriteAll(m_fd.Get(), std::string_view(m_buffer.data(), used));
}

int CBrisaltApp::WriteLog(bool isResult, std::string_view name, std::string_view text, DWORD result,
                          const BYTE* data, DWORD dataLen) {
    if (!m_bLogEnabled)
        return 1;
    const bool hasData = data != nullptr && dataLen > 0;
    std::string head;
    head.reserve(256);
    AppendHead(head, LogTime::Now(), isResult, name, text, result, hasData);
    if (!hasData)
        head += kEntryEnd;

    std::lock_guard guard(m_lock);
    if (!LockCurrentLog())
        return 0;
    // The whole entry goes out under the one lock, so entries of several
    // processes never interleave.
    if (hasData)
        WriteDump(head, data, dataLen);
    else
        WriteAll(m_fd.Get(), head);
    ::flock(m_fd.Get(), LOCK_UN);
    return 1;
}
