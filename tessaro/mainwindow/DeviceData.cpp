// The device data for the writer: the converter's device description, RC and
// package areas, the trim-record block, the partial-lock map and the ignore list
// of the current IC, and for a system-in-package IC the same set of its slave
// chip, with the slave's ROM image and automatic command.
#include "tessaro/mainwindow/DeviceData.h"

#include "common/ByteOrder.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/SmartProgramming.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace devicedata {

PartialLockMap BuildPartialLockMap(std::span<const _stPARTIALLOCK> groups) {
    PartialLockMap map{};
    for (const _stPARTIALLOCK& g : groups) {
        // Offset 32 would mark byte 64, which the checksum overwrites: the same as none.
        if (g.byAddrOffset < 32 && g.byBit < 8) {
            map[2u * g.byAddrOffset] |= static_cast<BYTE>(1u << g.byBit);
        }
    }
    const WORD sum = static_cast<WORD>(CMainUI::CalCheckSum(0, map.data(), 64));
    quillon::PutLe16(&map[64], sum);
    return map;
}

DWORD IgnoreWordCount(DWORD optionWords) {
    return optionWords > 16 ? std::min<DWORD>(optionWords, 0x10000) : 32;
}

std::vector<_stIGNORE> BuildIgnoreList(std::span<const _stIGNORE> entries, DWORD wordCount,
                                       bool inProgramClass) {
    std::vector<DWORD> marks(wordCount, 0);
    for (const _stIGNORE& e : entries) {
        if (e.wOffset < wordCount) {
            marks[e.wOffset] = e.wMask;
        }
    }
    if (!inProgramClass) {
        for (DWORD k = 0x10; k <= 0x1F && k < wordCount; ++k) {
            marks[k] |= k <= 0x14 ? 0xFFFFu : 0xFF00u;
        }
    }
    std::vector<_stIGNORE> list;
    for (DWORD k = 0; k < wordCount; ++k) {
        if (marks[k] != 0) {
            list.push_back({static_cast<WORD>(k), static_cast<WORD>(marks[k])});
        }
    }
    return list;
}

void FixQZ27W5Code(std::span<BYTE> code, DWORD sizeWords) {
    const std::size_t words = std::min<std::size_t>(code.size() / 2, sizeWords);
    for (std::size_t i = 0; i + 1 < words; ++i) {
        BYTE* w = &code[2 * i];
        if ((quillon::Le16(w) >> 8) == 0x0F && quillon::Le16(w + 2) == 0x008E && (i + 1) % 8192 != 0) {
            quillon::PutLe16(w, static_cast<WORD>((quillon::Le16(w) & 0xFFF0) | 0x000A));
        }
    }
}

} // namespace devicedata

