// Reads arbitrary bytes as an MCU driver's decoded text, as Tessaro's device database
// reads it: every body line of it through the description parser, with the file's
// detail sections. The road through the scrambled, installed driver is
// driver_install's.
#include "fuzz/FuzzTempFile.h"
#include "platform/profile.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DevDbHost.h"

#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzTempFile text("driver-text");
    const std::filesystem::path ini = text.Fill(data, size);
    platform::ForgetProfile(ini);
    {
        // A host of its own for each input: it keeps every warning and box it was given.
        _GLOBAL_INFO info{};
        info.dwCallerType = 2; // the console's: texts to standard output, no boxes
        CDevDbHost host;
        host.m_pInfo = &info;
        CBodyInfo db(host);
        // The text is checked against the disk once, as one caller's reads are.
        const platform::ProfileReadBatch batch;
        for (const std::string& line : GetPrivateProfileSection("Body", ini)) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos || line.compare(0, 4, "body") != 0)
                continue;
            CBodyInfo::ReleaseBodyInfo(db.GetOneBodyInfoEx(line.substr(equals + 1), ini));
        }
    }
    // The cache lets go of this input's text before the next: an input that ends
    // holding more memory than it began with makes libFuzzer run it twice more and
    // scan the whole heap for a leak.
    platform::ForgetProfile(ini);
    return 0;
}
