#include "orrisk/ApfCodec.h"

#include "orrisk/Orrisk.h"

#include "common/ByteOrder.h"

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace orrisk {

namespace {

using quillon::Le16;
using quillon::Le32;
using quillon::PutLe16;
using quillon::PutLe32;

// The header fields that do not depend on the body: the key drawn from the seed,
// the seed, and the mark. The length and checksum are the caller's.
void StartHeader(std::span<BYTE, kHeaderSize> header, DWORD seed) {
    Rand15 rng(seed);
    const DWORD first = static_cast<DWORD>(rng.Next());
    const DWORD second = static_cast<DWORD>(rng.Next());
    PutLe32(&header[kKeyOffset], second);
    PutLe32(&header[kKeyOffset + 4], first);
    PutLe32(&header[kSeedOffset], seed);
    std::memset(&header[kMarkOffset], kMarkByte, 4);
}

constexpr std::size_t kChunk = 64 * 1024;

// The running state of ScrambleBody and UnscrambleBody across chunks of one body.
struct BodyKey {
    std::span<const BYTE, 8> key;
    std::size_t index = 0;
    BYTE s = 0;
    BYTE Next() {
        s = static_cast<BYTE>(s + key[index++ % 8]);
        return s;
    }
};

WORD AddBytes(WORD sum, std::span<const BYTE> bytes) {
    DWORD total = sum;
    for (BYTE b : bytes)
        total += b;
    return static_cast<WORD>(total);
}

// Closes a file that is given up: the caller's atomic save removes it.
INT Abandon(std::FILE* file, INT result) {
    std::fclose(file);
    return result;
}

// Closes `file`; false when that or an earlier write failed.
bool CloseWritten(std::FILE* file, bool ok) {
    return std::fclose(file) == 0 && ok;
}

// Scrambles the open `source` into the new file `path` chunk by chunk; the header,
// whose length and checksum depend on the whole body, is written last over the
// place kept for it. Memory stays one chunk whatever the file's size.
INT EncodeStream(std::FILE* source, const char* path, DWORD seed, std::vector<BYTE>& chunk) {
    std::FILE* out = platform::OpenRegularStream(path, "wb");
    if (!out)
        return APF_ERR_CREATE_DEST;
    std::array<BYTE, kHeaderSize> header{};
    StartHeader(header, seed);

    if (std::fwrite(header.data(), 1, header.size(), out) != header.size())
        return Abandon(out, APF_ERR_CREATE_DEST);
    BodyKey key{std::span<const BYTE, 8>(&header[kKeyOffset], 8)};
    WORD bodySum = 0;
    std::uint64_t length = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), source);
        length += got;
        if (length > 0xFFFFFFFFull - kHeaderSize)
            return Abandon(out, APF_ERR_OPEN_SOURCE); // no length field can say it
        for (std::size_t i = 0; i < got; ++i)
            chunk[i] = static_cast<BYTE>(chunk[i] + key.Next());
        bodySum = AddBytes(bodySum, std::span(chunk).first(got));
        if (got != 0 && std::fwrite(chunk.data(), 1, got, out) != got)
            return Abandon(out, APF_ERR_CREATE_DEST);
        if (got < chunk.size()) {
            if (std::ferror(source))
                return Abandon(out, APF_ERR_OPEN_SOURCE);
            break;
        }
    }
    PutLe32(&header[kLengthOffset], static_cast<DWORD>(length));
    const WORD check = static_cast<WORD>(0x10000 - SumWithoutChecksum(header) - bodySum);
    PutLe16(&header[kChecksumOffset], check);
    const bool ok = std::fseek(out, 0, SEEK_SET) == 0 &&
                    std::fwrite(header.data(), 1, header.size(), out) == header.size();
    return CloseWritten(out, ok) ? APF_OK : APF_ERR_CREATE_DEST;
}

// Unscrambles the open APF `source` into the new file `path`, checking the whole
// file's checksum on the way; a file that fails any check leaves a result the
// caller's atomic save throws away, so nothing is written unless all is valid.
INT DecodeStream(std::FILE* source, const char* path, std::vector<BYTE>& chunk) {
    std::array<BYTE, kHeaderSize> header{};
    const std::size_t headerGot = std::fread(header.data(), 1, header.size(), source);
    if (headerGot < header.size())
        return std::ferror(source) ? APF_ERR_OPEN_SOURCE : APF_ERR_INVALID_APF;
    for (std::size_t i = 0; i < 4; ++i) {
        if (header[kMarkOffset + i] != kMarkByte)
            return APF_ERR_INVALID_APF;
    }
    std::FILE* out = platform::OpenRegularStream(path, "wb");
    if (!out)
        return APF_ERR_CREATE_DEST;
    const WORD stored = Le16(&header[kChecksumOffset]);
    const std::uint64_t length = Le32(&header[kLengthOffset]);
    BodyKey key{std::span<const BYTE, 8>(&header[kKeyOffset], 8)};
    WORD sum = SumWithoutChecksum(header);
    std::uint64_t read = 0;
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), source);
        sum = AddBytes(sum, std::span(chunk).first(got));
        // Bytes after the body count for the checksum but are no content.
        const std::size_t body =
            static_cast<std::size_t>(std::min<std::uint64_t>(got, length - std::min(read, length)));
        for (std::size_t i = 0; i < body; ++i)
            chunk[i] = static_cast<BYTE>(chunk[i] - key.Next());
        ok = ok && (body == 0 || std::fwrite(chunk.data(), 1, body, out) == body);
        read += got;
        if (got < chunk.size()) {
            if (std::ferror(source))
                return Abandon(out, APF_ERR_OPEN_SOURCE);
            break;
        }
    }
    if (read < length || static_cast<WORD>(sum + stored) != 0)
        return Abandon(out, APF_ERR_INVALID_APF);
    return CloseWritten(out, ok) ? APF_OK : APF_ERR_CREATE_DEST;
}

