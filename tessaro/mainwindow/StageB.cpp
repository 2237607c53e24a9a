// The writer transfers that finish an IC selection (stage B: the automatic
// command, the package area, the whole download sequence and a slave chip's data)
// and the writer's display data (LCD): its header, code, option and security
// blocks from the display program shipped beside the programs.
#include "tessaro/mainwindow/StageB.h"

#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "platform/clock.h"
#include "platform/regular_file.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/StandardFirmware.h"
#include "tessaro/mainwindow/DeviceData.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/GlobalBlocks.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

namespace stageb {

AutoSteps StageBAutoSteps(DWORD bodyType, bool externalFlash, bool voiceChip, BYTE mtpCheckId) {
    AutoSteps s;
    s.bCheckID = bodyType == 1 || ((mtpCheckId & 0x03) != 0 && (bodyType == 2 || bodyType == 3)) ? 1 : 0;
    s.erase = (bodyType >= 2 && bodyType <= 4) || externalFlash;
    const bool memory = bodyType == 4 || bodyType == 5;
    s.blankCheck = !memory;
    s.lock = !memory && !voiceChip;
    return s;
}

std::array<BYTE, kLcdHeaderSize> LcdHeaderBlock(DWORD version) {
    return writer::lcd::HeaderBlock(version);
}

WORD LcdCheckWord(int mode, WORD fileChecksum) {
    return mode == 1 ? fileChecksum : mode == 2 ? WORD{0xFF00} : WORD{0xFFFF};
}

std::array<BYTE, kLcdSecuritySize> LcdSecurityBlock(DWORD version, WORD checkWord, DWORD burnCountLimit,
                                                    std::span<const BYTE, writer::kFileCodeBytes> fileCode,
                                                    std::span<const BYTE, writer::kPasswordBytes> password) {
    std::array<BYTE, kLcdSecuritySize> b;
    b.fill(0xFF);
    quillon::PutLe16(&b[2], static_cast<WORD>(version));
    quillon::PutLe16(&b[4], checkWord);
    b[6] = 0;
    for (int i = 0; i < 4; ++i) {
        b[writer::kLcdSecurityBurnLimit + i] = static_cast<BYTE>(burnCountLimit >> (8 * i));
        b[16 + i] = 0;
    }
    std::copy(fileCode.begin(), fileCode.end(), b.begin() + writer::kLcdSecurityFileCode);
    std::copy(password.begin(), password.end(), b.begin() + writer::kLcdSecurityPassword);
    return b;
}

WORD LcdReadBackLength(DWORD writerType, std::span<const BYTE> head) {
    if (writer::ModelOf(writerType).lcd == writer::LcdData::WholeImage) {
        return head.size() >= 3 && head[0] == 0x5A ? quillon::Le16(&head[1]) : WORD{0};
    }
    return head.size() >= 2 ? quillon::Le16(&head[0]) : WORD{0};
}

} // namespace stageb

using namespace stageb;