namespace {

using GetTrimDataFn = int (*)(WORD*, ULONG, BYTE**, ULONG*);
using ReleaseTrimDataFn = void (*)(BYTE**);

constexpr const char* kSlaveWriterText = "This writer cannot support this IC! Please use Kestrane";
constexpr const char* kSlaveInfoText = "ERR_0043: Fail to get slave ic inforamtion.";
constexpr const char* kProtectFailed = "Modify IC Protection Failed!";

// What is wrong with a slave chip's file that its reading refused: gone, there
// but not readable, or not a whole programming file.
int SlaveFileRefusal(const std::string& path, DWORD read) {
    if (read != fileio::READ_CANNOT_OPEN) {
        return IDS_SLAVE_FILE_DAMAGED;
    }
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? IDS_SLAVE_UNREADABLE : IDS_SLAVE_FILE_MISSING;
}

// A fresh copy of an area for the shared record (none when empty). The record is
// packed: its fields are assigned by value through SET_AREA, never bound to references.
struct AreaCopy {
    BYTE* bytes = nullptr;
    DWORD length = 0;
};
AreaCopy CopyArea(BYTE* old, const BYTE* bytes, DWORD n) {
    mainui::FreeRecordBuffer(old);
    if (bytes == nullptr || n == 0) {
        return {};
    }
    AreaCopy copy{mainui::NewRecordBuffer(n), n};
    std::memcpy(copy.bytes, bytes, n);
    return copy;
}
#define SET_AREA(g, PTR, LEN, SRC, N)                                                                        \
    do {                                                                                                     \
        const AreaCopy copy_ = CopyArea((g).PTR, (SRC), (N));                                                \
        (g).PTR = copy_.bytes;                                                                               \
        (g).LEN = copy_.length;                                                                              \
    } while (false)

// A copy of a record area for the slave-chip buffers.
std::unique_ptr<BYTE[]> CopyOf(const BYTE* bytes, DWORD n, DWORD& size) {
    size = bytes != nullptr ? n : 0;
    if (size == 0) {
        return nullptr;
    }
    auto copy = std::make_unique<BYTE[]>(size);
    std::memcpy(copy.get(), bytes, size);
    return copy;
}

// The option image as the converter reads it: words, or none.
WORD* OptionWords(BYTE* bytes, DWORD length) {
    return length != 0 ? reinterpret_cast<WORD*>(bytes) : nullptr;
}

struct BodyRelease {
    void operator()(_stBODYINFO* body) const { CBodyInfo::ReleaseBodyInfo(body); }
};
using OwnedBody = std::unique_ptr<_stBODYINFO, BodyRelease>;

} // namespace

// ---- the converter's areas -----------------------------------------------------------

namespace {

// The converter's three areas of one GetAreaData call, handed back by ReleaseAreaData.
struct ConverterAreas {
    BYTE* ddf = nullptr;
    ULONG ddfLen = 0;
    BYTE* rc = nullptr;
    ULONG rcLen = 0;
    BYTE* asic = nullptr;
    ULONG asicLen = 0;
};

} // namespace

int CMainUI::LoadDDF(int bMustGetRC) {
    if (m_pInfo == nullptr || GetAreaData == nullptr || ReleaseAreaData == nullptr) {
        return 0;
    }
    const _HIDE_PARAM& hide = m_pApp->m_stHideParam;
    const auto modify = ModifyInfo;
    const auto clearFuncMapBits = [&](ULONG mask) {
        ULONG value = 0;
        if (modify != nullptr && GetDDFParamValue("FuncMap", value)) {
            char text[32];
            std::snprintf(text, sizeof text, "FuncMap=%d", static_cast<int>(value & ~mask));
            modify(text, 1);
        }
    };
    if (!hide.m_nICLockDetect) {
        clearFuncMapBits(0x10);
    }
    if (hide.m_nNoCheckID) {
        clearFuncMapBits(0x04);
    }

    const _stBODYINFO* body = m_pInfo->pBody;
    ULONG packIndex = 0;
    int progMode = 0;
    if (body != nullptr) {
        packIndex = body->bEnableLDO ? body->stLDOPackList.dwDefault : body->stPackList.dwDefault;
        progMode = body->bProgMode;
    }
    const DWORD writerType = m_pInfo->dwWriterType;
    const DWORD fwVer = m_pInfo->dwFwVer;
    const int showErrors = hide.m_nSWMode != 0 ? 1 : 0;
    const DWORD optLen = m_pInfo->FileBuf.nSizeOfOpt;
    WORD* option = OptionWords(m_pInfo->FileBuf.pBufOfOpt, optLen);

    ConverterAreas a;
    const int built =
        GetAreaData(&a.ddf, &a.ddfLen, &a.rc, &a.rcLen, &a.asic, &a.asicLen, packIndex, option, optLen,
                    progMode, writerType, showErrors, writer::VoiceInRomFlag(writerType), m_bDIP);
    if (built) {
        SET_AREA(*m_pInfo, pbyDeviceDescription, dwDeviceDescriptionLen, a.ddf, a.ddfLen);
        if (devicedata::KeepRcArea(bMustGetRC, writerType, fwVer)) {
            SET_AREA(*m_pInfo, pbyRCDataArea, dwRCDataAreaLen, a.rc, a.rcLen);
        } else {
            SET_AREA(*m_pInfo, pbyRCDataArea, dwRCDataAreaLen, nullptr, 0);
        }
        SET_AREA(*m_pInfo, pbyTempBuf, dwTempBufLen, a.asic, a.asicLen);
        // The writer's socket-code messages read the package area of this build.
        KeepPackageArea(a.asic, a.asicLen);
        ReleaseAreaData(&a.ddf, &a.rc, &a.asic);
    }
    MakePartialLockMap();

    SET_AREA(*m_pInfo, pbyRCTempDataArea, dwRCTempDataAreaLen, nullptr, 0);
    if (!built) {
        return 0;
    }
    const auto getTrim = reinterpret_cast<GetTrimDataFn>(GetTrimData);
    const auto releaseTrim = reinterpret_cast<ReleaseTrimDataFn>(ReleaseTrimData);
    if (getTrim == nullptr) {
        return 0;
    }
    BYTE* block = nullptr;
    ULONG blockLen = 0;
    const int r = getTrim(option, optLen, &block, &blockLen);
    if (r != 0) {
        SET_AREA(*m_pInfo, pbyRCTempDataArea, dwRCTempDataAreaLen, block, blockLen);
    }
    if (block != nullptr && releaseTrim != nullptr) {
        releaseTrim(&block);
    }
    return r;
}