// Runs `step` on the open source and a new file beside `destination` that replaces
// it only when the step succeeded. The chunk buffer is made before the source is
// opened, so that running out of memory never leaves it open.
template <typename Step> INT WithSource(const char* source, const char* destination, Step step) {
    std::vector<BYTE> chunk(kChunk);
    std::FILE* in = platform::OpenRegularStream(source, "rb");
    if (!in)
        return APF_ERR_OPEN_SOURCE;
    INT result = APF_ERR_CREATE_DEST;
    try {
        result = platform::ReplaceFileAtomically(destination, APF_ERR_CREATE_DEST,
                                                 [&](const char* path) { return step(in, path, chunk); });
    } catch (...) {
        std::fclose(in);
        throw;
    }
    std::fclose(in);
    return result;
}

} // namespace

DWORD SecondsSinceFixedDate(std::time_t now) {
    std::tm fixed{};
    fixed.tm_year = 2000 - 1900;
    fixed.tm_mon = 0;
    fixed.tm_mday = 1;
    fixed.tm_isdst = -1;
    const std::time_t start = std::mktime(&fixed);
    return static_cast<DWORD>(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(start));
}

void ScrambleBody(std::span<BYTE> body, std::span<const BYTE, 8> key) {
    BYTE s = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        s = static_cast<BYTE>(s + key[i % 8]);
        body[i] = static_cast<BYTE>(body[i] + s);
    }
}

void UnscrambleBody(std::span<BYTE> body, std::span<const BYTE, 8> key) {
    BYTE s = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        s = static_cast<BYTE>(s + key[i % 8]);
        body[i] = static_cast<BYTE>(body[i] - s);
    }
}

WORD SumWithoutChecksum(std::span<const BYTE> file) {
    DWORD sum = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (i != kChecksumOffset && i != kChecksumOffset + 1)
            sum += file[i];
    }
    return static_cast<WORD>(sum);
}

std::vector<BYTE> EncodeApfBytes(std::span<const BYTE> plain, DWORD seed) {
    std::vector<BYTE> file(kHeaderSize + plain.size(), 0);
    StartHeader(std::span(file).first<kHeaderSize>(), seed);
    PutLe32(&file[kLengthOffset], static_cast<DWORD>(plain.size()));
    if (!plain.empty())
        std::memcpy(&file[kHeaderSize], plain.data(), plain.size());
    ScrambleBody(std::span(file).subspan(kHeaderSize), std::span<const BYTE, 8>(&file[kKeyOffset], 8));
    const WORD check = static_cast<WORD>(0x10000 - SumWithoutChecksum(file));
    PutLe16(&file[kChecksumOffset], check);
    return file;
}

std::optional<std::vector<BYTE>> DecodeApfBytes(std::span<const BYTE> file) {
    if (file.size() < kHeaderSize)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        if (file[kMarkOffset + i] != kMarkByte)
            return std::nullopt;
    }
    const WORD stored = Le16(&file[kChecksumOffset]);
    if (static_cast<WORD>(SumWithoutChecksum(file) + stored) != 0)
        return std::nullopt;
    const DWORD n = Le32(&file[kLengthOffset]);
    if (n > file.size() - kHeaderSize)
        return std::nullopt;
    std::vector<BYTE> plain(file.begin() + kHeaderSize,
                            file.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + n));
    UnscrambleBody(plain, file.first<8>());
    return plain;
}

// Neither step lets an exception out (the exports are C functions): memory that
// runs out is a destination that cannot be written, and it stays as it was.
INT EncodeApfFile(const char* source, const char* destination, DWORD seed) {
    if (!source || !destination)
        return APF_ERR_MISSING;
    try {
        return WithSource(source, destination,
                          [seed](std::FILE* in, const char* path, std::vector<BYTE>& chunk) {
                              return EncodeStream(in, path, seed, chunk);
                          });
    } catch (...) {
        return APF_ERR_CREATE_DEST;
    }
}

INT DecodeApfFile(const char* destination, const char* source) {
    if (!source || !destination)
        return APF_ERR_MISSING;
    try {
        return WithSource(source, destination, [](std::FILE* in, const char* path, std::vector<BYTE>& chunk) {
            return DecodeStream(in, path, chunk);
        });
    } catch (...) {
        return APF_ERR_CREATE_DEST;
    }
}

} // namespace orrisk
