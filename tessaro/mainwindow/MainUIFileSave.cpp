// Saving the loaded image in its own format and exporting it as Intel HEX. Every
// file is written beside its destination and renamed over it only when whole, so
// a failed save leaves the old file as it was.
#include "common/ByteSum.h"
#include "common/HexRecord.h"
#include "platform/paths.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/MemRecord.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/OpnFile.h"
#include "tessaro/settings/PTimerOptionTable.h"
#include "tessaro/settings/PackageChoice.h"
#include "tessaro/settings/Preload.h"

#include "platform/atomic_file.h"
#include "platform/msgbox.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>

using namespace fileio;

namespace {

constexpr const char* kNoFileNameYet =
    "The data read from the writer has no file name yet: save it under a name !";

// The atomic write's own results: 0 written, else the reason it was not.
constexpr int WRITE_OK = 0;
constexpr int WRITE_FAILED = 1;

// The P-Timer chip's option file, which the P-Timer window keeps its chip in: an
// upload of the chip in that window is saved as one. No programming-file type: the
// writer's file information never names it.
constexpr int kOptionFileKind = 0x100;

struct SaveFilterRow {
    int type;
    const char* filter;
};
constexpr std::array<SaveFilterRow, 8> kSaveFilters{{
    {FILE_TYPE_OTP, "OTP Files(*.otp)|*.otp|"},
    {FILE_TYPE_MTP, "MTP Files(*.mtp)|*.mtp|"},
    {FILE_TYPE_BTP, "BTP Files(*.btp)|*.btp|"},
    {FILE_TYPE_VOC, "VOC Files(*.voc)|*.voc|"},
    {FILE_TYPE_DAT, "DAT Files(*.dat)|*.dat|"},
    {FILE_TYPE_V61, "V61 Files(*.v61)|*.v61|"},
    {FILE_TYPE_PND, "PND Files(*.pnd)|*.pnd|"},
    {kOptionFileKind, ptimer::kOpnFilter},
}};

// The kind a file of this name is saved as: its programming-file type, else the
// option file by its extension.
int SaveKindOf(const std::string& name) {
    const int type = FileTypeFromName(name);
    return type == FILE_TYPE_UNKNOWN && platform::EqualNoCase(ExtensionOf(name), ptimer::kOpnExt)
               ? kOptionFileKind
               : type;
}

bool IsRecordFile(int type) {
    return type == FILE_TYPE_OTP || type == FILE_TYPE_MTP || type == FILE_TYPE_BTP || type == FILE_TYPE_PND;
}

// Opening pads a raw image with zeros to the IC's code area, which the chip
// commands read whole: the file gets back the length it had (`opened`) and what
// was written past it since. Zeros written there read the same once it is padded
// again.
std::span<const BYTE> RawImageToSave(std::span<const BYTE> code, std::size_t opened) {
    std::size_t n = code.size();
    while (n > opened && code[n - 1] == 0) {
        --n;
    }
    return code.first(n);
}

std::span<const BYTE> Area(const BYTE* p, DWORD n) {
    return p != nullptr ? std::span<const BYTE>(p, n) : std::span<const BYTE>();
}

bool WriteRecord(platform::CArchive& ar, CMemRecord& record) {
    return record.Serialize(ar) != 0;
}

bool WriteComment(platform::CArchive& ar, BYTE cls, std::span<const BYTE> text) {
    CComentRecord comment;
    return comment.SetRecData(cls, static_cast<WORD>(text.size()), text.data()) && WriteRecord(ar, comment);
}

// An area in data records of at most MAX_PIECE bytes, the word address advancing
// by half of each piece. No piece starts at `reserved` (the option record's address,
// which a reader takes as the option area wherever it lies).
bool WritePieces(platform::CArchive& ar, DWORD address, std::span<const BYTE> bytes,
                 std::optional<DWORD> reserved = std::nullopt) {
    while (!bytes.empty()) {
        DWORD n = std::min<DWORD>(MAX_PIECE, static_cast<DWORD>(bytes.size()));
        if (reserved && n < bytes.size() && address + n / 2 == *reserved) {
            n -= 2;
        }
        CBinRecord bin;
        if (!bin.SetBinData(address, bytes.data(), static_cast<WORD>(n)) || !WriteRecord(ar, bin)) {
            return false;
        }
        address += n / 2;
        bytes = bytes.subspan(n);
    }
    return true;
}

void ClearWordBits(std::vector<BYTE>& option, DWORD word, WORD mask) {
    if (2 * word + 1 < option.size()) {
        option[2 * word] &= static_cast<BYTE>(~mask);
        option[2 * word + 1] &= static_cast<BYTE>(~mask >> 8);
    }
}

// Clears, in the saved copy only, the fields that identification-code writing fills.
void ClearIdentifyFields(std::vector<BYTE>& option, const _stBODYINFO& ic) {
    const bool idCheck = ic.byMTPCheckID != 0;
    if (CBodyInfo::IsType31(&ic)) {
        ClearWordBits(option, 59, 0xFFFF);
        ClearWordBits(option, 60, 0x00FF);
        ClearWordBits(option, 56, 0x0030);
        if (idCheck) {
            ClearWordBits(option, 16, 0xFFFF);
            ClearWordBits(option, 17, 0xFFFF);
        }
    } else if (CBodyInfo::IsType26(&ic)) {
        for (DWORD w : {9u, 10u, 11u}) {
            ClearWordBits(option, w, 0x00FF);
        }
        ClearWordBits(option, 8, 0x0030);
    } else if (CBodyInfo::IsType8(ic.byProgramIdx)) {
        if (idCheck) {
            ClearWordBits(option, 29, 0xFFFF);
            ClearWordBits(option, 30, 0xFFFF);
        }
    } else if (ic.nSizeOfOpt > 16) {
        for (DWORD w = 20; w <= 29; ++w) {
            ClearWordBits(option, w, 0x3F00);
        }
        if (idCheck) {
            ClearWordBits(option, 16, 0xFFFF);
            ClearWordBits(option, 17, 0xFFFF);
        }
    }
}

// Clears the bit of every partial-lock entry of the IC in an option image.
void ClearPartialLockBits(std::vector<BYTE>& option, const _stBODYINFO& ic) {
    const _stPARTIALLOCKARY* locks = ic.pPartialLockAry;
    if (locks == nullptr || locks->pPartialLock == nullptr) {
        return;
    }
    for (DWORD i = 0; i < locks->dwCount; ++i) {
        const _stPARTIALLOCK& e = locks->pPartialLock[i];
        const unsigned bit = e.byBit & 31u;
        if (bit < 16) {
            ClearWordBits(option, e.byAddrOffset, static_cast<WORD>(1u << bit));
        }
    }
}

} // namespace

