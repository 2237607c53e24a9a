// The console command handlers: test writer, download, upload, the chip
// operations, read, set writer, auto, write IC, the two checksums and the
// package names. Each prints why it failed and answers 1 or 0.
#include "common/DriverText.h"
#include "common/ShowMsgScope.h"
#include "platform/regular_file.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyIDMap.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/mainwindow/CmdLineParams.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/PackageChoice.h"
#include "tessaro/settings/SmartFiles.h"
#include "tessaro/settings/SmartProgramming.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"
#include "writer/protocol/WriterProtocol.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/nocase.h"
#include "platform/regular_file.h"
#include "platform/stop_signal.h"
#include "tessaro/resources/StringIds.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace cmdline;

namespace {

// Area argument of the FUN_WRITE_IC calls that send a partial lock map from CMDProgramming; it is
// passed as given, never through GetROMIndex.
constexpr int kAreaLockMap = 0x80;
// The 64-byte lock map goes to the writer in pieces of this many bytes: the first at offset 0, and
// the second at offset 32 only when it holds a bit.
constexpr std::size_t kLockPiece = 32;
// Floor on the checksum buffer in CMDReadIC: the block is at least 64 bytes even when no IC is
// loaded or its option area is small.
constexpr std::size_t kMinUpload = 64;
// Index into the device description of the one byte CMDReadIC changes before an older writer's
// read; it is touched only when the description is longer than this.
constexpr BYTE kOptionOfDDF = 92;
// Pause in milliseconds after each per-kind writer call of a partial operation, the last one
// included.
constexpr int kProgramTimeoutMs = 1000;

// The record's ROM data pair names a buffer for one writer call and nothing after.
class ScopedRomData {
public:
    // Points the record's ROM data pair at the caller's buffer; the buffer must outlive this
    // object, because the writer call reads it through the record.
    ScopedRomData(_GLOBAL_INFO& info, BYTE* data, DWORD length) : m_info(info) {
        m_info.pbyROMData = data;
        m_info.dwROMDataLen = length;
    }
    // Both fields are cleared on every way out of the scope, so no later call finds a pointer into
    // a buffer that has since gone, such as a local vector.
    ~ScopedRomData() {
        m_info.pbyROMData = nullptr;
        m_info.dwROMDataLen = 0;
    }
    // A copy would clear the pair when it died while the original's scope still relied on it, so
    // copying is refused.
    ScopedRomData(const ScopedRomData&) = delete;
    ScopedRomData& operator=(const ScopedRomData&) = delete;

private:
    // Held by reference: the object must not outlive the record it changes.
    _GLOBAL_INFO& m_info;
};

// Why a file cannot be saved at `path` as a whole new file beside it renamed over
// it: "" when nothing is seen against it.
std::string WhyNotWritable(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // Errors come back as codes, not exceptions; a status that cannot be learned reads as not
    // existing.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing target is accepted, since saving creates it; an existing folder or device is
    // refused.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return "is not a regular file";
    }
    // A bare name such as "report.txt" has no parent, so the folder checked is the current one.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::file_status folderStatus = fs::status(folder, ec);
    if (!fs::exists(folderStatus)) {
        return "cannot be saved: its folder " + folder.string() + " does not exist";
    }
    if (!fs::is_directory(folderStatus)) {
        return "cannot be saved: " + folder.string() + " is not a folder";
    }
    // The new file is created in this folder and renamed over the target, so write permission on
    // the folder is what counts; strerror gives the reason the system reports.
    if (::access(folder.c_str(), W_OK) != 0) {
        return "cannot be saved in " + folder.string() + ": " + std::strerror(errno);
    }
    // An empty answer only means none of these checks found anything: the write itself can still
    // fail.
    return {};
}

// A key press on the console; the end of the input counts as one, so a run without
// a terminal never waits.
void WaitForKey() {
    // Flushed first so the prompt is on screen before the read blocks.
    std::fflush(stdout);
    // Reads and drops characters up to a newline or the end of input, so the rest of a typed line
    // never reaches the next read.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}

} // namespace

// Turns the console's buzzer level into the kept sound level: 0 gives 1, 1 gives 0, 2 gives 2, and
// 3 or anything else gives 3.
int CMainUI::ChangeBuzzer(int level) {
    switch (level) {
    case 0:
        return 1;
    case 1:
        return 0;
    case 2:
        return 2;
    default:
        return 3;
    }
}

// An LDO-enabled IC uses its LDO package list; the pointer leads into `ic` and lives only as long
// as it does.
_stPACKLIST* CMainUI::PackListOf(_stBODYINFO& ic) {
    return ic.bEnableLDO ? &ic.stLDOPackList : &ic.stPackList;
}

