// The main window's view rules (see ViewRules.h).
#include "tessaro/mainwindow/ViewRules.h"

#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/MainIds.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace mainui {

// The present contents are kept in the fixed order code, option, data, voice, and a kContentNone
// closes the list. Example: code and data give {1, 3, 0}; nothing present gives {0}.
std::vector<DWORD> HexContents(bool hasCode, bool hasOption, bool hasData, bool hasVoice) {
    std::vector<DWORD> out;
    for (const auto& [present, content] :
         {std::pair{hasCode, kContentCode}, std::pair{hasOption, kContentOption},
          std::pair{hasData, kContentData}, std::pair{hasVoice, kContentVoice}}) {
        if (present) {
            out.push_back(content);
        }
    }
    out.push_back(kContentNone);
    return out;
}

// Captions stop at the first value that is not one of the four contents, so the closing 0 ends the
// list. Example: {1, 3, 0} with `emulated` set gives "Code" and "Emulated EEPROM". A voice tab
// reads "Data" on MXIC flash.
std::vector<std::string> TabCaptions(std::span<const DWORD> contents, bool emulated, bool mxicFlash) {
    std::vector<std::string> out;
    for (const DWORD content : contents) {
        switch (content) {
        case kContentCode:
            out.emplace_back("Code");
            break;
        case kContentOption:
            out.emplace_back("Option");
            break;
        case kContentData:
            out.emplace_back(emulated ? "Emulated EEPROM" : "Data");
            break;
        case kContentVoice:
            out.emplace_back(mxicFlash ? "Data" : "Voice");
            break;
        default:
            return out;
        }
    }
    return out;
}

// Each entry's word is read little-endian from the option image at twice its index, and a set bit
// turns its pages into a byte range. Example: word 3, bit 2, pages 4..7 reads bytes 6 and 7; with
// bit 2 set it gives 1024..2047.
std::vector<LockRange> GetPLDefinition(std::span<const PartialLockEntry> table,
                                       std::span<const BYTE> option) {
    std::vector<LockRange> out;
    for (const PartialLockEntry& e : table) {
        const std::size_t at = std::size_t{e.word} * 2;
        // Both bytes of the word must lie inside the image: with 8 bytes, word 3 (bytes 6..7) is
        // read and word 4 is skipped.
        if (at + 1 >= option.size()) {
            continue; // a word the image does not hold
        }
        const DWORD word = option[at] | (DWORD{option[at + 1]} << 8);
        if (word & (DWORD{1} << (e.bit % 32))) {
            out.emplace_back(e.firstPage * 256, e.lastPage * 256 + 255);
        }
    }
    return out;
}

// The lock entries are copied in record order. A null body, array or entry pointer gives an empty
// table rather than an error.
std::vector<PartialLockEntry> PartialLockTable(const _stBODYINFO* body) {
    std::vector<PartialLockEntry> out;
    if (body == nullptr || body->pPartialLockAry == nullptr ||
        body->pPartialLockAry->pPartialLock == nullptr) {
        return out;
    }
    for (DWORD i = 0; i < body->pPartialLockAry->dwCount; ++i) {
        const _stPARTIALLOCK& e = body->pPartialLockAry->pPartialLock[i];
        out.push_back({e.byAddrOffset, e.byBit, e.dwFirstPage, e.dwLastPage});
    }
    return out;
}

// Examples: 64 bytes without the switch show 32; 128 bytes show all 128; 16 bytes show 16.
std::size_t OptionShownLength(std::size_t imageLength, bool optSwitch) {
    if (optSwitch || imageLength == 128) {
        return imageLength;
    }
    return std::min<std::size_t>(imageLength, 32);
}