void CMainUI::AddAsteriskEnd(std::string& text) {
    if (text.find('*') == std::string::npos) {
        text += "*";
    }
}

int CMainUI::ClearPartialLock() {
    // The loaded image keeps what the writer holds; only saved copies lose the
    // lock bits (see SaveToArchive).
    return 1;
}

int CMainUI::SaveToArchive(platform::CArchive& ar, int bSaveFlag, int fileType) {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 0;
    }
    const _stBODYINFO& ic = *m_pInfo->pBody;
    const _FILE_BUF fb = m_pInfo->FileBuf;
    const std::span<const BYTE> data = Area(fb.pBufOfDat, fb.nSizeOfDat);
    // The data area goes in one record whose 16-bit length counts the address and
    // the checksum too; a split area would be read back as two copies at its start.
    if (ic.nSizeOfData != 0 && data.size() > MAX_DATA_RECORD) {
        return 0;
    }

    CHeadRecord head;
    const CMemBuffer& mem = m_oMemBuffer;
    if (!head.MakeHeadRecord(mem.m_pbyChipInfoBuf.empty() ? nullptr : mem.m_pbyChipInfoBuf.data(),
                             mem.m_dwChipInfoLen, static_cast<WORD>(ic.nPID), static_cast<WORD>(ic.nOID),
                             ic.nSizeOfCode, ic.nSizeOfOpt, ic.nAddrOfOpt) ||
        !WriteRecord(ar, head)) {
        return 0;
    }
    bool ok = true;

    // A title with "*" means the image was changed here: the tools' versions no
    // longer describe it.
    if (GetWindowText().find('*') != std::string::npos) {
        m_oMemBuffer.m_pIDEVer.clear();
        m_oMemBuffer.m_nLenIDEVer = 0;
        m_oMemBuffer.m_pCompilerVer.clear();
        m_oMemBuffer.m_nLenCompilerVer = 0;
        m_oMemBuffer.m_pLinkerVer.clear();
        m_oMemBuffer.m_nLenLinkerVer = 0;
    }
    for (const auto& [cls, text] :
         {std::pair{COMMENT_IDE_VER, &mem.m_pIDEVer}, std::pair{COMMENT_COMPILER_VER, &mem.m_pCompilerVer},
          std::pair{COMMENT_LINKER_VER, &mem.m_pLinkerVer}}) {
        if (!text->empty()) {
            ok = ok && WriteComment(ar, cls, *text);
        }
    }

    if (ic.nSizeOfCode != 0) {
        const DWORD codeLen = 2 * ic.nSizeOfCode;
        std::vector<BYTE> code(codeLen, 0);
        const std::span<const BYTE> area = Area(fb.pBufOfCod, fb.nSizeOfCod);
        std::vector<BYTE> source;
        if (fileType == FILE_TYPE_BTP && !m_stISP.bISP) {
            // Undo the move made at reading: the bootloader leads the code again.
            source = m_pbyTmpBLBuffer;
        }
        source.insert(source.end(), area.begin(), area.end());
        std::copy_n(source.begin(), std::min<std::size_t>(source.size(), codeLen), code.begin());
        ok = ok && WritePieces(ar, ic.nAddrOfCode, code,
                               ic.nSizeOfOpt != 0 ? std::optional(ic.nAddrOfOpt) : std::nullopt);
    }

    if (ic.nSizeOfOpt != 0) {
        const DWORD optionLen = std::max<DWORD>(2 * ic.nSizeOfOpt, 2u * head.m_wSizeOfOpt);
        std::vector<BYTE> option(optionLen, 0);
        const std::span<const BYTE> area = Area(fb.pBufOfOpt, fb.nSizeOfOpt);
        std::copy_n(area.begin(), std::min<std::size_t>(area.size(), 2 * ic.nSizeOfOpt), option.begin());
        if (fileType == FILE_TYPE_OTP) {
            ClearPartialLockBits(option, ic);
        }
        ClearIdentifyFields(option, ic);
        CBinRecord bin;
        ok = ok && bin.SetBinData(ic.nAddrOfOpt, option.data(), static_cast<WORD>(option.size())) &&
             WriteRecord(ar, bin);
    }

    if (m_stIdentifyCode.bEnable && m_stIdentifyCode.nType == 0) {
        std::vector<BYTE> text{m_stIdentifyCode.byLen};
        const std::size_t n = std::min<std::size_t>(m_stIdentifyCode.byLen, m_stIdentifyCode.pbyBuf.size());
        text.insert(text.end(), m_stIdentifyCode.pbyBuf.begin(), m_stIdentifyCode.pbyBuf.begin() + n);
        text.resize(1 + m_stIdentifyCode.byLen, 0);
        ok = ok && WriteComment(ar, COMMENT_IDENTIFY, text);
    }

    BYTE cfg[2];
    PutLe16(cfg, mem.m_wCFGVer);
    const auto writeCfg = [&] { return WriteComment(ar, COMMENT_CFG_VER, cfg); };
    const auto writeIsp = [&] {
        if (!m_stISP.bISP) {
            return true;
        }
        BYTE isp[3] = {static_cast<BYTE>(m_stISP.nType)};
        PutLe16(isp + 1, static_cast<WORD>(m_stISP.wBLSize / 2));
        return WriteComment(ar, COMMENT_ISP, isp);
    };
    const auto writeData = [&] {
        if (ic.nSizeOfData == 0 || data.empty()) {
            return true;
        }
        CBinRecord bin;
        return bin.SetBinData(ic.nAddrOfData, data.data(), static_cast<WORD>(data.size())) &&
               WriteRecord(ar, bin);
    };
    const auto writeVoice = [&] {
        return ic.nSizeOfVoice == 0 || WritePieces(ar, ic.nAddrOfVoice, Area(fb.pBufOfVoc, fb.nSizeOfVoc));
    };
    if (bSaveFlag) {
        ok = ok && writeCfg() && writeIsp() && writeData() && writeVoice();
    } else {
        ok = ok && writeData() && writeVoice() && writeCfg() && writeIsp();
        if (ok && m_stBtp.bEnable) {
            BYTE btp[5] = {m_stBtp.byType, m_stBtp.byLockAddr, m_stBtp.byLockMask};
            PutLe16(btp + 3, m_stBtp.wVersion == 0xFF00 ? WORD{0xFFFF}
                                                        : static_cast<WORD>(m_stBtp.wVersion | m_stBtp.byID));
            ok = WriteComment(ar, COMMENT_BTP, btp);
        }
        if (ok && m_stPartialFun.bEnable) {
            BYTE partial[9] = {0};
            PutLe32(partial + 1, m_stPartialFun.dwStartAddr);
            PutLe32(partial + 5, m_stPartialFun.dwEndAddr);
            ok = WriteComment(ar, COMMENT_PARTIAL, partial);
        }
    }

    if (ok && !m_strSPCFilePath.empty()) {
        if (const auto spc = platform::ReadRegularFile(m_strSPCFilePath.c_str())) {
            ok = spc->size() + 3 <= 0xFFFF && WriteComment(ar, COMMENT_SPC, *spc);
        }
    }
    return ok && ar.Flush() ? 1 : 0;
}

