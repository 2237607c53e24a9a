// The outside-program interface: a host that loads Tessaro into its own process
// opens files, reads their data, downloads and runs the stand-alone sequence on
// the window-less main object. Its texts and the end of every operation reach
// the window it gave SetMsgWnd as WM_FUN_MESSAGE.
//
// Addresses in the operations' texts are addresses in the host's own process,
// read at the full pointer width; the host guarantees that each names a buffer of
// the size it gives. 0 is refused.
#include "platform/regular_file.h"
#include "tessaro/core/App.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/WindowlessTurn.h"
#include "tessaro/mainwindow/CmdLineParams.h"
#include "tessaro/mainwindow/CmdModeTexts.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"

#include "common/DriverText.h"
#include "common/TypedNumber.h"
#include "platform/winmsg.h"
#include "tessaro/resources/StringIds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <sstream>

using namespace cmdline;

namespace {

// An area of the shared record or the file's image, copied out of the packed record.
struct AreaView {
    const BYTE* data;
    DWORD length;
};

enum WinAppOp : DWORD {
    WINAPP_GET_DATA_FROM_FILE = 1,
    WINAPP_DOWNLOAD = 2,
    WINAPP_AUTO = 3,
    WINAPP_ALL_AUTO = 4,
    WINAPP_GET_FILE_DATA = 5,
};

constexpr DWORD kOpErase = 1, kOpBlank = 2, kOpProgram = 4, kOpVerify = 8;

// The number fields of each operation's text, in order. An address of the host's own
// process is read at the full pointer width, every other field as 32 bits.
struct HostField {
    const char* name;
    bool address;
};
constexpr HostField kDataFromFileFields[] = {
    {"address", true}, {"size", false}, {"kind", false}, {"mask", false}};
constexpr HostField kAutoFields[] = {{"operations", false}, {"kinds to skip", false}};
constexpr HostField kAllAutoFields[] = {{"operations", false}, {"mask", false}, {"prompt", false}};
constexpr HostField kFileDataFields[] = {{"record address", true}};

// The kinds of op 1 that name an area to copy.
constexpr std::uintptr_t kKindData = 2, kKindVoice = 3;

// The refusals of a host's text, in the language files: each begins alike and names
// the field it is about, which the host wrote and which stays as it wrote it.
constexpr const char* kFieldMissing = "The operation's text is invalid: its field \"%s\" is missing !";
constexpr const char* kFieldTooLarge =
    "The operation's text is invalid: its field \"%s\" is too large: \"%s\" !";
constexpr const char* kFieldNotANumber =
    "The operation's text is invalid: its field \"%s\" is not a number: \"%s\" !";
constexpr const char* kKindNotAnArea =
    "The operation's text is invalid: its field \"kind\" must be 2 (data) or 3 (voice), not %s !";
constexpr const char* kAddressAndSize = "The operation's text is invalid: give both fields \"address\" and "
                                        "\"size\", or neither, not only \"%s\" !";
constexpr const char* kNoRecordAddress =
    "The operation's text is invalid: its field \"record address\" must be the address of the host's record, "
    "not 0 !";
constexpr const char* kNoSuchArea = "The file holds no %s area !";
constexpr const char* kDataBufferTooSmall =
    "The buffer for the data is too small: its field \"size\" is %s, the file's %s area holds %s bytes !";
constexpr const char* kRomBufferTooSmall =
    "The buffer for the ROM data is too small: its length is %s, the image holds %s bytes !";

// The blank-separated number fields named in `names`, then the rest of the text
// (trimmed) as the path. Each field is a number by the rule of typed numbers; a field
// that is missing, no number or too large for its width is refused by its name and
// what the host wrote, so that it learns what to mend, and nothing runs on a guess.
bool SplitFields(const CTessaroApp& app, const std::string& text, std::span<const HostField> names,
                 std::vector<std::uintptr_t>& fields, std::string& path,
                 const std::function<void(const std::string&)>& say) {
    std::istringstream in(text);
    fields.clear();
    for (const HostField& field : names) {
        std::string word;
        if (!(in >> word)) {
            say(cmdmode::Text(app, kFieldMissing, {field.name}));
            return false;
        }
        const std::uint64_t limit = field.address ? UINTPTR_MAX : 0xFFFFFFFFu;
        const typednumber::WideNumber number = typednumber::ReadWide(word);
        if (number.fault == typednumber::Fault::kTooLarge || (number.ok() && number.value > limit)) {
            say(cmdmode::Text(app, kFieldTooLarge, {field.name, word}));
            return false;
        }
        if (!number.ok()) {
            say(cmdmode::Text(app, kFieldNotANumber, {field.name, word}));
            return false;
        }
        fields.push_back(static_cast<std::uintptr_t>(number.value));
    }
    std::string rest;
    std::getline(in, rest, '\0');
    path = drivertext::Trim(rest);
    return true;
}

} // namespace

