// Reads arbitrary bytes as an MCU driver's text scrambled and installed in a program
// folder, as Tessaro's start-up finds it: the newest driver found and decoded, the IC
// list built from it, and the first ICs of that list described from the installed
// driver by name, each decoding it again, as a pick in the IC list does. The
// description parser over every body line is driver_reader's; the encoder's own road
// (a file scrambled and saved atomically) is cfg_decode's.
#include "cfgcodec/CfgCodec.h"
#include "fuzz/FuzzTempFile.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DevDbHost.h"
#include "tessaro/core/DevDbInit.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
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
    std::string driver;

    ProgramFolder() {
        std::string name = (fs::temp_directory_path() / "driver-install-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            std::abort();
        folder = name;
        driver = (folder / "DriverMCU_20241212_1200.DRV").string();
        fs::create_directories(folder / "appdata");
    }
    ~ProgramFolder() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ProgramFolder program;
    // Installed as the encoder would leave it, written in place: the atomic save
    // beside it and its flushes to disk read nothing of the input.
    const std::vector<std::uint8_t> scrambled = EncodeCfgBytes(std::span(data, size));
    FuzzWriteFile(program.driver.c_str(), scrambled.data(), scrambled.size());

    // A host of its own for each input: it keeps every warning and box it was given.
    _GLOBAL_INFO info{};
    info.dwCallerType = 2; // the console's: texts to standard output, no boxes
    CDevDbHost host;
    host.m_programFolder = program.folder;
    host.m_localAppData = program.folder / "appdata";
    host.m_pInfo = &info;
    CBodyInfo db(host);
    if (InitDeviceDatabase(db, host, "") != 1)
        return 0;
    // The names as the IC list offers them. Every IC described decodes the whole
    // driver again: the first two show that road, where every IC of a long driver
    // would make an input's cost grow with the square of its length and explore
    // nothing more.
    std::vector<std::string> names;
    for (const CBodyIDMap::Entry& entry : *db.GetBodyIDMap()) {
        if (names.size() == 2)
            break;
        names.push_back(entry.base->szBody);
    }
    for (const std::string& name : names)
        CBodyInfo::ReleaseBodyInfo(db.GetOneBodyInfoEx(name));
    return 0;
}
