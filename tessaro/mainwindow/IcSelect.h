// Selecting an IC without a programming file: the rules of the selection as pure
// functions (so that the main object and its tests share one definition) and the
// seam of the IC-selection dialog.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/resources/StringIds.h"

#include <functional>
#include <optional>
#include <string>

namespace icselect {

// The voice chip whose files use the extension ".V61".
inline constexpr const char* kVoiceChip = "QZ64V1";
// The device name a security-mode writer shows, whatever IC was chosen.
inline constexpr const char* kSecurityDeviceName = "QZ71K3";
// The converter's setting code of the oscillator-calibration switch.
inline constexpr ULONG kTrimIcSwitchCode = 21;
// The converter's numeric setting that receives the first data area's address.
inline constexpr BYTE kSettingFirstDataAddress = 16;
// Below this programming voltage (3.7 V as high byte volts, low byte tenths) an IC trims at 3 V.
inline constexpr WORD kVoltage3V = 0x0370;
// The data address of an IC whose data area is emulated.
inline constexpr DWORD kEmulatedDataAddress = 0x40000000;

// A system-in-package IC: two neighbouring OID bits set somewhere at bit 14 or above.
constexpr bool IsSlaveOid(DWORD oid) {
    return ((oid >> 1) & oid & 0x7FFFC000u) != 0;
}

// The empty option image's length in bytes: the whole area for an IC of program
// type 2X or with more than 16 option words, else 64 bytes.
constexpr DWORD EmptyOptionLength(bool type2X, DWORD optionWords) {
    return type2X || optionWords > 16 ? 2 * optionWords : 64;
}

// "BodyPropertyFlag" with its buzzer bits (4 and 5) set from the sound level (0..3).
constexpr ULONG BodyPropertyFlagFor(ULONG value, int soundLevel) {
    return (value & ~ULONG{0x30}) | ((static_cast<ULONG>(3 - soundLevel) & 0x03) << 4);
}

// Where "Select IC and Process" keeps the file it stands for, whichever window
// asked for the IC: the file named `fileName` (its folder ignored) in the system's
// temporary folder, by its full path, so that saving acts on it and never on a
// same-named file of the user's in the working folder. Not the private folder
// removed at exit: the user may keep the file. That folder is shared, so the file
// is one this process made (platform::ClaimSharedTempFile): a same-named file of
// another session or user gets a numbered name beside it instead.
std::string SelectionFilePath(const std::string& fileName);

// The scripted or shown IC-selection dialog: the chosen IC's name, or nothing
// when the user cancelled. Unset: cancelled.
using IcSelectDialog = std::function<std::optional<std::string>()>;
// Installs the dialog; returns the previous one.
IcSelectDialog SetIcSelectDialog(IcSelectDialog dialog);
const IcSelectDialog& GetIcSelectDialog();

} // namespace icselect
