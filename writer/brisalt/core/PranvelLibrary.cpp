/*
 * Binds each member of the writer command table to the Pranvel library function of the same name,
 * and hands out that single table.
 */
#include "writer/brisalt/core/PranvelApi.h"

#include "writer/pranvel/Pranvel.h"

const PranvelApi& PranvelLibrary() {
    // Built once, on the first call, and shared by every caller after it. The three trailing
    // members are not set here and stay null, which the table reads as the failure cause, absent
    // IDs and writer IDs not being known.
    static const PranvelApi api{
        .DownloadToFlash = ::DownloadToFlash,
        .UploadToPC = ::UploadToPC,
        .GetTransProgress = ::GetTransProgress,
        .Write = ::Write,
        .Verify = ::Verify,
        .Read = ::Read,
        .BlankCheck = ::BlankCheck,
        .Erase = ::Erase,
        .WriteAll = ::WriteAll,
        .VerifyAll = ::VerifyAll,
        .ReadAll = ::ReadAll,
        .BlankCheckAll = ::BlankCheckAll,
        .EraseAll = ::EraseAll,
        .Auto = ::Auto,
        .LockAll = ::LockAll,
        .RubAway = ::RubAway,
        .LDO_Calibration = ::LDO_Calibration,
        .RC_Calibration = ::RC_Calibration,
        .Temp_Calibration = ::Temp_Calibration,
        .GetWriterVersion = ::GetWriterVersion,
        .GetWriterVersionEX = ::GetWriterVersionEX,
        .GetRomFlag = ::GetRomFlag,
        .GetWriterStatus = ::GetWriterStatus,
        .CheckDevice = ::CheckDevice,
        .EasyPlayReset = ::EasyPlayReset,
        .ResetWriter = ::ResetWriter,
        .TestMachine = ::TestMachine,
        .WriteIC = ::WriteIC,
        .SetPower = ::SetPower,
        .GetDeviceInfo = ::GetDeviceInfo,
        .EraseFWPage = ::EraseFWPage,
        .WriteFW = ::WriteFW,
        .ReadFW = ::ReadFW,
        .WriteSignature = ::WriteSignature,
        .ConnectToWriter = ::ConnectToWriter,
        .DisConnectWriter = ::DisConnectWriter,
        .SelectWriter = ::SelectWriter,
        .GetNumberOfWriter = ::GetNumberOfWriter,
        .GetCurrentWriter = ::GetCurrentWriter,
        .AdjustWriter = ::AdjustWriter,
    };
    // A reference to the static table, valid for the rest of the program.
    return api;
}
