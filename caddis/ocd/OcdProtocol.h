// The adapter's on-chip-debug commands as Caddis and the adapter simulator both
// see them, and the supply formulas both sides compute. Defined once here.
#pragma once

#include "platform/wintypes.h"

#include <cmath>
#include <cstdint>

namespace fennick::ocd {

enum Command : BYTE {
    kAttach = 0x01,     // 2 bytes: 1 attach, 0 detach
    kReset = 0x02,      // 0x04; then the ready poll
    kSupply = 0x04,     // see the supply forms below
    kSettings = 0x0A,   // 7 bytes: six attach parameters, the third doubled
    kResync = 0x10,     //
    kModeSelect = 0x12, // mode, supply byte; then the ready poll
    kWriteOption = 0x14,
    kVoltage = 0x85, // reply: raw voltage (16), flag byte
    kReady = 0x8E,   // reply byte 0 kReadyAnswer when ready
    kVersion = 0x8F, // 1 byte; reply: firmware version (16)
    kHardwareId = 0x93,
};
inline constexpr BYTE kResetTarget = 0x04;
inline constexpr BYTE kReadyAnswer = 0xAA;
// Supply forms of kSupply: off (2 bytes), set (8 bytes), 0 V (8 bytes); 1 byte before
// attaching a target with its own supply.
inline constexpr BYTE kSupplyOff = 0x01;
inline constexpr BYTE kSupplySet = 0x02;
inline constexpr BYTE kSupplyZero = 0x00;
inline constexpr BYTE kSupplyRef = 100;
// The attach settings of the connect (the third is sent doubled).
inline constexpr BYTE kAttachSettings[6] = {0x10, 0x40, 2, 0, 0, 0};

// Adapters from this product id on measure and drive with the other scaling.
inline constexpr WORD kNewScalingPid = 0x8030;
inline constexpr double kRawPerVoltOld = 169.5;
inline constexpr double kRawPerVoltNew = 513.6;
inline constexpr double kDacPerVolt = 0.4137931034482759;
inline constexpr double kDacScaleOld = 409.6;
inline constexpr double kDacScaleNew = 1241.2121212121212;

inline double RawPerVolt(WORD pid) {
    return pid < kNewScalingPid ? kRawPerVoltOld : kRawPerVoltNew;
}
inline double DacScale(WORD pid) {
    return pid < kNewScalingPid ? kDacScaleOld : kDacScaleNew;
}
inline double SupplyOffset(double v) {
    return v >= 4.0 ? 0.68 : v >= 3.0 ? 0.64 : v >= 1.7 ? 0.60 : v >= 1.0 ? 0.56 : 6.0;
}
// Below 1.0 V and above about 5.6 V the byte wraps: the supply read back then
// differs, so a wrong supply is never reported as set.
inline BYTE SupplyByte(double v) {
    return static_cast<BYTE>(
        static_cast<std::int64_t>(std::trunc(256 - (v + SupplyOffset(v) - 1.25) * 50.722610722610725)));
}
inline WORD DacWord(double v, WORD pid) {
    return static_cast<WORD>(static_cast<std::int64_t>(std::trunc(v * kDacPerVolt * DacScale(pid))));
}

} // namespace fennick::ocd