int CMainUI::CMDParseAndCheckRange(int op, ParamLine& params, _CMD_RANGE& range) {
    // Reset first, so a refused range never leaves an earlier selection behind.
    range = {};
    const _stBODYINFO* ic = m_pInfo->pBody;
    if (std::string error = CheckOp(op, ic); !error.empty()) {
        CmdPrint(error);
        return 0;
    }
    // A missing letter and a bare letter both give "", which ParseROMRange reads as the whole ROM;
    // Take also marks the letter used, so Rest no longer reports it.
    const std::string value = params.Take(OpSign(op)).value_or("");
    std::string error = ParseROMRange(value, ic, range);
    if (error.empty()) {
        error = AdvancedCheckRange(op, ic, range);
    }
    if (!error.empty()) {
        CmdPrint(error);
        return 0;
    }
    return 1;
}

// ---- test writer -------------------------------------------------------------------------

int CMainUI::CMDTestWriter(ParamLine& params) {
    // Starts at 1 and is handed to CMDGetWriterNumber, which takes its own parameter from the
    // line.
    int number = 1;
    if (!CMDGetWriterNumber(params, number)) {
        return 0;
    }
    // Any parameter left untaken is refused before the writer is touched.
    if (const std::string rest = params.Rest(); !rest.empty()) {
        CmdPrint(InvalidParameterText(rest));
        return 0;
    }
    // The fixed text is 63 characters plus the number, well under 96; snprintf truncates rather
    // than overruns.
    char text[96];
    std::snprintf(text, sizeof text, "Test writer#%d ...... (three LED lights on writer would be flash)",
                  number);
    CmdPrint(text);
    // The two calls differ only in their last argument, 1 before the key and 0 after; when the
    // first fails, the second is never sent.
    if (FunOperate(FUN_TEST_MACHINE, 0xFF, 0, 0, number, 1) != 0) {
        return 0;
    }
    CmdPrint("Press any key to continue...");
    WaitForKey();
    return FunOperate(FUN_TEST_MACHINE, 0xFF, 0, 0, number, 0) == 0 ? 1 : 0;
}

// ---- download and upload ---------------------------------------------------------------

