// Tessaro, the main application library: the entry points by which the front
// ends start it. The launcher calls InitModule with the record it owns and then
// ModuleEntry, which runs the main window; the console front end and outside
// programs run single commands on a main object that never gets a window.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/export.h"
#include "platform/wintypes.h"

// Runs the main window until it ends: 1, or 0 when InitModule has not given a
// record (or the main window cannot be built).
QUILLON_EXPORT DWORD ModuleEntry();

// Hands over the front end's shared record, which it keeps for the whole run. Always 0.
QUILLON_EXPORT DWORD InitModule(_GLOBAL_INFO* pInfo);

// The window of an outside program that receives texts as WM_FUN_MESSAGE. Always 0.
QUILLON_EXPORT DWORD SetMsgWnd(HWND hwnd);

// Runs one console command; as DosCmdLineInterfaceEx with an empty extra text.
QUILLON_EXPORT DWORD DosCmdLineInterface(DWORD command, const char* parameters);

// Runs one console command on the window-less main object: its result (1 success,
// 0 failure; the checksum command answers the checksum), 0 before InitModule.
QUILLON_EXPORT DWORD DosCmdLineInterfaceEx(DWORD command, const char* parameters, const char* extra);

// Binds the writer libraries and connects the writer on the window-less main
// object: non-zero when connected, 0 before InitModule. From then on its texts go
// to standard output unless an outside program drives it.
QUILLON_EXPORT int DosCmdConnectWriter();

// Runs one outside-program operation: its result, 0 for failure (and before InitModule).
QUILLON_EXPORT DWORD WinAppInterface(DWORD operation, const char* data);

// Called by the platform loader: 0 refuses the load (no driver file, or a
// Config.ini without a program name); Detach runs before the library is unloaded.
QUILLON_EXPORT int QuillonModuleAttach();
QUILLON_EXPORT void QuillonModuleDetach();