namespace {

// The record's area fields are packed: they are read and written by value through
// these pairs, never bound to references.
struct AreaPair {
    BYTE* data = nullptr;
    DWORD length = 0;
};

// A copy of a slave-chip buffer for the shared record (none when empty).
AreaPair CopyOf(const std::unique_ptr<BYTE[]>& from, DWORD size) {
    if (!from || size == 0) {
        return {};
    }
    BYTE* copy = mainui::NewRecordBuffer(size);
    std::memcpy(copy, from.get(), size);
    return {copy, size};
}

// Puts the main IC's description, RC area, ROM image and automatic command back
// when the slave transfers end: later users (the chip operations, the uploads) read
// the main IC's areas from the record.
class MainAreasKeeper {
public:
    explicit MainAreasKeeper(_GLOBAL_INFO& g)
        : m_g(g), m_ddf{g.pbyDeviceDescription, g.dwDeviceDescriptionLen}, m_rc{g.pbyRCDataArea,
                                                                                g.dwRCDataAreaLen},
          m_rom{g.pbyROMData, g.dwROMDataLen}, m_auto{g.pbyAutocommand, g.dwAutocommandLen} {
        m_g.pbyDeviceDescription = nullptr;
        m_g.dwDeviceDescriptionLen = 0;
        m_g.pbyRCDataArea = nullptr;
        m_g.dwRCDataAreaLen = 0;
        m_g.pbyROMData = nullptr;
        m_g.dwROMDataLen = 0;
        m_g.pbyAutocommand = nullptr;
        m_g.dwAutocommandLen = 0;
    }
    ~MainAreasKeeper() {
        mainui::FreeRecordBuffer(m_g.pbyDeviceDescription);
        mainui::FreeRecordBuffer(m_g.pbyRCDataArea);
        mainui::FreeRecordBuffer(m_g.pbyROMData);
        mainui::FreeRecordBuffer(m_g.pbyAutocommand);
        m_g.pbyDeviceDescription = m_ddf.data;
        m_g.dwDeviceDescriptionLen = m_ddf.length;
        m_g.pbyRCDataArea = m_rc.data;
        m_g.dwRCDataAreaLen = m_rc.length;
        m_g.pbyROMData = m_rom.data;
        m_g.dwROMDataLen = m_rom.length;
        m_g.pbyAutocommand = m_auto.data;
        m_g.dwAutocommandLen = m_auto.length;
    }
    MainAreasKeeper(const MainAreasKeeper&) = delete;
    MainAreasKeeper& operator=(const MainAreasKeeper&) = delete;

private:
    _GLOBAL_INFO& m_g;
    AreaPair m_ddf, m_rc, m_rom, m_auto;
};

// Sends one block of the display data from pbyTempBuf and frees it again.
int SendLcdBlock(CMainUI& ui, std::span<const BYTE> block, int subType) {
    _GLOBAL_INFO& g = *ui.m_pInfo;
    mainui::FreeRecordBuffer(g.pbyTempBuf);
    g.pbyTempBuf = mainui::NewRecordBuffer(static_cast<DWORD>(block.size()));
    if (!block.empty()) {
        std::memcpy(g.pbyTempBuf, block.data(), block.size());
    }
    g.dwTempBufLen = static_cast<DWORD>(block.size());
    const int r = ui.FunOperate(FUN_DOWNLOAD, DATA_TYPE_LCD_DATA, 0, 0, g.bIsDebugMode, subType);
    mainui::FreeRecordBuffer(g.pbyTempBuf);
    g.pbyTempBuf = nullptr;
    g.dwTempBufLen = 0;
    return r;
}

// Reads `length` bytes of the display data the writer holds into pbyTempBuf.
std::optional<std::vector<BYTE>> ReadLcd(CMainUI& ui, DWORD length, int p4, int p5) {
    _GLOBAL_INFO& g = *ui.m_pInfo;
    mainui::FreeRecordBuffer(g.pbyTempBuf);
    g.pbyTempBuf = mainui::NewRecordBuffer(length);
    g.dwTempBufLen = length;
    const int r = ui.FunOperate(FUN_UPLOAD, DATA_TYPE_LCD_DATA, 0, 0, p4, p5);
    std::optional<std::vector<BYTE>> out;
    // The packed record's pointer is copied out before use: a reference to the
    // unaligned field itself is undefined.
    if (const BYTE* data = g.pbyTempBuf; r == 0 && data != nullptr) {
        out.emplace(data, data + length);
    }
    mainui::FreeRecordBuffer(g.pbyTempBuf);
    g.pbyTempBuf = nullptr;
    g.dwTempBufLen = 0;
    return out;
}

std::optional<std::vector<BYTE>> ReadWholeFile(const std::string& path) {
    return platform::ReadRegularFile(path.c_str());
}

// An image of `length` bytes from a file's area: short areas are padded with 0.
std::vector<BYTE> AreaImage(const std::vector<BYTE>& area, DWORD held, DWORD length) {
    std::vector<BYTE> out(length, 0);
    std::copy_n(area.begin(), std::min<std::size_t>({area.size(), held, length}), out.begin());
    return out;
}

struct BodyRelease {
    void operator()(_stBODYINFO* body) const { CBodyInfo::ReleaseBodyInfo(body); }
};

} // namespace

// ---- stage B ------------------------------------------------------------------------------

