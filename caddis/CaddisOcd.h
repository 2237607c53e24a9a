// Caddis's exports for the Fennick adapter's on-chip-debug channel (port type 5):
// the target's supply and voltage, attach and reset, mode select, option words,
// the adapter's version, hardware id and info words. Each export holds the
// adapter lock (recursive) across its exchanges, so another process's command
// never falls between a command and its reply.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

QUILLON_EXPORT int OCDI_IsConnected();
// Volts; -1.0 when the board is powered from elsewhere (with a box "ERROR" when
// `showMessage` is nonzero) or when no reading came.
QUILLON_EXPORT double OCDI_GetVolt(int showMessage);
QUILLON_EXPORT int OCDS_HasExternalVdd();
QUILLON_EXPORT int OCDI_GetFWVer(WORD* version);
QUILLON_EXPORT int OCDI_GetHWID(BYTE* id);
QUILLON_EXPORT int OCDI_GetFWInfo(WORD* first, WORD* second, WORD* info, BYTE* last);
QUILLON_EXPORT int OCDI_Connect(int attach);
QUILLON_EXPORT int OCDI_TReset();
QUILLON_EXPORT int PowerOff();
QUILLON_EXPORT int PowerOn(double volts);
QUILLON_EXPORT int OCDI_ModeSelect(int mode, double volts);
QUILLON_EXPORT int OCDS_WriteOption(DWORD address, WORD value);
// on = 1 stores the setting (refused, 0, when its step is 0); any other value
// switches it off.
QUILLON_EXPORT int OCDI_PartialLockICE(int on, DWORD start, DWORD end, DWORD step);
QUILLON_EXPORT int OCDI_Exist();
