// hexconv: the project's Intel HEX code as a whole process, for side-by-side
// timing against other converters.
//   hexconv tobin IN.hex OUT.bin SIZE     the image of SIZE bytes from address 0
//   hexconv tohex IN.bin OUT.hex          the whole file as records from address 0
#include "tessaro/core/HexRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int ToBin(const char* in, const char* out, unsigned long size) {
    std::vector<BYTE> image(size, 0xFF);
    DWORD highest = 0;
    if (!ReadHexFile(in, image.data(), static_cast<DWORD>(size), highest, 0, 0xFFFFFFFF)) {
        std::fprintf(stderr, "hexconv: %s is no complete Intel HEX file for %lu bytes\n", in, size);
        return 1;
    }
    std::FILE* f = std::fopen(out, "wb");
    if (!f || std::fwrite(image.data(), 1, highest, f) != highest || std::fclose(f) != 0) {
        std::fprintf(stderr, "hexconv: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int ToHex(const char* in, const char* out) {
    std::FILE* f = std::fopen(in, "rb");
    if (!f) {
        std::fprintf(stderr, "hexconv: cannot read %s\n", in);
        return 1;
    }
    std::vector<BYTE> data;
    BYTE block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        data.insert(data.end(), block, block + n);
    std::fclose(f);
    std::FILE* o = std::fopen(out, "wb");
    const bool ok = o && CHexRecord::WriteDataRecord(o, 0, data.data(), static_cast<DWORD>(data.size())) &&
                    CHexRecord::WriteEndRecord(o);
    if (!o || std::fclose(o) != 0 || !ok) {
        std::fprintf(stderr, "hexconv: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "tobin") == 0)
        return ToBin(argv[2], argv[3], std::strtoul(argv[4], nullptr, 0));
    if (argc == 4 && std::strcmp(argv[1], "tohex") == 0)
        return ToHex(argv[2], argv[3]);
    std::fprintf(stderr, "usage: hexconv tobin IN.hex OUT.bin SIZE | hexconv tohex IN.bin OUT.hex\n");
    return 2;
}
