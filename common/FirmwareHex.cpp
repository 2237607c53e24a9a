/*
 * Load reads an Intel HEX firmware file record by record through CHexRecord. It checks each record
 * against the area and against a per-byte table of the line that placed each byte, then copies
 * accepted data bytes into the caller's image. It stops at the first refusal. Describe later turns
 * a refused Outcome into words. kRows links each Problem to its translation key, its English
 * format and the Fill that tells Describe which Outcome fields to pass, so a row's format
 * conversions must match its Fill.
 */
#include "common/FirmwareHex.h"

#include "common/HexRecord.h"
#include "common/PrintfFormat.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace quillon::fwhex {

namespace {

// What a format reads after its text: nothing, the line, the line and the record
// type, the line, the record's addresses and the area's, or the line, the
// addresses placed twice and the line that placed them first.
enum class Fill { Nothing, Line, LineType, LineRange, LineRangeLine };

// fill says which Outcome fields Describe passes to text.format, and in what order.
struct Row {
    ProblemText text;
    Fill fill;
};

// RowOf finds rows by problem, so their order does not matter; the None row at index 0 is also the
// fallback.
constexpr std::array<Row, 15> kRows = {{
    {{Problem::None, "", ""}, Fill::Nothing},
    {{Problem::CannotOpen, "HEX_ERR_OPEN", "The file cannot be opened."}, Fill::Nothing},
    {{Problem::NotARecord, "HEX_ERR_LINE", "Line %u is not an Intel HEX record."}, Fill::Line},
    {{Problem::Checksum, "HEX_ERR_CHECKSUM", "Line %u: the checksum does not match."}, Fill::Line},
    {{Problem::RecordType, "HEX_ERR_TYPE", "Line %u: a firmware image holds no record of type %02X."},
     Fill::LineType},
    {{Problem::AddressRecord, "HEX_ERR_ADDRESS", "Line %u: an address record must hold two bytes."},
     Fill::Line},
    {{Problem::StartRecord, "HEX_ERR_START", "Line %u: a start address record must hold four bytes."},
     Fill::Line},
    {{Problem::OutsideArea, "HEX_ERR_OUTSIDE",
      "Line %u: bytes %08llXH-%08llXH lie outside the firmware area %08llXH-%08llXH."},
     Fill::LineRange},
    {{Problem::EndWithData, "HEX_ERR_END_DATA", "Line %u: an end-of-file record must hold no data."},
     Fill::Line},
    {{Problem::EndAddress, "HEX_ERR_END_ADDRESS",
      "Line %u: an end-of-file record must have the address 0000."},
     Fill::Line},
    {{Problem::Overlap, "HEX_ERR_OVERLAP", "Line %u: bytes %08llXH-%08llXH were already placed by line %u."},
     Fill::LineRangeLine},
    {{Problem::AfterEnd, "HEX_ERR_AFTER_END", "Line %u follows the end-of-file record."}, Fill::Line},
    {{Problem::NoEnd, "HEX_ERR_NO_END", "The file has no end-of-file record."}, Fill::Nothing},
    {{Problem::NoData, "HEX_ERR_EMPTY", "The file holds no byte for the firmware area."}, Fill::Nothing},
    {{Problem::TooLong, "HEX_ERR_TOO_LONG", "The file is longer than the firmware area."}, Fill::Nothing},
}};

const Row& RowOf(Problem problem) {
    const auto it =
        std::find_if(kRows.begin(), kRows.end(), [&](const Row& r) { return r.text.problem == problem; });
    // A Problem without a row gets the None row: an empty format with Fill::Nothing, which prints
    // nothing.
    return it != kRows.end() ? *it : kRows[0];
}

// o comes in by value carrying whatever first, last, earlier or type the caller set just before,
// so those survive; only length is cleared.
Outcome Refuse(Outcome o, Problem problem, std::size_t line) {
    o.problem = problem;
    o.line = line;
    o.length = 0;
    return o;
}

} // namespace

const ProblemText& TextOf(Problem problem) {
    return RowOf(problem).text;
}

