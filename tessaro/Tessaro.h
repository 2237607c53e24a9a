// Tessaro, the main application library: the entry points by which the front
// ends start it. The launcher calls InitModule with the record it owns and then
// ModuleEntry, which runs the main window; the console front end and outside
// programs run single commands on a main object that never gets a window.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/export.h"
#include "platform/wintypes.h"

// Runs the main window until it ends: 1 once it has ended, whatever its end, also
// when it could not be built or failed its start-up (no display answers, the
// window's module is missing, no IC list: QuillonStartFailed tells); 0 when
// InitModule has not given a record, or when no main window was installed.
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

// ---- smart programming for an outside host (one instance at a time) ---------------
// Every call but SelectLang and CreateSmartBurn needs an instance: without one they
// do nothing and answer 0.

// A partial programming range of the program ROM (12 bytes).
struct _stPARTIALLOCKFUN {
    int bEnable;
    DWORD dwStartAddr;
    DWORD dwEndAddr;
};
static_assert(sizeof(_stPARTIALLOCKFUN) == 12);

// Operation flags of the host: Erase 1, Blank Check 2, Program 4, Verify 8.

// The language file: "Simplified Chinese.lang" for code page 936, "Traditional
// Chinese.lang" for 950, "english.lang" for any other.
QUILLON_EXPORT void SelectLang(int codePage);
// Builds the instance for an IC, replacing one that exists: 1, or 0 (the IC is
// unknown, the converter cannot be bound or does not describe the IC).
QUILLON_EXPORT int CreateSmartBurn(const char* icName);
// A copy of the record becomes the instance's partial programming range.
QUILLON_EXPORT void InitalizeData(const _stPARTIALLOCKFUN* partial);
// Runs the smart-programming dialog on the operation file: its modal result.
QUILLON_EXPORT int ShowSmartBurn(const char* spcFile);
// Builds the auto-command block of the flags: 1 with the block (the instance's,
// valid until the next build or DestroySmartBurn) and its length, or 0.
QUILLON_EXPORT int OutputSmartBurnData(int flags, BYTE** block, int* length);
// Reads a block: 1 with its flags, 0 for an invalid block. The block's own length
// field (its first two bytes) says how many bytes are read.
QUILLON_EXPORT int ParseSmartBurnData(BYTE* flags, const BYTE* block);
// Saves the instance's operation file: 1, or 0.
QUILLON_EXPORT int SaveConfig(const char* path);
// Ends the instance and gives the application its former shared record back.
QUILLON_EXPORT void DestroySmartBurn();

// Called by the platform loader: 0 refuses the load (no driver file, or a
// Config.ini without a program name); Detach runs before the library is unloaded.
QUILLON_EXPORT int QuillonModuleAttach();
// Why the load was refused, in the user's words ("" when the library told the user itself).
QUILLON_EXPORT const char* QuillonModuleRefusal();
QUILLON_EXPORT void QuillonModuleDetach();
