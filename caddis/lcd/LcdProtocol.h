// The legacy emulators' LCD commands as Caddis and the emulator simulator both
// see them: FTDI packet and reply codes, and the driver's LCD controls.
#pragma once

#include "platform/wintypes.h"

namespace caddis::lcd {

inline constexpr BYTE kCmdComNumber = 0x40; // short form; reply kReplyComNumber, 1 byte
inline constexpr BYTE kCmdReadRam = 0x41;   // address: 8 + RAM bytes, data: LCD type; reply header + RAM
inline constexpr BYTE kCmdChangeCom = 0x42; // address: LCD type, data: one value; reply 1 byte
inline constexpr BYTE kReplyComNumber = 0xA0;
inline constexpr BYTE kReplyReadRam = 0xA1;
inline constexpr BYTE kReplyChangeCom = 0xB2;

inline constexpr DWORD kIoctlLcdRead = 0x90062448; // input: RAM bytes / 8 (32 bits); output: the RAM
inline constexpr DWORD kIoctlLcdInit = 0x90062444; // input: 4 bytes (port type first); output: 4 bytes
// QZ41 COM change: input kChangeComInput zero bytes; output 4 bytes, the reply first.
inline constexpr DWORD kIoctlChangeCom = 0x9006243C;
inline constexpr DWORD kChangeComInput = 6;
inline constexpr DWORD kDriverLcdMax = 1280;

} // namespace caddis::lcd
