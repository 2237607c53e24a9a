// Programming files written byte by byte, as a case needs one for an IC that no
// shipped sample covers: records of a type, a 16-bit length that counts the payload
// and the checksum byte, the payload, and the byte that makes the record's sum zero.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillon_test {

inline std::string Record(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
    std::string r;
    r += static_cast<char>(type);
    const std::size_t length = payload.size() + 1;
    r += static_cast<char>(length & 0xFF);
    r += static_cast<char>(length >> 8);
    r.append(payload.begin(), payload.end());
    std::uint8_t sum = 0;
    for (const char c : r)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    r += static_cast<char>(static_cast<std::uint8_t>(-sum));
    return r;
}

// The head record naming the IC by `pid` and `oid`, its options at word 0x8000.
inline std::string HeadRecord(std::uint16_t pid, std::uint16_t oid) {
    std::vector<std::uint8_t> p{static_cast<std::uint8_t>(pid), static_cast<std::uint8_t>(pid >> 8), 1, 0};
    const std::uint16_t values[] = {pid, oid, 0, 0, 0};
    for (std::uint8_t kind = 0x10; kind <= 0x14; ++kind) {
        const std::uint16_t v = values[kind - 0x10];
        p.insert(p.end(), {kind, 0x80, 0, 0, 0xFF, 0x3F, static_cast<std::uint8_t>(v & 0xFF),
                           static_cast<std::uint8_t>(v >> 8)});
    }
    return Record(0xC0, p);
}

// A data record of `bytes` at word address `address`.
inline std::string DataRecord(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> p{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                static_cast<std::uint8_t>(address >> 16),
                                static_cast<std::uint8_t>(address >> 24)};
    p.insert(p.end(), bytes.begin(), bytes.end());
    return Record(0x65, p);
}

// Where each record of a record file starts and how many bytes it takes: a type
// byte, a 16-bit length L, and L more bytes. A record cut short ends the list.
inline std::vector<std::pair<std::size_t, std::size_t>> RecordSpans(const std::string& file) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = 0; at + 3 <= file.size();) {
        const std::size_t length = static_cast<std::uint8_t>(file[at + 1]) |
                                   static_cast<std::size_t>(static_cast<std::uint8_t>(file[at + 2])) << 8;
        if (at + 3 + length > file.size())
            break;
        spans.emplace_back(at, length + 3);
        at += length + 3;
    }
    return spans;
}

// QZ83C2, an OTP whose description says it locks itself after programming: a file
// of `code` for it, the device type its chip answers (its option id, with the bit
// that says an OTP is in the socket), and its one package.
inline constexpr const char* kSelfLockingDevtype = "0x078C";
inline constexpr const char* kSelfLockingPackage = "14DIP";
inline std::string SelfLockingIcFile(const std::vector<std::uint8_t>& code) {
    return HeadRecord(0x83, 0x038C) + DataRecord(0, code);
}

} // namespace quillon_test
