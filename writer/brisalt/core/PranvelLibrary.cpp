#include "writer/brisalt/core/PranvelApi.h"

#include "writer/pranvel/Pranvel.h"

const PranvelApi& PranvelLibrary() {
    static const PranvelApi api{
        ::DownloadToFlash,
        ::UploadToPC,
        ::GetTransProgress,
        ::Write,
        ::Verify,
        ::Read,
        ::BlankCheck,
        ::Erase,
        ::WriteAll,
        ::VerifyAll,
        ::ReadAll,
        ::BlankCheckAll,
        ::EraseAll,
        ::Auto,
        ::LockAll,
        ::RubAway,
        ::LDO_Calibration,
        ::RC_Calibration,
        ::Temp_Calibration,
        ::GetWriterVersion,
        ::GetWriterVersionEX,
        ::GetRomFlag,
        ::GetWriterStatus,
        ::CheckDevice,
        ::EasyPlayReset,
        ::ResetWriter,
        ::TestMachine,
        ::WriteIC,
        ::SetPower,
        ::GetDeviceInfo,
        ::EraseFWPage,
        ::WriteFW,
        ::ReadFW,
        ::WriteSignature,
        ::ConnectToWriter,
        ::DisConnectWriter,
        ::SelectWriter,
        ::GetNumberOfWriter,
        ::GetCurrentWriter,
        ::AdjustWriter,
    };
    return api;
}
