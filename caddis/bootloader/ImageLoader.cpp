/*
 * Fills an image buffer from a firmware file. A HEX file is passed to the shared firmware HEX
 * reader; a raw file is copied from offset 0 and checked for bytes beyond the buffer.
 */
#include "caddis/bootloader/ImageLoader.h"

#include "platform/regular_file.h"

#include <cstdio>
#include <memory>
#include <strings.h>

namespace fennick::boot {

namespace fwhex = quillon::fwhex;

LoadOutcome LoadHex(const std::filesystem::path& file, std::span<BYTE> image, const HexWindow& window) {
    return fwhex::Load(file, image, window);
}

LoadOutcome LoadRaw(const std::filesystem::path& file, std::span<BYTE> image, BYTE fill) {
    LoadOutcome outcome;
    // A raw image always stands for the whole buffer from offset 0, whatever its length.
    outcome.area = {0, static_cast<DWORD>(image.size())};
    platform::UniqueStream in(platform::OpenRegularStream(file.c_str(), "rb"));
    if (!in) {
        outcome.problem = fwhex::Problem::CannotOpen;
        return outcome;
    }
    const std::size_t n = std::fread(image.data(), 1, image.size(), in.get());
    // Cutting a longer image and signing it would mark a partial firmware valid.
    for (int c; !std::ferror(in.get()) && (c = std::fgetc(in.get())) != EOF;)
        if (static_cast<BYTE>(c) != fill) {
            outcome.problem = fwhex::Problem::TooLong;
            return outcome;
        }
    // A read error counts as CannotOpen and an empty file as NoData. Otherwise the length is the
    // number of bytes copied: a 300-byte file into a 0xE7FE buffer gives 300.
    if (std::ferror(in.get()))
        outcome.problem = fwhex::Problem::CannotOpen;
    else if (n == 0)
        outcome.problem = fwhex::Problem::NoData;
    else
        outcome.length = static_cast<DWORD>(n);
    return outcome;
}

bool IsRawImageName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // Only the last dot counts, so fw.bin.hex is read as HEX, and a name with no dot is HEX too.
    const auto dot = name.rfind('.');
    return dot != std::string::npos && ::strcasecmp(name.c_str() + dot, ".bin") == 0;
}

} // namespace fennick::boot