int CMainUI::SaveToFile(const std::string& requested, int bReport) {
    std::string path = requested;
    int type = FILE_TYPE_UNKNOWN;
    // An option file holds the P-Timer chip's options only, under the chip's name.
    const _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    const bool optionChip = ic != nullptr && std::string_view(ic->szBody) == ptimer::kPTimerIcName;
    if (path.empty()) {
        type = SaveKindOf(m_pApp->m_strFileName);
        const auto row = std::find_if(kSaveFilters.begin(), kSaveFilters.end(),
                                      [type](const SaveFilterRow& r) { return r.type == type; });
        if (row == kSaveFilters.end() || (type == kOptionFileKind && !optionChip)) {
            return 0;
        }
        tessaro::SaveFileRequest request;
        request.owner = m_hWnd;
        // The name keeps the open file's extension: the kind of a file is read from
        // it, and one saved without it could not be opened again.
        const std::string& open = m_pApp->m_strFileName;
        request.proposedName = ProposedSaveName(open) + (open.size() > 4 ? open.substr(open.size() - 4) : "");
        request.filter = row->filter;
        request.defaultExt = ExtensionOf(open);
        const std::optional<std::string> chosen = tessaro::ShowSaveFileDialog(request);
        if (!chosen || chosen->empty()) {
            return 0;
        }
        path = *chosen; // the type stays the open file's, whatever the name's suffix
    } else {
        type = SaveKindOf(path);
    }

    // A raw image holds the code only: voice data the image carries would be lost.
    const std::vector<BYTE>& voiceImage = m_oMemBuffer.m_pMemVoice;
    if (type == FILE_TYPE_V61 &&
        std::any_of(voiceImage.begin(),
                    voiceImage.begin() + std::min<std::size_t>(m_oMemBuffer.m_nLenVoice, voiceImage.size()),
                    [](BYTE b) { return b != 0xFF; })) {
        m_pApp->ShowMsgByString("The image holds voice data, which a .V61 file cannot hold: save it as an "
                                ".OTP file !",
                                m_hWnd, "Error", 1, "", 1, 0);
        return 0;
    }
    // The preload files an upload wrote go beside the file that names them: the
    // private temporary folder they lie in goes when the program ends.
    if (std::string error; IsRecordFile(type) && !preload::KeepPreloadFilesBeside(
                                                     m_strSPCFilePath, path, platform::TempFolder(), error)) {
        m_pApp->ShowMsgByString(error, m_hWnd, "Error", 1, "", 1, 0);
        return 0;
    }
    const auto write = [&](const char* newPath) -> int {
        errno = 0; // a refusal of the image itself is no system error
        platform::UniqueStream file(std::fopen(newPath, "wb"));
        if (!file) {
            return WRITE_FAILED;
        }
        bool ok = false;
        if (IsRecordFile(type)) {
            platform::CArchive ar(file.get(), platform::CArchive::store);
            ok = SaveToArchive(ar, type == FILE_TYPE_OTP ? 1 : 0, type) != 0;
        } else if ((type == FILE_TYPE_VOC || type == FILE_TYPE_DAT) && m_pInfo != nullptr) {
            const std::vector<BYTE>& voice = m_oMemBuffer.m_pMemVoice;
            const DWORD n = std::min<DWORD>(m_oMemBuffer.m_nLenVoice, static_cast<DWORD>(voice.size()));
            BYTE sum[2];
            PutLe16(sum, GetCheckSum(1, RANGE_ALL));
            ok = std::fwrite(voice.data(), 1, n, file.get()) == n && std::fwrite(sum, 1, 2, file.get()) == 2;
        } else if (type == FILE_TYPE_V61 && m_pInfo != nullptr) {
            const std::vector<BYTE>& image = m_oMemBuffer.m_pMemCode;
            const std::span<const BYTE> whole(image.data(),
                                              std::min<std::size_t>(m_oMemBuffer.m_nLenCode, image.size()));
            // The raw file as opened is kept beside the image; an image of another origin is saved whole.
            const bool fromFile = m_bV61File != 0 && !m_pbyTmpBufOfDat.empty();
            const std::span<const BYTE> code =
                RawImageToSave(whole, fromFile ? m_pbyTmpBufOfDat.size() : whole.size());
            ok = std::fwrite(code.data(), 1, code.size(), file.get()) == code.size();
        } else if (type == kOptionFileKind && optionChip) {
            const _FILE_BUF fb = m_pInfo->FileBuf;
            const std::vector<BYTE> bytes =
                ptimer::BuildOpnFile(m_pApp->m_strAPName, Area(fb.pBufOfDat, fb.nSizeOfDat));
            ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        }
        ok = std::fflush(file.get()) == 0 && ok;
        return ok ? WRITE_OK : WRITE_FAILED;
    };
    errno = 0;
    const int result = platform::ReplaceFileAtomically(path.c_str(), WRITE_FAILED, write) == WRITE_OK ? 1 : 0;
    const int error = errno;
    if (result) {
        m_pApp->m_strFileName = path;
        KeepOwnSaveOfWatchedFile(path);
    }
    if (bReport) {
        m_pApp->ShowOpenSaveMsgToUI(this, path, 0, result, result ? "" : m_pApp->SaveFaultText(path, error));
    }
    return result;
}

