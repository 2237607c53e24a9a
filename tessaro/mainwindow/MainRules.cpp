// The main window's pure rules (see MainRules.h).
#include "tessaro/mainwindow/MainRules.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/MainIds.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstdio>

namespace mainui {

namespace {

// Rounds up to the next multiple of 256, so 0x101 becomes 0x200, while 0x100 and 0 stay as they
// are. Every area size in the flash map is padded this way before offsets are compared with it.
DWORD Pad256(DWORD n) {
    return (n + 0xFF) & ~DWORD{0xFF};
}

// The output is limited to a 256-byte buffer; snprintf truncates anything longer and still ends
// the text with a NUL, so the returned string never runs past the buffer.
std::string Format(const char* format, auto... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

// Bytes 3 and 4 hold the row offset in little-endian order, so at least 5 bytes are needed. The
// code is read from offset+1 and offset+2, so offset+3 must not exceed the length. For example,
// area[3]=0x10 and area[4]=0 give offset 16; that needs a length of at least 19, and the code is
// area[17] | area[18]<<8.
std::optional<WORD> PackageSocketCode(const BYTE* area, DWORD length) {
    if (area == nullptr || length < 5) {
        return std::nullopt;
    }
    const DWORD offset = area[3] | (DWORD{area[4]} << 8);
    if (offset + 3 > length) {
        return std::nullopt;
    }
    return static_cast<WORD>(area[offset + 1] | (area[offset + 2] << 8));
}

// The image is laid out in this order: code from 0x10000, then data, then (only for models with
// voice in the image) voice, then option. Each area's size is padded to 256. Code and option are
// mapped to word addresses by halving. For example, nSizeOfCode=0x1000 gives a code span of
// 0x2000, so address 0x10400 becomes Code 0x200, and 0x12010 becomes Data 0x10 when the padded
// data size exceeds 0x10.
int TranslateRealFlashAddrToICROMAddr(DWORD& address, std::string& area, const _stBODYINFO* body,
                                      DWORD writerType) {
    if (body == nullptr) {
        area = "Unknown";
        return 0;
    }
    const bool voiceInImage = writer::ModelOf(writerType).voiceInRomImage;
    // When the writer keeps voice outside its image, the caller passes "Voice". The address is
    // then checked inclusively against the padded voice size and left unchanged. On MXIC flash the
    // area is named "Data" instead.
    if (!voiceInImage && tessaro::EqualNoCase(area, "Voice")) {
        if (address <= Pad256(body->nSizeOfVoice)) {
            area = body->bHasMXICFlash ? "Data" : "Voice";
            return 1;
        }
        area = "Unknown";
        return 0;
    }
    // Nothing is mapped below the image's code start, so these addresses stay "Unknown".
    if (address < 0x10000) {
        area = "Unknown";
        return 0;
    }
    DWORD offset = address - 0x10000;
    const DWORD code = Pad256(2 * body->nSizeOfCode);
    if (offset < code) {
        address = offset / 2;
        area = "Code";
        return 1;
    }
    offset -= code;
    const DWORD data = Pad256(body->nSizeOfData);
    if (offset < data) {
        address = offset;
        area = "Data";
        return 1;
    }
    offset -= data;
    if (voiceInImage) {
        const DWORD voice = Pad256(body->nSizeOfVoice);
        if (offset < voice) {
            address = offset;
            area = "Voice";
            return 1;
        }
        offset -= voice;
    }
    // The option area takes 2*nSizeOfOpt bytes only when nSizeOfOpt is above 16; otherwise it
    // takes 64 bytes. For example, nSizeOfOpt=8 gives 64 bytes, which is word addresses 0..31.
    const DWORD option = body->nSizeOfOpt > 16 ? 2 * body->nSizeOfOpt : 64;
    if (offset < option) {
        address = offset / 2;
        area = "Option";
        return 1;
    }
    area = "Unknown";
    return 0;
}

// Only file names are kept, without the folder, in the order GlobNoCase returns them. Callers join
// each name to the folder again, as InitLanguage does when it reads "ACP".
std::vector<std::string> ListLanguageFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& file : platform::GlobNoCase(folder, "*.lang")) {
        names.push_back(file.filename().string());
    }
    return names;
}

std::string ChooseLanguage(const std::vector<std::string>& files, const std::string& current,
                           const std::string& systemAcp,
                           const std::function<std::string(const std::string&)>& acpOf) {
    // A remembered language whose file is gone counts as none chosen: its texts
    // and button titles could never be found.
    const bool installed = std::any_of(
        files.begin(), files.end(), [&](const std::string& f) { return tessaro::EqualNoCase(f, current); });
    // With no files at all, the remembered language is returned unchanged, even though its file is
    // not there.
    if (installed || files.empty()) {
        return current;
    }
    for (const auto& file : files) {
        // The first file in list order whose "ACP" equals the system's string exactly is chosen.
        if (acpOf(file) == systemAcp) {
            return file;
        }
    }
    // "English.lang" must match case exactly here, unlike the installed check, which ignores case.
    const auto english =
        std::find_if(files.begin(), files.end(), [](const std::string& f) { return f == "English.lang"; });
    return english != files.end() ? *english : files.front();
}

int ReadBuzzerSound(const std::string& configIni, int current) {
    // A missing key reads as 2. A value outside 0..3, such as 5 or -1, keeps the caller's level.
    const int level = static_cast<int>(GetPrivateProfileInt("Setting", "Buzzer_Sound", 2, configIni));
    return level >= 0 && level <= 3 ? level : current;
}

int ReadSecurityMode(const std::string& configIni, int current) {
    const std::string value = GetPrivateProfileString("Setting", "Security Mode", "off", configIni);
    if (value.empty()) {
        return current;
    }
    // Only "OFF" in any letter case gives 0; "On", "1" or any other text gives 1.
    return tessaro::EqualNoCase(value, "OFF") ? 0 : 1;
}

bool BuzzerMenuKept(const std::string& configIni) {
    return GetPrivateProfileInt("Setting", "Buzzer", 1, configIni) != 0;
}

// The checks run in a fixed order: the lock first, then partial programming (for Program only),
// then the writer state. State 1 allows the operation, and states 2 and 3 are refused with their
// own texts. Any other state falls through to the connection, file and cause checks, so "Unable to
// connect" is reported only in that case.
std::optional<std::string> ChipOpRefusal(const UiStateSnapshot& s, ChipOp op) {
    if (s.Locked()) {
        return "Program and Verify are not available in security mode !";
    }
    if (op == ChipOp::Program && s.partialProgramming) {
        return "Program is not available while partial programming is on !";
    }
    switch (s.swState) {
    case 1:
        return std::nullopt;
    case 2:
        return "The writer holds a stage-B download ! Please download the file before Program or Verify.";
    case 3:
        // A Read that broke off replaced the download and read nothing the window could show.
        if (s.cause == WriterDataCause::DownloadBroken) {
            return kDownloadBrokenText;
        }
        return "The window shows data read from the chip ! Please download a file before Program or Verify.";
    default:
        break;
    }
    if (!s.connected) {
        return "Unable to connect to writer";
    }
    if (!s.fileOpened) {
        return kNoFileText;
    }
    switch (s.cause) {
    case WriterDataCause::DownloadBroken:
        return kDownloadBrokenText;
    case WriterDataCause::Reconnected:
        return "The writer was connected again and may not hold the file ! Please download it again.";
    case WriterDataCause::Changed:
        break;
    }
    return "The file shown is not the one downloaded to the writer ! Please download it.";
}

// Body types 4 and 5 disable Blank and Lock, and types 2 and 3 count as MTP for Erase. Program and
// Verify are enabled exactly when ChipOpRefusal finds nothing, so a grey button and a refused
// command always agree.
ButtonStates EnableMenuAndOpButtons(const UiStateSnapshot& s) {
    const bool free = !s.Locked();
    const DWORD st = s.swState;
    const bool st1 = st == 1, st12 = st == 1 || st == 2;
    const bool notMemory = s.bodyType != 4 && s.bodyType != 5;
    const bool mtp = s.bodyType == 2 || s.bodyType == 3;
    return {
        {IDC_BTN_BLANK, free && st12 && notMemory},
        {IDC_BTN_PROGRAM, !ChipOpRefusal(s, ChipOp::Program)},
        {IDC_BTN_VERIFY, !ChipOpRefusal(s, ChipOp::Verify)},
        {IDC_BTN_LOCK, free && st12 && notMemory && !s.v61File && !s.voiceIc},
        {IDC_BTN_ERASE, free && !s.partialProgramming && st12 && (mtp || s.bodyType == 4)},
        {IDC_BTN_READ, free && (st12 || st == 3) && !s.v61File},
        {IDC_BTN_SMART, s.fileOpened && st != 2},
        {IDC_CHK_AUTO_UPLOAD, st12 && !s.v61File},
        {IDC_CHK_ERASE_BEFORE, st1 && (mtp || s.hasMxicFlash)},
        {IDC_CHK_CHECK_ID, s.bodyType == 1 && !s.hasMxicFlash && st12 && !s.v61File},
        {IDC_IC_COMBO, s.fileOpened || st == 2},
        {IDC_IC_VERSION, s.fileOpened || st == 2},
        {IDC_DETECTED_IC, st12},
        {IDC_BTN_CHECK_IC, st12},
        {IDC_CHK_PREV104, !s.voiceIc && s.fileOpened && !s.specialAlgorithm},
        {IDC_RANGE_CODE, s.fileOpened && s.hasCode && !s.specialAlgorithm},
        {IDC_RANGE_CODE_OPT, s.fileOpened && s.hasCode && s.hasOption},
        {IDC_RANGE_ALL, s.fileOpened && s.hasDataOrVoice},
        {IDC_CHK_BOOTLOADER, s.fileOpened && s.bootloaderFunction && s.hasCode},
    };
}

ButtonStates AccessWriterButtons(const UiStateSnapshot& s, bool accessing) {
    const bool free = !s.Locked();
    const bool st1 = s.swState == 1;
    // Unlike EnableMenuAndOpButtons, most controls here ignore swState and instead require a
    // detected IC for Blank, Lock and Erase.
    const bool notMemory = s.hasIc && s.bodyType != 4 && s.bodyType != 5;
    const bool mtp = s.bodyType == 2 || s.bodyType == 3;
    ButtonStates out = {
        {IDC_BTN_BLANK, free && notMemory},
        {IDC_BTN_PROGRAM, !ChipOpRefusal(s, ChipOp::Program)},
        {IDC_BTN_VERIFY, !ChipOpRefusal(s, ChipOp::Verify)},
        {IDC_BTN_LOCK, free && !s.voiceIc && !s.v61File && notMemory},
        {IDC_BTN_ERASE, free && !s.partialProgramming && s.hasIc && (mtp || s.bodyType == 4)},
        {IDC_BTN_READ, free && !s.v61File},
        {IDC_BTN_SMART, s.fileOpened && s.swState != 2},
        {IDC_CHK_AUTO_UPLOAD, !s.v61File},
        {IDC_CHK_ERASE_BEFORE, st1 && (mtp || s.hasMxicFlash)},
        {IDC_CHK_CHECK_ID, !s.v61File && s.bodyType == 1 && !s.hasMxicFlash},
        {IDC_IC_COMBO, s.fileOpened},
        {IDC_BTN_DRIVER, true},
        {IDC_BTN_CHECK_IC, true},
        {IDC_BTN_RESET_PC, true},
        {IDC_CHK_PREV104, !s.voiceIc && s.fileOpened && !s.specialAlgorithm},
        {IDC_RANGE_CODE, s.fileOpened && s.hasCode && !s.specialAlgorithm},
        {IDC_RANGE_CODE_OPT, s.fileOpened && s.hasCode && s.hasOption},
        {IDC_RANGE_ALL, s.fileOpened && s.hasDataOrVoice},
    };
    // The boot-loader box: off without a file; with the boot-loader function it
    // follows the code memory; otherwise it keeps its state, also while accessing.
    if (!s.fileOpened) {
        // The boot-loader entry is added only in these two cases. When a file is open without the
        // boot-loader function, the entry is absent, so the view leaves the box as it was.
        out.emplace_back(IDC_CHK_BOOTLOADER, false);
    } else if (s.bootloaderFunction) {
        out.emplace_back(IDC_CHK_BOOTLOADER, s.hasCode);
    }
    // Every listed entry is switched off, including the boot-loader box when it was added.
    // Controls that are absent from the list stay unchanged even while accessing.
    if (accessing) {
        for (auto& [id, enabled] : out) {
            enabled = false;
        }
    }
    return out;
}

std::string FirmwareLabel(const std::string& writerName, DWORD firmwareId, BYTE minorVersion) {
    // The id is printed as four uppercase hex digits and the minor version as two lowercase ones.
    // For example, id 0x5 with minor 0xA gives "F/W: name 0005_0a", and minor 0 omits the suffix.
    if (minorVersion != 0) {
        return Format("F/W: %s %04X_%02x", writerName.c_str(), static_cast<unsigned>(firmwareId),
                      unsigned{minorVersion});
    }
    return Format("F/W: %s %04X", writerName.c_str(), static_cast<unsigned>(firmwareId));
}

std::string ExecuteTimeText(const std::string& label, std::uint64_t elapsedMs) {
    return tessaro::OperationTimeText(label, elapsedMs);
}

} // namespace mainui
