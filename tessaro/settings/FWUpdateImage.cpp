#include "tessaro/settings/FWUpdateImage.h"

namespace fwupdate {

std::optional<std::vector<BYTE>> LoadFirmwareImage(const std::string& path, quillon::fwhex::Outcome* why) {
    std::vector<BYTE> image(kFwImageSize, 0xFF);
    const quillon::fwhex::Outcome outcome = quillon::fwhex::Load(path, image, {kFwStart, kFwEnd + 1});
    if (why != nullptr) {
        *why = outcome;
    }
    if (!outcome) {
        return std::nullopt;
    }
    return image;
}

} // namespace fwupdate