int CMainUI::OnFileSaveEx() {
    if (m_stPartialFun.bEnable) {
        m_pApp->ShowMsgByString("This file which include partial lock information can't support to save!",
                                m_hWnd, "Warning", 1, "", 1, 0);
        return 0;
    }
    if (m_UploadBLFile) {
        return 1;
    }
    if (IsUntitled()) {
        // Data read back and never saved has no file yet: its name is asked for.
        if (CallerType() == CALLER_TYPE_UI) {
            return OnFileSaveasEx();
        }
        m_pApp->ShowMsgByString(kNoFileNameYet, m_hWnd, "Error", 1, "", 1, 0);
        return 0;
    }
    if (!SaveToFile(m_pApp->m_strFileName, 1)) {
        return 0;
    }
    m_strMonitorFile = m_pApp->m_strFileName;
    std::error_code ec;
    WatchFile(m_pApp->m_strFileName, std::filesystem::last_write_time(m_pApp->m_strFileName, ec));
    UpdateUI(0, 0, 0, 0, 0, 0, 0, 1, m_pApp->m_strFileName);
    return 1;
}

int CMainUI::OnFileSaveasEx() {
    if (m_stPartialFun.bEnable) {
        m_pApp->ShowMsgByString("This file which include partial lock information can't support to save!",
                                m_hWnd, "Warning", 1, "", 1, 0);
        return 0;
    }
    if (!SaveToFile("", 1)) {
        return 0;
    }
    m_strMonitorFile = m_pApp->m_strFileName;
    std::error_code ec;
    WatchFile(m_pApp->m_strFileName, std::filesystem::last_write_time(m_pApp->m_strFileName, ec));
    UpdateUI(0, 0, 0, 0, 0, 0, 0, 1, m_pApp->m_strFileName);
    return 1;
}

