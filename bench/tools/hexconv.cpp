// hexconv: the project's Intel HEX code as a whole process, for side-by-side
// timing against other converters.
//   hexconv tobin IN.hex OUT.bin SIZE     the image of SIZE bytes from address 0; bytes
//                                         no record gives are left unset, as srec_cat
//                                         leaves them without a fill, so the time is
//                                         that of reading the HEX, not of filling memory
//   hexconv tohex IN.bin OUT.hex          the whole file as records from address 0
#include "common/HexRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The image's memory in huge pages where the kernel gives them: 4 KiB pages would
// fault in one by one as the records land, a cost of this driver's fresh buffer
// (a program keeps its image buffer between reads), not of reading HEX.
struct ImageMemory {
    explicit ImageMemory(std::size_t n) : size(n) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, size, MADV_HUGEPAGE);
            bytes = static_cast<BYTE*>(p);
        }
    }
    ~ImageMemory() {
        if (bytes != nullptr)
            ::munmap(bytes, size);
    }
    ImageMemory(const ImageMemory&) = delete;
    ImageMemory& operator=(const ImageMemory&) = delete;
    std::size_t size;
    BYTE* bytes = nullptr;
};

int ToBin(const char* in, const char* out, unsigned long size) {
    const ImageMemory image(size);
    if (image.bytes == nullptr) {
        std::fprintf(stderr, "hexconv: no memory for a %lu-byte image\n", size);
        return 1;
    }
    DWORD highest = 0;
    if (!ReadHexFile(in, image.bytes, static_cast<DWORD>(size), highest, 0, 0xFFFFFFFF)) {
        std::fprintf(stderr, "hexconv: %s is no complete Intel HEX file for %lu bytes\n", in, size);
        return 1;
    }
    std::FILE* f = std::fopen(out, "wb");
    if (!f || std::fwrite(image.bytes, 1, highest, f) != highest || std::fclose(f) != 0) {
        std::fprintf(stderr, "hexconv: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int ToHex(const char* in, const char* out) {
    // The image is mapped, not read: a copy into fresh memory would fault in and
    // copy it once more, a cost of this driver, not of the export.
    const int fd = ::open(in, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "hexconv: cannot read %s\n", in);
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = size != 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "hexconv: cannot map %s\n", in);
        return 1;
    }
    std::FILE* o = std::fopen(out, "wb");
    const bool ok =
        o && CHexRecord::WriteDataRecord(o, 0, static_cast<const BYTE*>(map), static_cast<DWORD>(size)) &&
        CHexRecord::WriteEndRecord(o);
    if (map != nullptr)
        ::munmap(map, size);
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