unsigned CMainUI::DownloadSelectICStageB() {
    _GLOBAL_INFO& g = *m_pInfo;
    UpdateUIWhenAccessWriter(1);
    const int flag = writer::VoiceInRomFlag(g.dwWriterType);
    const std::uint64_t start = GetTickCount64();
    const _stBODYINFO* body = g.pBody;

    // The automatic command of the IC. The smart-programming object takes its
    // blocks with it, so the record keeps copies.
    if (body != nullptr) {
        std::vector<BYTE> userData(g.pbySpecialData,
                                   g.pbySpecialData + (g.pbySpecialData ? g.dwSpecialDataLen : 0));
        std::vector<BYTE> autoCommand;
        {
            CSmartProgramming smart(&g, body, SmartHostOf(*this));
            _LAST_OPERATION& op = smart.m_CurOperation;
            smart.InitializeOperation("", 0);
            const AutoSteps steps = StageBAutoSteps(body->nBodyType, body->bHasMXICFlash != 0,
                                                    m_bV61File != 0, body->byMTPCheckID);
            op.bCheckID = steps.bCheckID;
            if (steps.erase) {
                smart.InitializeOperation(SmartOp::Erase, 0);
            }
            if (steps.blankCheck) {
                op.BlankCheck.bSel = 1;
                smart.InitializeOperation(SmartOp::BlankCheck, 0);
            }
            op.Program.bSel = 1;
            op.Verify.bSel = 1;
            smart.InitializeOperation(SmartOp::Program, 0);
            smart.InitializeOperation(SmartOp::Verify, 0);
            if (steps.lock) {
                smart.InitializeOperation(SmartOp::Lock, 0);
            }
            smart.MakeAutoCommandData(0);
            autoCommand.assign(g.pbyAutocommand,
                               g.pbyAutocommand + (g.pbyAutocommand ? g.dwAutocommandLen : 0));
        }
        smart::ReplaceAutoCommand(g, autoCommand);
        smart::ReplaceSpecialData(g, userData);
    }

    // The package area, the encrypted-area block and the whole download sequence.
    MyKillTimer();
    std::unique_ptr<BYTE[], void (*)(BYTE*)> packageArea(g.pbyTempBuf, mainui::FreeRecordBuffer);
    const DWORD packageLen = g.pbyTempBuf != nullptr ? g.dwTempBufLen : 0;
    g.pbyTempBuf = nullptr;
    g.dwTempBufLen = 0;
    int ok = 1;
    if (writer::TakesEncryptedAreas(g.dwWriterType, g.dwFwVer, tessaro::StandardFirmwareOf(g.dwWriterType))) {
        ok = DownloadEncryptArea(0);
    }
    int ret = FUN_NOT_DONE;
    if (ok && FunOperate != nullptr && DownloadASICData(packageArea.get(), packageLen, false)) {
        std::vector<BYTE> scrambled;
        std::optional<ScopedVoiceSwap> swap;
        if (m_pApp->m_bSecurityMode && body != nullptr && body->nSizeOfCode != 0) {
            scrambled = EncryptPROM(*body, g.FileBuf, m_pbyTmpBLBuffer, CurrentBootloaderSize());
            swap.emplace(g, scrambled);
        }
        ret = FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 0, 0, flag,
                         m_bSlaveIC ? DOWNLOAD_ALL_PARTS_FOLLOW : 0);
    }
    NoteProgrammeDownload(ret == 0);
    packageArea.reset();

    // The slave chip of a system in package, after a whole main download only; the main
    // IC's areas come back after it. Without the slave's parts the writer holds no
    // complete download: it is not sealed, and the selection fails rather than promise
    // what Program would refuse.
    if (m_bSlaveIC && ret == 0) {
        ret = DownloadSlaveIC(flag) ? FunOperate(FUN_DOWNLOAD, DATA_TYPE_SEAL_DOWNLOAD, 0, 0, 0, 0)
                                    : FUN_NOT_DONE;
    }

    // The controls come back on every path.
    UpdateUIWhenAccessWriter(0);
    if (ret != 0) {
        InitToEmptyUI();
        m_bProgCmdToken.store(0);
        MySetTimer();
        return 0;
    }
    ShowProgramVDDMsg();
    ShowIRCMsg();
    ShowExecuteTime(start);
    if (m_bSel3V) {
        ResetProgramVdd();
    }
    m_bHasFileOpened = 1;
    m_bDlPromptToSelectPack = 1;
    if (m_bRunOnThread) {
        m_pApp->m_dwSWState = 1;
        UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, m_pApp->m_strFileName);
    }
    m_bProgCmdToken.store(0);
    MySetTimer();
    return 1;
}