namespace {

constexpr DWORD kHexSegment = 0x10000;
constexpr const char* kHexFilter = "HEX Files(*.hex)|*.hex|";

// Where the HEX export puts the option area: at the IC's option address, unless the
// code bytes reach past it (an IC whose code area is larger than its option address
// in bytes); then in a segment of its own after the code, so that no address of the
// file holds two values.
DWORD HexOptionAddress(DWORD codeAddress, DWORD codeBytes, DWORD optionAddress) {
    const std::uint64_t codeEnd = std::uint64_t{codeAddress} + codeBytes;
    if (codeBytes == 0 || optionAddress >= codeEnd || optionAddress < codeAddress) {
        return optionAddress;
    }
    return static_cast<DWORD>((codeEnd + kHexSegment - 1) / kHexSegment * kHexSegment);
}

} // namespace

void CMainUI::OnFileExportToHex() {
    std::string path = ReplaceExtension(m_pApp->m_strFileName, ".HEX");
    if (IsUntitled()) {
        // No file yet beside which the export would go: the user names it.
        tessaro::SaveFileRequest request;
        request.owner = m_hWnd;
        request.proposedName = path;
        request.filter = kHexFilter;
        request.defaultExt = ".HEX";
        const std::optional<std::string> chosen = tessaro::ShowSaveFileDialog(request);
        if (!chosen || chosen->empty()) {
            return;
        }
        path = *chosen;
    } else if (std::filesystem::path(m_pApp->m_strFileName).parent_path() == platform::SystemTempFolder()) {
        // Beside a selection's file in the shared temporary folder, the export is a
        // file this process made too, never another session's of the same name.
        const std::filesystem::path claimed =
            platform::ClaimSharedTempFile(std::filesystem::path(path).filename());
        if (!claimed.empty()) {
            path = claimed.string();
        }
    }
    const auto write = [&](const char* newPath) -> int {
        platform::UniqueStream file(std::fopen(newPath, "w"));
        if (!file) {
            return WRITE_FAILED;
        }
        bool ok = true;
        if (m_pInfo != nullptr && m_pInfo->pBody != nullptr) {
            const _stBODYINFO& ic = *m_pInfo->pBody;
            const _FILE_BUF fb = m_pInfo->FileBuf;
            // Each area at the IC's word address, used as the HEX start address (the
            // option area after the code where the two would overlap).
            const auto area = [&](DWORD words, DWORD address, const BYTE* p, DWORD held) {
                if (words == 0) {
                    return true;
                }
                std::vector<BYTE> bytes(2 * words, 0);
                if (p != nullptr) {
                    std::copy_n(p, std::min<DWORD>(held, 2 * words), bytes.begin());
                }
                return CHexRecord::WriteDataRecord(file.get(), address, bytes.data(),
                                                   static_cast<DWORD>(bytes.size())) != 0;
            };
            const DWORD optionAddress = HexOptionAddress(ic.nAddrOfCode, 2 * ic.nSizeOfCode, ic.nAddrOfOpt);
            ok = area(ic.nSizeOfCode, ic.nAddrOfCode, fb.pBufOfCod, fb.nSizeOfCod) &&
                 area(ic.nSizeOfOpt, optionAddress, fb.pBufOfOpt, fb.nSizeOfOpt);
        }
        ok = ok && CHexRecord::WriteEndRecord(file.get()) && std::fflush(file.get()) == 0;
        return ok ? WRITE_OK : WRITE_FAILED;
    };
    errno = 0;
    const int ok = platform::ReplaceFileAtomically(path.c_str(), WRITE_FAILED, write) == WRITE_OK ? 1 : 0;
    const int error = errno;
    m_pApp->ShowOpenSaveMsgToUI(this, path, 2, ok, ok ? "" : m_pApp->SaveFaultText(path, error));
}

