// What a chip of the general family keeps in the spare bits 8-13 of its option
// words 20 to 29 (little-endian 16-bit words): the checksum range, the enabled
// code, the checksum, the verify code and the 24-bit identification code. Read
// back from a simulated chip or from the loaded option image alike.
#pragma once

#include <cstdint>
#include <vector>

namespace quillon_test {

struct SpareOptionBits {
    unsigned range = 0;
    unsigned codeEnabled = 0;
    unsigned checksum = 0;
    unsigned verifyCode = 0;
    unsigned code = 0; // the first byte most significant
};

inline SpareOptionBits DecodeSpareBits(const std::vector<std::uint8_t>& option) {
    const auto bits = [&](unsigned word, unsigned first, unsigned count) {
        const unsigned w = 2 * word + 1 < option.size() ? option[2 * word] | option[2 * word + 1] << 8 : 0u;
        return (w >> first) & ((1u << count) - 1u);
    };
    SpareOptionBits s;
    s.range = bits(20, 10, 2);
    s.codeEnabled = bits(20, 13, 1);
    s.checksum = bits(20, 8, 2) << 14 | bits(21, 8, 6) << 8 | bits(22, 8, 6) << 2 | bits(23, 12, 2);
    s.verifyCode = bits(23, 8, 4) << 12 | bits(24, 8, 6) << 6 | bits(25, 8, 6);
    for (unsigned word = 26; word < 30; ++word) {
        s.code = s.code << 6 | bits(word, 8, 6);
    }
    return s;
}

} // namespace quillon_test
