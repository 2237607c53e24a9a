// Reads arbitrary text as an Intel HEX file into a small image, by the general
// reader and by the firmware image rule.
#include "common/FirmwareHex.h"
#include "common/HexRecord.h"

#include "FuzzTempFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzTempFile file("hexfuzz");
    const char* path = file.Fill(data, size);
    // The image size comes from the first byte, so that edges of small images are met.
    std::vector<BYTE> image(size ? data[0] * 16u : 0u);
    DWORD highest = 0;
    const BOOL ok =
        ReadHexFile(path, image.data(), static_cast<DWORD>(image.size()), highest, 0x100, 0xFFFF0);
    if (highest > image.size())
        __builtin_trap();
    (void)ok;
    // A taken firmware image ends inside its image; a refusal always has words.
    const auto outcome = quillon::fwhex::Load(path, image, {0x100, 0x100 + static_cast<DWORD>(image.size())});
    if (outcome ? outcome.length > image.size() : quillon::fwhex::Describe(outcome).empty())
        __builtin_trap();
    return 0;
}