DWORD CMainUI::WinAppOpProcessor(DWORD operation, const char* data) {
    if (m_pInfo == nullptr) {
        return 0;
    }
    const HWND host = m_pApp->m_hExtWinAppHandle;
    const bool reply = host != nullptr && ::IsWindow(host);
    auto answer = [&](DWORD result, LPARAM op) {
        if (reply) {
            tessaro::SendToHost(host, WM_FUN_MESSAGE,
                                result != 0 ? FUN_MSG_WINAPP_DONE : FUN_MSG_WINAPP_FAILED, op);
        }
        return result;
    };
    m_pInfo->dwCallerType = CALLER_TYPE_WIN_APP;
    // An operation that no handler serves ends before the writer is touched.
    if (operation < WINAPP_GET_DATA_FROM_FILE || operation > WINAPP_GET_FILE_DATA) {
        return answer(0, static_cast<LPARAM>(operation));
    }
    // An outside host has no console call to build the IC list with: the first
    // operation builds it, or no file of any IC could be opened.
    if (m_pApp->m_pBodyMap == nullptr && m_pApp->Initlize(0, "") == 0) {
        return answer(0, 0);
    }
    const bool needsWriter = operation != WINAPP_GET_DATA_FROM_FILE && operation != WINAPP_GET_FILE_DATA;
    if (!LoadCorrespondingDLL(needsWriter ? 1 : 0)) {
        return answer(0, 0);
    }
    // A download operation is asked for from before the connection's first exchange,
    // whichever of its steps fails: without a writer it leaves every writer's image in
    // doubt, and from the connection on the writer it meets.
    const bool downloads = operation == WINAPP_DOWNLOAD || operation == WINAPP_ALL_AUTO;
    if (downloads) {
        AskForDownload(DOWNLOAD_WRITER_NOT_YET_KNOWN);
    }
    if (needsWriter && !CMDConnectWriter()) {
        if (downloads) {
            AskForDownload(DOWNLOAD_NO_WRITER_REACHED);
        }
        return answer(0, 0);
    }
    if (downloads) {
        AskForDownload(0);
    }
    const std::string text = data != nullptr ? data : "";
    DWORD mask = 0;
    DWORD result = 0;
    switch (operation) {
    case WINAPP_GET_DATA_FROM_FILE:
        result = WinAppGetDataFromFile(text, mask);
        break;
    case WINAPP_DOWNLOAD:
        result = static_cast<DWORD>(WinAppDownload(text));
        break;
    case WINAPP_AUTO:
        result = static_cast<DWORD>(WinAppAuto(text));
        break;
    case WINAPP_ALL_AUTO:
        result = static_cast<DWORD>(WinAppAllAuto(text, mask));
        break;
    default:
        result = static_cast<DWORD>(WinAppGetFileData(text));
        break;
    }
    // Every kind the mask left out of the IC is put back, whatever the mask was.
    if (m_bHasModifyBodyInfo != 0 && m_pInfo->pBody != nullptr) {
        _stBODYINFO& ic = *m_pInfo->pBody;
        DWORD* const addresses[] = {&ic.nAddrOfCode, &ic.nAddrOfOpt, &ic.nAddrOfData, &ic.nAddrOfVoice};
        DWORD* const sizes[] = {&ic.nSizeOfCode, &ic.nSizeOfOpt, &ic.nSizeOfData, &ic.nSizeOfVoice};
        for (std::size_t k = 0; k < 4; ++k) {
            if (mask & (1u << k)) {
                *addresses[k] = m_dwTempBodyROMAddr[k];
                *sizes[k] = m_dwTempBodyROMSize[k];
            }
        }
    }
    m_bHasModifyBodyInfo = 0;
    return answer(result, static_cast<LPARAM>(operation));
}

