#include "common/HexRecord.h"

#include "common/HexDigit.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr DWORD kMaxRecordData = 255;
constexpr DWORD kSegmentSize = 0x10000;
// ":" count(2) address(4) type(2) data(2n) checksum(2), CR LF, as written.
constexpr std::size_t kLineBuffer = 768;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Lines are gathered into pieces of a MiB and each piece handed to the stream in
// one call, which passes it to the file in one write: a 16 MiB image's 36 MB of
// text takes a few dozen system calls instead of thousands of the stream's 4 KiB.
class PieceWriter {
public:
    explicit PieceWriter(std::FILE* file)
        : m_file(file), m_piece(std::make_unique_for_overwrite<char[]>(kPiece)) {}
    // Room for `n` more characters (at most a line's), handing the piece over when it is full.
    char* Room(std::size_t n) {
        if (m_len + n > kPiece)
            Flush();
        return m_piece.get() + m_len;
    }
    void Commit(std::size_t n) { m_len += n; }
    // False once any write failed.
    bool Flush() {
        if (m_len != 0 && std::fwrite(m_piece.get(), 1, m_len, m_file) != m_len)
            m_ok = false;
        m_len = 0;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::FILE* m_file;
    std::unique_ptr<char[]> m_piece;
    std::size_t m_len = 0;
    bool m_ok = true;
};

class LineWriter {
public:
    // Appends ":" + count, address, type, data, checksum, CR LF.
    void Write(PieceWriter& out, BYTE type, WORD address, const BYTE* data, DWORD count) {
        m_line = out.Room(kLineBuffer);
        m_len = 0;
        m_sum = 0;
        m_line[m_len++] = ':';
        Byte(static_cast<BYTE>(count));
        Byte(static_cast<BYTE>(address >> 8));
        Byte(static_cast<BYTE>(address));
        Byte(type);
        for (DWORD i = 0; i < count; ++i)
            Byte(data[i]);
        Byte(static_cast<BYTE>(-m_sum));
        m_line[m_len++] = '\r';
        m_line[m_len++] = '\n';
        out.Commit(m_len);
    }

private:
    void Byte(BYTE b) {
        m_line[m_len++] = kHexDigits[b >> 4];
        m_line[m_len++] = kHexDigits[b & 0xF];
        m_sum = static_cast<BYTE>(m_sum + b);
    }

    char* m_line = nullptr;
    std::size_t m_len = 0;
    BYTE m_sum = 0;
};

// Each character's digit value, read from the one decoder once, so that a line
// costs a table look-up per character.
constexpr auto kHexValue = [] {
    std::array<signed char, 256> t{};
    for (std::size_t c = 0; c < t.size(); ++c)
        t[c] = static_cast<signed char>(quillon::HexDigitValue(static_cast<char32_t>(c)));
    return t;
}();

// Two hexadecimal digits at `p`; kNotADigit when either is not a digit.
int HexByte(const char* p) {
    const int hi = kHexValue[static_cast<unsigned char>(p[0])];
    const int lo = kHexValue[static_cast<unsigned char>(p[1])];
    return (hi == quillon::kNotADigit || lo == quillon::kNotADigit) ? quillon::kNotADigit : hi * 16 + lo;
}

// Blanks and the end-of-text mark some editors leave behind the last line.
bool IsBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r\x1A") == std::string_view::npos;
}

enum class LineResult { Line, End, Damaged };