// Fields a content does not set keep their defaults: 4 address digits, 2 bytes per word, 8 words
// per row. An unknown content shows nothing, with length 0.
HexViewSettings ViewForContent(const HexViewInput& in) {
    HexViewSettings v;
    switch (in.content) {
    case kContentCode:
        if (in.bootloaderIc) {
            // The boot loader's size is capped at the image length, so the shown length cannot
            // wrap below zero. Example: 0x8000 bytes with 0x800 for the boot loader shows 0x7800
            // and hides 0x400 words.
            const std::size_t tail = std::min<std::size_t>(in.bootloaderBytes, in.imageLength);
            v.length = in.imageLength - tail;
            v.blSizeWords = static_cast<WORD>(tail / 2);
        } else {
            v.length = in.imageLength;
        }
        v.partialLock = in.hasLockRanges;
        break;
    case kContentOption:
        v.length = OptionShownLength(in.imageLength, in.optSwitch);
        v.ignorePoints = true;
        break;
    case kContentData:
        v.addressDigits = in.emulated ? 4 : 6;
        v.bytesPerWord = in.emulated ? 2 : 1;
        v.showAscii = v.asciiWhiteOnBlack = true;
        v.length = in.imageLength;
        break;
    case kContentVoice:
        v.addressDigits = 6;
        v.bytesPerWord = 1;
        v.showAscii = v.asciiWhiteOnBlack = true;
        v.length = in.imageLength;
        break;
    default:
        break;
    }
    return v;
}

bool HexBlue(DWORD swState) {
    return swState == 1 || swState == 2;
}

// With a null body hasIc stays false, so every IC-dependent box below comes out off.
CheckBoxInput CheckBoxInputFor(const _stBODYINFO* body, DWORD swState, bool v61File, bool emulated,
                               bool noCheckId) {
    CheckBoxInput in;
    in.swState = swState;
    in.v61File = v61File;
    in.emulated = emulated;
    in.noCheckId = noCheckId;
    if (body != nullptr) {
        in.hasIc = true;
        in.icName = body->szBody;
        in.bodyType = body->nBodyType;
        in.mxicFlash = body->bHasMXICFlash != 0;
        in.mtpCheckId = body->byMTPCheckID;
        in.hasVoiceMemory = body->nSizeOfVoice != 0;
        in.hasDataMemory = body->nSizeOfData != 0;
    }
    return in;
}

// Body types 2 and 3 count as MTP. ID checking needs a type-1 body without MXIC flash, or an MTP
// body with either low bit of mtpCheckId set, and never applies to QZ64V1 in any case. Example:
// type 3 with mtpCheckId 0x04 gets no ID check. Erase-before is offered for MTP or MXIC but not in
// state 2.
CheckBoxStates UpdateAutoEraseCheckIDRules(const CheckBoxInput& in) {
    CheckBoxStates s;
    const bool mtp = in.bodyType == 2 || in.bodyType == 3;
    s.autoUpload = in.hasIc && !in.v61File;
    s.checkId = in.hasIc && !in.noCheckId &&
                ((in.bodyType == 1 && !in.mxicFlash) || ((in.mtpCheckId & 0x03) != 0 && mtp)) &&
                !tessaro::EqualNoCase(in.icName, "QZ64V1");
    s.eraseBefore = in.hasIc && (mtp || in.mxicFlash) && in.swState != 2;
    s.eraseCaption =
        in.mxicFlash && in.bodyType == 1 ? "Erase Data Before Program" : "Auto Erase Before Program";
    // Voice without data memory on a non-MXIC IC is tested first, so it names the range before the
    // emulated EEPROM caption can.
    if (in.hasVoiceMemory && !in.hasDataMemory && !in.mxicFlash) {
        s.rangeAllCaption = "Code+Option+Voice";
    } else if (in.emulated) {
        s.rangeAllCaption = "Code+Option+Emulated EEPROM";
    } else {
        s.rangeAllCaption = "Code+Option+Data";
    }
    return s;
}

// A hidden name shows only the alias, even without a body. Otherwise the IC's own name comes
// first, with "voice" shown as "Voice Data", then each alternative that differs from it ignoring
// case; repeats among the alternatives stay.
std::vector<std::string> IcListEntries(const _stBODYINFO* body, const std::vector<std::string>& alternatives,
                                       bool nameHidden, const std::string& alias) {
    if (nameHidden) {
        return {alias};
    }
    std::vector<std::string> out;
    if (body == nullptr) {
        return out;
    }
    const std::string name = body->szBody;
    out.push_back(tessaro::EqualNoCase(name, "voice") ? "Voice Data" : name);
    for (const std::string& other : alternatives) {
        if (!tessaro::EqualNoCase(other, name)) {
            out.push_back(other);
        }
    }
    return out;
}

// Data or voice memory selects the whole range; otherwise option memory selects code and option,
// else code alone.
int ChecksumRangeButton(const _stBODYINFO* body) {
    if (body == nullptr) {
        return 0;
    }
    if (body->nSizeOfData != 0 || body->nSizeOfVoice != 0) {
        return IDC_RANGE_ALL;
    }
    return body->nSizeOfOpt != 0 ? IDC_RANGE_CODE_OPT : IDC_RANGE_CODE;
}