namespace {

// The English text of the save-changes prompt, a format filled with the file name.
constexpr const char* kFileHasModify = "The file %s has been modified.\nDo you want to save the changes?";
constexpr const char* kFileHasOpen = "This file has been opened already.\nDo you want to open it again?";

} // namespace

bool CMainUI::TestFileModify(const std::string& path, bool bSame, bool bReport) {
    const std::string& current = m_pApp->m_strFileName;
    if (m_bHasFileOpened && !tessaro::EqualNoCase(current, m_strMonitorFile) && !m_UploadBLFile) {
        const std::string format = m_pApp->LoadLocalFormat("IDS_FILE_HAS_MODIFY", kFileHasModify);
        std::string text;
        const int need = std::snprintf(nullptr, 0, format.c_str(), current.c_str());
        if (need > 0) {
            text.resize(static_cast<std::size_t>(need) + 1);
            std::snprintf(text.data(), text.size(), format.c_str(), current.c_str());
            text.resize(static_cast<std::size_t>(need));
        }
        const std::string caption = m_pApp->LoadLocalString("Confirm");
        if (m_pApp->MsgBox(m_hWnd, text.c_str(), caption.c_str(), MB_YESNO) == IDYES) {
            std::string name;
            // A console's command names its file; data without a file of its own is
            // never written under a name nobody gave.
            const bool commandCaller = CallerType() == CALLER_TYPE_COPYDATA;
            if (commandCaller) {
                name = m_strFileNameForCmd.empty() && !IsUntitled() ? current : m_strFileNameForCmd;
            }
            if ((commandCaller && name.empty()) || !SaveToFile(name, 1)) {
                if (bReport) {
                    const std::string failed = m_pApp->LoadLocalString("Save failed");
                    const std::string warning = m_pApp->LoadLocalString("Warning");
                    m_pApp->MsgBox(m_hWnd, failed.c_str(), warning.c_str(), MB_OK);
                }
                return false;
            }
            m_strMonitorFile = m_pApp->m_strFileName;
            // The file on disk is now the one shown: not a change made by another program.
            std::error_code ec;
            if (const auto t = std::filesystem::last_write_time(m_pApp->m_strFileName, ec); !ec) {
                WatchFile(m_pApp->m_strFileName, t);
            }
        }
    }
    if (bSame && tessaro::EqualNoCase(path, current)) {
        const std::string text = m_pApp->LoadLocalFormat("IDS_FILE_HAS_OPEN", kFileHasOpen);
        const std::string warning = m_pApp->LoadLocalString("Warning");
        if (m_pApp->MsgBox(m_hWnd, text.c_str(), warning.c_str(), MB_OKCANCEL) != IDOK) {
            return false;
        }
    }
    return true;
}

