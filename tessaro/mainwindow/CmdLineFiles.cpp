// What the console commands ask of the main object's writer-data paths: learning
// the IC the writer holds, downloading the loaded file and uploading the writer's data.
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/FileIo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"

#include <algorithm>
#include <vector>

namespace {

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
    m_bSlaveIC = (ic->nOID & 0xC000) == 0xC000 ? 1 : 0;
    // The converter learns the IC, so that ranges can be made into the writer's records.
    return GetDeviceInfo(ic->szBody, 0, "") ? 0 : FUN_NOT_DONE;
}

int CMainUI::CMDDownloadLoaded() {
    CmdPrint("Download from the console is not available in this build !");
    return 0;
}

int CMainUI::CMDUploadToFile(const std::string& /*path*/) {
    return 0;
}