int CMainUI::CMDDownload(ParamLine& params) {
    // A missing /F gives an empty list, refused further down; /M is kept upper-cased for the .V61
    // check and the image load.
    const std::string files = params.Take('F').value_or("");
    if (const auto ic = params.Take('M')) {
        m_strFileTypeForCmd = drivertext::ToUpper(*ic);
    }
    const std::optional<std::string> lock = params.Take('L');
    const std::optional<std::string> buzzer = params.Take('B');
    const std::optional<std::string> package = params.Take('K');
    // The package name is stored in the dialog's shared static before any number is checked, so it
    // stays there even when the download is refused.
    if (package) {
        CSelectPackDlg::s_strPackage = *package;
    }
    const std::optional<std::string> protection = params.Take('P');
    const std::optional<std::string> trim = params.Take('T');

    // Every number of the line is read before anything is kept or sent: a typo
    // refuses the download instead of standing for a setting nobody chose. A value
    // the command gives a setting of its own keeps it: a buzzer level past 3 is 3, an
    // upload lock or trim switch other than 1 is their "0"; the IC protection has no
    // such rule and takes 0 or 1 only.
    struct Typed {
        // Bound by reference to the optionals above, which outlive the array.
        const std::optional<std::string>& text;
        SwitchRule rule;
        // Filled by ReadSwitch; stays 0 when the letter was not given.
        DWORD value = 0;
    };
    // Rule fields are the name, the letter, the allowed-values text, the last value and whether a
    // larger one is kept; so /B7 passes here and becomes 3 below, while /P2 is refused.
    std::array<Typed, 4> numbers{{{buzzer, {"buzzer level", "/B", "0 to 3", 3, true}},
                                  {lock, {"upload lock", "/L", "0 or 1", 1, true}},
                                  {protection, {"IC protection", "/P", "0 or 1", 1, false}},
                                  {trim, {"trim switch", "/T", "0 or 1", 1, true}}}};
    for (Typed& n : numbers) {
        if (!n.text) {
            continue;
        }
        if (std::string error = ReadSwitch(*n.text, n.rule, n.value); !error.empty()) {
            CmdPrint(error);
            return 0;
        }
    }
    // No /B means level 3, which ChangeBuzzer keeps as 3; /B0, for example, gives 1.
    const DWORD level = buzzer ? numbers[0].value : 3;
    m_nSoundLevel = ChangeBuzzer(level <= 3 ? static_cast<int>(level) : 3);
    // Only /L1 sets the upload lock (0xFF); /L0, /L5 or no /L leave it 0.
    m_byLockUpload = lock && numbers[1].value == 1 ? 0xFF : 0;
    // Writers whose model takes a package area need /K, refused before any file is opened.
    if (!package && writer::ModelOf(m_pInfo->dwWriterType).takesPackageArea) {
        CmdPrint("No specify IC Package!");
        return 0;
    }
    // Quotes keep blanks inside a name: "/F\"a b.otp\"" is one file, not two.
    const std::vector<std::string> list = SplitFileList(files);
    if (list.empty()) {
        CmdPrint("No specify any file name !");
        return 0;
    }
    // Counted before anything is sent: the writer never holds half of a refused request.
    if (list.size() > 1) {
        CmdPrint("Not supported multi-section yet !");
        return 0;
    }
    const std::string& file = list.front();
    // The type is judged from the file name alone, before the file is read.
    const int type = GetFileTypeFromName(file);
    const bool recordFile =
        type == fileio::FILE_TYPE_OTP || type == fileio::FILE_TYPE_MTP || type == fileio::FILE_TYPE_PND;
    if (recordFile) {
        // A failed open ends the command with 0 and prints nothing here.
        if (!OpenMainFile(file, "", 1, 0, 0)) {
            return 0;
        }
    } else if (type == fileio::FILE_TYPE_V61) {
        // An image of this type is loaded only for the IC named by /M, compared without regard to
        // case.
        if (!platform::EqualNoCase(m_strFileTypeForCmd, "QZ64V1")) {
            CmdPrint("invalid mcu name !(only support QZ64V1)");
            return 0;
        }
        if (!CMDLoadMcuEEPROM(file, m_strFileTypeForCmd)) {
            return 0;
        }
    } else {
        CmdPrint("Invalid File Type ! (\"" + file + "\" is no .OTP, .MTP, .PND or .V61 file)");
        return 0;
    }
    // The package, protection and trim settings apply only to record files; for an image they are
    // checked but left unused.
    if (recordFile) {
        _stBODYINFO* ic = m_pInfo->pBody;
        if (ic != nullptr && package && writer::ModelOf(m_pInfo->dwWriterType).picksPackageByName) {
            _stPACKLIST* packs = PackListOf(*ic);
            bool found = false;
            // The loop does not stop at a match: when several entries carry the name, the last one
            // becomes the default. A null list matches nothing and is refused.
            for (DWORD i = 0; packs->pdwPackList != nullptr && i < packs->dwCount; ++i) {
                if (platform::EqualNoCase(
                        m_pBodyInfo->GetPackNameFromPackIdx(packs->pdwPackList[i], ic->bEnableLDO),
                        *package)) {
                    packs->dwDefault = i;
                    found = true;
                }
            }
            if (!found) {
                // Named with the IC, so that "-K /M<IC>" lists the packages to choose from.
                CmdPrint("invalid package ! (\"" + *package + "\" is no package of " + ic->szBody + ")");
                return 0;
            }
        }
        // Without /P the kept protection stays as it was, but ModifyWriteICProtect is called
        // either way.
        if (protection) {
            m_pApp->m_stHideParam.m_nICProtection = static_cast<INT>(numbers[2].value);
        }
        if (!ModifyWriteICProtect()) {
            CmdPrint("write protection error !");
            return 0;
        }
        if (trim) {
            // The switch is inverted: /T1 stores 0, and any other value (such as /T0 or /T9)
            // stores 1.
            m_bSwitchTrimIC = numbers[3].value == 1 ? 0 : 1;
        }
    }
    // Cleared so the console download does not ask for a package.
    m_bDlPromptToSelectPack = 0;
    return OnMenuDownloadEx() != 0 ? 1 : 0;
}

