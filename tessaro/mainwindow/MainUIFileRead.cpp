// Reading a record file (.OTP, .MTP, .BTP, .PND, bootloader files) into an image:
// the head record names the IC, which sizes and pre-fills the four areas; data
// records go to their area by address; comments of the main file carry its
// extra settings.
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/MemRecord.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"

#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace fileio;

namespace {

// Bootloader image sizes by BTP type; 0 (no move) for a type without one.
DWORD BootloaderSize(BYTE btpType) {
    switch (btpType) {
    case 0x65:
    case 0x66:
        return 0x400;
    case 0x71:
    case 0x72:
        return 0x800;
    default:
        return 0;
    }
}

void CopyInto(std::vector<BYTE>& image, DWORD imageLen, const BYTE* data, DWORD n) {
    const DWORD k = std::min<DWORD>({n, imageLen, static_cast<DWORD>(image.size())});
    if (k != 0) {
        std::memcpy(image.data(), data, k);
    }
}

} // namespace

int CMainUI::GetFileTypeFromName(const std::string& path) {
    return FileTypeFromName(path);
}

std::string CMainUI::GetFileExtFromFileType(int code) {
    return FileExtFromFileType(code);
}

std::string CMainUI::GetFileExtFromBodyType(DWORD bodyType, int bPnd) {
    return FileExtFromBodyType(bodyType, bPnd);
}

void CMainUI::ParseFileName(const std::string& path) {
    m_strDefaultPackage = PackageFromName(path);
}

DWORD CMainUI::GetTimeStamp() {
    return TimeStampAt(std::time(nullptr));
}

// What the reading of a record file carries from one record to the next.
struct CMainUI::RecFileRead {
    _stBODYINFO* ic = nullptr; // the IC of the last head record
    DWORD codeBudget = 0;      // code bytes the image still takes
    DWORD voiceBudget = 0;     // voice bytes the image still takes
    bool ispFile = false;      // a comment marked the file an ISP file
};

DWORD CMainUI::ReadRecFile(const std::string& path, _stBODYINFO*& body, CMemBuffer& image, int bMainFile,
                           int* openError) {
    platform::UniqueStream file(platform::OpenRegularStream(path.c_str(), "rb"));
    if (!file) {
        if (openError != nullptr) {
            *openError = errno;
        }
        return READ_CANNOT_OPEN;
    }
    platform::CArchive ar(file.get(), platform::CArchive::load);

    DWORD result = READ_NO_DATA;
    RecFileRead read;
    for (;;) {
        CMemRecord record;
        if (!record.Serialize(ar)) {
            break; // the end of the file
        }
        const BYTE type = record.GetRecType();
        if (type != REC_HEAD && type != REC_BIN && type != REC_COMENT) {
            return READ_BAD_RECORD;
        }
        if (!record.CheckSumCheck()) {
            return READ_BAD_CHECKSUM;
        }
        if (type == REC_HEAD) {
            if (!TakeHeadRecord(record, body, image, bMainFile, read)) {
                return READ_NO_IC;
            }
        } else if (type == REC_BIN) {
            if (read.ic == nullptr) {
                return READ_NO_IC;
            }
            result = READ_OK;
            if (!PlaceDataRecord(record, image, bMainFile, read)) {
                return READ_BAD_ADDRESS;
            }
        } else if (bMainFile) {
            TakeCommentRecord(record, image, read); // only the main file's comments are taken
        }
    }
    if (bMainFile) {
        FinishMainFileRead(image, read.ispFile);
    }
    return result;
}