// Example: name "a.hex" and title "T" give "T  -  a.hex"; an empty name leaves the title alone.
std::string ChangeDlgText(const std::string& name, const std::string& title) {
    return name.empty() ? title : title + "  -  " + name;
}

namespace {

// A command entry carries no popup, and a popup entry carries command 0.
MenuState Cmd(UINT command, bool enabled) {
    return {{command, std::nullopt}, enabled};
}
MenuState Pop(Popup popup, bool enabled) {
    return {{0, popup}, enabled};
}

} // namespace

// The first five entries are listed in every state. When disconnected or still initialising, the
// writer-bound commands and three popups are disabled and the list ends, leaving the Security
// popup and DIP entry unlisted. When connected, upload also needs lockUpload to be exactly 0.
std::vector<MenuState> EnableMenuRules(const MenuSnapshot& s) {
    const bool file = s.ui.fileOpened;
    const bool locked = s.ui.Locked();
    std::vector<MenuState> out = {
        Cmd(ID_FILE_SAVE, !s.uploadBlFile && file),
        Cmd(ID_FILE_SAVE_AS, !s.uploadBlFile && file),
        Cmd(ID_FILE_EXPORT_HEX, file),
        Cmd(ID_TOOL_CODE_EDIT, file && !s.hideCode),
        Cmd(ID_TOOL_VARROWE, file),
    };
    const bool lockedChecksum = file && s.timeTableIndex != 5;
    if (!s.connected || s.writerInitialising) {
        for (UINT id :
             {ID_FILE_SELECT_IC, ID_FILE_OPEN_DOWNLOAD, ID_FILE_DOWNLOAD, ID_FILE_UPLOAD, ID_SETTING_PACKAGE,
              ID_SETTING_ID_CODE, ID_SETTING_LOCK_UPLOAD, ID_TOOL_LOCKED_CHECKSUM}) {
            out.push_back(Cmd(id, false));
        }
        for (Popup p : {Popup::DownloadSetting, Popup::Buzzer, Popup::Lcm}) {
            out.push_back(Pop(p, false));
        }
        return out;
    }
    out.push_back(Cmd(ID_TOOL_LOCKED_CHECKSUM, lockedChecksum));
    out.push_back(Cmd(ID_FILE_SELECT_IC, !s.ui.securityMode));
    out.push_back(Cmd(ID_FILE_OPEN_DOWNLOAD, true));
    out.push_back(Cmd(ID_FILE_DOWNLOAD, !locked && !s.warningColor && file));
    out.push_back(Cmd(ID_FILE_UPLOAD, !locked && s.lockUpload == 0));
    out.push_back(Pop(Popup::DownloadSetting, file));
    out.push_back(Cmd(ID_SETTING_ID_CODE, !s.type20or21 && file));
    const writer::ModelRow& model = writer::ModelOf(s.writerModel);
    if (!model.hasSettingMenus) {
        for (Popup p : {Popup::Buzzer, Popup::Security, Popup::Lcm}) {
            out.push_back(Pop(p, false));
        }
    } else {
        out.push_back(Pop(Popup::Security, true));
        out.push_back(Pop(Popup::Buzzer, !s.ui.securityMode && file));
        out.push_back(Pop(Popup::Lcm, file && !s.ui.securityMode));
    }
    // DIP is listed only to disable it; when a package can be chosen it is not listed at all.
    if (s.noSelPackage || !model.hasPackageMenu) {
        out.push_back(Cmd(ID_SETTING_PACKAGE, false));
        out.push_back(Cmd(ID_SETTING_DIP, false));
    } else {
        out.push_back(Cmd(ID_SETTING_PACKAGE, file));
    }
    // Type-8 files keep lock upload on (the caller ticks the entry and sets 255).
    out.push_back(Cmd(ID_SETTING_LOCK_UPLOAD, s.fileType == 8 ? false : file));
    return out;
}