int CMainUI::CMDLoadMcuEEPROM(const std::string& path, const std::string& icName) {
    ClearGlobalInfo();
    // Looked up by the name given with /M; null means the driver knows no such IC.
    auto* ic = static_cast<_stBODYINFO*>(m_pBodyInfo->GetBodyInfoFromNameEx(icName, 0, 0));
    if (ic == nullptr) {
        m_pApp->ShowMsgByID(IDS_INVALID_IC, "Error", 1, "", 1, nullptr);
        return 0;
    }
    SetCurrentIc(ic, &m_stISP);
    // Memory ICs are refused first, then any body type outside OTP to MEMORY2.
    if (ic->nBodyType == BODY_TYPE_MEMORY || ic->nBodyType == BODY_TYPE_MEMORY2) {
        CmdPrint("Not support Memory IC !");
        return 0;
    }
    if (ic->nBodyType < BODY_TYPE_OTP || ic->nBodyType > BODY_TYPE_MEMORY2) {
        CmdPrint("Invalid or Not supported MCU Body Name !");
        return 0;
    }
    // 1 only when both bits of 0xC000 are set in the OID: 0xC123 gives 1, 0x8123 gives 0.
    m_bSlaveIC = (ic->nOID & 0xC000) == 0xC000 ? 1 : 0;
    if (!DescribeIcWithKeptSwitches(icName, 0, "")) {
        m_pApp->ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, nullptr);
        return 0;
    }
    if (!m_pApp->TestFileIsExist(path, 1)) {
        return 0;
    }
    // Cleared so the code reported belongs to this read, not to an earlier call.
    errno = 0;
    const std::optional<std::vector<BYTE>> bytes = platform::ReadRegularFile(path.c_str());
    if (!bytes) {
        m_pApp->ReportUnreadableFile(path, errno, nullptr, "Error");
        return 0;
    }
    // The size is checked before anything is copied, so a refused file leaves the current buffer
    // untouched.
    if (!RawImageFits(*ic, bytes->size())) {
        return 0;
    }
    // Built in a local buffer and moved in only when complete. Code and option get twice the IC's
    // counts, filled with 0; data is filled with the IC's blank byte, voice with 0xFF.
    CMemBuffer image;
    image.AllocCode(2 * ic->nSizeOfCode, 0);
    image.AllocOption(2 * ic->nSizeOfOpt, 0);
    image.AllocData(ic->nSizeOfData, ic->byDataNULL);
    image.AllocVoice(ic->nSizeOfVoice, 0xFF);
    // The file's bytes fill the code area from its start and the rest keeps its fill; RawImageFits
    // has already bounded the size.
    std::copy(bytes->begin(), bytes->end(), image.m_pMemCode.begin());
    m_oMemBuffer = std::move(image);
    // Run after the move, so the views are made from the new buffer.
    RefreshFileBufViews();
    m_bV61File = 1;
    // Whatever extension was typed, the kept name ends in ".V61": "chip.v61" becomes "chip.V61".
    m_pApp->m_strFileName = std::filesystem::path(path).replace_extension(".V61").string();
    return 1;
}

int CMainUI::CMDUpload(ParamLine& params) {
    // With no /F the path is empty: the extension and writability checks are skipped and the
    // application's file name is not changed.
    std::filesystem::path name = params.Take('F').value_or("");
    // The saved file takes its type from the extension of the application's file
    // name, which the upload puts after the given name. A known extension given is
    // moved there, so that it is not doubled; without one, the type of the file the
    // writer holds is used; an unknown one is refused.
    std::string extension;
    if (name.has_extension()) {
        const int type = GetFileTypeFromName(name.filename().string());
        static constexpr int kKnown[] = {fileio::FILE_TYPE_OTP, fileio::FILE_TYPE_MTP, fileio::FILE_TYPE_BTP,
                                         fileio::FILE_TYPE_VOC, fileio::FILE_TYPE_DAT, fileio::FILE_TYPE_V61,
                                         fileio::FILE_TYPE_PND};
        if (std::find(std::begin(kKnown), std::end(kKnown), type) == std::end(kKnown)) {
            CmdPrint("file 's Suffix is invalid!");
            return 0;
        }
        // For example, "out/dump.MTP" leaves the name "out/dump" and the extension ".MTP".
        extension = name.extension().string();
        name.replace_extension();
    } else if (!name.empty()) {
        unsigned held = 0;
        {
            // The scope object is held only for the UploadFileType query.
            quillon::ShowMsgScope quiet(*m_pInfo);
            held = UploadFileType();
        }
        // Only a result of 0 takes the extension from UploadFileExt; any other result leaves it
        // empty.
        if (held == 0) {
            extension = UploadFileExt();
        }
    }
    // The upload is saved as the given name plus the extension: a device or a
    // folder under either name is no file to save into ("/dev/null" would become
    // "/dev/null.MTP").
    for (const std::filesystem::path& target : {std::filesystem::path(name.string() + extension), name}) {
        // Both the full name and the bare name are checked: "/dev/null" with ".MTP" is refused
        // because "/dev/null" itself is not a regular file.
        if (const std::string why = name.empty() ? std::string() : WhyNotWritable(target); !why.empty()) {
            CmdPrint("Upload file \"" + target.string() + "\" " + why + " !");
            return 0;
        }
    }
    // The member keeps the name without its extension; the extension travels in the application's
    // file name, such as "upload.MTP".
    m_strFileNameForCmd = name.string();
    if (!name.empty()) {
        m_pApp->m_strFileName = "upload" + extension;
    }
    if (!OnMenuUploadEx()) {
        // A run stopped by a signal was not refused by the writer: the stop is all
        // there is to say, and the console says it.
        if (platform::StopSignal() == 0) {
            CmdPrint("Upload failed, maybe the upload function is closed!");
        }
        return 0;
    }
    return 1;
}

