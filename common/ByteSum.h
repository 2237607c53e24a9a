// The 16-bit byte sum that every block and file of the system carries: the sum of
// the bytes, and its two's complement, which added to the sum gives 0 in the low
// 16 bits. One definition for every block builder.
#pragma once

#include <cstdint>
#include <span>

namespace bytesum {

// The plain sum of the bytes (32 bits, wrapping).
constexpr std::uint32_t Sum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : data) {
        sum += b;
    }
    return sum;
}

// The two's complement of the sum: Sum(data) + Complement(data) is 0 (mod 2^32).
constexpr std::uint32_t Complement(std::span<const std::uint8_t> data) {
    return 0u - Sum(data);
}

// The sum (bAdd set) or its two's complement (bAdd clear).
constexpr std::uint32_t CheckSum(bool bAdd, std::span<const std::uint8_t> data) {
    return bAdd ? Sum(data) : Complement(data);
}

} // namespace bytesum
