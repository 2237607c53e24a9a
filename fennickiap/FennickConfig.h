// fennick.ini: the adapter models (boot loaders by model type, adapters in file
// order with their names) and the current application id. Read once at start-up.
#pragma once

#include "platform/wintypes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fennickiap {

struct FENNICKID {
    int type = 0; // 0: 16-bit boot-loader addresses; 1, 2: 24-bit
    WORD wPid = 0;
    WORD wVid = 0;
    std::string name;
    std::string name2;
};

struct FennickTables {
    std::vector<FENNICKID> bootLoaders; // row i has type i
    std::vector<FENNICKID> adapters;    // in file order
    WORD apPid = 0;
    WORD apVid = 0;
};

// The tables of the file; nothing when it does not exist.
bool ReadFennickIni(const std::filesystem::path& file, FennickTables& tables);

} // namespace fennickiap
