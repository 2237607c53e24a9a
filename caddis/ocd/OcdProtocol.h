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

// The debug channel of the adapter machine: memories, registers, run control
// and break points of the chip on the board.
enum DebugCommand : BYTE {
    kBreakPoint = 0x06,      // n, condition, r0, r2, r1, r3, 0; then the ready poll
    kWriteMemory = 0x08,     // space, address (32), count field (16); data in 64-byte pieces, each polled
    kErase = 0x09,           // space, mode, address (32)[, count (8): the block erase]; then the ready poll
    kAdapterWord = 0x0A,     // 3 bytes: value (16); the 7-byte form is the attach settings
    kCommand0B = 0x0B,       // a (8), b (16), c (8), d (8)
    kWriteRegister = 0x0C,   // register, width, value (32), flag; then the ready poll
    kCommand11 = 0x11,       // b (8), c (32), a (16); then the ready poll
    kReadId = 0x8F,          // 1 byte: the id record's first word (as the version command)
    kReadMemory = 0x87,      // as kWriteMemory; then count bytes to read
    kReadAdapterWord = 0x89, // 1 byte; a 2-byte reply
    kReadRegister = 0x8D,    // 3 bytes: register, width; a 4-byte reply
};
// Sub-commands of kReset (0x02) for the chip's run control.
enum RunControl : BYTE { kRunReset = 0, kRunPowerOnReset = 1, kRunEmulation = 2, kRunStep = 3 };
// Registers of the chip's debug unit (number; width in bits).
enum DebugRegister : BYTE {
    kRegStatus = 35,      // 12: status flags
    kRegFunction = 36,    // 12: written by function code 2
    kRegCycles = 37,      // 32
    kRegStack = 38,       // 5: stack pointer
    kRegCore = 64,        // 11: core state, bit 3 ready
    kRegPc = 66,          // 16
    kRegInstruction = 67, // 16: the instruction to execute
    kRegBreakBase = 70,   // 70 + 5n and 71 + 5n: the address words of break point n
};
inline constexpr int kBreakStride = 5;
inline constexpr int kBreakPoints = 8;
inline constexpr DWORD kCoreReady = 0x08;
enum DebugSpace : BYTE {
    kSpaceProgram = 0,
    kSpaceData = 1,
    kSpaceOption = 2,
    kSpaceDataFlash = 3,
    kSpaceStack = 4
};
// Memory data moves in pieces of this many bytes, each followed by the ready poll.
inline constexpr DWORD kMemoryPiece = 64;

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
