// The APF format behind Orrisk's exports, kept apart from them so that tests can
// reach each step. Little-endian header of 32 bytes:
//   0 key word 1 | 4 key word 2 | 8 seed | 12 body length n | 16 mark 01 01 01 01
//   | 20 checksum (u16) | 22 zero (10 bytes) | 32 scrambled body (n bytes)
// The checksum word makes the 16-bit sum of every byte of the file, taken with
// the checksum field as zero, plus the word itself, come to 0.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

namespace orrisk {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kKeyOffset = 0;
inline constexpr std::size_t kSeedOffset = 8;
inline constexpr std::size_t kLengthOffset = 12;
inline constexpr std::size_t kMarkOffset = 16;
inline constexpr std::size_t kChecksumOffset = 20;
inline constexpr BYTE kMarkByte = 0x01;
inline constexpr BYTE kEncodeTag = 'X';
inline constexpr DWORD kEncodeAddValue = 0x5A;

// A 15-bit pseudo-random generator (values 0..32767) owned by one call, so that
// encodings neither share nor disturb any process-wide generator state.
class Rand15 {
public:
    explicit Rand15(std::uint32_t seed) : m_state(seed) {}
    int Next() {
        m_state = m_state * 1103515245u + 12345u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state;
};

// Seconds from the fixed local date (1 January 2000, 00:00) to `now`.
DWORD SecondsSinceFixedDate(std::time_t now);

// Adds (scramble) or subtracts (unscramble) the running sum of the key bytes.
void ScrambleBody(std::span<BYTE> body, std::span<const BYTE, 8> key);
void UnscrambleBody(std::span<BYTE> body, std::span<const BYTE, 8> key);

// The 16-bit byte sum of a whole file with its checksum field taken as zero.
WORD SumWithoutChecksum(std::span<const BYTE> file);

// The APF file of `plain` encoded with `seed`.
std::vector<BYTE> EncodeApfBytes(std::span<const BYTE> plain, DWORD seed);

// The plain bytes of an APF file; nothing when it is too short, its mark or
// checksum is wrong, or its body length exceeds the bytes after the header.
std::optional<std::vector<BYTE>> DecodeApfBytes(std::span<const BYTE> file);

// The whole-file steps of the two exports, with the seed given.
INT EncodeApfFile(const char* source, const char* destination, DWORD seed);
INT DecodeApfFile(const char* destination, const char* source);

} // namespace orrisk