// ---- chip operations --------------------------------------------------------------------

int CMainUI::CMDProgramming(ParamLine& params, int op) {
    _CMD_RANGE range;
    // On refusal the range is already reset and the reason printed.
    if (!CMDParseAndCheckRange(op, params, range)) {
        return 0;
    }
    const _stBODYINFO& ic = *m_pInfo->pBody;
    // A partial erase on MXIC flash has every other wanted kind that was not named added as a
    // whole; the kinds the user named keep their ranges.
    if (op == OP_ERASE && ic.bHasMXICFlash && !range.bIsAllROM) {
        ConvertAllRangeTable(op, ic, range);
    }
    // Checked after the op's letter is taken, so that letter is never reported as extra.
    if (const std::string rest = params.Rest(); !rest.empty()) {
        CmdPrint(InvalidParameterText(rest));
        return 0;
    }
    if (op == OP_PROGRAM) {
        const _CMD_ROM_RANGE& option = range.stRomRange[KIND_OPTION];
        // RC calibration runs before programming only when the record has an RC data area and
        // Option is written whole, either as all ROM or as a whole Option range; a failed
        // calibration stops the program.
        if (m_pInfo->dwRCDataAreaLen != 0 && (range.bIsAllROM || (option.bHasSet && option.bIsRangeAll)) &&
            FunOperate(FUN_RC_CALIBRATION, 0xFF, 0, 0, 0, 0) != 0) {
            return 0;
        }
        // LDO calibration runs only for LDO-enabled ICs on a writer and firmware for which
        // CalibratesLdo holds.
        if (writer::CalibratesLdo(m_pInfo->dwWriterType, m_pInfo->dwFwVer) && ic.bEnableLDO &&
            FunOperate(FUN_LDO_CALIBRATION, 0xFF, 0, 0, 0, 0) != 0) {
            return 0;
        }
    }
    if (range.bIsAllROM) {
        // A nonzero result means failure.
        if (OperateWholeChip(static_cast<unsigned>(op)) != 0) {
            return 0;
        }
        // An IC that cannot be locked on its own is locked with its programming, here
        // as in the window: a console Program must not leave it readable.
        if (op == OP_PROGRAM && ic.bForceLockAfterProgram) {
            CmdPrint(
                m_pApp->LoadLocalString("This IC can not execute Lock separately, and the burning action "
                                        "will be locked automatically."));
            // The result then rests on the lock: a program that succeeds with a failed lock
            // returns 0.
            return FunOperate(FUN_LOCK_ALL, 0xFF, 0, 0, 0, 0) == 0 ? 1 : 0;
        }
        return 1;
    }
    if (op == OP_LOCK) {
        // The map and 32 zero bytes behind it: the writer's block after either
        // piece is 64 readable bytes, never past the allocation.
        std::array<BYTE, 64 + kLockPiece> map{};
        // Only the first 64 bytes are given to MakeLockMap; the last 32 stay zero.
        if (std::string error = MakeLockMap(range, ic, std::span<BYTE, 64>(map.data(), 64)); !error.empty()) {
            CmdPrint(error);
            return 0;
        }
        // If only bytes 0 to 31 carry bits, a single 32-byte write at offset 0 is sent.
        const bool secondPiece =
            std::any_of(map.begin() + kLockPiece, map.begin() + 64, [](BYTE b) { return b != 0; });
        for (std::size_t piece = 0; piece < (secondPiece ? 2u : 1u); ++piece) {
            // Each piece gets its own scope, so the record names exactly those 32 bytes for that
            // call; the offset goes in the address argument.
            ScopedRomData data(*m_pInfo, map.data() + piece * kLockPiece, kLockPiece);
            if (FunOperate(FUN_WRITE_IC, kAreaLockMap, static_cast<int>(piece * kLockPiece), 0, 1, 0) != 0) {
                return 0;
            }
        }
        return 1;
    }
    // Kinds are walked in index order, Program, Option, Data, Voice; the area is k+1 unless the
    // converter provides GetROMIndex.
    for (int k = 0; k < 4; ++k) {
        const _CMD_ROM_RANGE& kind = range.stRomRange[static_cast<std::size_t>(k)];
        if (!kind.bHasSet) {
            continue;
        }
        const int area = GetROMIndex != nullptr ? GetROMIndex(static_cast<BYTE>(k + 1)) : k + 1;
        DWORD start = kind.dwStart;
        // The range is inclusive: 0x100-0x1FF gives a count of 0x100.
        DWORD count = kind.dwEnd - kind.dwStart + 1;
        // An erase sends pages rather than elements; AdvancedCheckRange has already checked the
        // same alignment.
        if (op == OP_ERASE) {
            ErasePages pages;
            if (std::string error = ErasePagesOf(kind, KindSize(ic, k), pages); !error.empty()) {
                CmdPrint(error);
                return 0;
            }
            start = pages.first;
            count = pages.count;
        }
        if (FunOperate(static_cast<unsigned>(op), area, static_cast<int>(start), static_cast<int>(count), 0,
                       0) != 0) {
            return 0;
        }
        // Sleep comes after every kind's call, including the last.
        Sleep(kProgramTimeoutMs);
    }
    return 1;
}

