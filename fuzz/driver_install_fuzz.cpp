// Reads arbitrary bytes as an MCU driver's text scrambled and installed in a program
// folder, as Tessaro's start-up finds it: the driver decoded, the IC list built from
// it, and the first ICs it names described from the installed driver, each decoding
// it again. The description parser over every body line is driver_reader's.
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

namespace {

// The program folder the scrambled driver is installed into, made once: only the
// driver file in it changes from input to input, and the IC name cache beside it is
// neither read nor written when the whole list is built.
struct ProgramFolder {
    fs::path folder;

    ProgramFolder() {
        std::string name = (fs::temp_directory_path() / "driver-install-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            std::abort();
        folder = name;
        fs::create_directories(folder / "appdata");
    }
    ~ProgramFolder() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzTempFile text("driver-install");
    static ProgramFolder program;
    const fs::path ini = text.Fill(data, size);
    platform::ForgetProfile(ini);
    {
        std::vector<std::string> names;
        for (const std::string& line : GetPrivateProfileSection("Body", ini)) {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos && line.compare(0, 4, "body") == 0)
                names.push_back(line.substr(equals + 1, line.find(',', equals) - equals - 1));
        }
        // A host of its own for each input: it keeps every warning and box it was given.
        _GLOBAL_INFO info{};
        info.dwCallerType = 2; // the console's: texts to standard output, no boxes
        CDevDbHost host;
        host.m_programFolder = program.folder;
        host.m_localAppData = program.folder / "appdata";
        host.m_pInfo = &info;
        CBodyInfo db(host);
        // Every IC described decodes the whole driver again: the first two show that
        // road, where every IC of a long driver would make an input's cost grow with
        // the square of its length and explore nothing more.
        if (EncodeCfg(ini, program.folder / "DriverMCU_20241212_1200.DRV") == CFG_OK &&
            InitDeviceDatabase(db, host, "") == 1) {
            for (std::size_t i = 0; i < names.size() && i < 2; ++i)
                CBodyInfo::ReleaseBodyInfo(db.GetOneBodyInfoEx(names[i]));
        }
    }
    // The cache lets go of this input's text before the next: an input that ends
    // holding more memory than it began with makes libFuzzer run it twice more and
    // scan the whole heap for a leak.
    platform::ForgetProfile(ini);
    return 0;
}
