// Reads arbitrary bytes as an INI file through the profile functions every
// deliverable reads its settings and the decoded driver files with: the section
// names, each section's lines and keys, numbers; then a key written into the file
// must read back as written, whatever else the file holds.
#include "fuzz/FuzzTempFile.h"
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzTempFile file("ini-reader");
    const std::filesystem::path ini = file.Fill(data, size);
    // The same path holds another file each run, perhaps within the same second.
    platform::ForgetProfile(ini);
    {
        // The reads of one input check the file against the disk once, as a caller
        // reading its settings does; and a few keys of a few sections show every way
        // a line is read, where every key of a long file would ask the same thing
        // again for each.
        const platform::ProfileReadBatch batch;
        std::size_t sections = 0;
        for (const std::string& section : GetPrivateProfileSectionNames(ini)) {
            if (++sections > 16)
                break;
            std::size_t keys = 0;
            for (const std::string& line : GetPrivateProfileSection(section, ini)) {
                if (++keys > 16)
                    break;
                const std::string key = line.substr(0, line.find('='));
                (void)GetPrivateProfileString(section, key, "", ini);
                (void)GetPrivateProfileInt(section, key, -1, ini);
            }
        }
    }
    // Written as a temporary file is: the flush to disk a setting's save adds reads
    // nothing of the input.
    if (platform::WriteTempProfileString("FuzzSection", "FuzzKey", "1234", ini)) {
        platform::ForgetProfile(ini);
        if (GetPrivateProfileString("FuzzSection", "FuzzKey", "", ini) != "1234")
            std::abort();
    } // else a file the writer refuses to change is left as it was
    // The cache lets go of this input's text before the next: an input that ends
    // holding more memory than it began with makes libFuzzer run it twice more
    // and scan the whole heap for a leak.
    platform::ForgetProfile(ini);
    return 0;
}
