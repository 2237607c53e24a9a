// FennickIap's firmware update: the image loader (raw, Intel HEX, or a CFG-coded
// file of either) and the procedure of each model type.
#pragma once

#include "caddis/bootloader/BootProtocol.h"
#include "caddis/bootloader/ImageLoader.h"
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

// ".bin" raw, anything else Intel HEX, into the model's window.
fennick::boot::LoadOutcome LoadImage(const std::filesystem::path& file, std::span<BYTE> image,
                                     const fennick::boot::ModelLayout& model);

struct LoadedImage {
    int type = -1;
    std::vector<BYTE> bytes;
    DWORD length = 0;
    // Why the file was not taken (its problem is None once it was).
    fennick::boot::LoadOutcome outcome;
};

// The image filled with the model's fill byte, then loaded; a file that does not
// load is decoded as CFG into a uniquely named file of the private temporary
// folder (with the image's extension), loaded from there and removed on every
// path. An empty image is refused: signing it would mark erased flash valid.
// `image.outcome` keeps why a file was refused: the decoded file's reason when the
// file was CFG-coded, else the file's own.
bool LoadForModel(const std::filesystem::path& file, int type, LoadedImage& image);

// Sends the status and makes the report of a file that was not taken: "failed to
// open" for a file that could not be read, else the refusal with its reason.
int ReportImageRefused(const LoadedImage& image, HWND wnd, Messages& messages);

// The procedure of one model type on the boot loader `iap` holds; reports its
// result in the update category. `image` is loaded first when it is not yet for this type.
int RunUpdate(CFWIAP& iap, int type, const std::filesystem::path& file, LoadedImage& image, HWND wnd,
              Messages& messages);

} // namespace fennickiap
