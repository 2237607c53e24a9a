#include "orrisk/ApfCodec.h"

#include "orrisk/Orrisk.h"

#include "common/ByteOrder.h"

#include "platform/atomic_file.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace orrisk {

namespace {

using quillon::Le16;
using quillon::Le32;
using quillon::PutLe16;
using quillon::PutLe32;

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<BYTE>> ReadWholeFile(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return std::nullopt;
    std::vector<BYTE> bytes;
    std::array<BYTE, 64 * 1024> chunk;
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < chunk.size()) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// Writes beside `path` and renames over it, so a failure at any step leaves
// neither a partial file nor a damaged earlier one.
bool WriteFileAtomically(const char* path, std::span<const BYTE> bytes) {
    const auto fill = [&](const char* temp) {
        std::FILE* f = std::fopen(temp, "wb");
        if (!f)
            return 1;
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = std::fclose(f) == 0 && ok;
        return ok ? 0 : 1;
    };
    return platform::ReplaceFileAtomically(path, 1, fill) == 0;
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
    Rand15 rng(seed);
    const DWORD first = static_cast<DWORD>(rng.Next());
    const DWORD second = static_cast<DWORD>(rng.Next());
    PutLe32(&file[kKeyOffset], second);
    PutLe32(&file[kKeyOffset + 4], first);
    PutLe32(&file[kSeedOffset], seed);
    PutLe32(&file[kLengthOffset], static_cast<DWORD>(plain.size()));
    std::memset(&file[kMarkOffset], kMarkByte, 4);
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

INT EncodeApfFile(const char* source, const char* destination, DWORD seed) {
    if (!source || !destination)
        return APF_ERR_MISSING;
    const auto plain = ReadWholeFile(source);
    if (!plain || plain->size() > 0xFFFFFFFFull - kHeaderSize)
        return APF_ERR_OPEN_SOURCE;
    const auto file = EncodeApfBytes(*plain, seed);
    return WriteFileAtomically(destination, file) ? APF_OK : APF_ERR_CREATE_DEST;
}

INT DecodeApfFile(const char* destination, const char* source) {
    if (!source || !destination)
        return APF_ERR_MISSING;
    const auto file = ReadWholeFile(source);
    if (!file)
        return APF_ERR_OPEN_SOURCE;
    const auto plain = DecodeApfBytes(*file);
    if (!plain)
        return APF_ERR_INVALID_APF;
    return WriteFileAtomically(destination, *plain) ? APF_OK : APF_ERR_CREATE_DEST;
}

} // namespace orrisk