int CMainUI::CMDRead(ParamLine& params) {
    if (const std::string rest = params.Rest(); !rest.empty()) {
        CmdPrint(InvalidParameterText(rest));
        return 0;
    }
    // Any parameter at all refuses the read; the whole chip is read, or nothing.
    return OperateWholeChip(FUN_READ) == 0 ? 1 : 0;
}

int CMainUI::CMDAuto(ParamLine& params) {
    if (const std::string rest = params.Rest(); !rest.empty()) {
        CmdPrint(InvalidParameterText(rest));
        return 0;
    }
    // FUN_AUTO is sent with area 0xFF and no range; any parameter refuses it.
    return FunOperate(FUN_AUTO, 0xFF, 0, 0, 0, 0) == 0 ? 1 : 0;
}

int CMainUI::CMDSetWriter(ParamLine& params) {
    std::array<_CMD_RANGE, OP_COUNT> ranges{};
    // Measured before anything is taken: a bare command selects every op the IC allows, each over
    // the whole ROM.
    const bool noParameters = params.Rest().empty();
    for (int op = 0; op < OP_COUNT; ++op) {
        if (noParameters) {
            // With no IC loaded CheckOp refuses every op, so nothing is selected and
            // SendOperationSet reports the missing download.
            if (CheckOp(op, m_pInfo->pBody).empty()) {
                ranges[static_cast<std::size_t>(op)].bHasSet = 1;
                ranges[static_cast<std::size_t>(op)].bIsAllROM = 1;
            }
        } else if (params.Has(OpSign(op)) &&
                   !CMDParseAndCheckRange(op, params, ranges[static_cast<std::size_t>(op)])) {
            return 0;
        }
    }
    const std::optional<std::string> userData = params.Take('U');
    if (const std::string rest = params.Rest(); !rest.empty()) {
        CmdPrint(InvalidParameterText(rest));
        return 0;
    }
    std::string userText;
    if (userData) {
        // The letter is put back in front of the value as "/u" before the text is handed on.
        userText = "/u" + *userData;
    }
    return SendOperationSet(ranges, userData ? &userText : nullptr);
}

int CMainUI::SendOperationSet(std::span<const _CMD_RANGE, OP_COUNT> ranges, const std::string* userData) {
    const _stBODYINFO* ic = m_pInfo->pBody;
    // Nothing is built without a loaded IC.
    if (ic == nullptr) {
        CmdPrint("Please download file firstly!");
        return 0;
    }
    SmartHost host;
    host.MakeROMRangedFormat = reinterpret_cast<SmartHost::MakeROMRangedFormatFn>(MakeROMRangedFormat);
    host.ParseROMRangedFormat = reinterpret_cast<SmartHost::ParseROMRangedFormatFn>(ParseROMRangedFormat);
    // The bootloader size counts only when ISP is on; otherwise it is 0.
    host.wBLSize = m_stISP.bISP ? m_stISP.wBLSize : 0;
    host.bHasDspInfo = LoadDspInfo() != 0;
    CSmartProgramming smart(m_pInfo, ic, host);
    // 1 only when the caller is the windowed application.
    smart.m_bOutsideHost = CallerType() == CALLER_TYPE_WIN_APP ? 1 : 0;
    if (userData != nullptr) {
        // Set before the range conversion, which keeps this flag across its Clear of the whole
        // operation.
        smart.m_CurOperation.bCheckSpecialData = 1;
        userdata::UserDataContext ctx;
        ctx.ic = ic;
        ctx.GetROMIndex = GetROMIndex; // the converter's slot of an area, as the dialog stores it
        // A missing preload file is named as every other missing file of the console is.
        ctx.FileNotFoundText = [](const std::string& path) {
            return std::string(tessaro::LoadStringResource(IDS_ERR_FIND_FILE)) + path;
        };
        // A refused value returns 0; nothing is printed at this point.
        if (!smart::CMDParseAndCheckSpecialData(0, *userData, smart.m_CurOperation.spSpecialData, ctx)) {
            return 0;
        }
        if (!smart.MakeSpecialData(1)) {
            CmdPrint(smart.LastError());
            return 0;
        }
    }
    if (std::string error = ConvertRomRangeToSmartProgram(ranges, *ic, smart.m_CurOperation);
        !error.empty()) {
        CmdPrint(error);
        return 0;
    }
    if (!smart.MakeAutoCommandData(0)) {
        CmdPrint(smart.LastError());
        return 0;
    }
    // The built sequence is downloaded as quick-sequence data; NoteProgrammeDownload is told both
    // success and failure.
    const bool taken = FunOperate(FUN_DOWNLOAD, DATA_TYPE_QUICK_SEQUENCE, 0, 0, 0, 0) == 0;
    NoteProgrammeDownload(taken);
    return taken ? 1 : 0;
}