void CMainUI::SaveSnInfo(const std::string& a, const std::string& b, int n, const std::string& c) {
    const std::optional<std::string> folder =
        tessaro::ShowFolderDialog(m_hWnd, "Select InformationForSN.dat path way.");
    if (!folder || folder->empty()) {
        return; // cancelled: never a file at the root of the drive
    }
    SaveSnInfoIn(*folder, a, b, n, c);
}

void CMainUI::SaveSnInfoIn(const std::string& folder, const std::string& a, const std::string& b, int n,
                           const std::string& c) {
    if (folder.empty()) {
        return;
    }
    char key[64];
    std::snprintf(key, sizeof key, "%d%d%d%d", m_byWriterID[16], m_byWriterID[17], m_byWriterID[18],
                  m_byWriterID[19]);
    if (std::string_view(key) == "0000") {
        return;
    }
    // The package the user chose in the package dialog is the one the chips were
    // programmed in; the dialog's proposal stands only when no choice was made.
    const std::string& package =
        CSelectPackDlg::s_bSelPack ? CSelectPackDlg::s_strPackage : m_strDefaultPackage;
    const std::string value = a + ", " + b + ", " + FileNamePart(m_pApp->m_strFileName) + ", " + package +
                              ", " + std::to_string(n) + ", " + c;
    WritePrivateProfileString("SN_INFO", key, value,
                              (std::filesystem::path(folder) / "InformationForSN.dat").string());
}

int CMainUI::SaveDSPHexFile(const std::string& path) {
    const _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (ic == nullptr) {
        return 0;
    }
    const _FILE_BUF fb = m_pInfo->FileBuf;
    std::vector<BYTE> voice(ic->nSizeOfVoice, 0xFF);
    if (fb.pBufOfVoc != nullptr) {
        std::copy_n(fb.pBufOfVoc, std::min<DWORD>(fb.nSizeOfVoc, ic->nSizeOfVoice), voice.begin());
    }
    const std::string_view bytes(reinterpret_cast<const char*>(voice.data()), voice.size());
    errno = 0;
    if (!platform::ReplaceFileAtomically(std::filesystem::path(path), bytes)) {
        const int error = errno;
        m_pApp->ShowOpenSaveMsgToUI(this, path, 0, 0, m_pApp->SaveFaultText(path, error));
        return 0;
    }
    const std::string format = m_pApp->LoadLocalFormat("Save as \"%s\" OK !");
    const int need = std::snprintf(nullptr, 0, format.c_str(), path.c_str());
    std::string text(need > 0 ? static_cast<std::size_t>(need) + 1 : 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), path.c_str());
    text.resize(need > 0 ? static_cast<std::size_t>(need) : 0);
    m_pApp->MsgBox(m_hWnd, text.c_str(), "", MB_OK);
    return 1;
}
