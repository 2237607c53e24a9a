#include "cfgcodec/CfgCodec.h"

#include "cfgcodec/CfgScramble.h"
#include "platform/atomic_file.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint8_t kSumTarget = 0x30; // '0'
constexpr std::size_t kChunk = 64 * 1024;

// Closes both streams in the order the result codes rank them: a failed close of
// the destination outranks a failed close of the source.
int CloseBoth(std::FILE* source, std::FILE* destination, int result) {
    if (std::fclose(source) != 0)
        result = CFG_ERR_CLOSE_SOURCE;
    if (std::fclose(destination) != 0)
        result = CFG_ERR_CLOSE_DEST;
    return result;
}

int DecodeStreams(std::FILE* source, std::FILE* destination) {
    // The header is read as text: at most three characters, stopping after a newline.
    char header[4] = {};
    if (std::fgets(header, sizeof header, source) == nullptr || std::strcmp(header, "CFG") != 0)
        return CFG_ERR_NOT_CFG;

    const int check = std::fgetc(source);
    if (check == EOF)
        return std::ferror(source) ? CFG_ERR_READ : CFG_ERR_NOT_CFG;

    std::uint8_t sum = static_cast<std::uint8_t>(check - kSumTarget);
    unsigned k = cfgcodec::kFirstIndex;
    std::vector<std::uint8_t> in(kChunk), out(kChunk);
    for (;;) {
        const std::size_t got = std::fread(in.data(), 1, in.size(), source);
        for (std::size_t i = 0; i < got; ++i) {
            const std::uint8_t e = in[i];
            out[i] = cfgcodec::UnscrambleByte(e, k);
            sum = static_cast<std::uint8_t>(sum + e);
            k = cfgcodec::NextIndex(e);
        }
        if (got != 0 && std::fwrite(out.data(), 1, got, destination) != got)
            return CFG_ERR_WRITE;
        if (got < in.size()) {
            if (std::ferror(source))
                return CFG_ERR_READ;
            break;
        }
    }
    return sum == 0 ? CFG_OK : CFG_ERR_NOT_CFG;
}

// Reads a whole file; a CfgResult on failure.
int ReadWhole(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return CFG_ERR_OPEN_SOURCE;
    int result = CFG_OK;
    std::array<std::uint8_t, kChunk> chunk;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < chunk.size()) {
            if (std::ferror(f))
                result = CFG_ERR_READ;
            break;
        }
    }
    if (std::fclose(f) != 0 && result == CFG_OK)
        result = CFG_ERR_CLOSE_SOURCE;
    return result;
}

// Fills the (new, empty) file `path` with `bytes`; a CfgResult.
int WriteBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return CFG_ERR_CREATE_DEST;
    int result = CFG_OK;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        result = CFG_ERR_WRITE;
    if (result == CFG_OK && std::fflush(f) != 0)
        result = CFG_ERR_WRITE;
    if (std::fclose(f) != 0 && result == CFG_OK)
        result = CFG_ERR_CLOSE_DEST;
    return result;
}

} // namespace

int DecodeCfg(const char* source, const char* destination) {
    std::FILE* in = source ? std::fopen(source, "rb") : nullptr;
    if (!in)
        return CFG_ERR_OPEN_SOURCE;
    std::FILE* out = destination ? std::fopen(destination, "wb") : nullptr;
    if (!out)
        return std::fclose(in) != 0 ? CFG_ERR_CLOSE_SOURCE : CFG_ERR_CREATE_DEST;
    return CloseBoth(in, out, DecodeStreams(in, out));
}

int DecodeCfg(const std::filesystem::path& source, const std::filesystem::path& destination) {
    return DecodeCfg(source.c_str(), destination.c_str());
}

int EncodeCfg(const char* source, const char* destination) {
    std::vector<std::uint8_t> plain;
    if (const int r = ReadWhole(source, plain); r != CFG_OK)
        return r;

    std::vector<std::uint8_t> cfg(4 + plain.size());
    cfg[0] = 'C';
    cfg[1] = 'F';
    cfg[2] = 'G';
    std::uint8_t sum = 0;
    unsigned k = cfgcodec::kFirstIndex;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::uint8_t e = cfgcodec::ScrambleByte(plain[i], k);
        cfg[4 + i] = e;
        sum = static_cast<std::uint8_t>(sum + e);
        k = cfgcodec::NextIndex(e);
    }
    cfg[3] = static_cast<std::uint8_t>(kSumTarget - sum);
    return platform::ReplaceFileAtomically(destination, CFG_ERR_CREATE_DEST,
                                           [&](const char* path) { return WriteBytes(path, cfg); });
}

int EncodeCfg(const std::filesystem::path& source, const std::filesystem::path& destination) {
    return EncodeCfg(source.c_str(), destination.c_str());
}