DWORD CMainUI::WinAppGetDataFromFile(const std::string& text, DWORD& mask) {
    std::vector<std::uintptr_t> fields;
    std::string path;
    if (!SplitFields(*m_pApp, text, kDataFromFileFields, fields, path,
                     [this](const std::string& t) { CmdPrint(t); })) {
        return 0;
    }
    const std::uintptr_t address = fields[0];
    const std::uintptr_t size = fields[1];
    const std::uintptr_t kind = fields[2];
    mask = static_cast<DWORD>(fields[3]);
    // A text that does not say what to copy is refused before the file is opened:
    // a refused operation leaves the loaded file as it was.
    const bool copies = address != 0 || size != 0;
    if (copies && (address == 0 || size == 0)) {
        CmdPrint(cmdmode::Text(*m_pApp, kAddressAndSize, {address == 0 ? "size" : "address"}));
        return 0;
    }
    if (copies && kind != kKindData && kind != kKindVoice) {
        CmdPrint(cmdmode::Text(*m_pApp, kKindNotAnArea, {std::to_string(kind)}));
        return 0;
    }
    // A file that cannot be opened is refused for that, whatever its name's kind, and
    // as on every other road nothing stays loaded that a later download would send.
    if (!platform::OpensForReading(path.c_str())) {
        m_pApp->ReportUnreadableFile(path, errno, nullptr, "Error");
        InitToEmptyUI();
        return 0;
    }
    const int type = GetFileTypeFromName(path);
    if (type != fileio::FILE_TYPE_OTP && type != fileio::FILE_TYPE_MTP && type != fileio::FILE_TYPE_PND) {
        m_pApp->ShowMsgByID(IDS_INVALID_FILE, "Error", 1, "", 1, nullptr);
        return 0;
    }
    if (!OpenMainFile(path, "", 0, mask, 0)) {
        return 0;
    }
    if (!copies) {
        return 1;
    }
    // Each refusal says why: an answer of 0 alone leaves the host guessing which of
    // its buffer, its text or the file is wrong.
    const bool voice = kind == kKindVoice;
    const std::vector<BYTE>& area = voice ? m_oMemBuffer.m_pMemVoice : m_oMemBuffer.m_pMemData;
    const DWORD length = static_cast<DWORD>(
        std::min<std::size_t>(voice ? m_oMemBuffer.m_nLenVoice : m_oMemBuffer.m_nLenData, area.size()));
    const std::string areaName = voice ? "Voice" : "Data";
    if (length == 0) {
        CmdPrint(cmdmode::Text(*m_pApp, kNoSuchArea, {areaName}));
        return 0;
    }
    if (size < length) {
        CmdPrint(cmdmode::Text(*m_pApp, kDataBufferTooSmall,
                               {std::to_string(size), areaName, std::to_string(length)}));
        return 0;
    }
    std::memcpy(reinterpret_cast<void*>(address), area.data(), length);
    return length;
}

