// Small helpers of the record, HEX and CRC tests: a private folder per test and
// whole-file reads and writes.
#pragma once

#include "tests/support/file_test.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace records_test {

using quillon_test::Bytes;
using quillon_test::RandomBytes;
class TempDirTest : public quillon_test::FileTest {};

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace records_test
