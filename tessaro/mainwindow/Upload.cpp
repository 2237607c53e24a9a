// Upload from the writer: the device description names the IC, the file
// information restores the file's settings, the ROM image is split into the file's
// areas, and the package, auto-command and user-data blocks are read back
// (UploadBlocks.cpp). Every length the writer sends is checked before a byte is
// read through it.
#include "tessaro/mainwindow/MainUI.h"

#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "common/ShowMsgScope.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyIDMap.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/mainwindow/UploadBlocks.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/GlobalBlocks.h"
#include "tessaro/settings/SmartFiles.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace mainui;

using namespace mainui::upload;

namespace {

constexpr std::size_t kStoredTitleAt = 1, kStoredTitleMost = 15;

// The file title the download left in the writer's file information; only its last
// path part, so a stored title never leads outside the current folder.
std::string StoredFileTitle(const _GLOBAL_INFO& g) {
    if (g.pbyFileInfo == nullptr || g.dwFileInfoLen < kStoredTitleAt + kStoredTitleMost) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(g.pbyFileInfo + kStoredTitleAt);
    const std::string title(text, strnlen(text, kStoredTitleMost));
    const std::string last = std::filesystem::path(title).filename().string();
    return last == "." || last == ".." ? std::string() : last;
}

} // namespace

// ---- entries -------------------------------------------------------------------------------

void CMainUI::OnMenuUpload() {
    OnMenuUploadEx();
}

int CMainUI::OnMenuUploadEx() {
    if (CallerType() != CALLER_TYPE_UI) {
        if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
            return 0;
        }
        return OnUpload();
    }
    if (m_bProgCmdToken.load() != 0) {
        return 1;
    }
    // The upload replaces the loaded file: changes not saved yet are offered first.
    if (HasUserInterface() && !TestFileModify("", false, true)) {
        return 1;
    }
    tessaro::StartWindowWorker(m_bProgCmdToken, m_opThread, m_bOpAlive, [this] { OnUpload(); });
    return 1;
}

std::string CMainUI::UploadFileExt() const {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body == nullptr) {
        return {};
    }
    return m_bV61File ? std::string(".V61") : GetFileExtFromBodyType(body->nBodyType, 0);
}

// ---- the worker ------------------------------------------------------------------------------

