// Driver sources of any size for the device-database benchmark and for trying the
// program against a large IC list: realistic lines (every field written, detail
// sections shared as in the shipped driver, per-IC packages, lock and ignore
// entries), names that never collide.
#pragma once

#include <cstdio>
#include <string>

namespace devdb_bench {

// Five-digit zero padding keeps names distinct, for example 42 gives "QG00042X". Even a ten-digit
// or negative int fits the 16-byte buffer.
inline std::string IcName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "QG%05dX", i);
    return name;
}

inline std::string GenerateMcuDriver(int count) {
    std::string text = "[Version]\nVersionCode=7\n[Body]\ncount=" + std::to_string(count) + "\n";
    std::string pins = "[BodyPinConfig]\n";
    std::string locks = "[PartialLock]\n";
    std::string ignore = "[Ignore]\n";
    char line[512];
    // Numbering starts at 1, so the entries are body1 through body<count>.
    for (int i = 1; i <= count; ++i) {
        const std::string name = IcName(i);
        // Every third IC gets type 0, which also writes "0" where the other types write "256{0}".
        const int type = i % 3 == 0 ? 0 : 1;
        // Worked example for i=5: fields 0x0005 and 0x0023, size 0x1000 (0x800<<1), type 1 with
        // "256{0}", then 1 and 2, ending "V1.5".
        std::snprintf(
            line, sizeof line,
            "body%d=%s,%d,0x%04X,0x%04X,0x0000,0x%X,0x8000,0x20,0x2000,%s,0,0,0x01,0x0001,0x01,0x0002,"
            "%d,1,0,2,3,1,%d,14,3,1,0,0x00,0x00,0,0x10,V1.%d\n",
            i, name.c_str(), type, i & 0xFFFF, (i * 7) & 0xFFFF, 0x800 << (i % 4), type ? "256{0}" : "0",
            i % 2, 1 + i % 2, i % 10);
        text += line;
        // The pin count runs from 2 to 9, following i%8.
        pins += name + "=3,1," + std::to_string(2 + i % 8) + ",10\n";
        // Odd-numbered ICs get a partial lock entry, and every fifth IC gets an ignore entry.
        if (i % 2) {
            locks += name + "=0.3{0-7},0.4{8-15}\n";
        }
        if (i % 5 == 0) {
            ignore += name + "=0x1E,0x00FF,0x20,0x8000\n";
        }
    }
    text += "[EEData]\n1=0,8,0,0\n2=0,8,16,64\n[Programming]\n3=14,16,1;\n"
            "[TimeTable]\n1=100,0x50,0x50,0x80,0x80,2,2,0,4,2,2,4,100,3,0x01,3,50,5,10,0,0,200,5.0,6.5,5.0,6."
            "5,0\n"
            "2=100,0x33,0x33,0x80,0x80,2,2,0,4,2,2,4,100,3,0x01,3,50,5,10,0,0,200,3.3,6.5,3.3,6.5,0\n"
            "[PinConfigTable]\ncount=10\n";
    // Ten package rows, config1 to config10, shared by all ICs.
    for (int r = 1; r <= 10; ++r) {
        std::snprintf(line, sizeof line, "config%d=0,PKG%d,0x%08X,100000,1,2,3,4,5,6,7,8\n", r, r, r);
        text += line;
    }
    text += "[ConvertToDIP]\n0x00000004=8,1,2,3,4,5,6,7,8,1,2,3,4,37,38,39,40\n";
    text += "[ProgSpeed]\nCount=2\n0=Normal,1,3;\n1=Fast,1,5;\n";
    // The per-IC pin, lock and ignore sections are collected separately and appended after the
    // shared sections, in that order.
    return text + pins + locks + ignore;
}

inline std::string GenerateOtherChipDriver() {
    return "[Version]\nVersionCode=7\n[OtherChip]\ncount=1\n"
           "body1=QG9407,5,0x9407,0x0407,0,0,0,0,0,2048,0,0,0,0,0,0,0,0,0,1,7,1,1,8,1,0,1,0x00,0x00,0,0x00,"
           "V1.0\n";
}

} // namespace devdb_bench
