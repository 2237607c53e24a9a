// The USB emulator's link in this process: its handle and open count, the
// command send with its one retry, data phases in pieces, and acknowledgements.
#pragma once

#include "platform/wintypes.h"

#include <span>

namespace caddis::usbice_link {

// 1 when this process now holds the emulator.
int Connect();
int Connected();
int Disconnect();
// Closes now, whatever the open count: 0 without a handle, else the close's result.
int Close();
// This process's handle value (0 when none).
DWORD HandleValue();
bool DeviceInfo(WORD& vendorId, WORD& productId, WORD& release);

// `block` is the whole command; a failure is sent once more after 100 ms.
bool Send(std::span<const BYTE> block);
bool Ack(std::span<BYTE> reply);
bool ReadData(std::span<BYTE> buffer);
bool WriteData(std::span<const BYTE> data);
// A space transfer in pieces of at most 65,534 bytes (a count of 0: one empty piece).
bool ReadSpace(int space, DWORD address, std::span<BYTE> buffer);
bool WriteSpace(int space, DWORD address, std::span<const BYTE> data);

} // namespace caddis::usbice_link