int CMainUI::OnUpload() {
    _GLOBAL_INFO& g = *m_pInfo;
    MyKillTimer();
    UpdateUIWhenAccessWriter(1);
    if (writer::ModelOf(g.dwWriterType).noticesMissingLockedRead) {
        m_pApp->ShowMsgByID(IDS_PROF_FW_NOTICE, "Warning", 1, "", 1, nullptr);
    }
    ClearGlobalInfo();
    m_pApp->m_dwSWState = 0;
    m_bHasFileOpened = 0;
    m_bV61File = 0;
    const std::uint64_t start = GetTickCount64();

    unsigned r = UploadFileType();
    if (r == 0) {
        r = UploadFile();
    }
    if (r == 0) {
        r = UploadASICData();
    }
    if (r == 0) {
        r = UploadAutocommand();
    }
    if (r == 0) {
        r = UploadSpecialData();
    }
    if (r == 0) {
        r = static_cast<unsigned>(FunOperate(FUN_UPLOAD, DATA_TYPE_UPLOAD_DONE, 0, 0, 0, 0));
    }
    ShowExecuteTime(m_bHasTimerBefore ? m_timeBefore : start);
    m_bHasTimerBefore = 0;
    MySetTimer();
    UpdateUIWhenAccessWriter(0);

    const DWORD caller = CallerType();
    if (r == 0 && caller != CALLER_TYPE_WIN_APP) {
        _stBODYINFO* body = g.pBody;
        std::vector<BYTE> autoCommand(g.pbyAutocommand,
                                      g.pbyAutocommand + (g.pbyAutocommand ? g.dwAutocommandLen : 0));
        std::vector<BYTE> userData(g.pbySpecialData,
                                   g.pbySpecialData + (g.pbySpecialData ? g.dwSpecialDataLen : 0));
        if (caller == CALLER_TYPE_DOS_CMD) {
            if (!m_strFileNameForCmd.empty()) {
                // The extension comes from the file's own name, never from a folder's.
                const std::string ext =
                    std::filesystem::path(m_pApp->m_strFileName).filename().extension().string();
                m_pApp->m_strFileName = m_strFileNameForCmd + ext;
            } else if (const std::string stored = StoredFileTitle(g); !stored.empty() && body != nullptr) {
                // No name given: the title the writer keeps, in the current folder.
                m_pApp->m_strFileName = stored + UploadFileExt();
            }
            m_bProgCmdToken.store(0);
            return SaveToFile(m_pApp->m_strFileName, 1);
        }
        if (body != nullptr && autoCommand.size() > 3) {
            body->byPowerOnReset = static_cast<BYTE>((autoCommand[3] >> 4) & 1);
        }
        const DWORD bodyType = body != nullptr ? body->nBodyType : 0;
        const bool writesSpc = bodyType != 6 && bodyType != 7;
        auto saveSpc = [&] {
            if (!writesSpc || body == nullptr) {
                return true;
            }
            CSmartProgramming smartObject(&g, body, SmartHostOf(*this));
            spc::SpcFileHost host;
            host.strFileType = body->szBody;
            host.strAlias = m_strMCUAlias;
            host.pInfo = &g;
            host.bUploadBLFile = m_UploadBLFile;
            host.pSPCFilePath = &m_strSPCFilePath;
            host.tempFolder = platform::TempFolder();
            const int saved = smart::SaveAutoCommandSpecialDataAsSPC(smartObject, host, m_strSPCFilePath,
                                                                     autoCommand, userData, 0);
            // The object's blocks go with it; the record keeps what was read.
            smart::ReplaceAutoCommand(g, autoCommand);
            smart::ReplaceSpecialData(g, userData);
            if (!saved) {
                m_pApp->ShowMsgByID(IDS_ERR_SAVE_FILE, "Error", 1, "", 1, nullptr);
            }
            return saved != 0;
        };
        bool fileSaved = true;
        bool ask = false;
        if (!m_UploadBLFile) {
            if (caller == CALLER_TYPE_COPYDATA) {
                ask = true;
            } else {
                const std::string text = LoadLocalString("Do you wish to save the uploaded data as file ?");
                const std::string caption = LoadLocalString("Confirm");
                ask = m_pApp->MsgBox(m_hWnd, text.c_str(), caption.c_str(), MB_YESNO) == IDYES;
            }
        }
        if (ask) {
            if (!saveSpc()) {
                fileSaved = false;
            } else {
                std::string name;
                if (caller == CALLER_TYPE_COPYDATA) {
                    name = m_strFileTypeForCmd.empty() ? m_pApp->m_strFileName : m_strFileTypeForCmd;
                } else if (body != nullptr &&
                           !tessaro::EqualNoCase(fileio::ExtensionOf(m_pApp->m_strFileName),
                                                 UploadFileExt())) {
                    // The chooser proposes a name of the uploaded IC's kind, not of
                    // another kind of file that was open before (or of none).
                    m_pApp->m_strFileName = UntitledUploadName(*body);
                }
                fileSaved = SaveToFile(name, 1) != 0;
            }
            if (fileSaved) {
                m_strMonitorFile = m_pApp->m_strFileName;
                std::error_code ec;
                if (const auto t = std::filesystem::last_write_time(m_pApp->m_strFileName, ec); !ec) {
                    WatchFile(m_pApp->m_strFileName, t);
                }
            }
        } else {
            fileSaved = false;
            saveSpc();
        }
        if (!fileSaved && body != nullptr) {
            KeepUploadUntitled(*body);
        }
        if (m_pApp->m_pwndControl != nullptr && m_pApp->m_pwndControl != this) {
            m_bProgCmdToken.store(0);
            return 1;
        }
        if (bodyType == 6 || bodyType == 7) {
            m_nMultiUIOp = 6;
            ToOtherUI(static_cast<int>(bodyType));
            m_bProgCmdToken.store(0);
            return 0;
        }
        m_pApp->m_dwSWState = 3;
        m_writerDataCause.store(WriterDataCause::Changed); // the window shows what was read
        m_bHasFileOpened = 1;
        m_bDlPromptToSelectPack = 1;
        UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, m_strMonitorFile);
        if (caller == CALLER_TYPE_UI) {
            SayWhyChipOpsWait();
        }
        m_bProgCmdToken.store(0);
        return caller == CALLER_TYPE_COPYDATA && !fileSaved ? 0 : 1;
    }

    if (r == static_cast<unsigned>(FUN_DATA_NOT_IN_WRITER)) {
        if (caller == CALLER_TYPE_UI || caller == CALLER_TYPE_COPYDATA) {
            ShowToOutput(*m_pApp, *this, caller, kErrNotStored, "");
        } else if (caller == CALLER_TYPE_DOS_CMD) {
            m_pApp->ShowMsgByString(kErrNotStored, nullptr, "Error", 1, "", 1, 0);
        }
    } else if (const char* locked = UploadLockText(g, r, caller)) {
        ShowToOutput(*m_pApp, *this, caller, locked, "");
    }
    m_pApp->m_strFileName.clear();
    m_bProgCmdToken.store(0);
    if (HasUserInterface() && (m_pApp->m_pwndControl == nullptr || m_pApp->m_pwndControl == this)) {
        InitToEmptyUI();
    }
    return 0;
}

