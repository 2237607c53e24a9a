// Decodes arbitrary bytes as a CFG file; a file that decodes must encode back to itself.
#include "cfgcodec/CfgCodec.h"

#include "FuzzTempFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
std::vector<char> Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the three temporary files are made once per process, rewritten for each input and
    // removed at exit.
    static FuzzTempFile source("cfgfuzz-in");
    static FuzzTempFile plain("cfgfuzz-plain");
    static FuzzTempFile again("cfgfuzz-again");
    source.Fill(data, size);
    const int result = DecodeCfg(source.Path(), plain.Path());
    // Any result outside 0 to 7 traps.
    if (result < 0 || result > 7)
        __builtin_trap();
    if (result == CFG_OK) {
        if (EncodeCfg(plain.Path(), again.Path()) != CFG_OK)
            __builtin_trap();
        const auto back = Read(again.Path());
        // The re-encoded file must equal the input byte for byte, so a different length traps
        // before the bytes are compared.
        if (back.size() != size || !std::equal(back.begin(), back.end(), reinterpret_cast<const char*>(data)))
            __builtin_trap();
    }
    return 0;
}
