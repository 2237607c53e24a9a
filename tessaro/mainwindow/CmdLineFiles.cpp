// What the console commands ask of the main object's file and writer-data
// paths: opening the main programming file, learning the IC the writer holds,
// downloading the loaded file and uploading the writer's data.
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/FileIo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int IDS_INVALID_FILE = 18;
constexpr DWORD kDescriptionProbe = 106;
constexpr DWORD kFileInfoLength = 150;
constexpr std::size_t kProductIdByte = 15;
constexpr std::size_t kOidByte = 16;

// One upload of `kind` into a zeroed buffer of `size` bytes that the record's
// pair names only for the call (the record is packed: its fields are set by value).
int UploadInto(CMainUI& main, int kind, std::vector<BYTE>& buffer, DWORD size) {
    buffer.assign(size, 0);
    _GLOBAL_INFO& g = *main.m_pInfo;
    const bool description = kind == DATA_TYPE_DEVICE_DESCRIPTION;
    BYTE* const savedData = description ? g.pbyDeviceDescription : g.pbyFileInfo;
    const DWORD savedLength = description ? g.dwDeviceDescriptionLen : g.dwFileInfoLen;
    if (description) {
        g.pbyDeviceDescription = buffer.data();
        g.dwDeviceDescriptionLen = size;
    } else {
        g.pbyFileInfo = buffer.data();
        g.dwFileInfoLen = size;
    }
    const int result = main.FunOperate(FUN_UPLOAD, kind, 0, 0, 0, 0);
    if (description) {
        g.pbyDeviceDescription = savedData;
        g.dwDeviceDescriptionLen = savedLength;
    } else {
        g.pbyFileInfo = savedData;
        g.dwFileInfoLen = savedLength;
    }
    return result;
}

} // namespace

int CMainUI::CMDOpenMainFile(const std::string& path, DWORD mask) {
    _stBODYINFO* body = nullptr;
    CMemBuffer image;
    if (m_pBodyInfo == nullptr || ReadRecFile(path, body, image, 1) != fileio::READ_OK || body == nullptr) {
        m_pApp->ShowMsgByID(IDS_INVALID_FILE, "Error", 1, "", 1, nullptr);
        return 0;
    }
    // Kinds the mask leaves out are gone from the image and from the IC until put back.
    struct Kind {
        DWORD bit;
        DWORD _stBODYINFO::*address;
        DWORD _stBODYINFO::*size;
        std::vector<BYTE> CMemBuffer::*area;
        DWORD CMemBuffer::*length;
    };
    static constexpr Kind kKinds[] = {
        {1, &_stBODYINFO::nAddrOfCode, &_stBODYINFO::nSizeOfCode, &CMemBuffer::m_pMemCode,
         &CMemBuffer::m_nLenCode},
        {2, &_stBODYINFO::nAddrOfOpt, &_stBODYINFO::nSizeOfOpt, &CMemBuffer::m_pMemOption,
         &CMemBuffer::m_nLenOption},
        {4, &_stBODYINFO::nAddrOfData, &_stBODYINFO::nSizeOfData, &CMemBuffer::m_pMemData,
         &CMemBuffer::m_nLenData},
        {8, &_stBODYINFO::nAddrOfVoice, &_stBODYINFO::nSizeOfVoice, &CMemBuffer::m_pMemVoice,
         &CMemBuffer::m_nLenVoice},
    };
    for (std::size_t k = 0; k < 4; ++k) {
        const Kind& kind = kKinds[k];
        if ((mask & kind.bit) == 0) {
            continue;
        }
        m_dwCmdRemovedAddr[k] = body->*kind.address;
        m_dwCmdRemovedSize[k] = body->*kind.size;
        body->*kind.address = 0;
        body->*kind.size = 0;
        (image.*kind.area).clear();
        image.*kind.length = 0;
        m_nCmdRemovedKinds |= static_cast<int>(kind.bit);
    }
    m_oMemBuffer = std::move(image);
    RefreshFileBufViews();
    m_bHasFileOpened = 1;
    m_pApp->m_strFileName = path;
    return 1;
}

DWORD CMainUI::CMDReadWriterIC() {
    if (m_pBodyInfo == nullptr || FunOperate == nullptr) {
        return FUN_NOT_DONE;
    }
    std::vector<BYTE> description;
    if (const int r = UploadInto(*this, DATA_TYPE_DEVICE_DESCRIPTION, description, kDescriptionProbe);
        r != 0) {
        return static_cast<DWORD>(r);
    }
    const DWORD size = description[0] | (DWORD{description[1]} << 8);
    if (size < kProductIdByte + 1) {
        return FUN_NOT_DONE;
    }
    if (const int r = UploadInto(*this, DATA_TYPE_DEVICE_DESCRIPTION, description, size); r != 0) {
        return static_cast<DWORD>(r);
    }
    std::vector<BYTE> fileInfo;
    if (const int r = UploadInto(*this, DATA_TYPE_FILE_INFORMATION, fileInfo, kFileInfoLength); r != 0) {
        return static_cast<DWORD>(r);
    }
    const WORD oid = static_cast<WORD>(fileInfo[kOidByte] | (fileInfo[kOidByte + 1] << 8));
    int oldFormat = 0;
    auto* ic = static_cast<_stBODYINFO*>(
        m_pBodyInfo->GetBodyInfoFromIDEx(description[kProductIdByte], oid, 0, 0, &oldFormat));
    if (ic == nullptr) {
        return FUN_NOT_DONE;
    }
    m_pBodyInfo->SetCurBodyInfo(ic, &m_stISP);
    m_pInfo->pBody = ic;
    // The description stays in the record: it tells the operations the image's size.
    BYTE* const kept = mainui::NewRecordBuffer(static_cast<DWORD>(description.size()));
    std::copy(description.begin(), description.end(), kept);
    mainui::FreeRecordBuffer(m_pInfo->pbyDeviceDescription);
    m_pInfo->pbyDeviceDescription = kept;
    m_pInfo->dwDeviceDescriptionLen = static_cast<DWORD>(description.size());
    m_bV61File = platform::EqualNoCase(ic->szBody, "QZ64V1") ? 1 : 0;
    return 0;
}

int CMainUI::CMDDownloadLoaded() {
    CmdPrint("Download from the console is not available in this build !");
    return 0;
}

int CMainUI::CMDUploadToFile(const std::string& /*path*/) {
    return 0;
}