void CMainUI::MakeTrimLdoRecord() {
    _GLOBAL_INFO& g = *m_pInfo;
    mainui::FreeRecordBuffer(g.pbyTrimLDO);
    g.pbyTrimLDO = nullptr;
    std::string entry;
    if (!writer::HasLdoRecord(g.dwWriterType, g.dwFwVer) || m_pBodyInfo == nullptr ||
        !m_pBodyInfo->HasTrimLDO(entry)) {
        return;
    }
    BYTE* record = mainui::NewRecordBuffer(TRIM_LDO_RECORD_SIZE);
    const std::span<const BYTE> option(
        m_oMemBuffer.m_pMemOption.data(),
        std::min<std::size_t>(m_oMemBuffer.m_pMemOption.size(), m_oMemBuffer.m_nLenOption));
    m_pBodyInfo->GetTrimLDO(entry, std::span<BYTE, TRIM_LDO_RECORD_SIZE>(record, TRIM_LDO_RECORD_SIZE),
                            static_cast<BYTE>(m_pApp->m_stHideParam.m_bTrimRCode * 2), option);
    g.pbyTrimLDO = record;
}

int CMainUI::LoadDDFEx(_stBODYINFO*& record, CMemBuffer& images, bool bSIP) {
    if (m_pInfo == nullptr || record == nullptr || GetAreaData == nullptr || ReleaseAreaData == nullptr) {
        return 0;
    }
    const DWORD writerType = m_pInfo->dwWriterType;
    const DWORD optLen =
        static_cast<DWORD>(std::min<std::size_t>(images.m_pMemOption.size(), images.m_nLenOption));
    ConverterAreas a;
    const int built =
        GetAreaData(&a.ddf, &a.ddfLen, &a.rc, &a.rcLen, &a.asic, &a.asicLen, record->stPackList.dwDefault,
                    OptionWords(images.m_pMemOption.data(), optLen), optLen, record->bProgMode, writerType,
                    m_pApp->m_stHideParam.m_nSWMode != 0 ? 1 : 0, writer::VoiceInRomFlag(writerType), m_bDIP);
    if (!built) {
        return 0;
    }
    SET_AREA(*m_pInfo, pbyDeviceDescription, dwDeviceDescriptionLen, a.ddf, a.ddfLen);
    if (devicedata::KeepRcArea(0, writerType, m_pInfo->dwFwVer)) {
        SET_AREA(*m_pInfo, pbyRCDataArea, dwRCDataAreaLen, a.rc, a.rcLen);
    } else {
        SET_AREA(*m_pInfo, pbyRCDataArea, dwRCDataAreaLen, nullptr, 0);
    }
    SET_AREA(*m_pInfo, pbyTempBuf, dwTempBufLen, a.asic, a.asicLen);
    ReleaseAreaData(&a.ddf, &a.rc, &a.asic);
    if (bSIP) {
        return 1;
    }
    if (FunOperate == nullptr) {
        return 0xFFFF;
    }
    // An IC without RC calibration still owes the writer its kind 16: the two zero
    // bytes the whole download sequence sends for it, or the lock map and the file
    // information would never follow. The record keeps no RC area afterwards.
    const bool noRc = m_pInfo->pbyRCDataArea == nullptr || m_pInfo->dwRCDataAreaLen == 0;
    if (noRc) {
        constexpr std::array<BYTE, devicedata::NO_RC_AREA_LEN> zeros{};
        SET_AREA(*m_pInfo, pbyRCDataArea, dwRCDataAreaLen, zeros.data(), devicedata::NO_RC_AREA_LEN);
    }
    int r = 0;
    for (const int kind : {DATA_TYPE_DEVICE_DESCRIPTION, DATA_TYPE_RC_CALIBRATION, DATA_TYPE_PARTIAL_LOCK_MAP,
                           DATA_TYPE_FILE_INFORMATION}) {
        if ((r = FunOperate(FUN_DOWNLOAD, kind, 0, 0, writer::VoiceInRomFlag(writerType), 0)) != 0) {
            break;
        }
    }
    if (noRc) {
        SET_AREA(*m_pInfo, pbyRCDataArea, dwRCDataAreaLen, nullptr, 0);
    }
    return r;
}

