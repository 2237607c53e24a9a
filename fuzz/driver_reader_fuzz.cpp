// Reads arbitrary bytes as an MCU driver's text, as Tessaro's device database reads
// the decoded driver: every body line of it through the description parser (with
// the file's detail sections), and the whole file scrambled into a program folder of
// its own, from which the IC list is built and every IC it names is described.
#include "cfgcodec/CfgCodec.h"
#include "fuzz/FuzzTempFile.h"
#include "platform/profile.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DevDbHost.h"
#include "tessaro/core/DevDbInit.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzTempFile text("driver-text");
    const fs::path ini = text.Fill(data, size);
    platform::ForgetProfile(ini);

    std::string folderName = (fs::temp_directory_path() / "driver-reader-XXXXXX").string();
    if (::mkdtemp(folderName.data()) == nullptr)
        std::abort();
    const fs::path folder = folderName;
    fs::create_directories(folder / "appdata");
    _GLOBAL_INFO info{};
    info.dwCallerType = 2; // the console's: texts to standard output, no boxes
    CDevDbHost host;
    host.m_programFolder = folder;
    host.m_localAppData = folder / "appdata";
    host.m_pInfo = &info;
    {
        CBodyInfo db(host);
        std::vector<std::string> names;
        for (const std::string& line : GetPrivateProfileSection("Body", ini)) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos || line.compare(0, 4, "body") != 0)
                continue;
            const std::string body = line.substr(equals + 1);
            names.push_back(body.substr(0, body.find(',')));
            CBodyInfo::ReleaseBodyInfo(db.GetOneBodyInfoEx(body, ini));
        }
        // Each IC described from the installed driver decodes the whole driver again:
        // the first two show that road, where every IC of a long driver would make an
        // input's cost grow with the square of its length and explore nothing more.
        if (EncodeCfg(ini, folder / "DriverMCU_20241212_1200.DRV") == CFG_OK &&
            InitDeviceDatabase(db, host, "") == 1) {
            for (std::size_t i = 0; i < names.size() && i < 2; ++i)
                CBodyInfo::ReleaseBodyInfo(db.GetOneBodyInfoEx(names[i]));
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
