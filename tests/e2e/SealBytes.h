// The seal of a completed download in a file-information block, made here as the
// operation layer makes it, for cases that stage a writer some host left claiming a
// download it does not hold.
#pragma once

#include "platform/wintypes.h"
#include "writer/protocol/DataKinds.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// `block` with its sums made again, each over the bytes before it.
inline std::vector<BYTE> WithSumsMade(std::vector<BYTE> block) {
    namespace fi = writer::fileinfo;
    block.resize(fi::kSize, 0);
    for (const std::size_t at : fi::kSums) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < at; ++i)
            sum += block[i];
        const unsigned word = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
        block[at] = static_cast<BYTE>(word & 0xFF);
        block[at + 1] = static_cast<BYTE>(word >> 8);
    }
    return block;
}

// `block` with a fixed token in the seal's bytes and its sums made again.
inline std::vector<BYTE> WithTestSeal(std::vector<BYTE> block) {
    namespace fi = writer::fileinfo;
    block.resize(fi::kSize, 0);
    for (std::size_t i = 0; i < fi::kSealSize; ++i)
        block[fi::kSealAt + i] = static_cast<BYTE>(0x31 + i);
    return WithSumsMade(std::move(block));
}

// The bytes as the simulator's control requests take them ("hex=0102...").
inline std::string HexText(const std::vector<BYTE>& bytes) {
    std::string text;
    char two[3];
    for (const BYTE b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        text += two;
    }
    return text;
}

} // namespace e2e