// While the writer is accessed, every listed entry turns off, and otherwise each keeps its own
// condition. With setting menus, only Buzzer is listed, so Security is listed only when it is
// disabled.
std::vector<MenuState> AccessWriterMenuRules(const MenuSnapshot& s, bool accessing) {
    const bool free = !accessing;
    const bool locked = s.ui.Locked();
    std::vector<MenuState> out = {
        Cmd(ID_FILE_SELECT_IC, !s.ui.securityMode && free),
        Cmd(ID_FILE_OPEN, free),
        Cmd(ID_FILE_OPEN_DOWNLOAD, free),
        Cmd(ID_FILE_EXPORT_HEX, free),
        Cmd(ID_FILE_DOWNLOAD, !locked && free),
        Cmd(ID_FILE_UPLOAD, !locked && s.lockUpload == 0 && free),
        Cmd(ID_FILE_SAVE, !s.uploadBlFile && free),
        Cmd(ID_FILE_SAVE_AS, !s.uploadBlFile && free),
        Pop(Popup::DownloadSetting, free),
        Cmd(ID_SETTING_LOCK_UPLOAD, free),
        Cmd(ID_SETTING_ID_CODE, !s.type20or21 && free),
        Cmd(ID_TOOL_CODE_EDIT, !s.hideCode && free),
        Cmd(ID_TOOL_FW_UPDATE, free),
        Cmd(ID_TOOL_VARROWE, free),
        Cmd(ID_TOOL_LOCKED_CHECKSUM, free && s.timeTableIndex != 5),
    };
    if (s.hasNewEntries) {
        out.push_back(Cmd(ID_FILE_NEW_RFID_CMD, free));
        out.push_back(Cmd(ID_FILE_NEW_PTIMER_CMD, free));
    }
    // Every ID from the first to the fourth recent-file entry gets one, so those IDs must be
    // consecutive; the same holds for the language IDs below.
    for (UINT id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE4; ++id) {
        out.push_back(Cmd(id, free));
    }
    for (UINT id = ID_LANG_FIRST; id <= ID_LANG_LAST; ++id) {
        out.push_back(Cmd(id, free));
    }
    const writer::ModelRow& model = writer::ModelOf(s.writerModel);
    if (!model.hasSettingMenus) {
        for (Popup p : {Popup::Buzzer, Popup::Security, Popup::Lcm}) {
            out.push_back(Pop(p, false));
        }
    } else {
        out.push_back(Pop(Popup::Buzzer, !s.ui.securityMode && free));
    }
    if (s.noSelPackage || !model.hasPackageMenu) {
        out.push_back(Cmd(ID_SETTING_PACKAGE, false));
        out.push_back(Cmd(ID_SETTING_DIP, false));
    } else {
        out.push_back(Cmd(ID_SETTING_PACKAGE, free));
    }
    return out;
}

// Examples: "zh_TW.UTF-8" reduces to "zh_tw" and gives 950; "zh" gives 936; "de_DE" and "C" match
// no row and give 1252.
std::string CodePageForLocale(const std::string& locale) {
    // The language (and for Chinese the territory) before any encoding or modifier.
    std::string tag = locale.substr(0, locale.find_first_of(".@"));
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string language = tag.substr(0, tag.find('_'));
    struct Row {
        const char* tag;
        const char* codePage;
    };
    // Territory-specific rows first, then by language.
    static constexpr Row kTable[] = {
        {"zh_tw", "950"}, {"zh_hk", "950"}, {"zh_cn", "936"}, {"zh_sg", "936"}, {"zh", "936"},
        {"ja", "932"},    {"ko", "949"},    {"th", "874"},    {"vi", "1258"},   {"pl", "1250"},
        {"cs", "1250"},   {"sk", "1250"},   {"hu", "1250"},   {"sl", "1250"},   {"hr", "1250"},
        {"ro", "1250"},   {"sq", "1250"},   {"bs", "1250"},   {"ru", "1251"},   {"uk", "1251"},
        {"be", "1251"},   {"bg", "1251"},   {"sr", "1251"},   {"mk", "1251"},   {"el", "1253"},
        {"tr", "1254"},   {"he", "1255"},   {"ar", "1256"},   {"fa", "1256"},   {"et", "1257"},
        {"lv", "1257"},   {"lt", "1257"},
    };
    for (const Row& row : kTable) {
        if (tag == row.tag || language == row.tag) {
            return row.codePage;
        }
    }
    return "1252";
}

// An empty variable is skipped like an unset one. Example: with LC_ALL empty, LC_CTYPE unset and
// LANG "ru_RU.UTF-8", the result is 1251.
std::string SystemCodePage() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return CodePageForLocale(value);
        }
    }
    return "1252";
}

} // namespace mainui
