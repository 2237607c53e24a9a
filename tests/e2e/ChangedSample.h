// The shipped QZ20M8 sample with two bytes of its code changed: another file of the same
// IC, which the writer's chip answers to as it answers to the sample.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace e2e {

// Where the code record of a file laid out as the sample is begins, and its length.
// Records: a type, a 16-bit length counting the payload and the sum byte, the payload
// (a data record's begins with its 32-bit word address) and the byte that makes the
// record's sum zero. The second record is the code at address 0.
struct CodeRecordPlace {
    std::size_t head = 0;
    std::size_t length = 0;
};

inline std::optional<CodeRecordPlace> FindCodeRecord(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 3)
        return std::nullopt;
    const std::size_t head = 3u + (bytes[1] | (bytes[2] << 8));
    if (bytes.size() < head + 3)
        return std::nullopt;
    const std::size_t length = bytes[head + 1] | (bytes[head + 2] << 8);
    if (bytes[head] != 0x65 || length < 8 || bytes.size() < head + 3 + length)
        return std::nullopt;
    return CodeRecordPlace{head, length};
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the changed file at `target`; false when the sample is not laid out as expected.
inline bool WriteChangedSample(const std::filesystem::path& sample, const std::filesystem::path& target) {
    std::vector<std::uint8_t> bytes = ReadBytes(sample);
    const auto code = FindCodeRecord(bytes);
    if (!code)
        return false;
    const auto [head, length] = *code;
    bytes[head + 3 + 4] ^= 0x5A;
    bytes[head + 3 + 5] ^= 0x21;
    std::uint8_t sum = 0;
    for (std::size_t i = head; i < head + 3 + length - 1; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    bytes[head + 3 + length - 1] = static_cast<std::uint8_t>(-sum);
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return true;
}

// The file's first code word (the word the two files differ in), as its record holds it.
inline std::optional<std::uint16_t> FirstCodeWord(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    const auto code = FindCodeRecord(bytes);
    if (!code)
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[code->head + 3 + 4] | (bytes[code->head + 3 + 5] << 8));
}

} // namespace e2e
