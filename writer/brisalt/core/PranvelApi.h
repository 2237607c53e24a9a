// The writer commands Brisalt uses, as a table of functions. The shipped library
// binds it to Pranvel; tests may bind a scripted writer for states the simulator
// cannot be driven into.
#pragma once

#include "platform/wintypes.h"

struct PranvelApi {
    int (*DownloadToFlash)(BYTE kind, DWORD length, const BYTE* data, BYTE subType);
    int (*UploadToPC)(BYTE kind, DWORD length, BYTE* data, BYTE subType);
    int (*GetTransProgress)();
    int (*Write)(BYTE area, DWORD offset, DWORD size);
    int (*Verify)(BYTE area, DWORD offset, DWORD size);
    int (*Read)(BYTE area, DWORD offset, DWORD size);
    int (*BlankCheck)(BYTE area, DWORD offset, DWORD size);
    int (*Erase)(BYTE area, DWORD offset, DWORD size);
    int (*WriteAll)();
    int (*VerifyAll)();
    int (*ReadAll)();
    int (*BlankCheckAll)();
    int (*EraseAll)();
    int (*Auto)();
    int (*LockAll)();
    int (*RubAway)();
    int (*LDO_Calibration)();
    int (*RC_Calibration)();
    int (*Temp_Calibration)();
    int (*GetWriterVersion)(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId);
    int (*GetWriterVersionEX)(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId, BYTE* minorVersion);
    int (*GetRomFlag)(BYTE* flag);
    int (*GetWriterStatus)(BYTE* status);
    int (*CheckDevice)(WORD* deviceType);
    int (*EasyPlayReset)(BYTE arg1, BYTE arg2, BYTE arg3);
    void (*ResetWriter)();
    int (*TestMachine)(BYTE writer, BYTE startFlag);
    int (*WriteIC)(BYTE type, DWORD offset, WORD size, BYTE isOrIcData, const BYTE* data);
    int (*SetPower)(BYTE writer, BYTE powerType, BYTE value);
    DWORD (*GetDeviceInfo)(BYTE* info);
    DWORD (*EraseFWPage)(DWORD page);
    DWORD (*WriteFW)(DWORD address, DWORD length, const BYTE* buffer);
    DWORD (*ReadFW)(DWORD address, DWORD length, BYTE* buffer);
    DWORD (*WriteSignature)(DWORD signature0, DWORD signature1);
    int (*ConnectToWriter)();
    int (*DisConnectWriter)();
    int (*SelectWriter)(int writer);
    int (*GetNumberOfWriter)();
    int (*GetCurrentWriter)();
    int (*AdjustWriter)();
    // Why the last 254 came (null: not known, reported as a time-out).
    int (*GetLastUsbFailure)() = nullptr;
    // The ID listed for a number whose writer is absent (null: none known).
    int (*GetAbsentWriterID)(int writer, char* id, int size) = nullptr;
    // The ID of a writer number (0: the current one) (null: writers have no ID known).
    int (*GetWriterID)(int writer, char* id, int size) = nullptr;
};

// The table bound to the Pranvel library.
const PranvelApi& PranvelLibrary();