Outcome Load(const std::filesystem::path& file, std::span<BYTE> image, Area area) {
    Outcome o;
    o.area = area;
    // A FIFO or a device would block the reader, a folder reads as nothing.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::OpenRegularStream(file.c_str(), "r"),
                                                       &std::fclose);
    if (!in)
        return Refuse(o, Problem::CannotOpen, 0);
    // The image covers no more than the area, nor the area more than the image.
    const std::uint64_t end = std::min<std::uint64_t>(area.end, std::uint64_t{area.base} + image.size());
    // The line that placed each byte of the area, 0 for none yet: a record over
    // another's bytes is a file built wrong, whichever of the two was meant.
    std::vector<std::uint32_t> placedBy(end > area.base ? static_cast<std::size_t>(end - area.base) : 0, 0);
    CHexRecord record;
    std::uint64_t segment = 0;
    bool ended = false;
    bool placed = false;
    // line grows on every pass, blank lines included, so a refusal names the line as counted in
    // the file.
    for (std::size_t line = 1;; ++line) {
        const HexRead kind = record.Next(in.get());
        if (kind == HexRead::EndOfFile)
            break;
        if (kind == HexRead::Blank)
            continue;
        // This comes before the damage check, so any nonblank line after the end record is
        // AfterEnd, even a malformed one.
        if (ended)
            return Refuse(o, Problem::AfterEnd, line);
        // A line without the record mark is another text that happens to hold
        // hexadecimal digits, never a record to program, whatever its digits sum to.
        if (kind == HexRead::Damaged || record.m_chMark != ':')
            return Refuse(o, Problem::NotARecord, line);
        if (kind == HexRead::BadChecksum)
            return Refuse(o, Problem::Checksum, line);
        switch (record.m_dwType) {
        case HEX_DATA: {
            // A zero-length data record is skipped before the range check, so its address may lie
            // anywhere.
            if (record.m_dwDataLen == 0)
                break; // names no byte
            // segment comes from the latest 02 or 04 record: an 04 record with 00 01 and data at
            // 0200 gives first 0x10200.
            const std::uint64_t first = segment + record.m_dwAddr;
            const std::uint64_t after = first + record.m_dwDataLen;
            // after is one past the last byte, so a record ending exactly at end is taken.
            if (first < area.base || after > end) {
                o.first = first;
                o.last = after - 1;
                return Refuse(o, Problem::OutsideArea, line);
            }
            const DWORD offset = static_cast<DWORD>(first - area.base);
            const auto mine = std::span(placedBy).subspan(offset, record.m_dwDataLen);
            if (const auto again =
                    std::find_if(mine.begin(), mine.end(), [](std::uint32_t l) { return l != 0; });
                again != mine.end()) {
                const auto lastAgain =
                    std::find_if(mine.rbegin(), mine.rend(), [](std::uint32_t l) { return l != 0; });
                o.first = first + static_cast<std::uint64_t>(again - mine.begin());
                o.last = first + static_cast<std::uint64_t>(mine.rend() - lastAgain) - 1;
                o.earlier = *again;
                return Refuse(o, Problem::Overlap, line);
            }
            // The bytes are marked before the copy so that every later record sees them as taken.
            std::fill(mine.begin(), mine.end(), static_cast<std::uint32_t>(line));
            // The range check keeps offset + length within end - base, which is at most
            // image.size().
            record.OutputData(offset, image.data(), static_cast<DWORD>(image.size()));
            // length is the highest end offset, not a count. Records over 0x10-0x1F and
            // 0x100-0x10F give 0x110, and the gap keeps the caller's fill.
            o.length = std::max(o.length, static_cast<DWORD>(after - area.base));
            placed = true;
            break;
        }
        case HEX_EOF:
            if (record.m_dwDataLen != 0)
                return Refuse(o, Problem::EndWithData, line);
            if (record.m_dwAddr != 0)
                return Refuse(o, Problem::EndAddress, line);
            ended = true;
            break;
        case HEX_SEGMENT:
        case HEX_LINEAR: {
            if (record.m_dwDataLen != 2)
                return Refuse(o, Problem::AddressRecord, line);
            // The two data bytes are read high byte first.
            const std::uint64_t value = std::uint64_t{record.m_pbyDataBuf[0]} << 8 | record.m_pbyDataBuf[1];
            // A segment record's value is multiplied by 16 and a linear one's by 65536; each new
            // address record replaces the previous base.
            segment = record.m_dwType == HEX_SEGMENT ? value << 4 : value << 16;
            break;
        }
        case HEX_START_SEGMENT:
        case HEX_START_LINEAR:
            // Where a processor would start: compilers write it, and it places no byte.
            if (record.m_dwDataLen != 4)
                return Refuse(o, Problem::StartRecord, line);
            break;
        default:
            // type is kept for the %02X in the RecordType message.
            o.type = record.m_dwType;
            return Refuse(o, Problem::RecordType, line);
        }
    }
    if (std::ferror(in.get()))
        return Refuse(o, Problem::CannotOpen, 0);
    // NoEnd is checked before NoData, so a file with neither reports the missing end record.
    if (!ended)
        return Refuse(o, Problem::NoEnd, 0);
    if (!placed)
        return Refuse(o, Problem::NoData, 0);
    return o;
}

std::string Describe(const Outcome& outcome, const Translator& translate) {
    if (outcome)
        return {};
    const Row& row = RowOf(outcome.problem);
    // A translation that reads other arguments than the English words is not used.
    const std::string english = row.text.format;
    const std::string format = translate ? SafeFormat(translate(row.text), english) : english;
    const unsigned line = static_cast<unsigned>(outcome.line);
    char text[512];
    switch (row.fill) {
    case Fill::Nothing:
        // Nothing-rows carry no conversions; printing through "%s" keeps any '%' in a translated
        // text literal instead of reading it as a conversion.
        std::snprintf(text, sizeof text, "%s", format.c_str());
        break;
    case Fill::Line:
        std::snprintf(text, sizeof text, format.c_str(), line);
        break;
    case Fill::LineType:
        std::snprintf(text, sizeof text, format.c_str(), line, static_cast<unsigned>(outcome.type));
        break;
    case Fill::LineRange:
        std::snprintf(text, sizeof text, format.c_str(), line, static_cast<unsigned long long>(outcome.first),
                      static_cast<unsigned long long>(outcome.last),
                      static_cast<unsigned long long>(outcome.area.base),
                      static_cast<unsigned long long>(outcome.area.end) - 1);
        break;
    case Fill::LineRangeLine:
        std::snprintf(text, sizeof text, format.c_str(), line, static_cast<unsigned long long>(outcome.first),
                      static_cast<unsigned long long>(outcome.last), static_cast<unsigned>(outcome.earlier));
        break;
    }
    return text;
}

} // namespace quillon::fwhex
