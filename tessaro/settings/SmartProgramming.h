// The smart-programming object without a window: it holds the operation set of the
// writer's stand-alone programme and turns it into the auto-command and the
// user-specified-data blocks in the shared record, and blocks read back into it.
// The main window's download, upload, outside-program and command-line paths build
// one, set it up through InitializeOperation, build, copy the blocks and drop it.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/wintypes.h"
#include "tessaro/core/Operation.h"

#include <span>
#include <string>
#include <vector>

struct _stBODYINFO;

// What the object uses of the main window: the converter's ranged-record exports
// (bound by the main window) and the loaded IC's boot-loader and voice facts.
struct SmartHost {
    using MakeROMRangedFormatFn = ULONG (*)(BYTE romType, int enable, BYTE* buf, WORD bufLen);
    using ParseROMRangedFormatFn = ULONG (*)(BYTE count, BYTE* romType, BYTE* buf, WORD bufLen);
    MakeROMRangedFormatFn MakeROMRangedFormat = nullptr;
    ParseROMRangedFormatFn ParseROMRangedFormat = nullptr;
    WORD wBLSize = 0;         // boot-loader bytes of the loaded IC (ISP data), 0 none
    bool bHasDspInfo = false; // the IC has DSP information: voice chip addresses are remapped
    bool bPartialEnabled = false;
    bool bEmulated = false; // the data area is emulated in code memory
};

// The operations as the API names them (the dialog's list shows translated names).
enum class SmartOp { Erase, BlankCheck, Program, Verify, Lock, SpecialData };

class CSmartProgramming {
public:
    CSmartProgramming(_GLOBAL_INFO* info, const _stBODYINFO* ic, SmartHost host);
    // Frees both blocks in the shared record.
    ~CSmartProgramming();
    CSmartProgramming(const CSmartProgramming&) = delete;
    CSmartProgramming& operator=(const CSmartProgramming&) = delete;

    // Adds (remove 0) or removes one operation with its default areas. An empty name
    // clears the whole set. The name is compared with the translated operation names;
    // any other name means the programming operation m_sCurOperation.
    void InitializeOperation(const std::string& name, int remove);
    void InitializeOperation(SmartOp op, int remove);

    // Builds the auto-command block into pbyAutocommand/dwAutocommandLen. False (with
    // the reason in LastError) when a range list cannot be made into records.
    bool MakeAutoCommandData(int unused = 0);
    // Builds the user-specified-data block into pbySpecialData/dwSpecialDataLen; four
    // groups when forWriter is set and the writer is the gang writer. False (with the
    // reason in LastError) when the settings do not fit or cannot be split by socket.
    bool MakeSpecialData(int forWriter);
    // Reads a block back into the operation set: 1, or 0 for a block that does not fit
    // its length, fails its sum or holds an invalid range. The block is not changed.
    int ParseAutoCommand(std::span<const BYTE> block);
    // Reads a block's first group back into the user-data settings: 1, or 0 for a
    // block whose header, records, areas or texts do not lie inside it.
    int ParseSpecialData(std::span<const BYTE> block);

    // Bytes of the loaded data area without its trailing blank bytes.
    bool CalcDataActualSize(DWORD* size) const;

    // The IC's description after the programming file was opened again (the old one is gone).
    void SetCurMCUInfo(const _stBODYINFO* ic) { m_pCurMCUInfo = ic; }

    // What the object uses of its host; an outside host changes the partial setting.
    SmartHost& Host() { return m_host; }

    const std::string& LastError() const { return m_strError; }
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    _LAST_OPERATION m_CurOperation;
    SmartOp m_sCurOperation = SmartOp::Program; // which programming operation a name means
    int m_bSIP = 0;                             // describes a slave chip: no boot-loader raise, no DSP remap
    int m_bSaveConfig = 0;        // an operation file is being saved: the data size is not bounded
    int m_bOutsideHost = 0;       // built for an outside host: the data size is not bounded
    DWORD m_dwBurnLimitTimes = 0; // security mode's burn limit for the block; 0: the default 10
    std::string m_strErase = "Erase";
    std::string m_strLock = "Lock";
    std::string m_strSpecialData = "User Specified Data";

private:
    // One segment's records for an entry; nothing on an error (reason in m_strError).
    bool MakeAutoCommandFormat1(BYTE& areaBits, std::vector<BYTE>& segment, BYTE& count, const _OPERATION& op,
                                bool forErase);
    bool MakeAreaRecords(BYTE romType, int choice, const std::vector<BYTE>& list, DWORD areaSize,
                         bool raiseEnds, std::vector<BYTE>& out);
    void MakeAutoCommandFormat2(std::span<BYTE> lockMap, const _OPERATION& lock, const _stBODYINFO* ic);
    bool ParseAutoCommandFormat1(BYTE areaBits, std::span<const BYTE> segment, BYTE count, _OPERATION& op,
                                 bool wholeProgram, bool wholeVoice, bool wholeData);
    void ParseAutoCommandFormat2(std::span<const BYTE> lockMap, _OPERATION& lock);
    // A DSP IC's moved voice records read back into a range list in `work`; false when they do not read.
    bool ReadDspVoiceRecords(std::span<const BYTE> records, std::vector<BYTE>& work);
    bool Fail(std::string text);

    _GLOBAL_INFO* m_pInfo;
    const _stBODYINFO* m_pCurMCUInfo;
    SmartHost m_host;
    std::string m_strError;
    std::vector<std::string> m_warnings;
};