// ---- the slave chip of a system in package ---------------------------------------------------

int CMainUI::DownloadSlaveIC(int p4) {
    if (m_pInfo == nullptr || FunOperate == nullptr) {
        return 0;
    }
    _GLOBAL_INFO& g = *m_pInfo;
    CSlaveICInfo& slave = m_pApp->m_oSlaveInfo;
    if (!DownloadASICData(slave.m_pbyASIC.get(), slave.m_dwASICSize, true)) {
        return 0;
    }
    const MainAreasKeeper keep(g);
    const AreaPair ddf = CopyOf(slave.m_pbyDDF, slave.m_dwDDFSize);
    g.pbyDeviceDescription = ddf.data;
    g.dwDeviceDescriptionLen = ddf.length;
    AreaPair rc = CopyOf(slave.m_pbyIRC, slave.m_dwIRCSize);
    if (rc.data == nullptr) {
        // A slave without RC calibration: the writer takes the form it gets for the
        // main IC's kind 16 then, two zero bytes.
        rc = {mainui::NewRecordBuffer(devicedata::NO_RC_AREA_LEN), devicedata::NO_RC_AREA_LEN};
    }
    g.pbyRCDataArea = rc.data;
    g.dwRCDataAreaLen = rc.length;
    const AreaPair rom = CopyOf(slave.m_pbyROMData, slave.m_dwROMDataSize);
    g.pbyROMData = rom.data;
    g.dwROMDataLen = rom.length;
    for (const int kind :
         {DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B, DATA_TYPE_RC_CALIBRATION_STAGE_B, DATA_TYPE_FILE_STAGE_B}) {
        if (FunOperate(FUN_DOWNLOAD, kind, 0, 0, p4, 0) != 0) {
            return 0;
        }
    }
    const AreaPair autoCommand = CopyOf(slave.m_pbyAutocommand, slave.m_dwAutocommandLen);
    g.pbyAutocommand = autoCommand.data;
    g.dwAutocommandLen = autoCommand.length;
    return FunOperate(FUN_DOWNLOAD, DATA_TYPE_AUTO_COMMAND_STAGE_B, 0, 0, p4, 0) == 0 ? 1 : 0;
}

// ---- the writer's display data ---------------------------------------------------------------

