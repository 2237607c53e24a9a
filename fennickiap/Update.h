// FennickIap's firmware update: the image loader (raw, Intel HEX, or a CFG-coded
// file of either) and the procedure of each model type.
#pragma once

#include "caddis/bootloader/BootProtocol.h"
#include "fennickiap/FWIAP.h"
#include "fennickiap/Messages.h"

#include <filesystem>
#include <vector>

namespace fennickiap {

enum UpdateResult : int {
    kUpdateOk = 0,
    kUpdateNoAdapter = 1, // the lock failed, no adapter was found, or the type has no procedure
    kUpdateImage = 2,
    kUpdateInfo = 3,
    kUpdateErase = 5,
    kUpdateDownload = 6,
    kUpdateUpload = 7,
    kUpdateVerify = 8,
    kUpdateSignature = 9,
    kUpdateReconnect = 10,
    kUpdateNotInIni = 11,
};

// FennickIap's record reader refuses offsets above this.
inline constexpr DWORD kOffsetLimit = 0x0F000000;

// ".bin" raw, anything else Intel HEX, into the model's window.
bool LoadImage(const std::filesystem::path& file, std::span<BYTE> image,
               const fennick::boot::ModelLayout& model, DWORD& length);

struct LoadedImage {
    int type = -1;
    std::vector<BYTE> bytes;
    DWORD length = 0;
};

// The image filled with the model's fill byte, then loaded; a file that does not
// load is decoded as CFG into a uniquely named file of the private temporary
// folder (with the image's extension), loaded from there and removed on every
// path. An empty image is refused: signing it would mark erased flash valid.
bool LoadForModel(const std::filesystem::path& file, int type, LoadedImage& image);

// The procedure of one model type on the boot loader `iap` holds; reports its
// result in the update category. `image` is loaded first when it is not yet for this type.
int RunUpdate(CFWIAP& iap, int type, const std::filesystem::path& file, LoadedImage& image, HWND wnd,
              Messages& messages);

} // namespace fennickiap
