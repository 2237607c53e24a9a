#pragma once
// The one rule by which a firmware image is read from Intel HEX, for the writer's
// own firmware and for the debug adapter's. A firmware is signed valid once it is
// written, so a file is taken only when every byte it holds lands in the firmware
// area once: every line up to the end-of-file record is a whole record, its mark ":" included, of type 00,
// 01, 02 or 04 (or a start address record, which places nothing), the end-of-file
// record is exactly the one Intel HEX defines (no data, address 0000), nothing but
// blank lines follows it, no two records place the same byte, and the file places
// at least one byte. Anything else is refused before the device is touched, with
// the line and the reason, never programmed with the bytes it could not place left
// out or with one record's bytes silently over another's.
#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace quillon::fwhex {

// Where the image lies: image[0] holds address `base`; `end` is the first
// address after the area.
struct Area {
    DWORD base;
    DWORD end;
};

enum class Problem {
    None,
    CannotOpen,    // no regular file that can be read
    NotARecord,    // a line that is not a whole record
    Checksum,      // a record whose checksum does not match
    RecordType,    // a record of a type other than 00 to 05
    AddressRecord, // an extended address record without exactly two bytes
    StartRecord,   // a start address record without exactly four bytes
    OutsideArea,   // a data record with a byte outside the area
    EndWithData,   // an end-of-file record that carries data bytes
    EndAddress,    // an end-of-file record whose address is not 0000
    Overlap,       // a data record placing a byte an earlier record placed
    AfterEnd,      // a line other than a blank one after the end-of-file record
    NoEnd,         // the file ends before its end-of-file record
    NoData,        // no byte for the area at all
    TooLong,       // a raw image longer than the area
};

struct Outcome {
    Problem problem = Problem::None;
    std::size_t line = 0;    // the refused line, counted from 1
    std::uint64_t first = 0; // OutsideArea: the record's first and last address;
    std::uint64_t last = 0;  // Overlap: the first and last address placed twice
    std::size_t earlier = 0; // Overlap: the line that placed the first of them before
    DWORD type = 0;          // RecordType: the type refused
    Area area{};             // the area the file was read for
    DWORD length = 0;        // taken: the end offset of the highest byte placed
    explicit operator bool() const { return problem == Problem::None; }
};

// Reads `file` into `image` (which covers the area from its base; bytes no record
// names keep what the caller filled them with).
Outcome Load(const std::filesystem::path& file, std::span<BYTE> image, Area area);

// The words for each problem: an English printf format (its conversions, in order,
// are those Describe passes for the problem) and the key a language table may
// translate it under.
struct ProblemText {
    Problem problem;
    const char* key;
    const char* format;
};
const ProblemText& TextOf(Problem problem);

// The refusal in words: the problem's format as `translate` gives it (the English
// one without a translator, or when the translation converts otherwise), filled
// in. Empty for an outcome that was taken.
using Translator = std::function<std::string(const ProblemText&)>;
std::string Describe(const Outcome& outcome, const Translator& translate = {});

} // namespace quillon::fwhex