int CMainUI::DownloadLCDData(int mode, DWORD burnCountLimit) {
    if (m_pInfo == nullptr || FunOperate == nullptr) {
        return 0;
    }
    _GLOBAL_INFO& g = *m_pInfo;
    const writer::LcdData lcd = writer::ModelOf(g.dwWriterType).lcd;
    if (lcd == writer::LcdData::None) {
        return 1;
    }

    // The display controller's description. Its device-data step must not take the
    // selected IC's slave-chip path, nor clear that IC's slave flag.
    const int slaveIC = m_bSlaveIC;
    m_bSlaveIC = 0;
    const int described = GetDeviceInfo(kLcdController, 0, "");
    m_bSlaveIC = slaveIC;
    if (!described) {
        m_pApp->ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, nullptr);
        InitToEmptyUI();
        return 0;
    }

    // What the writer holds now, read for inspection only; the read-back is
    // bounded by the 16-bit length the writer reports.
    const int dbg = g.bIsDebugMode;
    m_lcdReadBack.clear();
    if (const auto head = ReadLcd(*this, 32, dbg, 1)) {
        if (const WORD length = LcdReadBackLength(g.dwWriterType, *head); length != 0) {
            const bool older = lcd == writer::LcdData::WholeImage;
            if (auto data = ReadLcd(*this, length, older ? 0 : dbg, older ? 0 : 1)) {
                m_lcdReadBack = std::move(*data);
            }
        }
    }

    // The older writer takes its flash image whole.
    if (lcd == writer::LcdData::WholeImage) {
        const std::string path = m_pApp->m_strPlusLCDPathName;
        const auto bytes = ReadWholeFile(path);
        if (!bytes) {
            // Callers do not look at the result: the text says why nothing was sent.
            SendSelf(FUN_MSG_TEXT, "LCD data file not found: " + path);
            return 1;
        }
        return SendLcdBlock(*this, *bytes, 0) == 0 ? 1 : 0;
    }

    // The display program for the Kestrane, by the writer's firmware and the mode.
    const _stBODYINFO* current = g.pBody;
    DWORD ldoVersion = 0;
    const bool trimLdo = current != nullptr && CFWManage::GetNFWFromOFW(current->dwCustomizedFWVersion,
                                                                        ldoVersion, "KestraneTrimLDO_") != 0;
    std::string path = m_pApp->m_strProLCDPathName;
    DWORD version = m_pApp->m_dwProLCDDataVer;
    if (m_pApp->m_bSecurityMode) {
        path = m_pApp->m_strProScLCDPathName;
        version = m_pApp->m_dwProScLCDDataVer;
    } else if (trimLdo) {
        path = m_pApp->m_strProTrimLDOLCDPathName;
        version = m_pApp->m_dwProTrimLDOLCDDataVer;
    }
    _stBODYINFO* raw = nullptr;
    CMemBuffer images;
    const DWORD read = ReadRecFile(path, raw, images, 0);
    std::unique_ptr<_stBODYINFO, BodyRelease> record(raw);
    if (read != 0 || record == nullptr) {
        return 0;
    }

    if (mode == 0) {
        m_pbyTmpDDF.clear();
        m_pbyTmpRC.clear();
        if (UploadDDFAndRC() == 0) {
            m_pbyTmpDDF.assign(g.pbyDeviceDescription,
                               g.pbyDeviceDescription +
                                   (g.pbyDeviceDescription ? g.dwDeviceDescriptionLen : 0));
            m_pbyTmpRC.assign(g.pbyRCDataArea, g.pbyRCDataArea + (g.pbyRCDataArea ? g.dwRCDataAreaLen : 0));
        }
        constexpr DWORD kHeld = 150;
        mainui::FreeRecordBuffer(g.pbyPartialLockMap);
        g.pbyPartialLockMap = mainui::NewRecordBuffer(kHeld);
        g.dwPartialLockMapLen = kHeld;
        FunOperate(FUN_UPLOAD, DATA_TYPE_PARTIAL_LOCK_MAP, 0, 0, 0, 0);
        mainui::FreeRecordBuffer(g.pbyFileInfo);
        g.pbyFileInfo = mainui::NewRecordBuffer(kHeld);
        g.dwFileInfoLen = kHeld;
        FunOperate(FUN_UPLOAD, DATA_TYPE_FILE_INFORMATION, 0, 0, 0, 0);
    }
    _stBODYINFO* recordRef = record.get();
    LoadDDFEx(recordRef, images, false);

    if (SendLcdBlock(*this, LcdHeaderBlock(version), LCD_SUB_HEADER) != 0) {
        return 0;
    }
    const std::vector<BYTE> code = AreaImage(images.m_pMemCode, images.m_nLenCode, 2 * record->nSizeOfCode);
    if (SendLcdBlock(*this, code, LCD_SUB_CODE) != 0) {
        return 0;
    }
    std::vector<BYTE> option = AreaImage(images.m_pMemOption, images.m_nLenOption, 2 * record->nSizeOfOpt);
    if (m_pApp->m_stHideParam.m_bK770Mode == 0 && option.size() > kLcdOptionFlagsByte) {
        option[kLcdOptionFlagsByte] |= kLcdOptionFlags;
    }
    if (m_pApp->m_bSecurityMode) {
        const WORD fileSum = mode == 1 ? GetCheckSum(1, mainui::IDC_RANGE_ALL) : WORD{0};
        std::array<BYTE, writer::kFileCodeBytes> fileCode{};
        for (std::size_t i = 0; i < fileCode.size(); ++i) {
            fileCode[i] = static_cast<BYTE>(m_byFileCode >> (8 * i));
        }
        const auto block = LcdSecurityBlock(version, LcdCheckWord(mode, fileSum), burnCountLimit, fileCode,
                                            std::span<const BYTE, writer::kPasswordBytes>(m_byPassword));
        if (SendLcdBlock(*this, block, LCD_SUB_SECURITY) != 0) {
            return 0;
        }
    }
    return SendLcdBlock(*this, option, LCD_SUB_OPTION) == 0 ? 1 : 0;
}