// A head record: its IC (current, for the main file) sizes and pre-fills the
// image. False when the database does not know the IC.
bool CMainUI::TakeHeadRecord(const CMemRecord& record, _stBODYINFO*& body, CMemBuffer& image, int bMainFile,
                             RecFileRead& read) {
    CHeadRecord head;
    head.Copy(record);
    std::vector<BYTE> chipInfo;
    DWORD chipInfoLen = 0;
    if (head.GetChipInfo(chipInfo, chipInfoLen)) {
        image.m_pbyChipInfoBuf = std::move(chipInfo);
        image.m_dwChipInfoLen = chipInfoLen;
    }
    int oldFormat = 0;
    auto* found = static_cast<_stBODYINFO*>(
        m_pBodyInfo != nullptr ? m_pBodyInfo->GetBodyInfoFromIDEx(head.m_wPID, head.m_wOID, 0, 0, &oldFormat)
                               : nullptr);
    m_byOldFmtFlag = static_cast<BYTE>(oldFormat != 0);
    if (found == nullptr) {
        return false;
    }
    if (bMainFile) {
        // The database owns the current IC from here on.
        SetCurrentIc(found, &m_stISP);
        m_bSlaveIC = (found->nOID & 0xC000) == 0xC000 ? 1 : 0;
        m_stBtp = {};
    } else if (body != nullptr && body != found) {
        CBodyInfo::ReleaseBodyInfo(body); // an earlier head record's IC
    }
    body = found;
    read.ic = found;
    DWORD optionLen = 2 * found->nSizeOfOpt;
    if (bMainFile && !CBodyInfo::IsType2X(found) && found->nSizeOfOpt <= 16) {
        optionLen = 64;
    }
    image.AllocCode(2 * found->nSizeOfCode, 0);
    image.AllocOption(optionLen, 0);
    image.AllocData(found->nSizeOfData, found->byDataNULL);
    image.AllocVoice(found->nSizeOfVoice, 0xFF);
    read.codeBudget = image.m_nLenCode;
    read.voiceBudget = image.m_nLenVoice;
    return true;
}

// A data record, placed into its area by address: code and voice only while the
// area's budget lasts. False for an address between the option and voice areas.
bool CMainUI::PlaceDataRecord(const CMemRecord& record, CMemBuffer& image, int bMainFile, RecFileRead& read) {
    const _stBODYINFO* ic = read.ic;
    CBinRecord bin;
    bin.Copy(record);
    const DWORD address = bin.GetAddr();
    const DWORD n = bin.GetLen();
    const BYTE* data = bin.GetBuf();
    if (ic->nAddrOfData != 0 && address == ic->nAddrOfData) {
        CopyInto(image.m_pMemData, image.m_nLenData, data, n);
        image.m_bHasEEData = 1;
    } else if (address != ic->nAddrOfOpt &&
               (address < ic->nAddrOfOpt || address < ic->nAddrOfCode + ic->nSizeOfCode)) {
        // An IC whose option address lies inside its code area (the voice chip) has
        // code records on both sides of the option record.
        if (read.codeBudget > 0) {
            const DWORD k = std::min(read.codeBudget, n);
            image.AddRecordCode(address, data, k);
            read.codeBudget -= k;
        }
    } else if (address == ic->nAddrOfOpt) {
        CopyInto(image.m_pMemOption, image.m_nLenOption, data, n);
        if (bMainFile) {
            m_bEmulated = ic->nAddrOfData == 0x40000000 ? 1 : 0;
            const DWORD at = 2u * ic->wProgramVDDAddr;
            const WORD word = at + 1 < image.m_pMemOption.size() ? Le16(&image.m_pMemOption[at]) : 0;
            if ((word & ic->wProgramVDDMask) != 0) {
                if (m_nCurTrimVDD != 1) {
                    m_nTrimVDD = 1;
                }
            } else if (m_nCurTrimVDD != 2) {
                m_nTrimVDD = 2;
            }
        }
    } else if (address < ic->nAddrOfVoice) {
        return false;
    } else if (read.voiceBudget > 0) {
        const DWORD k = std::min(read.voiceBudget, n);
        image.AddRecordVoice(address - ic->nAddrOfVoice, data, k);
        read.voiceBudget -= k;
    }
    return true;
}