int CMainUI::MakePartialLockMap() {
    if (m_pInfo == nullptr) {
        return 1;
    }
    std::span<const _stPARTIALLOCK> groups;
    if (const _stBODYINFO* body = m_pInfo->pBody; body != nullptr && body->pPartialLockAry != nullptr &&
                                                  body->pPartialLockAry->pPartialLock != nullptr) {
        groups = {body->pPartialLockAry->pPartialLock, body->pPartialLockAry->dwCount};
    }
    const devicedata::PartialLockMap map = devicedata::BuildPartialLockMap(groups);
    SET_AREA(*m_pInfo, pbyPartialLockMap, dwPartialLockMapLen, map.data(), static_cast<DWORD>(map.size()));
    return 1;
}

int CMainUI::GetIgnoreArray() {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body == nullptr || body->pIgnoreAry == nullptr) {
        return 0;
    }
    std::span<const _stIGNORE> entries;
    if (body->pIgnoreAry->pIgnore != nullptr) {
        entries = {body->pIgnoreAry->pIgnore, body->pIgnoreAry->dwCount};
    }
    const bool inClass = CBodyInfo::IsType8(body->byProgramIdx) || CBodyInfo::IsType2X(body) ||
                         CBodyInfo::IsType31(body) || CBodyInfo::IsType26(body);
    m_ignoreArray =
        devicedata::BuildIgnoreList(entries, devicedata::IgnoreWordCount(body->nSizeOfOpt), inClass);
    return 1;
}

int CMainUI::ModifyWriteICProtect() {
    ULONG value = 0;
    int ok = 0;
    if (ModifyInfo != nullptr && GetDDFParamValue("FunMap1", value)) {
        constexpr ULONG bit = lathom::layout::kFunMap1WriteIcProtection;
        value =
            m_pApp->m_stHideParam.m_nICProtection != 0 ? (value | bit) : (value & static_cast<BYTE>(~bit));
        char text[32];
        std::snprintf(text, sizeof text, "FunMap1=%d", static_cast<int>(value));
        ok = ModifyInfo(text, 1);
    }
    if (!ok) {
        SendSelf(FUN_MSG_TEXT, kProtectFailed);
        return 0;
    }
    return 1;
}

