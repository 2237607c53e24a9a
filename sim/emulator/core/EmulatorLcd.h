// The LCD behind a simulated legacy emulator: its RAM behind the 8-byte header
// (0x55 0xAA when an LCD answers, COM count, segment count, mode), the COM-number
// reply, the QZ41 COM change, and what the host asked of it.
#pragma once

#include "caddis/lcd/LcdProtocol.h"

#include <array>
#include <vector>

namespace sim {

struct EmulatorLcd {
    bool answers = true;
    BYTE coms = 16;
    BYTE segments = 40;
    BYTE mode = 1;
    std::vector<BYTE> ram = std::vector<BYTE>(caddis::lcd::kDriverLcdMax, 0);
    BYTE comNumber = 16;
    BYTE changeComReply = 0x5A;

    // What the host asked.
    int headerReads = 0;                             // reads of the header alone
    std::vector<DWORD> ramReads;                     // RAM bytes asked by each longer read
    std::vector<BYTE> lastTypes;                     // the LCD type of each read
    std::vector<DWORD> driverReads;                  // inputs of the driver's LCD-read control
    std::array<BYTE, 4> initBlock{};                 // the driver's LCD-initialise input
    std::vector<std::vector<BYTE>> driverChangeComs; // inputs of the driver's COM-change control

    std::array<BYTE, 8> Header() const {
        return {static_cast<BYTE>(answers ? 0x55 : 0),
                static_cast<BYTE>(answers ? 0xAA : 0),
                coms,
                segments,
                mode,
                0,
                0,
                0};
    }
};

} // namespace sim
