#include "cfgcodec/CfgCodec.h"

#include "cfgcodec/CfgScramble.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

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

// The buffers are the caller's, made before any file is opened, so that running out
// of memory never leaves a stream open. They are not cleared: a driver is a few
// kilobytes, and clearing both chunks would touch every page of them for nothing.
struct Buffers {
    std::unique_ptr<std::uint8_t[]> in = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    std::unique_ptr<std::uint8_t[]> out = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
};

int DecodeStreams(std::FILE* source, std::FILE* destination, Buffers& buffers) {
    // The header is read as text: at most three characters, stopping after a newline.
    char header[4] = {};
    if (std::fgets(header, sizeof header, source) == nullptr || std::strcmp(header, "CFG") != 0)
        return CFG_ERR_NOT_CFG;

    const int check = std::fgetc(source);
    if (check == EOF)
        return std::ferror(source) ? CFG_ERR_READ : CFG_ERR_NOT_CFG;

    std::uint8_t sum = static_cast<std::uint8_t>(check - kSumTarget);
    unsigned k = cfgcodec::kFirstIndex;
    std::uint8_t* in = buffers.in.get();
    std::uint8_t* out = buffers.out.get();
    for (;;) {
        const std::size_t got = std::fread(in, 1, kChunk, source);
        for (std::size_t i = 0; i < got; ++i) {
            const std::uint8_t e = in[i];
            out[i] = cfgcodec::UnscrambleByte(e, k);
            sum = static_cast<std::uint8_t>(sum + e);
            k = cfgcodec::NextIndex(e);
        }
        if (got != 0 && std::fwrite(out, 1, got, destination) != got)
            return CFG_ERR_WRITE;
        if (got < kChunk) {
            if (std::ferror(source))
                return CFG_ERR_READ;
            break;
        }
    }
    return sum == 0 ? CFG_OK : CFG_ERR_NOT_CFG;
}

// The header of the CFG form, its last byte the place of the check byte.
constexpr std::uint8_t kHeader[4] = {'C', 'F', 'G', 0};
constexpr std::size_t kCheckAt = 3;

// The body scrambled in place, piece by piece, and the check byte, which depends on
// every stored byte before it.
class Scrambler {
public:
    void Scramble(std::span<std::uint8_t> bytes) {
        for (std::uint8_t& b : bytes) {
            b = cfgcodec::ScrambleByte(b, m_index);
            m_sum = static_cast<std::uint8_t>(m_sum + b);
            m_index = cfgcodec::NextIndex(b);
        }
    }
    std::uint8_t Check() const { return static_cast<std::uint8_t>(kSumTarget - m_sum); }

private:
    std::uint8_t m_sum = 0;
    unsigned m_index = cfgcodec::kFirstIndex;
};

// Scrambles the open `source` into the new file `path`: the header with a place for
// the check byte, the body chunk by chunk, then the check byte. Memory stays one
// chunk whatever the file's size.
int EncodeStreams(std::FILE* source, const char* path, std::span<std::uint8_t> chunk) {
    std::FILE* out = platform::OpenRegularStream(path, "wb");
    if (!out)
        return CFG_ERR_CREATE_DEST;
    int result = CFG_OK;
    if (std::fwrite(kHeader, 1, sizeof kHeader, out) != sizeof kHeader)
        result = CFG_ERR_WRITE;
    Scrambler scrambler;
    while (result == CFG_OK) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), source);
        scrambler.Scramble(chunk.first(got));
        if (got != 0 && std::fwrite(chunk.data(), 1, got, out) != got)
            result = CFG_ERR_WRITE;
        else if (got < chunk.size()) {
            if (std::ferror(source))
                result = CFG_ERR_READ;
            break;
        }
    }
    if (result == CFG_OK && (std::fseek(out, kCheckAt, SEEK_SET) != 0 ||
                             std::fputc(scrambler.Check(), out) == EOF || std::fflush(out) != 0))
        result = CFG_ERR_WRITE;
    if (std::fclose(out) != 0 && result == CFG_OK)
        result = CFG_ERR_CLOSE_DEST;
    return result;
}

int EncodeFile(const char* source, const char* destination) {
    // Not cleared, as the decoder's buffers: every byte of it is read into before use.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    const std::span<std::uint8_t> chunk(buffer.get(), kChunk);
    std::FILE* in = source ? platform::OpenRegularStream(source, "rb") : nullptr;
    if (!in)
        return CFG_ERR_OPEN_SOURCE;
    int result = CFG_ERR_CREATE_DEST;
    try {
        result = platform::ReplaceFileAtomically(destination, CFG_ERR_CREATE_DEST, [&](const char* path) {
            return EncodeStreams(in, path, chunk);
        });
    } catch (...) {
        std::fclose(in);
        throw;
    }
    if (std::fclose(in) != 0 && result == CFG_OK)
        result = CFG_ERR_CLOSE_SOURCE;
    return result;
}

int DecodeFile(const char* source, const char* destination) {
    Buffers buffers;
    std::FILE* in = source ? platform::OpenRegularStream(source, "rb") : nullptr;
    if (!in)
        return CFG_ERR_OPEN_SOURCE;
    std::FILE* out = destination ? platform::OpenRegularStream(destination, "wb") : nullptr;
    if (!out)
        return std::fclose(in) != 0 ? CFG_ERR_CLOSE_SOURCE : CFG_ERR_CREATE_DEST;
    return CloseBoth(in, out, DecodeStreams(in, out, buffers));
}

} // namespace

// Neither call lets an exception out (its callers are C exports): memory that runs
// out is a destination that cannot be made, and the destination stays as it was.
int DecodeCfg(const char* source, const char* destination) {
    try {
        return DecodeFile(source, destination);
    } catch (...) {
        errno = ENOMEM;
        return CFG_ERR_CREATE_DEST;
    }
}

int DecodeCfg(const std::filesystem::path& source, const std::filesystem::path& destination) {
    return DecodeCfg(source.c_str(), destination.c_str());
}

int EncodeCfg(const char* source, const char* destination) {
    try {
        return EncodeFile(source, destination);
    } catch (...) {
        errno = ENOMEM;
        return CFG_ERR_CREATE_DEST;
    }
}

int EncodeCfg(const std::filesystem::path& source, const std::filesystem::path& destination) {
    return EncodeCfg(source.c_str(), destination.c_str());
}

std::vector<std::uint8_t> EncodeCfgBytes(std::span<const std::uint8_t> plain) {
    std::vector<std::uint8_t> out(sizeof kHeader + plain.size());
    std::ranges::copy(kHeader, out.begin());
    std::ranges::copy(plain, out.begin() + sizeof kHeader);
    Scrambler scrambler;
    scrambler.Scramble(std::span(out).subspan(sizeof kHeader));
    out[kCheckAt] = scrambler.Check();
    return out;
}
