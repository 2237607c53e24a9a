// The Fennick adapter's application face as Caddis, FennickIap and the adapter
// simulator all see it: its ids, command codes, data area and the fixed values
// that the adapter's firmware and the host must agree on. Defined once here.
#pragma once

#include "platform/wintypes.h"

#include <array>

namespace fennick {

// The adapter's application enumerates with the maker's vendor id.
inline constexpr WORD kVendorId = 0x3A51;
inline constexpr WORD kProductId = 0x800C;

// Every command is 8 bytes: the code, then its parameters, unused bytes 0.
inline constexpr DWORD kCommandSize = 8;
inline constexpr DWORD kReplySize = 8;
// Feature reports carry the report id 0 before the 8 command or reply bytes.
inline constexpr DWORD kFeatureSize = 9;

enum Command : BYTE {
    kReadDataArea = 0xBC,  // bytes 1-2 offset, 3-4 length (low byte first); QZ_ReadUSB of length bytes
    kWriteDataArea = 0x3D, // as 0xBC; QZ_WriteUSB of length bytes
    kPresence = 0x83,      // reply bytes 4-6 are the presence answer
    kInfo = 0x31,          // by feature report; reply bytes 5-6 the info word (low byte first)
};

// The adapter's data area, kept by the adapter and mirrored in Caddis's cache.
inline constexpr DWORD kDataAreaSize = 1024;

// The three characters the running application answers to kPresence.
inline constexpr std::array<BYTE, 3> kPresenceAnswer = {'F', 'N', 'K'};
// The info word of a running application; any other word means the boot loader waits for firmware.
inline constexpr WORD kSignatureWord = 0xA55C;

// Byte positions of the info reply (after the report id).
inline constexpr int kInfoWordLow = 5;
inline constexpr int kInfoWordHigh = 6;

} // namespace fennick