// A comment of the main file: the file's extra settings by the comment's class.
void CMainUI::TakeCommentRecord(const CMemRecord& record, CMemBuffer& image, RecFileRead& read) {
    CComentRecord comment;
    comment.Copy(record);
    const BYTE cls = comment.GetClass();
    const BYTE* text = comment.GetBuf();
    const DWORD n = comment.GetLen();
    if (n < CommentMinLength(cls, text, n)) {
        return; // too short for its class: nothing of it is trusted
    }
    const auto keepText = [&](std::vector<BYTE>& target, DWORD& length) {
        target.assign(text, text + n);
        length = n;
    };
    switch (cls) {
    case COMMENT_CFG_VER:
        image.m_wCFGVer = Le16(text);
        break;
    case COMMENT_IDE_VER:
        keepText(m_oMemBuffer.m_pIDEVer, m_oMemBuffer.m_nLenIDEVer);
        m_bTamberlinFile = 1;
        break;
    case COMMENT_COMPILER_VER:
        keepText(m_oMemBuffer.m_pCompilerVer, m_oMemBuffer.m_nLenCompilerVer);
        break;
    case COMMENT_LINKER_VER:
        keepText(m_oMemBuffer.m_pLinkerVer, m_oMemBuffer.m_nLenLinkerVer);
        break;
    case COMMENT_PARTIAL:
        m_stPartialFun.bEnable = 1;
        m_stPartialFun.dwStartAddr = Le32(text + 1);
        m_stPartialFun.dwEndAddr = Le32(text + 5);
        m_pApp->ShowMsgByString("The file contains \"Partial Lock\" , Quillon will do a special treatment.",
                                m_hWnd, "Warning", 1, "", 1, 0);
        break;
    case COMMENT_IDENTIFY:
        m_stIdentifyCode.bEnable = 1;
        m_stIdentifyCode.byLen = text[0];
        m_stIdentifyCode.pbyBuf.assign(text + 1, text + 1 + text[0]);
        m_stIdentifyCode.pbyBuf.push_back(0);
        break;
    case COMMENT_BTP: {
        m_stBtp.bEnable = 1;
        m_stBtp.byType = text[0];
        m_stBtp.byLockAddr = text[1];
        m_stBtp.byLockMask = text[2];
        const WORD w = Le16(text + 3);
        if (w < 0x200) {
            m_stBtp.wVersion = w;
        } else if (w == 0xFFFF) {
            m_stBtp.wVersion = 0xFF00;
            m_stBtp.byID = 0;
        } else {
            m_stBtp.wVersion = static_cast<WORD>(w & 0xFF00);
            m_stBtp.byID = static_cast<BYTE>(w);
        }
        break;
    }
    case COMMENT_SPC:
        if (!m_strSPCFilePath.empty()) {
            platform::ReplaceFileAtomically(std::filesystem::path(m_strSPCFilePath),
                                            std::string_view(reinterpret_cast<const char*>(text), n));
        }
        break;
    case COMMENT_ISP:
        m_stISP.bISP = 1;
        m_stISP.nType = text[0];
        m_stISP.wBLSize = static_cast<WORD>(2 * Le16(text + 1));
        std::memcpy(m_stISP.cISIPName, read.ic != nullptr ? read.ic->cISPName : "", sizeof m_stISP.cISIPName);
        m_stISP.cISIPName[sizeof m_stISP.cISIPName - 1] = 0;
        m_pbyTmpBLBuffer.clear();
        m_dwTmpBLSize = 0;
        read.ispFile = true;
        break;
    default:
        break;
    }
}

// After the main file's last record: its identification code, a BTP file's
// bootloader kept apart, and the window's Bootloader box.
void CMainUI::FinishMainFileRead(CMemBuffer& image, bool ispFile) {
    m_bIspFile = ispFile ? 1 : 0;
    if (m_pApp->m_stHideParam.m_nWriteIdentify) {
        // The file's own code (or none) goes into the option image before anything
        // reads it; the download sends it on.
        WriteIdentifyToOpt(1, 0, 0, 0, 1);
    }
    if (m_stBtp.bEnable && !ispFile) {
        // The bootloader leads the code in a BTP file: keep it apart and move the
        // program to the start of the code image.
        m_dwTmpBLSize = std::min<DWORD>(BootloaderSize(m_stBtp.byType), image.m_nLenCode);
        std::vector<BYTE>& code = image.m_pMemCode;
        const DWORD size = std::min<DWORD>(m_dwTmpBLSize, static_cast<DWORD>(code.size()));
        m_pbyTmpBLBuffer.assign(code.begin(), code.begin() + size);
        std::rotate(code.begin(), code.begin() + size, code.end());
        std::fill(code.end() - size, code.end(), BYTE{0});
    }
    const DWORD caller = CallerType();
    if ((caller == CALLER_TYPE_UI || caller == CALLER_TYPE_COPYDATA) && HasUserInterface()) {
        const bool bootloader = (m_stBtp.bEnable && !ispFile) || (ispFile && m_stISP.wBLSize != 0);
        if (!bootloader) {
            CheckDlgButton(mainui::IDC_CHK_BOOTLOADER, 0);
        }
        EnableDlgItem(mainui::IDC_CHK_BOOTLOADER, bootloader);
    }
}
