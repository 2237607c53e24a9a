// devdb_gen COUNT FOLDER: writes a scrambled MCU driver of COUNT ICs and a small
// other-chip driver into FOLDER (a program folder to try the IC list with).
#include "bench/devdb_gen.h"

#include "cfgcodec/CfgCodec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::cerr << "usage: devdb_gen COUNT FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    const auto ship = [&](const std::string& name, const std::string& text) {
        const std::filesystem::path plain = folder / (name + ".txt");
        std::ofstream(plain, std::ios::binary) << text;
        const int result = EncodeCfg(plain, folder / name);
        std::filesystem::remove(plain);
        if (result != 0) {
            std::cerr << "devdb_gen: cannot write " << (folder / name) << " (" << result << ")\n";
            std::exit(1);
        }
    };
    ship("DriverMCU_20990101_0001.DRV", devdb_bench::GenerateMcuDriver(std::atoi(argv[1])));
    ship("DriverOtherChip_20990101_0001.DRV", devdb_bench::GenerateOtherChipDriver());
    return 0;
}
