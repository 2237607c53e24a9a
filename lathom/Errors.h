// The converter's result codes and their texts. Exports report only 1 or 0; a code's
// text reaches the user only when the caller asked for message boxes.
#pragma once

#include <string_view>

namespace lathom {

enum Code : int {
    kOk = 1,
    kNoDriver = 2,
    kLoadDriverFail = 3,
    kBodyCountMismatch = 4,
    kIcNotSupported = 5,
    kBadPartialLock = 6,
    kBadMatchPattern = 7,
    kBadProgramming = 8,
    kBadPowerOn = 9,
    kPowerOnTooLong = 10,
    kBadTimetable = 11,
    kBadIgnore = 13,
    kBadConditionalCheck = 14,
    kBufferNotEnough = 15,
    kBadMcuType = 16,
    kBadEEDataType = 17,
    kBadTrimRc = 18,
    kBadIrcValue = 19,
    kBadBodyPinConfig = 20,
    kBadPinConfigTable = 21,
    kOptionTableOverflow = 22,
};

// The string-table text of a code; "" for a code without one (12 has none).
std::string_view CodeText(int code);

} // namespace lathom
