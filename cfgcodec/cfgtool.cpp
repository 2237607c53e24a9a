// cfgtool encode|decode SRC DST: turns a readable data file into its CFG form and
// back. The build uses it to produce every shipped scrambled file from data/src/.
// DST is replaced only when the whole conversion succeeded.
#include "cfgcodec/CfgCodec.h"
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const char* Describe(int result) {
    switch (result) {
    case CFG_ERR_OPEN_SOURCE:
        return "cannot open the source";
    case CFG_ERR_CREATE_DEST:
        return "cannot create the destination";
    case CFG_ERR_READ:
        return "read error on the source";
    case CFG_ERR_WRITE:
        return "write error on the destination";
    case CFG_ERR_CLOSE_SOURCE:
        return "closing the source failed";
    case CFG_ERR_CLOSE_DEST:
        return "closing the destination failed";
    case CFG_ERR_NOT_CFG:
        return "not a valid CFG file";
    default:
        return "unknown failure";
    }
}

// Decodes into a file beside the destination, which replaces the destination only
// on success, so a damaged source never leaves a half-decoded file.
int DecodeBeside(const char* source, const char* destination) {
    return platform::ReplaceFileAtomically(destination, CFG_ERR_CREATE_DEST,
                                           [&](const char* path) { return DecodeCfg(source, path); });
}

// What went wrong, said of the files themselves where that is clearer than the code:
// a folder or a FIFO given as the source, memory that ran out.
std::string Explain(int result, const char* source, int error) {
    struct stat st {};
    if (result == CFG_ERR_OPEN_SOURCE && ::stat(source, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return "the source is a directory";
        if (!S_ISREG(st.st_mode))
            return "the source is not a regular file";
    }
    std::string text = Describe(result);
    if (error == ENOMEM)
        text += ": out of memory";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "encode") != 0 && std::strcmp(argv[1], "decode") != 0)) {
        std::fprintf(stderr, "usage: cfgtool encode|decode SRC DST\n");
        return 2;
    }
    const bool encode = std::strcmp(argv[1], "encode") == 0;
    errno = 0;
    int result = CFG_ERR_CREATE_DEST;
    try {
        result = encode ? EncodeCfg(argv[2], argv[3]) : DecodeBeside(argv[2], argv[3]);
    } catch (...) {
        errno = ENOMEM; // the only exception the codec's steps can raise
    }
    const int error = errno;
    if (result != CFG_OK) {
        std::fprintf(stderr, "cfgtool: %s %s -> %s: %s (%d)\n", argv[1], argv[2], argv[3],
                     Explain(result, argv[2], error).c_str(), result);
        return 1;
    }
    return 0;
}
