// The main window's refresh rules that the view applies: memory tabs and hex-view
// settings, partial-lock ranges, check boxes and captions, the IC list, the
// checksum range, the caption, the menu's enabling, and the system code page.
// All are functions of a state snapshot; none touches a widget.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainRules.h"
#include "writer/protocol/WriterModels.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct _stBODYINFO;

namespace mainui {

// ---- tabs and the hex view ------------------------------------------------------

enum HexContent : DWORD {
    kContentNone = 0,
    kContentCode = 1,
    kContentOption = 2,
    kContentData = 3,
    kContentVoice = 4
};

// m_nHexContent: the contents in tab order, ended by 0 (six slots).
std::vector<DWORD> HexContents(bool hasCode, bool hasOption, bool hasData, bool hasVoice);
// The English captions of the tabs.
std::vector<std::string> TabCaptions(std::span<const DWORD> contents, bool emulated, bool mxicFlash);

// One partial-lock range in bytes, inclusive.
using LockRange = std::pair<DWORD, DWORD>;
// The ranges whose lock bit is set in the option image (16-bit words). A lock
// entry naming a word past the image is skipped.
struct PartialLockEntry {
    DWORD word;
    DWORD bit;
    DWORD firstPage;
    DWORD lastPage;
};
std::vector<LockRange> GetPLDefinition(std::span<const PartialLockEntry> table, std::span<const BYTE> option);
// The lock table of a device record.
std::vector<PartialLockEntry> PartialLockTable(const _stBODYINFO* body);

// What the hex editor shows for one tab.
struct HexViewSettings {
    int addressDigits = 4;
    int bytesPerWord = 2;
    int wordsPerRow = 8;
    bool showAscii = false;
    bool asciiWhiteOnBlack = false;
    std::size_t length = 0; // bytes of the image shown
    WORD blSizeWords = 0;   // the boot loader's tail, hidden
    bool partialLock = false;
    bool ignorePoints = false;
};
struct HexViewInput {
    DWORD content = kContentNone;
    std::size_t imageLength = 0;
    bool emulated = false;
    bool optSwitch = false;    // m_OptSwitch: the whole option image
    bool bootloaderIc = false; // CheckFlashType7 gives 2
    WORD bootloaderBytes = 0;  // the size taken off the code image
    bool hasLockRanges = false;
};
HexViewSettings ViewForContent(const HexViewInput& in);
// The option bytes shown: the whole image with the switch, 128 for a 128-byte
// image, else 32 - never more than the image holds.
std::size_t OptionShownLength(std::size_t imageLength, bool optSwitch);
// The hex digits' colours: white on blue in states 1 and 2, white on red otherwise.
bool HexBlue(DWORD swState);

// ---- check boxes, captions, lists -------------------------------------------------

struct CheckBoxInput {
    bool hasIc = false;
    std::string icName;
    DWORD bodyType = 0;
    bool mxicFlash = false;
    BYTE mtpCheckId = 0;
    bool noCheckId = false; // m_nNoCheckID
    bool v61File = false;
    DWORD swState = 0;
    bool emulated = false;
    bool hasVoiceMemory = false; // the IC's
    bool hasDataMemory = false;
};
struct CheckBoxStates {
    bool autoUpload = false;     // 1276
    bool checkId = false;        // 1008
    bool eraseBefore = false;    // 1269
    std::string eraseCaption;    // English key of 1269
    std::string rangeAllCaption; // English key of 1203
};
CheckBoxStates UpdateAutoEraseCheckIDRules(const CheckBoxInput& in);
CheckBoxInput CheckBoxInputFor(const _stBODYINFO* body, DWORD swState, bool v61File, bool emulated,
                               bool noCheckId);

// The IC list's entries and the selected one.
// `alternatives`: the names in the IC's driver-change entries.
std::vector<std::string> IcListEntries(const _stBODYINFO* body, const std::vector<std::string>& alternatives,
                                       bool nameHidden, const std::string& alias);
// The checksum range button to check (1201..1203), 0 for none.
int ChecksumRangeButton(const _stBODYINFO* body);
// The window's caption.
std::string ChangeDlgText(const std::string& name, const std::string& title);

// ---- menus -------------------------------------------------------------------------

// A menu entry addressed by command or by popup.
struct MenuTarget {
    UINT command = 0;
    std::optional<Popup> popup;
    bool operator==(const MenuTarget&) const = default;
};
struct MenuState {
    MenuTarget target;
    bool enabled;
};
struct MenuSnapshot {
    UiStateSnapshot ui;
    bool connected = false; // m_bIsConnect
    bool writerInitialising = false;
    bool warningColor = false; // m_bWarningColor
    BYTE lockUpload = 0xFF;    // m_byLockUpload
    bool uploadBlFile = false; // m_UploadBLFile
    bool hideCode = false;
    int timeTableIndex = 0;
    bool type20or21 = false;
    DWORD writerModel = writer::WRITER_NONE;
    bool noSelPackage = false;
    BYTE fileType = 0;
    bool hasNewEntries = false; // the driver has RFID or P-Timer ICs
};
// The menu part of EnableMenuAndOp.
std::vector<MenuState> EnableMenuRules(const MenuSnapshot& s);
// UpdateMenuWhenAccessWriter.
std::vector<MenuState> AccessWriterMenuRules(const MenuSnapshot& s, bool accessing);

// ---- language ---------------------------------------------------------------------

// The system's ANSI code page from the locale (LC_ALL, LC_CTYPE, LANG in that
// order; the first that is set and not empty); "1252" when unknown.
std::string CodePageForLocale(const std::string& locale);
std::string SystemCodePage();

} // namespace mainui