// ---- write IC and checksums -------------------------------------------------------------

int CMainUI::CMDWriteIC(ParamLine& params) {
    WriteIcRequest request;
    const std::optional<std::string> value = params.Take('P');
    // Without /P there is no ROM kind to write.
    if (!value) {
        CmdPrint("Error ROM type or specified ROM type is not supported !");
        return 0;
    }
    if (std::string error = ParseWriteIC(*value, m_pInfo->pBody, request); !error.empty()) {
        CmdPrint(error);
        return 0;
    }
    // A Program request uses kind 1 and a Data request uses 3; both are mapped through GetROMIndex
    // when it exists.
    const BYTE kind = request.kind == KIND_PROGRAM ? 1 : 3;
    const int area = GetROMIndex != nullptr ? GetROMIndex(kind) : kind;
    // The block is at least 64 bytes, but the record names only the value's own bytes.
    ScopedRomData data(*m_pInfo, request.block.data(), request.length);
    return FunOperate(FUN_WRITE_IC, area, static_cast<int>(request.address), 0, 0, 0) == 0 ? 1 : 0;
}

int CMainUI::SaveChecksum(std::span<const BYTE> block, const std::string& path) {
    // IsType2X picks the short report form.
    const std::string line = ChecksumReportLine(block, CBodyInfo::IsType2X(m_pInfo->pBody));
    // The report replaces the whole file: no old text may follow a shorter line.
    if (!platform::ReplaceFileAtomically(path, line)) {
        // The writability checks are run only after a failure, to name a reason; when they find
        // none, a general one is printed.
        const std::string why = WhyNotWritable(path);
        CmdPrint("Save checksum report failed : " + path + " (" +
                 (why.empty() ? "it could not be written" : why) + ")");
        return 0;
    }
    return 1;
}

int CMainUI::CMDReadIC(ParamLine& params) {
    // Models without this ability return 0 and print nothing.
    if (!writer::ModelOf(m_pInfo->dwWriterType).readsLockedChecksum) {
        return 0;
    }
    // /I is taken and its value ignored.
    params.Take('I');
    const std::string report = params.Take('F').value_or("");
    if (report.empty()) {
        CmdPrint("This command need parameter /F");
        return 0;
    }
    const _stBODYINFO* ic = m_pInfo->pBody;
    // Two bytes per option element: 48 elements give 96 bytes; with no IC the block falls back to
    // 64.
    const std::size_t optionBytes = ic != nullptr ? 2u * ic->nSizeOfOpt : 0;
    std::vector<BYTE> block(std::max(kMinUpload, optionBytes), 0);
    // Newer writers upload the checksum data straight into the block.
    if (writer::UploadsLockedChecksum(m_pInfo->dwWriterType, m_pInfo->dwFwVer)) {
        // The upload is bounded by the buffer's own length, never by a truncated size.
        int result = 0;
        {
            ScopedRomData data(*m_pInfo, block.data(), static_cast<DWORD>(block.size()));
            result = FunOperate(FUN_UPLOAD, DATA_TYPE_CHECKSUM_DATA, 0, 0, 0, 0);
        }
        if (result != 0) {
            return 0;
        }
        // The whole block is passed to the report, including any zeros past the uploaded bytes.
        return SaveChecksum(block, report);
    }
    // Older writers: read the chip and take its option area from the uploaded image.
    if (m_pInfo->pbyDeviceDescription != nullptr && m_pInfo->dwDeviceDescriptionLen > kOptionOfDDF) {
        // One bit (0x10) of that byte is cleared and never restored.
        m_pInfo->pbyDeviceDescription[kOptionOfDDF] &= static_cast<BYTE>(~0x10);
    }
    // The download and then the read; a failure in either ends the command with 0.
    if (FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 0, 0, 0, 0) != 0 ||
        FunOperate(FUN_READ, 0xFF, 0, 0, 0, 0) != 0) {
        return 0;
    }
    RomLayout layout;
    // CountROMDataSpace gives the image size and fills the layout offsets; no IC gives size 0,
    // which returns 0 before any upload.
    const DWORD size = ic != nullptr ? CountROMDataSpace(*ic, 0, 0, layout) : 0;
    std::vector<BYTE> rom(size, 0);
    {
        ScopedRomData data(*m_pInfo, rom.data(), size);
        if (size == 0 || FunOperate(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE, 0, 0, 0, 0) != 0) {
            return 0;
        }
    }
    // A negative option offset means no option area: 1 is returned and no report is written.
    if (layout.nOpt >= 0) {
        const std::size_t from = static_cast<std::size_t>(layout.nOpt);
        // Copies at most optionBytes, clamped to the image end: with a 0x1000-byte image, offset
        // 0xFF0 and 96 option bytes, only 16 bytes are copied.
        const std::size_t n = std::min(optionBytes, rom.size() > from ? rom.size() - from : 0);
        std::copy_n(rom.begin() + static_cast<std::ptrdiff_t>(from), n, block.begin());
        return SaveChecksum(block, report);
    }
    return 1;
}

