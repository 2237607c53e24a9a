// The upload's block readers: the package, auto-command and user-data blocks and
// the description and RC data read on their own, each length checked before use.
#include "tessaro/mainwindow/UploadBlocks.h"

#include "cfgcodec/DecodedIni.h"
#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "common/DriverText.h"
#include "common/HexDigit.h"
#include "common/ShowMsgScope.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyIDMap.h"
#include "tessaro/core/BodyInfo.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterCodes.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace mainui;

namespace mainui::upload {

// For UI and copy-data callers the text is localised through LoadLocalString, the suffix is
// appended untranslated, and the line goes to the window. Every other caller gets a message box
// through ShowMsgByString, with text and suffix passed separately.
void ShowToOutput(CTessaroApp& app, CMainUI& ui, DWORD caller, const std::string& text,
                  const std::string& suffix) {
    if (caller == CALLER_TYPE_UI || caller == CALLER_TYPE_COPYDATA) {
        const std::string line = app.LoadLocalString(text) + suffix;
        // Without a window handle the line is dropped for these callers, and no message box is
        // shown instead.
        if (HWND hwnd = ui.GetSafeHwnd(); hwnd != nullptr) {
            // SendMessage returns only after the window has handled the message, so the pointer
            // into the local `line` stays valid for as long as the window uses it.
            SendMessage(hwnd, WM_FUN_MESSAGE, FUN_MSG_TEXT, reinterpret_cast<LPARAM>(line.c_str()));
        }
        return;
    }
    app.ShowMsgByString(text, nullptr, "Error", 1, suffix, 1, 1);
}

// Returns a text only when the lock byte was read as set and the writer answered
// WRITER_ERROR_UPLOAD. Any other result, including a lock byte that was never read, gives null so
// the caller keeps its own message.
const char* UploadLockText(const _GLOBAL_INFO& g, unsigned result, DWORD caller) {
    // The length test keeps the index in range: a file information block of kUploadLock bytes or
    // fewer counts as unlocked.
    const bool locked = g.pbyFileInfo != nullptr && g.dwFileInfoLen > writer::fileinfo::kUploadLock &&
                        g.pbyFileInfo[writer::fileinfo::kUploadLock] == writer::fileinfo::kUploadLocked;
    if (!locked || result != writer::WRITER_ERROR_UPLOAD) {
        return nullptr;
    }
    if (caller == CALLER_TYPE_DOS_CMD) {
        return "The writer refuses to upload data that was downloaded with the upload lock (/L1) ! Download "
               "the file again without /L1 to allow the upload.";
    }
    return "The writer refuses to upload data that was downloaded with \"Lock Upload\" ticked ! Untick it in "
           "the main window (Setting > Download Setting > Lock Upload) and download the file again.";
}

} // namespace mainui::upload

using namespace mainui::upload;

// The block's last two bytes hold a little-endian 16-bit check. The bytesum::Complement value of
// every byte before them, cut to 16 bits, must equal it. For a 16-byte block, bytes 0..13 are
// summed and compared with bytes 14 and 15. Null, or under two bytes, gives 0.
int CMainUI::CheckROMChecksum(const BYTE* block, DWORD length) {
    if (block == nullptr || length < 2) {
        return 0;
    }
    const DWORD sum = bytesum::Complement(std::span<const BYTE>(block, length - 2)) & 0xFFFF;
    return sum == quillon::Le16(block + length - 2) ? 1 : 0;
}

// ---- the other blocks ----------------------------------------------------------------------