int CMainUI::WinAppDownload(const std::string& /*text*/) {
    // A host's first download may come before any open: the download layer refuses it
    // without a word, as the window never offers it then.
    if (m_pInfo->pBody == nullptr) {
        CmdPrint(mainui::kNoFileText);
        return 0;
    }
    return OnMenuDownloadEx() != 0 ? 1 : 0;
}

int CMainUI::WinAppGetROMRange(std::span<_CMD_RANGE, OP_COUNT> ranges, DWORD operations, DWORD skipKinds,
                               const _stBODYINFO& ic) {
    for (_CMD_RANGE& r : ranges) {
        r = {};
    }
    auto explicitKinds = [&](_CMD_RANGE& r) {
        r.bHasSet = 1;
        for (int k = 0; k < 4; ++k) {
            const DWORD size = KindSize(ic, k);
            if (size != 0 && (skipKinds & (1u << k)) == 0) {
                r.stRomRange[static_cast<std::size_t>(k)] = {1, 1, 0, size - 1};
            }
        }
    };
    if ((operations & kOpErase) && (ic.nBodyType == BODY_TYPE_MTP || ic.nBodyType == BODY_TYPE_MTP2)) {
        explicitKinds(ranges[OP_ERASE]);
    }
    bool first = true;
    const std::pair<DWORD, int> programming[] = {
        {kOpBlank, OP_BLANK}, {kOpProgram, OP_PROGRAM}, {kOpVerify, OP_VERIFY}};
    for (const auto& [bit, op] : programming) {
        if ((operations & bit) == 0) {
            continue;
        }
        _CMD_RANGE& r = ranges[static_cast<std::size_t>(op)];
        if (first) {
            explicitKinds(r);
            first = false;
        } else {
            r.bHasSet = 1;
            r.bIsAllROM = 1; // shares the first one's definition
        }
    }
    return 1;
}

int CMainUI::WinAppAuto(const std::string& text) {
    std::vector<std::uintptr_t> fields;
    std::string rest;
    if (!SplitFields(*m_pApp, text, kAutoFields, fields, rest,
                     [this](const std::string& t) { CmdPrint(t); })) {
        return 0;
    }
    if (m_pInfo->pBody == nullptr) {
        CmdPrint(mainui::kNoFileText);
        return 0;
    }
    const DWORD operations = static_cast<DWORD>(fields[0]);
    // The window's rule for Program and Verify: the writer must hold the image this
    // object holds, downloaded by it.
    if (const std::optional<std::string> why = HostChipOpRefusal(
            (operations & (kOpErase | kOpProgram)) != 0 ? mainui::ChipOp::Program : mainui::ChipOp::Verify)) {
        CmdPrint(*why);
        return 0;
    }
    std::array<_CMD_RANGE, OP_COUNT> ranges{};
    WinAppGetROMRange(ranges, operations, static_cast<DWORD>(fields[1]), *m_pInfo->pBody);
    if (!SendOperationSet(ranges, nullptr)) {
        return 0;
    }
    return FunOperate(FUN_AUTO, 0xFF, 0, 0, 0, 0) == 0 ? 1 : 0;
}

int CMainUI::WinAppAllAuto(const std::string& text, DWORD& mask) {
    std::vector<std::uintptr_t> fields;
    std::string path;
    if (!SplitFields(*m_pApp, text, kAllAutoFields, fields, path,
                     [this](const std::string& t) { CmdPrint(t); })) {
        return 0;
    }
    const DWORD operations = static_cast<DWORD>(fields[0]);
    mask = static_cast<DWORD>(fields[1]);
    DWORD ignored = 0;
    if (!WinAppGetDataFromFile("0 0 0 " + std::to_string(mask) + " " + path, ignored)) {
        return 0;
    }
    m_bDlPromptToSelectPack = fields[2] == 1 ? 1 : 0;
    const int downloaded = WinAppDownload("");
    m_bDlPromptToSelectPack = 1;
    if (!downloaded) {
        return 0;
    }
    return WinAppAuto(std::to_string(operations) + " " + std::to_string(mask));
}