// One line without its line end, read a character at a time from the stream's
// own buffer, so a line costs its own bytes and nothing more. A line longer than
// any record is consumed whole and reported damaged, so its tail is never taken
// for the next line; so is a line holding a zero byte.
LineResult ReadLine(std::FILE* file, std::array<char, kLineBuffer>& buf, std::size_t& len) {
    len = 0;
    bool damaged = false;
    bool any = false;
    ::flockfile(file);
    int c;
    while ((c = ::getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\0')
            damaged = true;
        if (len < buf.size())
            buf[len++] = static_cast<char>(c);
        else
            damaged = true; // over-long: keep consuming up to its end
    }
    ::funlockfile(file);
    if (!any)
        return LineResult::End;
    if (damaged)
        return LineResult::Damaged;
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r'))
        --len;
    return LineResult::Line;
}

// The lines of a whole file, read in large blocks and split with memchr: the cost
// of a line is its own bytes. Over-long lines and lines holding a zero byte are
// damaged, as for ReadLine.
class BlockLines {
public:
    explicit BlockLines(std::FILE* file) : m_file(file), m_buf(kBlock + kLineBuffer) {}

    LineResult Next(std::string_view& line) {
        for (;;) {
            const char* begin = m_buf.data() + m_pos;
            const char* nl = static_cast<const char*>(std::memchr(begin, '\n', m_end - m_pos));
            if (nl != nullptr) {
                const std::size_t len = static_cast<std::size_t>(nl - begin);
                m_pos += len + 1;
                if (m_skipping) { // the tail of an over-long line
                    m_skipping = false;
                    return LineResult::Damaged;
                }
                return Finish(std::string_view(begin, len), line);
            }
            if (m_end - m_pos >= kLineBuffer) { // no line end within any record's length
                m_skipping = true;
                m_pos = m_end;
            }
            // Keep the unfinished line at the front and fill up behind it.
            const std::size_t keep = m_end - m_pos;
            std::memmove(m_buf.data(), m_buf.data() + m_pos, keep);
            m_pos = 0;
            m_end = keep;
            const std::size_t n = std::fread(m_buf.data() + m_end, 1, m_buf.size() - m_end, m_file);
            m_end += n;
            if (n == 0) {
                if (m_end == 0)
                    return m_skipping ? (m_skipping = false, LineResult::Damaged) : LineResult::End;
                m_pos = m_end; // a last line without its line end
                if (m_skipping) {
                    m_skipping = false;
                    return LineResult::Damaged;
                }
                return Finish(std::string_view(m_buf.data(), m_end), line);
            }
        }
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    static LineResult Finish(std::string_view raw, std::string_view& line) {
        if (raw.size() > kLineBuffer || std::memchr(raw.data(), '\0', raw.size()) != nullptr)
            return LineResult::Damaged;
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        line = raw;
        return LineResult::Line;
    }

    std::FILE* m_file;
    std::vector<char> m_buf;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_skipping = false;
};

} // namespace

BOOL CHexRecord::WriteDataRecord(std::FILE* file, DWORD start, const BYTE* data, DWORD count) {
    if (!file || (count && !data) || static_cast<std::uint64_t>(start) + count > 0x100000000ull)
        return FALSE;
    PieceWriter out(file);
    LineWriter line;
    DWORD segment = start >> 16;
    DWORD offset = start & 0xFFFF;
    DWORD done = 0;
    for (;;) {
        const BYTE seg[2] = {static_cast<BYTE>(segment >> 8), static_cast<BYTE>(segment)};
        line.Write(out, static_cast<BYTE>(HEX_LINEAR), 0, seg, 2);
        while (done < count && offset < kSegmentSize) {
            const DWORD n = std::min({kMaxRecordData, count - done, kSegmentSize - offset});
            line.Write(out, static_cast<BYTE>(HEX_DATA), static_cast<WORD>(offset), data + done, n);
            done += n;
            offset += n;
        }
        if (!out.Ok())
            return FALSE; // a failed write ends the export; the file's writer discards it
        if (done == count)
            return out.Flush() ? TRUE : FALSE;
        ++segment;
        offset = 0;
    }
}

BOOL CHexRecord::WriteEndRecord(std::FILE* file) {
    static constexpr char kEnd[] = ":00000001FF\r\n";
    return file && std::fwrite(kEnd, 1, sizeof kEnd - 1, file) == sizeof kEnd - 1 ? TRUE : FALSE;
}

BOOL CHexRecord::Serialize(std::FILE* file) {
    return Next(file) == HexRead::Record ? TRUE : FALSE;
}

BOOL CHexRecord::Parse(std::string_view line) {
    return Take(line) == HexRead::Record ? TRUE : FALSE;
}

HexRead CHexRecord::Next(std::FILE* file) {
    if (!file)
        return HexRead::EndOfFile;
    std::array<char, kLineBuffer> line;
    std::size_t len = 0;
    switch (ReadLine(file, line, len)) {
    case LineResult::End:
        return HexRead::EndOfFile;
    case LineResult::Damaged:
        return HexRead::Damaged;
    case LineResult::Line:
        break;
    }
    return Take(std::string_view(line.data(), len));
}

HexRead CHexRecord::Take(std::string_view line) {
    if (IsBlankLine(line))
        return HexRead::Blank;
    if (line.size() < 11)
        return HexRead::Damaged;
    // The character in position 0 is the record mark; it is kept, not examined, for
    // every line that gets this far, so a reader can judge it before the digits' sum.
    m_chMark = line[0];
    const int count = HexByte(&line[1]);
    if (count == quillon::kNotADigit || line.size() != 11 + 2 * static_cast<std::size_t>(count))
        return HexRead::Damaged;
    std::array<BYTE, 4 + kMaxRecordData + 1> bytes; // count, address, type, data, checksum
    bytes[1] = bytes[2] = bytes[3] = 0; // the loop fills them; set so that no reader sees them unset
    BYTE sum = 0;
    for (std::size_t i = 0; i < 5 + static_cast<std::size_t>(count); ++i) {
        const int b = HexByte(&line[1 + 2 * i]);
        if (b == quillon::kNotADigit)
            return HexRead::Damaged;
        bytes[i] = static_cast<BYTE>(b);
        sum = static_cast<BYTE>(sum + b);
    }
    if (sum != 0)
        return HexRead::BadChecksum;
    m_dwDataLen = static_cast<DWORD>(count);
    m_dwAddr = static_cast<DWORD>(bytes[1] << 8 | bytes[2]);
    m_dwType = bytes[3];
    m_pbyDataBuf.assign(bytes.begin() + 4, bytes.begin() + 4 + count);
    return HexRead::Record;
}

BOOL CHexRecord::OutputData(DWORD offset, BYTE* destination, DWORD destinationSize) const {
    if (m_dwDataLen == 0 || m_pbyDataBuf.size() < m_dwDataLen || !destination)
        return FALSE;
    if (static_cast<std::uint64_t>(offset) + m_dwDataLen > destinationSize)
        return FALSE;
    std::memcpy(destination + offset, m_pbyDataBuf.data(), m_dwDataLen);
    return TRUE;
}

BOOL ReadHexFile(const char* path, BYTE* image, DWORD imageSize, DWORD& highestEnd, DWORD base,
                 DWORD highestStart) {
    highestEnd = 0;
    std::FILE* file = path ? platform::OpenRegularStream(path, "r") : nullptr; // a FIFO would block
    if (!file)
        return FALSE;
    std::setvbuf(file, nullptr, _IONBF, 0); // BlockLines reads in large blocks itself
    std::uint64_t segmentBase = 0;
    bool ended = false;
    bool failed = false;
    CHexRecord rec;
    BlockLines lines(file);
    std::string_view line;
    while (!failed && lines.Next(line) == LineResult::Line && rec.Parse(line)) {
        switch (rec.m_dwType) {
        case HEX_DATA: {
            const std::uint64_t full = segmentBase + rec.m_dwAddr;
            if (full > highestStart || rec.m_dwDataLen == 0)
                break;
            // Bytes that cannot be placed make the image incomplete: fail rather
            // than hand back a firmware image with holes.
            if (full < base || !rec.OutputData(static_cast<DWORD>(full - base), image, imageSize)) {
                failed = true;
                break;
            }
            highestEnd = std::max(highestEnd, static_cast<DWORD>(full - base + rec.m_dwDataLen));
            break;
        }
        case HEX_EOF:
            ended = true;
            break;
        case HEX_SEGMENT:
        case HEX_LINEAR: {
            if (rec.m_dwDataLen != 2) {
                failed = true;
                break;
            }
            const std::uint64_t value =
                static_cast<std::uint64_t>(rec.m_pbyDataBuf[0] << 8 | rec.m_pbyDataBuf[1]);
            segmentBase = rec.m_dwType == HEX_SEGMENT ? value * 16 : value * 65536;
            break;
        }
        default:
            ended = false;
            break;
        }
    }
    std::fclose(file);
    return ended && !failed ? TRUE : FALSE;
}