unsigned CMainUI::UploadASICData() {
    // Only writer models whose row has takesPackageArea carry this block; the others succeed with
    // 0 and read nothing. The block is read twice into the shared temp buffer, first a 16-byte
    // probe whose first two bytes give the whole length, then the whole block. The temp buffer is
    // released on every way out.
    _GLOBAL_INFO& g = *m_pInfo;
    if (!writer::ModelOf(g.dwWriterType).takesPackageArea) {
        return 0;
    }
    const DWORD caller = CallerType();
    // Each read frees the old buffer and sizes a new one to exactly `length` bytes before
    // FunOperate fills it. The header's 16-bit length can then be trusted only up to the buffer
    // actually made.
    auto read = [&](DWORD length) {
        const RecordBuffer fresh = Renewed(g.pbyTempBuf, length);
        g.pbyTempBuf = fresh.data, g.dwTempBufLen = fresh.length;
        return FunOperate(FUN_UPLOAD, DATA_TYPE_ASIC_DATA_B, 0, 0, 0, 0);
    };
    auto drop = [&] {
        FreeRecordBuffer(g.pbyTempBuf);
        g.pbyTempBuf = nullptr;
        g.dwTempBufLen = 0;
    };
    if (const int r = read(kAsicProbe); r != 0) {
        drop();
        return static_cast<unsigned>(r);
    }
    const DWORD length = quillon::Le16(g.pbyTempBuf);
    // A block shorter than the probe cannot hold the offset at bytes 3..4 and the check, so it is
    // refused before a second read.
    if (length < kAsicProbe) {
        drop();
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    if (const int r = read(length); r != 0) {
        drop();
        return static_cast<unsigned>(r);
    }
    const BYTE* block = g.pbyTempBuf;
    // The 16-bit offset at bytes 3..4 locates the area holding the package name, which sits at
    // seven bytes past it. Example: length 300 with the offset at 20 passes, since 276 and 43 stay
    // within 300 and 298; with the offset at 50, 306 exceeds 300 and the block is refused.
    const DWORD at = quillon::Le16(block + 3);
    // The name's 16 bytes must lie inside the block, before its check.
    if (!CheckROMChecksum(block, length) || at + 256 > length || at + 7 + 16 > length - 2) {
        drop();
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    const char* text = reinterpret_cast<const char*>(block + at + 7);
    // strnlen stops at the first zero within the 16 bytes, so a name that fills all 16 needs no
    // terminator and keeps every byte.
    const std::string name(text, strnlen(text, 16));
    // `name` is its own copy, so the buffer can go before the search.
    drop();
    _stBODYINFO* body = g.pBody;
    if (body != nullptr && m_pBodyInfo != nullptr) {
        // The LDO list replaces the normal one when the body enables LDO. Binding by reference
        // makes the new default land in the body record itself.
        _stPACKLIST& list = body->bEnableLDO ? body->stLDOPackList : body->stPackList;
        for (DWORD i = 0; list.pdwPackList != nullptr && i < list.dwCount; ++i) {
            if (tessaro::EqualNoCase(
                    m_pBodyInfo->GetPackNameFromPackIdx(list.pdwPackList[i], body->bEnableLDO), name)) {
                // The first case-insensitive match wins and becomes the list's default entry.
                list.dwDefault = i;
                return 0;
            }
        }
    }
    // Reached with no body, no body information, an empty list or no matching package name.
    ShowToOutput(*m_pApp, *this, caller, "ERR_0040: The selected IC package on writer is not supported !",
                 "");
    return kInvalid;
}

// Two reads into g.pbyAutocommand: a 2-byte probe whose little-endian value is the block length,
// then the whole block. A length of 0 means the writer holds no auto-command block: the buffer is
// released and the upload goes on with 0.
unsigned CMainUI::UploadAutocommand() {
    _GLOBAL_INFO& g = *m_pInfo;
    const DWORD caller = CallerType();
    auto read = [&](DWORD length) {
        const RecordBuffer fresh = Renewed(g.pbyAutocommand, length);
        g.pbyAutocommand = fresh.data, g.dwAutocommandLen = fresh.length;
        return FunOperate(FUN_UPLOAD, DATA_TYPE_AUTO_COMMAND, 0, 0, 0, 0);
    };
    if (const int r = read(kAutoCommandProbe); r != 0) {
        return static_cast<unsigned>(r);
    }
    const DWORD length = quillon::Le16(g.pbyAutocommand);
    if (length == 0) {
        FreeRecordBuffer(g.pbyAutocommand);
        g.pbyAutocommand = nullptr;
        g.dwAutocommandLen = 0;
        return 0;
    }
    // Lengths outside 98..0x1000 are refused before the second read would allocate that many
    // bytes. The probe buffer is left in place.
    if (length > kAutoCommandMost || length < kAutoCommandLeast) {
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    const int r = read(length);
    // The check is tested only after a successful read. A failed read returns FunOperate's own
    // code without a message here.
    if (r == 0 && !CheckROMChecksum(g.pbyAutocommand, length)) {
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    return static_cast<unsigned>(r);
}

// The same two-read scheme into g.pbySpecialData, except that the length sits at byte 8 of the
// 16-byte probe rather than at its start.
unsigned CMainUI::UploadSpecialData() {
    _GLOBAL_INFO& g = *m_pInfo;
    const DWORD caller = CallerType();
    auto read = [&](DWORD length) {
        const RecordBuffer fresh = Renewed(g.pbySpecialData, length);
        g.pbySpecialData = fresh.data, g.dwSpecialDataLen = fresh.length;
        return FunOperate(FUN_UPLOAD, DATA_TYPE_USER_SPECIFIED_DATA, 0, 0, 0, 0);
    };
    if (const int r = read(kUserDataProbe); r != 0) {
        return static_cast<unsigned>(r);
    }
    const BYTE* probe = g.pbySpecialData;
    DWORD length = quillon::Le16(probe + kUserDataLengthField);
    // For this firmware version the byte after the 16-bit length adds bits 16..23. Example: bytes
    // 8..10 of 00 20 01 give 0x2000 | 0x10000 = 0x12000, which is over kUserDataMost and so
    // refused.
    if (g.pBody != nullptr && g.pBody->dwCustomizedFWVersion == 0x911B) {
        length |= DWORD{probe[kUserDataLengthField + 2]} << 16;
    }
    if (length == 0) {
        FreeRecordBuffer(g.pbySpecialData);
        g.pbySpecialData = nullptr;
        g.dwSpecialDataLen = 0;
        return 0;
    }
    // The block holds at least the length field it was measured by and its check.
    if (length > kUserDataMost || length < kUserDataLengthField + 4) {
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    const int r = read(length);
    if (r == 0 && !CheckROMChecksum(g.pbySpecialData, length)) {
        ShowToOutput(*m_pApp, *this, caller, kErrInvalid, "");
        return kInvalid;
    }
    return static_cast<unsigned>(r);
}

// The device description is read as a 106-byte probe and then at the 16-bit length in its first
// two bytes. Both reads pass the writer's voice-in-ROM flag as FunOperate's fifth argument. The
// 52-byte RC calibration area follows only where the writer type and firmware version have one.
unsigned CMainUI::UploadDDFAndRC() {
    _GLOBAL_INFO& g = *m_pInfo;
    const int p4 = writer::VoiceInRomFlag(g.dwWriterType);
    auto readDdf = [&](DWORD length) {
        const RecordBuffer fresh = Renewed(g.pbyDeviceDescription, length);
        g.pbyDeviceDescription = fresh.data, g.dwDeviceDescriptionLen = fresh.length;
        return FunOperate(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION, 0, 0, p4, 0);
    };
    int r = 0;
    {
        quillon::ShowMsgScope quiet(g);
        r = readDdf(kDdfProbe);
    }
    if (r != 0) {
        return static_cast<unsigned>(r);
    }
    const DWORD ddSize = quillon::Le16(g.pbyDeviceDescription);
    // A description shorter than its own probe is refused with kInvalid and, unlike the other
    // blocks, without a message.
    if (ddSize < kDdfProbe) {
        return kInvalid;
    }
    if ((r = readDdf(ddSize)) != 0) {
        return static_cast<unsigned>(r);
    }
    if (!writer::HasRcArea(g.dwWriterType, g.dwFwVer)) {
        // r is 0 here, so writers without an RC area succeed on the description alone.
        return static_cast<unsigned>(r);
    }
    const RecordBuffer fresh = Renewed(g.pbyRCDataArea, kRcLength);
    g.pbyRCDataArea = fresh.data, g.dwRCDataAreaLen = fresh.length;
    return static_cast<unsigned>(FunOperate(FUN_UPLOAD, DATA_TYPE_RC_CALIBRATION, 0, 0, p4, 0));
}

// ---- the voice ROM of a DSP IC -------------------------------------------------------------

namespace {

// A number as the driver writes one, and nothing else: decimal digits, "0x" and
// hexadecimal digits, or hexadecimal digits and "H". String2Data reads the leading
// digits of any text, so a missing separator ("0x01{0x8000") would pass unseen.
bool IsDriverNumber(std::string_view token) {
    // Trimming and upper-casing let " 0x1f " and "1fh" take the hex paths. Example: " 0x1F "
    // becomes "0X1F" and tests "1F" in base 16, which passes. "0x" alone leaves no digits and
    // fails, and "1A" with neither prefix nor suffix fails as decimal.
    const std::string t = drivertext::ToUpper(drivertext::Trim(token));
    auto allDigits = [](std::string_view digits, int base) {
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [base](char c) {
            return quillon::DigitValue(c, base) != quillon::kNotADigit;
        });
    };
    if (t.starts_with("0X")) {
        return allDigits(std::string_view(t).substr(2), 16);
    }
    if (t.ends_with('H')) {
        return allDigits(std::string_view(t).substr(0, t.size() - 1), 16);
    }
    return allDigits(t, 10);
}

} // namespace

// The text holds six comma-separated numbers, then optionally a brace list of start,end pairs
// followed by a flag that is big-endian only when exactly "1". Returns 1 on success and 0
// otherwise. The six fields are written as they parse, so a failure partway leaves the earlier
// ones set.
int CMainUI::ParseDspInfo(std::string text, DSPINFO& info) {
    info.blankArray.clear();
    info.bBigEndian = 0;
    if (text.empty()) {
        return 0;
    }
    for (DWORD* field : {&info.dwRomStartAddr, &info.dwRomSize, &info.dwVerAddr, &info.dwVerOptAddr,
                         &info.dwLockAddr, &info.dwLockBit}) {
        // Each GetToken call takes the next comma-separated piece off the front of `text`, so the
        // six fields are consumed in order and the rest stays for the range list.
        const std::string token = drivertext::GetToken(text, ",");
        if (!IsDriverNumber(token)) {
            return 0;
        }
        *field = drivertext::String2Data(token);
    }
    text = drivertext::Trim(text);
    if (text.empty()) {
        return 1; // no blank ranges
    }
    // The blank ranges follow in braces: pairs of start and end, the last end
    // closing the list; anything else is not a list this reader understands.
    if (text.front() != '{') {
        info.blankArray.clear();
        return 0;
    }
    text.erase(0, 1);
    // Example "{},1": after the brace is removed, the token "}" leaves "1", so the list is empty
    // and bBigEndian is 1.
    if (drivertext::Trim(text).starts_with('}')) {
        if (drivertext::GetToken(text, ",") != "}") {
            return 0;
        }
        info.bBigEndian = text == "1" ? 1 : 0;
        return 1; // an empty list
    }
    // Example "{0x100,0x1FF,0x300,0x3FFH},0": the pair 0x100..0x1FF is stored. Then "0x3FFH}"
    // loses its brace, marks the last pair 0x300..0x3FF, and the remaining "0" gives bBigEndian 0.
    while (!text.empty()) {
        const std::string start = drivertext::GetToken(text, ",");
        std::string end = drivertext::GetToken(text, ",");
        const bool last = end.ends_with('}');
        if (last) {
            end.pop_back();
        }
        if (!IsDriverNumber(start) || !IsDriverNumber(end)) {
            break;
        }
        info.blankArray.push_back({drivertext::String2Data(start), drivertext::String2Data(end)});
        if (last) {
            info.bBigEndian = text == "1" ? 1 : 0;
            return 1;
        }
    }
    // A start without its end, a list without its closing brace, or a value that
    // is no number.
    info.blankArray.clear();
    info.bBigEndian = 0;
    return 0;
}

// Returns 1 when the IC's entry in the driver file's DSP section parses. A missing entry gives an
// empty value and 0 silently. An entry that fails to parse also gives 0, but only after a message
// naming the IC and the value.
int CMainUI::LoadDspInfo() {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 0;
    }
    // Old ranges are cleared first, so any early 0 leaves no blank ranges from an earlier IC.
    m_dspInfo.blankArray.clear();
    // The decoded copy is private and goes on every way out.
    const cfgcodec::DecodedIni ini(m_pApp->m_strDriverPathName);
    if (!ini.Ok()) {
        return 0;
    }
    constexpr std::size_t kValueChars = 261; // 260 characters and the terminator
    const std::string value =
        drivertext::ReadDriverValue("DSP", m_pInfo->pBody->szBody, ini.Path(), kValueChars);
    // ParseDspInfo writes straight into m_dspInfo, so a failed parse can leave some of its six
    // fields set.
    if (ParseDspInfo(value, m_dspInfo) != 0) {
        return 1;
    }
    if (!value.empty()) {
        // An entry that cannot be read is said, by the IC's name, rather than taken
        // for an IC without blank ranges.
        m_pApp->ShowMsgByString("The driver file's DSP entry cannot be read:", nullptr, "Error", 1,
                                " " + std::string(m_pInfo->pBody->szBody) + "=" + value, 1, 0);
    }
    return 0;
}
