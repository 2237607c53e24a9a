/*
 * Makes, stores and reads back the download seal. NewSealToken draws a random token that is not
 * all zero. WithSeal puts that token, or zeros, into a file-information block of the full size and
 * makes the block's sums again. SealOf accepts a block only when its format byte marks a full
 * block, every sum holds and its token is not all zero.
 */
#include "writer/brisalt/core/Seal.h"

#include "common/ByteOrder.h"
#include "writer/protocol/DataKinds.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace brisalt {

namespace fi = writer::fileinfo;

namespace {

// The two's complement of the 16-bit sum of the bytes before `at`.
WORD SumBefore(std::span<const BYTE> block, std::size_t at) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < at; ++i)
        sum += block[i];
    // The stored value makes the bytes before it plus itself sum to 0 modulo 0x10000: bytes
    // summing to 0x0123 give 0xFEDD, and a sum of 0 gives 0x10000, which the cast turns into 0.
    return static_cast<WORD>(0x10000 - (sum & 0xFFFF));
}

} // namespace

std::optional<SealToken> NewSealToken(std::string& cause) {
    SealToken token(fi::kSealSize, 0);
    // A token of zeros reads as no seal: drawn again, a bounded number of times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::size_t got = 0;
        while (got < token.size()) {
            // getrandom may fill fewer bytes than asked, so the loop resumes at `got`; an
            // interrupted call is retried rather than taken as a failure.
            const ssize_t n = ::getrandom(token.data() + got, token.size() - got, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                cause = std::string("getrandom: ") + std::strerror(errno);
                return std::nullopt;
            }
            got += static_cast<std::size_t>(n);
        }
        if (std::any_of(token.begin(), token.end(), [](BYTE b) { return b != 0; }))
            return token;
    }
    cause = "getrandom: no token that is not zero";
    return std::nullopt;
}

std::vector<BYTE> WithSeal(std::span<const BYTE> block, const std::optional<SealToken>& token) {
    std::vector<BYTE> out(fi::kSize, 0);
    // A longer block is cut to the full size, and a shorter or empty one is padded with zeros.
    std::copy_n(block.begin(), std::min(block.size(), out.size()), out.begin());
    if (token && token->size() == fi::kSealSize)
        std::copy(token->begin(), token->end(), out.begin() + fi::kSealAt);
    else
        std::fill_n(out.begin() + fi::kSealAt, fi::kSealSize, BYTE{0});
    // Each sum covers the sums before it, so they are made again in order.
    for (const std::size_t at : fi::kSums)
        quillon::PutLe16(&out[at], SumBefore(out, at));
    return out;
}

std::optional<SealToken> SealOf(std::span<const BYTE> block) {
    if (block.size() < fi::kSize || block[fi::kFormat] != fi::kFullBlock)
        return std::nullopt;
    for (const std::size_t at : fi::kSums)
        if (quillon::Le16(&block[at]) != SumBefore(block, at))
            return std::nullopt;
    SealToken token(block.begin() + fi::kSealAt, block.begin() + fi::kSealAt + fi::kSealSize);
    if (std::all_of(token.begin(), token.end(), [](BYTE b) { return b == 0; }))
        return std::nullopt;
    return token;
}

} // namespace brisalt
