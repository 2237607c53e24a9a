// Caddis's exports for the target's LCD: the LCD RAM read from a legacy
// emulator (converted into a 128-byte segment map for types 9 and 12) and the
// captured LCD-RAM writes of the USB emulator.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

QUILLON_EXPORT int Initialize(int lcdType);
QUILLON_EXPORT int LCDInitialize(const BYTE* block4, DWORD* out);
QUILLON_EXPORT int LCDGetCOMNumber(DWORD* out);
// Reads at most 256 RAM bytes; a converted readout fills 128 bytes of `buffer`.
QUILLON_EXPORT int LCDReadBlock(int n, BYTE* buffer);
QUILLON_EXPORT BYTE LCDQZ41ChangingCOM();
QUILLON_EXPORT int InitLCD(BYTE area, BYTE b, BYTE c, BYTE d);
QUILLON_EXPORT int DeInitLCD();
// Gives up with 0 after 1000 reads of an unknown capture status.
QUILLON_EXPORT int ReadLCDRAMBank(int n, BYTE* buffer, WORD count);
