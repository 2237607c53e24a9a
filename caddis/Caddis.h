// Caddis: the I/O library through which the development environment reaches its
// in-circuit emulators and the Fennick on-chip-debug adapter. Every process that
// loads it shares one state (the adapter's ids, its holders, a cache of its data
// area) and one lock around every exchange with the adapter.
//
// Exports take and return 32-bit integers: 1 for success, 0 for failure. A
// library whose start-up failed (no application-data folder, no shared section)
// answers 0 to every call. Time-outs are milliseconds of waiting for the adapter
// lock; INFINITE waits as long as it takes.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

using HANDLE = void*;
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

// Takes the adapter lock (recursive: each successful call needs one UnLockFennick).
// A lock left by a process that died counts as taken: its holders are dropped
// and the cached data area is read again.
QUILLON_EXPORT int LockFennick(DWORD timeoutMs);
QUILLON_EXPORT int UnLockFennick();

// Makes this process hold the adapter with these ids open; *handle (when given)
// receives this process's handle. Every process opens the adapter itself; all
// must ask for the ids the first holder used. At most 19 processes hold it.
QUILLON_EXPORT int OpenFennick(DWORD vendorId, DWORD productId, HANDLE* handle, DWORD timeoutMs);
// Ends this process's hold; the last holder's close clears the shared ids.
QUILLON_EXPORT int CloseFennick(DWORD timeoutMs);

// The adapter's 1024-byte data area, served from the cache shared by every
// process (filled from the adapter when it is not valid). offset + length must
// not pass 1023.
QUILLON_EXPORT int Fennick_ReadData(DWORD offset, DWORD length, BYTE* buffer, DWORD timeoutMs);
// Writes into the data area, then reads the whole area back into the cache.
QUILLON_EXPORT int Fennick_WriteData(DWORD offset, DWORD length, const BYTE* data, DWORD timeoutMs);

// The ids the adapter is held with (0 and 0 while nobody holds it).
QUILLON_EXPORT int GetFennickVidPid(WORD* vendorId, WORD* productId);
// The ids this process's adapter connection looks for.
QUILLON_EXPORT int SetPollingDeviceID(DWORD vendorId, DWORD productId);

// Rewrites the Fennick adapter's firmware through its boot loader from an Intel
// HEX file, under the adapter lock; progress (WM_USER+332) and statuses
// (WM_USER+333) go to `wnd` when it is not null. 0 on success, 1 on failure
// (also while another update runs in this process).
QUILLON_EXPORT int OCDI_UpdateFW(const char* hexPath, HWND wnd);

// The legacy in-circuit emulators.
#include "caddis/CaddisLcd.h"
#include "caddis/CaddisLegacy.h"
#include "caddis/CaddisOcd.h"
#include "caddis/CaddisUsbIce.h"
#include "caddis/Machine.h"
