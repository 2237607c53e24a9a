#include "caddis/bootloader/ImageLoader.h"

#include "platform/regular_file.h"
#include "tessaro/core/HexRecord.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <strings.h>

namespace fennick::boot {

bool LoadHex(const std::filesystem::path& file, std::span<BYTE> image, const HexWindow& window,
             DWORD& length) {
    length = 0;
    platform::UniqueStream in(platform::OpenRegularStream(file.c_str(), "r"));
    if (!in)
        return false;
    CHexRecord record;
    DWORD base = 0;
    bool complete = false;
    while (record.Serialize(in.get())) {
        switch (record.m_dwType) {
        case HEX_DATA: {
            const std::uint64_t address = std::uint64_t{base} + record.m_dwAddr;
            const std::uint64_t end = address + record.m_dwDataLen;
            if (address < window.base || end > window.end || address - window.base > window.offsetLimit)
                break;
            const DWORD offset = static_cast<DWORD>(address - window.base);
            if (record.OutputData(offset, image.data(), static_cast<DWORD>(image.size())))
                length = std::max(length, offset + record.m_dwDataLen);
            break;
        }
        case HEX_EOF:
            complete = true;
            break;
        case HEX_SEGMENT:
        case HEX_LINEAR: {
            // Reading the two address bytes of a record that has fewer would read past its data.
            if (record.m_dwDataLen < 2)
                return false;
            const DWORD value = static_cast<DWORD>(record.m_pbyDataBuf[0]) << 8 | record.m_pbyDataBuf[1];
            base = record.m_dwType == HEX_SEGMENT ? value << 4 : value << 16;
            break;
        }
        default:
            complete = false;
            break;
        }
    }
    return complete;
}

bool LoadRaw(const std::filesystem::path& file, std::span<BYTE> image, BYTE fill, DWORD& length) {
    length = 0;
    platform::UniqueStream in(platform::OpenRegularStream(file.c_str(), "rb"));
    if (!in)
        return false;
    const std::size_t n = std::fread(image.data(), 1, image.size(), in.get());
    if (std::ferror(in.get()))
        return false;
    // Cutting a longer image and signing it would mark a partial firmware valid.
    for (int c; (c = std::fgetc(in.get())) != EOF;)
        if (static_cast<BYTE>(c) != fill)
            return false;
    if (std::ferror(in.get()))
        return false;
    length = static_cast<DWORD>(n);
    return true;
}

bool IsRawImageName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const auto dot = name.rfind('.');
    return dot != std::string::npos && ::strcasecmp(name.c_str() + dot, ".bin") == 0;
}

} // namespace fennick::boot