void CMainUI::ModifyForQZ27W5(std::span<BYTE> code, DWORD size) {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body == nullptr || std::strcmp(body->szBody, devicedata::kQZ27W5) != 0) {
        return;
    }
    devicedata::FixQZ27W5Code(code, size);
}

// ---- the device-data step ---------------------------------------------------------------

int CMainUI::GetDeviceInfo(const std::string& name, ULONG areaMask, const std::string& alias) {
    const int showErrors = m_pApp->m_stHideParam.m_nSWMode != 0 ? 1 : 0;
    CSlaveICInfo& slave = m_pApp->m_oSlaveInfo;
    slave.ClearSIPFlag();
    // Through the message functions, so that every caller hears why: the console on
    // its standard output, a host in its window, the window in a box.
    const auto error = [this](const char* text) {
        m_pApp->ShowMsgByString(text, m_hWnd, LoadLocalString("Error"), 1, "", 1, 0);
        return 0;
    };
    if (InitialAreaInfo == nullptr || m_pInfo == nullptr) {
        return 0;
    }

    bool slaveAreasBuilt = false;
    if (m_bSlaveIC) {
        m_nSlaveErr = -1;
        BYTE operation = 0;
        std::string slaveName;
        std::string slavePath;
        bool userChosen = false;
        const int r = slave.GetSipSetting(m_hWnd, operation, name, slaveName, userChosen, slavePath);
        if (r == 1 && !writer::ModelOf(m_pInfo->dwWriterType).programsSlaveChips) {
            m_nSlaveErr = 2;
            return error(kSlaveWriterText);
        }
        if (r == 1) {
            slave.ReleaseDesource();
            _stBODYINFO* raw = nullptr;
            CMemBuffer images;
            const DWORD read = ReadRecFile(slavePath, raw, images, 0);
            OwnedBody record(raw);
            if (read != fileio::READ_OK || record == nullptr) {
                // The IC cannot be programmed without its slave's part, and the
                // converter has been told it has one: say which file is wrong, and how.
                m_nSlaveErr = 0;
                slave.ClearSIPFlag();
                m_pApp->ShowMsgByID(
                    SlaveFileRefusal(slavePath, read != fileio::READ_OK ? read : fileio::READ_NO_DATA),
                    "Error", 1, " " + slavePath, 1, m_hWnd);
                return 0;
            }
            const std::string fileIc = record->szBody;
            if (slaveName.compare(0, fileIc.size(), fileIc) != 0) {
                // Said where every caller hears it (the console on its standard
                // output), with the file and whose it is: the user must learn which
                // file to replace.
                m_nSlaveErr = 1;
                slave.ClearSIPFlag();
                m_pApp->ShowMsgByID(IDS_SLAVE_FILE_OTHER_IC, LoadLocalString("Error"), 1,
                                    " " + slavePath + " (" + fileIc + ", not " + slaveName + ")", 1, m_hWnd);
                return 0;
            }
            _stBODYINFO* recordRef = record.get();
            if (!InitialAreaInfo(slaveName.c_str(), areaMask, showErrors, 0, "") ||
                !LoadDDFEx(recordRef, images, true)) {
                m_nSlaveErr = 0;
                return error(kSlaveInfoText);
            }
            slaveAreasBuilt = true;
            slave.m_pbyDDF =
                CopyOf(m_pInfo->pbyDeviceDescription, m_pInfo->dwDeviceDescriptionLen, slave.m_dwDDFSize);
            slave.m_pbyIRC = CopyOf(m_pInfo->pbyRCDataArea, m_pInfo->dwRCDataAreaLen, slave.m_dwIRCSize);
            slave.m_pbyASIC = CopyOf(m_pInfo->pbyTempBuf, m_pInfo->dwTempBufLen, slave.m_dwASICSize);
            // The record held the slave's areas only to copy them: they must never
            // go out to the writer as the selected IC's own.
            SET_AREA(*m_pInfo, pbyDeviceDescription, dwDeviceDescriptionLen, nullptr, 0);
            SET_AREA(*m_pInfo, pbyRCDataArea, dwRCDataAreaLen, nullptr, 0);
            SET_AREA(*m_pInfo, pbyTempBuf, dwTempBufLen, nullptr, 0);

            const _FILE_BUF files = FileBufOf(images);
            int truncated = 0;
            BYTE* rom = nullptr;
            DWORD romLen = 0;
            MakeROMData(truncated, files, record.get(), rom, romLen);
            slave.m_pbyROMData = CopyOf(rom, romLen, slave.m_dwROMDataSize);
            mainui::FreeRecordBuffer(rom);

            // The slave's automatic command, built from a fresh description of it.
            OwnedBody slaveBody(m_pBodyInfo->GetOneBodyInfoEx(slaveName));
            if (slaveBody != nullptr) {
                _stBODYINFO* const mainBody = m_pInfo->pBody;
                // The slave's description stands in for a while and is freed after it:
                // the window's readers meet one of the two, whole.
                const auto standIn = [this](_stBODYINFO* body) {
                    const std::lock_guard hold(m_icLock);
                    m_pInfo->pBody = body;
                };
                standIn(slaveBody.get());
                {
                    CSmartProgramming smart(m_pInfo, slaveBody.get(), SmartHostOf(*this));
                    smart.m_bSIP = 1;
                    smart.InitializeOperation("", 0);
                    const DWORD type = slaveBody->nBodyType;
                    const bool memory = type == BODY_TYPE_MEMORY || type == BODY_TYPE_MEMORY2;
                    if ((operation & 0x01) && ((type >= 2 && type <= 4) || slaveBody->bHasMXICFlash)) {
                        smart.InitializeOperation(SmartOp::Erase, 0);
                    }
                    if ((operation & 0x02) && !memory) {
                        smart.m_sCurOperation = SmartOp::BlankCheck;
                        smart.InitializeOperation(SmartOp::BlankCheck, 0);
                    }
                    if (operation & 0x04) {
                        smart.m_sCurOperation = SmartOp::Program;
                        smart.InitializeOperation(SmartOp::Program, 0);
                    }
                    if (operation & 0x08) {
                        smart.m_sCurOperation = SmartOp::Verify;
                        smart.InitializeOperation(SmartOp::Verify, 0);
                    }
                    if ((operation & 0x20) && !memory && !m_bV61File) {
                        smart.InitializeOperation(SmartOp::Lock, 0);
                    }
                    smart.MakeAutoCommandData(0);
                    slave.m_pbyAutocommand =
                        CopyOf(m_pInfo->pbyAutocommand, m_pInfo->dwAutocommandLen, slave.m_dwAutocommandLen);
                    slave.m_Operation = smart.m_CurOperation;
                } // the object frees the record's blocks
                standIn(mainBody);
            }
            // A fresh description of the selected IC becomes the current one again.
            if (_stBODYINFO* fresh = m_pBodyInfo->GetOneBodyInfoEx(name); fresh != nullptr) {
                SetCurrentIc(fresh);
            }
            slave.ClearSIPFlag();
        } else if (r == 0) {
            m_bSlaveIC = 0;
            slave.ClearSIPFlag();
        } else {
            m_nSlaveErr = 0;
            return error(kSlaveInfoText);
        }
    }

    const int result = InitialAreaInfo(name.c_str(), areaMask, showErrors, 0, alias.c_str());
    if (result && slaveAreasBuilt) {
        // The IC's own areas take the place of the slave's that were built through the record.
        LoadDDF(0);
    }
    return result;
}
