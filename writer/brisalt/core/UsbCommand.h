// One logged method in front of every writer command Brisalt issues: a request
// entry with the parameters, the command, a result entry with the result and
// the outputs. Results are passed on unchanged.
#pragma once

#include "writer/brisalt/core/BrisaltApp.h"
#include "writer/brisalt/core/PranvelApi.h"

class CUsbCommand {
public:
    CUsbCommand(CBrisaltApp& app, const PranvelApi& api) : m_pApp(&app), m_api(&api) {}

    int DownloadToFlash(BYTE kind, DWORD length, const BYTE* data, BYTE subType);
    int UploadToPC(BYTE kind, DWORD length, BYTE* data, BYTE subType);
    int GetTransProgress();
    // Area 0xFF runs the whole-chip command.
    int Write(BYTE area, DWORD offset, DWORD size);
    int Verify(BYTE area, DWORD offset, DWORD size);
    int Read(BYTE area, DWORD offset, DWORD size);
    int BlankCheck(BYTE area, DWORD offset, DWORD size);
    int Erase(BYTE area, DWORD offset, DWORD size);
    int RubAway();
    int Auto();
    int LockAll();
    int CheckDevice(WORD* deviceType);
    int GetWriterStatus(BYTE* status);
    int ConnectToWriter();
    int DisConnectWriter();
    int GetWriterVersion(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId);
    int GetWriterVersionEX(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId, BYTE* minorVersion);
    int GetRomFlag(BYTE* flag);
    int EasyPlayReset(BYTE arg1, BYTE arg2, BYTE arg3);
    int RC_Calibration();
    int LDO_Calibration();
    int Temp_Calibration();
    int SelectWriter(int writer);
    int GetNumberOfWriter();
    int GetCurrentWriter();
    int TestMachine(BYTE writer, BYTE startFlag);
    // `block` is the 64-byte data block; `size` of its bytes are dumped (at most 64).
    int WriteIC(BYTE type, DWORD offset, WORD size, BYTE isOrIcData, const BYTE* block);
    int SetPower(BYTE writer, BYTE powerType, BYTE value);
    DWORD GetDeviceInfo(BYTE* info);
    DWORD EraseFWPage(DWORD page);
    DWORD WriteFW(DWORD address, DWORD length, const BYTE* buffer);
    DWORD ReadFW(DWORD address, DWORD length, BYTE* buffer);
    DWORD WriteSignature(DWORD signature0, DWORD signature1);

    // Not logged.
    static constexpr int kWriterIdSize = 100; // as WriterSetting.ini's values are read
    int AdjustWriter() { return m_api->AdjustWriter(); }
    void ResetWriter() { m_api->ResetWriter(); }
    // The host's own choice of writer, asked of no writer.
    int CurrentWriter() const { return m_api->GetCurrentWriter(); }
    // The ID WriterSetting.ini lists for a number whose writer is absent; empty otherwise.
    std::string AbsentWriterId(int writer) const {
        char id[kWriterIdSize] = {};
        if (m_api->GetAbsentWriterID == nullptr || m_api->GetAbsentWriterID(writer, id, sizeof id) == 0)
            return {};
        return id;
    }
    // The ID of writer number `writer` (0: the current one); empty when not known.
    std::string WriterId(int writer) const {
        char id[kWriterIdSize] = {};
        if (m_api->GetWriterID == nullptr || m_api->GetWriterID(writer, id, sizeof id) == 0)
            return {};
        return id;
    }
    // Whether the last USB failure came at once rather than after a time limit.
    bool LastUsbFailureWasImmediate() const {
        return m_api->GetLastUsbFailure != nullptr && m_api->GetLastUsbFailure() == 2;
    }

private:
    template <typename Call>
    auto Logged(const char* name, const std::string& params, Call&& call, const BYTE* requestData = nullptr,
                DWORD requestLen = 0);

    CBrisaltApp* m_pApp;
    const PranvelApi* m_api;
};