// ---- an upload the user kept unsaved ---------------------------------------------------------

std::string CMainUI::UntitledUploadName(const _stBODYINFO& body) const {
    return std::string(body.szBody, strnlen(body.szBody, sizeof body.szBody)) + UploadFileExt();
}

// Data read back and not saved belongs to no file: not to the file open before
// (another IC's, perhaps), which Save would silently replace with it. It is named
// after its IC, without a folder, and marked unsaved; Save asks for a name.
void CMainUI::KeepUploadUntitled(const _stBODYINFO& body) {
    m_pApp->m_strFileName = UntitledUploadName(body);
    m_strUntitledFile = m_pApp->m_strFileName;
    m_strMonitorFile = m_pApp->m_strFileName;
    AddAsteriskEnd(m_strMonitorFile);
    WatchFile({}, {});
}

bool CMainUI::IsUntitled() const {
    return !m_strUntitledFile.empty() && m_pApp->m_strFileName == m_strUntitledFile;
}

// ---- the IC held by the writer -------------------------------------------------------------

unsigned CMainUI::UploadFileType() {
    _GLOBAL_INFO& g = *m_pInfo;
    const DWORD caller = CallerType();
    const auto invalid = [&] {
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    };
    // A probe for the length first, quietly but for its failure, which the user must
    // learn of (a caller that runs all of this silently keeps it silent); then the whole
    // description.
    {
        const RecordBuffer fresh = Renewed(g.pbyDeviceDescription, kDdfProbe);
        g.pbyDeviceDescription = fresh.data, g.dwDeviceDescriptionLen = fresh.length;
    }
    int r = 0;
    {
        quillon::ShowMsgScope quiet(g, g.bIsShowMsg != SHOW_MSG_NONE ? SHOW_MSG_ERRORS_ONLY : SHOW_MSG_NONE);
        r = FunOperate(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION, 0, 0, 0, 0);
    }
    if (r != 0) {
        return static_cast<unsigned>(r);
    }
    const DWORD ddSize = quillon::Le16(g.pbyDeviceDescription);
    if (ddSize < kDdfProbe) {
        return invalid(); // too short for the fields read below
    }
    {
        const RecordBuffer fresh = Renewed(g.pbyDeviceDescription, ddSize);
        g.pbyDeviceDescription = fresh.data, g.dwDeviceDescriptionLen = fresh.length;
    }
    if ((r = FunOperate(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION, 0, 0, 0, 0)) != 0) {
        return static_cast<unsigned>(r);
    }
    const BYTE* ddf = g.pbyDeviceDescription;
    if (quillon::Le16(ddf) != ddSize || !CheckROMChecksum(ddf, ddSize)) {
        return invalid();
    }
    const char* name = reinterpret_cast<const char*>(ddf + kDdfName);
    m_strMCUAlias.assign(name, strnlen(name, kDdfNameLength));
    m_pApp->m_stHideParam.m_nICProtection =
        (ddf[kDdfFunMap1] & lathom::layout::kFunMap1WriteIcProtection) != 0 ? 1 : 0;
    const int progMode = ddf[kDdfFuncMap] & 1;
    const BYTE productId = ddf[kDdfProductId];
    const BYTE blCode = ddf[ddSize - 10];
    const BYTE ispType = ddf[ddSize - 7] & 0x03;

    {
        const RecordBuffer fresh = Renewed(g.pbyFileInfo, kFileInfoLength);
        g.pbyFileInfo = fresh.data, g.dwFileInfoLen = fresh.length;
    }
    r = FunOperate(FUN_UPLOAD, DATA_TYPE_FILE_INFORMATION, 0, 0, 0, 0);
    const WORD oid = quillon::Le16(g.pbyFileInfo + 16);
    auto* body =
        m_pBodyInfo != nullptr
            ? static_cast<_stBODYINFO*>(m_pBodyInfo->GetBodyInfoFromIDEx(productId, oid, 0, 0, nullptr))
            : nullptr;
    if (r != 0) {
        return static_cast<unsigned>(r);
    }
    if (body == nullptr) {
        ShowToOutput(*m_pApp, *this, caller, kErrDriver, m_strMCUAlias + ")");
        return kInvalid;
    }
    const int keepIsp = m_stISP.bISP;
    SetCurrentIc(body, &m_stISP);
    m_stISP.bISP = keepIsp;
    if (blCode == 4) {
        m_stISP.wBLSize = 0x400;
    } else if (blCode == 8) {
        m_stISP.wBLSize = 0x800;
    }
    m_stISP.nType = ispType;
    m_UploadBLFile = (m_stISP.bISP && m_stISP.wBLSize != 0) || (!m_stISP.bISP && m_stBtp.bEnable) ? 1 : 0;
    body->bProgMode = progMode;
    m_bV61File = tessaro::EqualNoCase(body->szBody, "QZ64V1") ? 1 : 0;
    m_bSlaveIC = icselect::IsSlaveOid(body->nOID) ? 1 : 0;
    const int built = DeviceInfoOf(body->szBody);
    if (!built) {
        // A slave chip's refusal has named its file and what is wrong with it: a
        // driver text after it would send the user looking elsewhere.
        if (!m_bSlaveIC || m_nSlaveErr == -1) {
            ShowToOutput(*m_pApp, *this, caller, kErrDriver, m_strMCUAlias + ")");
        }
        return kInvalid;
    }
    // The converter's protection flag follows the one the writer holds.
    if (SupportModifyICProtect() && ModifyInfo != nullptr) {
        if (ULONG funMap1 = 0; GetDDFParamValue("FunMap1", funMap1)) {
            constexpr ULONG bit = lathom::layout::kFunMap1WriteIcProtection;
            funMap1 = m_pApp->m_stHideParam.m_nICProtection != 0 ? (funMap1 | bit) : (funMap1 & ~bit);
            char text[32];
            std::snprintf(text, sizeof text, "FunMap1=%d", static_cast<int>(funMap1));
            ModifyInfo(text, 1);
        }
    }

    if (!writer::HasRcArea(g.dwWriterType, g.dwFwVer)) {
        return 0;
    }
    {
        const RecordBuffer fresh = Renewed(g.pbyRCDataArea, kRcLength);
        g.pbyRCDataArea = fresh.data, g.dwRCDataAreaLen = fresh.length;
    }
    if ((r = FunOperate(FUN_UPLOAD, DATA_TYPE_RC_CALIBRATION, 0, 0, 0, 0)) != 0) {
        return static_cast<unsigned>(r);
    }
    if (quillon::Le16(g.pbyRCDataArea) == 0) {
        FreeRecordBuffer(g.pbyRCDataArea);
        g.pbyRCDataArea = nullptr;
        g.dwRCDataAreaLen = 0;
        m_bSwitchTrimIC = 0;
        return 0;
    }
    // The first group of the calibration data: the 52 bytes read, closed by their check.
    if (!CheckROMChecksum(g.pbyRCDataArea, kRcLength)) {
        return invalid();
    }
    m_bSwitchTrimIC = 1;
    return 0;
}

