// The in-memory image of a loaded programming file: code, option, data and voice
// areas, the head record's chip information and the version comments. Every
// buffer is owned; copies are deep. Each length field equals its buffer's size
// when set through the Alloc/Set functions; the copy functions check both.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/wintypes.h"

#include <vector>

class CMemBuffer {
public:
    CMemBuffer() = default;
    ~CMemBuffer() = default;
    CMemBuffer(const CMemBuffer&) = default;
    CMemBuffer& operator=(const CMemBuffer&) = default;

    void ReleaseAllMemory();

    // Copies n bytes to byte offset 2 × wordAddress of the code (voice) image:
    // 1, or 0 with nothing copied when they do not fit.
    BOOL AddRecordCode(DWORD wordAddress, const BYTE* data, DWORD n);
    BOOL AddRecordVoice(DWORD wordAddress, const BYTE* data, DWORD n);

    // Sizes an area image to `length` bytes of `fill` and sets its length field.
    void AllocCode(DWORD length, BYTE fill);
    void AllocOption(DWORD length, BYTE fill);
    void AllocData(DWORD length, BYTE fill);
    void AllocVoice(DWORD length, BYTE fill);

    std::vector<BYTE> m_pMemCode;
    DWORD m_nLenCode = 0;
    std::vector<BYTE> m_pMemOption;
    DWORD m_nLenOption = 0;
    std::vector<BYTE> m_pMemVoice;
    DWORD m_nLenVoice = 0;
    std::vector<BYTE> m_pMemData;
    DWORD m_nLenData = 0;
    std::vector<BYTE> m_pbyChipInfoBuf;
    DWORD m_dwChipInfoLen = 0;
    WORD m_wCFGVer = 0;
    int m_bHasEEData = 0;
    std::vector<BYTE> m_pIDEVer;
    DWORD m_nLenIDEVer = 0;
    std::vector<BYTE> m_pCompilerVer;
    DWORD m_nLenCompilerVer = 0;
    std::vector<BYTE> m_pLinkerVer;
    DWORD m_nLenLinkerVer = 0;
};

// The images as the shared record's file buffer views them: each area's pointer
// and length, the length bounded by what the image holds and the pointer null
// for an empty area. Every file buffer handed to the writer's builders is made here.
_FILE_BUF FileBufOf(CMemBuffer& images);
