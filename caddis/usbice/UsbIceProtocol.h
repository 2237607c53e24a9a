// The USB emulator's face as Caddis and the USB emulator simulator both see it:
// its ids, command codes, spaces, option indexes and status bits. Defined once here.
#pragma once

#include "platform/wintypes.h"

namespace usbice {

inline constexpr WORD kVendorId = 0x3A51;
inline constexpr WORD kProductId = 0x8002;

// Commands are 8 bytes unless their row says otherwise; unused bytes are 0;
// multi-byte values low byte first.
inline constexpr DWORD kCommandSize = 8;
enum Command : BYTE {
    kReadSpace = 0x82,      // space, address (32), length (16); then a read of length bytes
    kWriteSpace = 0x43,     // space, address (32), length (16); then a write of length bytes
    kStatus = 0x84,         // 2 bytes: selector; acknowledgement of 1 byte
    kAreaBuffer = 0x86,     // area; acknowledgement of 3 bytes: status, value, index
    kReadInfoFlash = 0x87,  // address (16), length (16); then a read
    kWriteInfoFlash = 0x48, // address (16), length (16); then a write
    kSingleStep = 0x8B,     // 1 byte; acknowledgement of 2 bytes: the new program counter
    kAreaBlock = 0x8C,      // area; then a read of 64 bytes
    kRunControl = 0x05,     // 3 bytes: action, value
    kExecute = 0x0A,        // instruction word (16)
    kSetDate = 0x09,        // year's low nibble x 16 + month, day, hour, minute
};
inline constexpr DWORD kStatusCommandSize = 2;
inline constexpr DWORD kSingleStepCommandSize = 1;
inline constexpr DWORD kRunControlCommandSize = 3;
inline constexpr DWORD kStatusAckSize = 1;
inline constexpr DWORD kAreaAckSize = 3;
inline constexpr DWORD kStepAckSize = 2;
inline constexpr DWORD kAreaBlockSize = 64;

// The largest data phase of one command.
inline constexpr DWORD kMaxPiece = 65534;

enum Space : BYTE {
    kSpaceCode = 0,    // byte address = 2 x word address
    kSpaceTrace = 1,   // 2 bytes a record
    kSpaceRam = 2,     // byte address
    kSpaceOption = 3,  // option index
    kSpaceBreak = 4,   // one bit per code address, 16 to a word
    kSpaceAreaReg = 5, // 4 x area number; 3 bytes an area
};

enum OptionIndex : DWORD {
    kOptCoreType = 0,
    kOptCoreVersion = 1,
    kOptSysVolt = 2,
    kOptTracePointer = 4,
    kOptTraceStatus = 5,
    kOptAreaEnable = 6,
    kOptResourceWord = 7,
    kOptResourceCount = 9,
    kOptStackPointer = 10,
    kOptProgramCounterOld = 11,
    kOptCycleCounter = 16,
    kOptCycleStatus = 20,
    kOptStackBase = 32, // + 2 x level
    kOptRealChip = 64,
    kOptVoltChanged = 67,
    kOptProgramCounter = 75,
    kOptBodyOption = 96,
};
inline constexpr BYTE kVoltChangedValue = 4;
inline constexpr int kVoltSteps = 112;
inline constexpr double kVoltLow = 1.4;
inline constexpr double kVoltHigh = 5.8;
inline constexpr double kVoltSpan = 4.4;

enum RunAction : BYTE {
    kRunEmulation = 0, // value 1 start, 0 stop
    kRunReset = 2,
    kRunPowerOnReset = 3,
    kRunClearStatus = 4,
    kRunSystemReset = 5,
};

// Status selector 0 bits.
enum StatusBit : int {
    kStHalted = 7,
    kStEmulating = 5,
    kStProgramOverflow = 4,
    kStStackOverflow = 3,
    kStLowVoltageReset = 2,
    kStRealChipReset = 1,
    kStSystemReset = 0,
};

// Area capture: areas 0-3; statuses of the area buffer.
inline constexpr int kAreas = 4;
enum AreaStatus : BYTE { kAreaEmpty = 0, kAreaFailed = 1, kAreaCaptured = 2 };

// The jump instruction that sets the program counter.
inline constexpr WORD JumpWord(DWORD address) {
    return static_cast<WORD>((address & 0x7FF) | 0x2800 | ((address / 2048) * 16384));
}
inline constexpr bool IsJump(WORD word) {
    return (word & 0x3800) == 0x2800;
}
inline constexpr WORD JumpTarget(WORD word) {
    return static_cast<WORD>((word & 0x7FF) | ((word >> 14) * 2048));
}

} // namespace usbice