// ---- the file and its buffers --------------------------------------------------------------

unsigned CMainUI::UploadFile() {
    _GLOBAL_INFO& g = *m_pInfo;
    const DWORD caller = CallerType();
    _stBODYINFO* body = g.pBody;
    {
        const RecordBuffer fresh = Renewed(g.pbyFileInfo, kFileInfoLength);
        g.pbyFileInfo = fresh.data, g.dwFileInfoLen = fresh.length;
    }
    if (const int r = FunOperate(FUN_UPLOAD, DATA_TYPE_FILE_INFORMATION, 0, 0, 0, 0); r != 0) {
        return static_cast<unsigned>(r);
    }
    const BYTE* info = g.pbyFileInfo;
    const bool full = info[26] == 0;
    if (body == nullptr || !CheckROMChecksum(info, full ? kFileInfoLength : kFileInfoShort)) {
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    int dip = m_bDIP;
    m_bDIP = 0;
    int speed = m_pApp->m_nCurSpeedIdx;
    WORD cfgVersion = m_oMemBuffer.m_wCFGVer;
    int hasEE = body->nSizeOfData != 0 ? 1 : 0;
    std::vector<BYTE> chipInfo;
    if (full) {
        cfgVersion = quillon::Le16(info + 27);
        hasEE = info[29];
        chipInfo.assign(info + 32, info + 32 + std::min<DWORD>(info[30], kChipInfoMost));
        dip = info[31] & 1;
        speed = (info[31] >> 1) & 3;
    }
    int truncated = 0;
    int transferFailure = 0;
    if (!LoadROMData(truncated, &transferFailure)) {
        m_bDIP = dip;
        // A transfer that failed was reported as what it was: the data the writer
        // holds is not to blame, and a retry may well succeed.
        if (transferFailure != 0) {
            return static_cast<unsigned>(transferFailure);
        }
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    m_oMemBuffer.m_wCFGVer = cfgVersion;
    m_oMemBuffer.m_bHasEEData = hasEE;
    if (full) {
        m_oMemBuffer.m_pbyChipInfoBuf = chipInfo;
        m_oMemBuffer.m_dwChipInfoLen = static_cast<DWORD>(chipInfo.size());
    }
    if (truncated > 0) {
        ShowVoiceRomTruncatedWarning(static_cast<DWORD>(truncated), nullptr);
    }

    // The trim voltage follows the uploaded option's program-VDD bit.
    std::vector<BYTE>& option = m_oMemBuffer.m_pMemOption;
    const std::size_t at = std::size_t{body->wProgramVDDAddr} * 2;
    if (at + 2 <= option.size()) {
        WORD word = quillon::Le16(&option[at]);
        if (body->wProgramVDD < 0x370) {
            quillon::PutLe16(&option[at], static_cast<WORD>(word | body->wProgramVDDMask));
            if (m_nCurTrimVDD != 1) {
                m_nTrimVDD = 1;
            }
        } else {
            const int wanted = (word & body->wProgramVDDMask) != 0 ? 1 : 2;
            if (m_nCurTrimVDD != wanted) {
                m_nTrimVDD = wanted;
            }
        }
    }

    const int built = BuildDeviceDescription();
    m_bDIP = dip;
    if (!built) {
        ShowToOutput(*m_pApp, *this, caller, kErrDriver, std::string(body->szBody) + ")");
        return kInvalid;
    }
    m_pApp->m_nCurSpeedIdx = speed;
    return 0;
}

int CMainUI::LoadROMData(int& truncated, int* transferFailure) {
    truncated = 0;
    _GLOBAL_INFO& g = *m_pInfo;
    _stBODYINFO* body = g.pBody;
    if (body == nullptr) {
        return 0;
    }
    const DWORD writer = g.dwWriterType;
    const bool voiceIc = tessaro::EqualNoCase(body->szBody, "VOICE");
    // A voice-only file loaded before keeps its own voice length for the voice
    // taken out of the image below.
    const DWORD previousVoiceOnly =
        m_oMemBuffer.m_nLenCode == 0 && m_oMemBuffer.m_nLenVoice != 0 ? m_oMemBuffer.m_nLenVoice : 0;
    // A DSP IC's voice ROM is as long as its driver entry says.
    if (m_bVoiceHexAdd != 0 && LoadDspInfo() != 0) {
        body->nSizeOfVoice = m_dspInfo.dwRomSize;
        m_dwTmpSizeOfDat = m_dspInfo.dwRomSize;
    }
    const DWORD voiceLength = voiceIc ? m_dwTmpSizeOfDat : body->nSizeOfVoice;
    if (writer != 0 && voiceLength != 0) {
        m_oMemBuffer.m_pMemVoice.assign(voiceLength, 0xFF);
        m_oMemBuffer.m_nLenVoice = voiceLength;
    } else {
        m_oMemBuffer.m_pMemVoice.clear();
        m_oMemBuffer.m_nLenVoice = 0;
    }
    RefreshFileBufViews();

    // The image's space, all 0xFF: what the writer does not send stays erased.
    RomLayout layout;
    const DWORD size = CreateROMDataSpace(layout, writer == 0 ? 1 : 0);
    if (size < 2 || g.pbyROMData == nullptr) {
        return 0;
    }
    if (const int r = FunOperate(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE, 0, 0, writer == 0 ? 1 : 0, 0); r != 0) {
        if (transferFailure != nullptr && r != FUN_DATA_NOT_IN_WRITER) {
            *transferFailure = r;
        }
        return 0;
    }
    const std::span<const BYTE> image(g.pbyROMData, size);
    DWORD sum =
        voiceIc && std::string_view(body->szBody) == "VOICE" ? 0 : bytesum::Complement(image.first(size - 2));
    if (writer != 0 && !m_oMemBuffer.m_pMemVoice.empty()) {
        sum += bytesum::Complement(m_oMemBuffer.m_pMemVoice);
    }
    if ((sum & 0xFFFF) != quillon::Le16(&image[size - 2])) {
        return 0;
    }

    // A bootloader IC: an ISP bootloader comes back from its own file, a
    // bootloader file's image from the start of the uploaded image.
    if (CheckFlashType7(m_stISP, m_stBtp.bEnable) == 2) {
        if (m_stISP.bISP != 0) {
            GetBCLInfo(m_stBtp.wVersion);
            LoadBLFile();
        } else if (m_stBtp.bEnable != 0) {
            const DWORD blSize = BootloaderSizeOf(m_stISP, 1, m_stBtp.byType);
            const bool blockType = m_stBtp.byType == 101 || m_stBtp.byType == 102 || m_stBtp.byType == 113 ||
                                   m_stBtp.byType == 114;
            if (blockType && blSize != 0) {
                const DWORD n = std::min<DWORD>(blSize, size);
                m_pbyTmpBLBuffer.assign(image.begin(), image.begin() + n);
                m_dwTmpBLSize = n;
            }
        }
    }
    // A bootloader leading the code area is kept apart; the code moves up.
    RemoveBLFromRomData(layout);
    const std::span<const BYTE> rom(g.pbyROMData, size);

    // Each area into a buffer of its own, bounded by the image.
    auto area = [&](int offset, DWORD length) {
        std::vector<BYTE> out(length, 0xFF);
        if (offset >= 0 && static_cast<DWORD>(offset) < size) {
            const DWORD available = std::min<DWORD>(length, size - static_cast<DWORD>(offset));
            std::copy_n(rom.begin() + offset, available, out.begin());
        }
        return out;
    };
    if (body->nSizeOfCode != 0 && layout.nCode >= 0) {
        m_oMemBuffer.m_pMemCode = area(layout.nCode, body->nSizeOfCode * 2);
        m_oMemBuffer.m_nLenCode = body->nSizeOfCode * 2;
    }
    if (body->nSizeOfData != 0 && layout.nData >= 0) {
        m_oMemBuffer.m_pMemData = area(layout.nData, body->nSizeOfData);
        m_oMemBuffer.m_nLenData = body->nSizeOfData;
    }
    if (writer == 0 && body->nSizeOfVoice != 0 && layout.nVoice >= 0) {
        // Only the image's voice area is copied; whatever the buffer holds beyond
        // it stays erased (0xFF).
        const DWORD length = previousVoiceOnly != 0 ? previousVoiceOnly : body->nSizeOfVoice;
        m_oMemBuffer.m_pMemVoice =
            area(layout.nVoice, std::min<DWORD>(length, static_cast<DWORD>(std::max(layout.nVoiceLen, 0))));
        m_oMemBuffer.m_pMemVoice.resize(length, 0xFF);
        m_oMemBuffer.m_nLenVoice = length;
    }
    if (body->nSizeOfOpt != 0 && layout.nOpt >= 0) {
        const DWORD optLength = icselect::EmptyOptionLength(CBodyInfo::IsType2X(body), body->nSizeOfOpt);
        m_oMemBuffer.m_pMemOption = area(layout.nOpt, optLength);
        m_oMemBuffer.m_nLenOption = optLength;
        std::vector<BYTE> clear = m_oMemBuffer.m_pMemOption;
        std::vector<BYTE> set = m_oMemBuffer.m_pMemOption;
        SetICP3VBit(*body, clear, 0);
        SetICP3VBit(*body, set, 1);
        m_bSel3V = clear != set && set == m_oMemBuffer.m_pMemOption ? 1 : 0;
    }
    RefreshFileBufViews();
    // The identification code and checksum range of the window come back from
    // the uploaded option (the main window only: the call checks the caller).
    RestoreIdentifyFromOpt();
    return 1;
}
