#include "tessaro/settings/FWUpdateImage.h"

#include "platform/regular_file.h"
#include "tessaro/core/HexRecord.h"

#include <cstdio>
#include <memory>

namespace fwupdate {

std::optional<std::vector<BYTE>> LoadFirmwareImage(const std::string& path) {
    const platform::UniqueStream file(platform::OpenRegularStream(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    std::vector<BYTE> image(kFwImageSize, 0xFF);
    DWORD upper = 0; // the extended address in force
    CHexRecord rec;
    while (rec.Serialize(file.get())) {
        switch (rec.m_dwType) {
        case HEX_DATA: {
            const DWORD first = upper + rec.m_dwAddr;
            // Every byte must land inside the area: nothing below its start, nothing past its end.
            if (first < kFwStart || first > kFwEnd || rec.m_dwDataLen > kFwEnd - first + 1) {
                return std::nullopt;
            }
            if (rec.m_dwDataLen != 0 && !rec.OutputData(first - kFwStart, image.data(), kFwImageSize)) {
                return std::nullopt;
            }
            break;
        }
        case HEX_EOF:
            return image;
        case HEX_SEGMENT:
        case HEX_LINEAR:
            if (rec.m_dwDataLen != 2) {
                return std::nullopt;
            }
            upper = static_cast<DWORD>((rec.m_pbyDataBuf[0] << 8) | rec.m_pbyDataBuf[1])
                    << (rec.m_dwType == HEX_SEGMENT ? 4 : 16);
            break;
        default:
            return std::nullopt;
        }
    }
    // The file ended (or a line was damaged) before the end record.
    return std::nullopt;
}

} // namespace fwupdate
