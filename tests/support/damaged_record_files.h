// Damaged programming files made from a whole one, one for each way a record file
// breaks: bytes where a record should begin, a record of a type no reader knows,
// a record whose length field leaves no room for its checksum or runs past the end
// of the file, a record whose checksum is wrong, a byte after the last record, and
// a file with no record at all. Each row carries the text a user is shown for it.
#pragma once

#include "tests/support/record_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon_test {

inline constexpr const char* kInvalidFileFormat = "Invalid file format";
inline constexpr const char* kInvalidFileOrDriver =
    "ERR_0004: Invalid file format or failed to find driver !";

struct DamagedFile {
    std::string name;  // a name for the case, also the file's title
    std::string bytes; // what the file holds
    std::string text;  // what the user is told
};

// The damaged files made from `whole`, a record file of at least two records whose
// second carries data (the shipped samples: a head record, then the code).
inline std::vector<DamagedFile> DamagedFilesFrom(const std::string& whole) {
    const auto spans = RecordSpans(whole);
    const std::size_t afterCode = spans.at(1).first + spans.at(1).second;
    const auto inserted = [&](const std::string& bytes) {
        return whole.substr(0, afterCode) + bytes + whole.substr(afterCode);
    };
    std::string pastTheEnd = whole;
    pastTheEnd[spans.back().first + 2] = static_cast<char>(0x7F); // L grows by 0x7F00
    std::string wrongSum = whole;
    wrongSum[spans.at(1).first + 10] ^= 0x01;
    return {
        {"ZerosAfterTheCode", inserted(std::string(16, '\0')), kInvalidFileFormat},
        {"UnknownRecordType", inserted(Record(0x77, {1, 2, 3})), kInvalidFileFormat},
        {"RecordOfLengthZero", inserted(std::string("\x65\x00\x00", 3)), kInvalidFileFormat},
        {"LengthPastTheEnd", pastTheEnd, kInvalidFileFormat},
        {"WrongChecksum", wrongSum, kInvalidFileFormat},
        {"StrayByteAfterTheFile", whole + '\x65', kInvalidFileFormat},
        {"Empty", std::string(), kInvalidFileOrDriver},
    };
}

} // namespace quillon_test