int CMainUI::WinAppGetFileData(const std::string& text) {
    std::vector<std::uintptr_t> fields;
    std::string path;
    if (!SplitFields(*m_pApp, text, kFileDataFields, fields, path,
                     [this](const std::string& t) { CmdPrint(t); })) {
        return 0;
    }
    if (fields[0] == 0) {
        CmdPrint(cmdmode::Text(*m_pApp, kNoRecordAddress, {}));
        return 0;
    }
    auto* hostRecord = reinterpret_cast<_GLOBAL_INFO*>(fields[0]);
    // The three block lengths say what was copied into each block, 0 when nothing
    // was, on every answer: a capacity left in one would tell the host that its
    // buffer holds that much of the block. The ROM length is the host's capacity and
    // stays so; the image's size is the sum of the IC's areas, which pBody gives.
    // (The record is packed: its fields are copied, never pointed at.)
    const std::array<DWORD, 3> capacities = {hostRecord->dwDeviceDescriptionLen, hostRecord->dwFileInfoLen,
                                             hostRecord->dwRCDataAreaLen};
    std::array<DWORD, 3> copied{};
    const auto tellLengths = [&] {
        hostRecord->dwDeviceDescriptionLen = copied[0];
        hostRecord->dwFileInfoLen = copied[1];
        hostRecord->dwRCDataAreaLen = copied[2];
    };
    tellLengths();
    if (!OpenMainFile(path, "", 0, 0, 0) || !LoadDDF(1)) {
        return 0;
    }
    MakeFileInfo(1);
    _GLOBAL_INFO& g = *m_pInfo;
    hostRecord->pBody = g.pBody;

    const _FILE_BUF files = g.FileBuf;
    const AreaView areas[] = {{files.pBufOfCod, files.nSizeOfCod},
                              {files.pBufOfOpt, files.nSizeOfOpt},
                              {files.pBufOfDat, files.nSizeOfDat},
                              {files.pBufOfVoc, files.nSizeOfVoc}};
    std::size_t total = 0;
    for (const auto& [area, length] : areas) {
        total += area != nullptr ? length : 0;
    }
    BYTE* const rom = hostRecord->pbyROMData;
    // Copying nothing and answering 1 would tell the host that its buffer holds an
    // image it does not: a buffer too small is this operation's failure.
    if (rom == nullptr || hostRecord->dwROMDataLen < total) {
        CmdPrint(cmdmode::Text(
            *m_pApp, kRomBufferTooSmall,
            {std::to_string(rom == nullptr ? 0 : hostRecord->dwROMDataLen), std::to_string(total)}));
        return 0;
    }
    std::size_t at = 0;
    for (const auto& [area, length] : areas) {
        if (area != nullptr && length != 0) {
            std::memcpy(rom + at, area, length);
            at += length;
        }
    }
    // The host holds the image now: the owner releases it once, and the record's
    // views go with it.
    m_oMemBuffer.ReleaseAllMemory();
    RefreshFileBufViews();

    // The record is packed: its members are copied into plain pairs, never bound by
    // reference where they lie unaligned (as std::pair's constructor would).
    const AreaView blocks[] = {{g.pbyDeviceDescription, g.dwDeviceDescriptionLen},
                               {g.pbyFileInfo, g.dwFileInfoLen},
                               {g.pbyRCDataArea, g.dwRCDataAreaLen}};
    BYTE* const targets[] = {hostRecord->pbyDeviceDescription, hostRecord->pbyFileInfo,
                             hostRecord->pbyRCDataArea};
    for (std::size_t k = 0; k < std::size(blocks); ++k) {
        const auto [source, length] = blocks[k];
        if (source != nullptr && length != 0 && targets[k] != nullptr && capacities[k] >= length) {
            std::memcpy(targets[k], source, length);
            copied[k] = length;
        }
    }
    tellLengths();
    return 1;
}