DWORD CMainUI::CMDGetROMChecksum(ParamLine& params) {
    const std::string path = params.Take('F').value_or("");
    const std::optional<std::string> flagText = params.Take('R');
    if (path.empty()) {
        CmdPrint("No specifiy any file name !");
        return 0;
    }
    DWORD flag = 0;
    if (flagText) {
        // A flag other than 1 or 2 sums every area, as no flag does.
        if (std::string error = ReadSwitch(*flagText, {"range flag", "/R", "1, 2 or 3", 3, true}, flag);
            !error.empty()) {
            CmdPrint(error);
            return 0;
        }
    }
    const int type = GetFileTypeFromName(path);
    if (type != fileio::FILE_TYPE_OTP && type != fileio::FILE_TYPE_MTP && type != fileio::FILE_TYPE_PND) {
        CmdPrint("Invalid or Not Supported File Type ! (\"" + path + "\" is no .OTP, .MTP or .PND file)");
        return 0;
    }
    if (!OpenMainFile(path, "", 1, 0, 0)) {
        return 0;
    }
    std::string label;
    // Flag 0, 3 or larger keeps the whole-file range.
    int range = fileio::RANGE_ALL;
    if (flag == 1) {
        label = "ROM Checksum (Program) = ";
        range = fileio::RANGE_CODE;
    } else if (flag == 2) {
        label = "ROM Checksum (Program+Option) = ";
        range = fileio::RANGE_CODE_OPTION;
    } else {
        label = "ROM Checksum (Program+Option+Data[or Voice]) = ";
    }
    const WORD checksum = GetCheckSum(0, range);
    char text[16];
    // Uppercase hex without padding followed by H: 0x1A2B prints as "1A2BH".
    std::snprintf(text, sizeof text, "%XH", unsigned{checksum});
    CmdPrint(label + text);
    return checksum;
}

int CMainUI::CMDPackageName(ParamLine& params) {
    const std::string name = params.Take('M').value_or("");
    if (name.empty()) {
        CmdPrint("No specify MCU Name !");
        return 0;
    }
    if (const std::string rest = params.Rest(); !rest.empty()) {
        CmdPrint(InvalidParameterText(rest));
        return 0;
    }
    // The IC must be known to the body map before its info is built.
    if (m_pApp->m_pBodyMap == nullptr || m_pApp->m_pBodyMap->Lookup(name) == nullptr ||
        m_pBodyInfo == nullptr) {
        // An IC the driver does not know has no packages to list: a script must learn why.
        CmdPrint(std::string(tessaro::LoadStringResource(IDS_INVALID_IC)));
        return 0;
    }
    // The info built here is released on both later paths.
    auto* ic = static_cast<_stBODYINFO*>(m_pBodyInfo->GetBodyInfoFromNameEx(name, 0, 0));
    const _stPACKLIST* list = ic != nullptr ? PackListOf(*ic) : nullptr;
    if (list == nullptr || list->dwCount == 0 || list->pdwPackList == nullptr) {
        if (ic != nullptr) {
            CBodyInfo::ReleaseBodyInfo(ic);
        }
        CmdPrint("No support this IC on Kestrane yet !");
        return 0;
    }
    CmdPrint(drivertext::ToUpper(name) + " supports the following package..");
    for (DWORD i = 0; i < list->dwCount; ++i) {
        const std::string package = m_pBodyInfo->GetPackNameFromPackIdx(list->pdwPackList[i], ic->bEnableLDO);
        // Packages with an empty name are skipped.
        if (!package.empty()) {
            CmdPrint(package);
        }
    }
    CBodyInfo::ReleaseBodyInfo(ic);
    return 1;
}
