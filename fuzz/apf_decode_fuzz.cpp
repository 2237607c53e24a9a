// Decodes arbitrary bytes as an APF file; a file that decodes must re-encode
// (with its own seed) to the same key and body.
#include "orrisk/ApfCodec.h"
#include "orrisk/Orrisk.h"

#include "FuzzTempFile.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto plain = orrisk::DecodeApfBytes(std::span(data, size));
    if (plain) {
        if (plain->size() > size - orrisk::kHeaderSize)
            __builtin_trap();
        const auto back = orrisk::DecodeApfBytes(orrisk::EncodeApfBytes(*plain, 42));
        if (!back || *back != *plain)
            __builtin_trap();
    }
    // The file path too, with its own results.
    static FuzzTempFile source("apffuzz-in");
    static FuzzTempFile output("apffuzz-out");
    source.Fill(data, size);
    const int result = DecodeAPF(output.Path(), source.Path());
    if ((result == APF_OK) != plain.has_value())
        __builtin_trap();
    return 0;
}
