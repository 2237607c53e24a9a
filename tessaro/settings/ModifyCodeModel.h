// The rules of the "Code Edit" dialog without a window: which area tabs a copy of
// the loaded image offers, in which order and under which captions, and how the
// shared hex editor is set up for each (bytes per word, address digits, the length
// shown, the word cap of narrow program words, the boot-loader offset, the
// partial-lock ranges and whether the data are shown encoded).
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct _stBODYINFO;
struct _stISPDATA;

namespace codeedit {

enum TabKind : DWORD { kTabEnd = 0, kTabCode = 1, kTabOption = 2, kTabData = 3, kTabVoice = 4 };

// What the dialog is given: the copy's area lengths (0: no such buffer), the
// internal-function switches and what it asks of the main window.
struct CodeEditInput {
    const _stBODYINFO* ic = nullptr;
    std::size_t lenCode = 0;
    std::size_t lenOption = 0;
    std::size_t lenData = 0;
    std::size_t lenVoice = 0;
    int showOptionTab = 0;         // "To Modify Option?" is "Yes"
    int optSwitch = 0;             // "Option Range Display Switch" is "Full Range"
    int emulated = 0;              // the data area is an emulated EEPROM
    int encodedFile = 0;           // the main window's encoded-file flag
    int flashType7 = 0;            // the main window's boot-loader test
    int bISP = 0;                  // the main window's ISP data are in use
    WORD wBLSize = 0;              // boot-loader bytes of those ISP data
    BYTE btpType = 0;              // boot-loader type of the main window's BTP data
    std::span<const BYTE> lockMap; // the shared record's partial-lock map
    std::span<const BYTE> option;  // the copy's option image, whose lock bits say what the chip locks
};

// A partial-lock range in words, both ends inclusive.
struct LockRange {
    unsigned first = 0;
    unsigned last = 0;
    bool operator==(const LockRange&) const = default;
};

struct TabSettings {
    TabKind kind = kTabEnd;
    int bytesPerWord = 1;
    int addressDigits = 6;
    int wordsPerRow = 8;
    bool showAddress = true;
    bool showAscii = false;
    std::size_t length = 0;        // bytes of the area shown, never more than the buffer holds
    bool fixedFont = false;        // the editor's fixed-width font
    bool blackOnWhiteText = false; // the text column's colours
    bool encoded = false;
    std::uint16_t maskMax = 0xFFFF;
    std::string warning; // static 1484
    std::uint16_t blWords = 0;
    std::vector<LockRange> lockRanges;
};

// The tab kinds in tab order (m_nHexContent without its ending 0).
std::vector<TabKind> TabList(const CodeEditInput& in);
// A tab's English caption.
std::string TabCaption(TabKind kind, const CodeEditInput& in);
// The editor's set-up for a tab. `translateFormat` gives the translated warning
// format (its conversions checked by the caller's translation); empty: English.
TabSettings SetupFor(TabKind kind, const CodeEditInput& in,
                     const std::function<std::string(const std::string&)>& translateFormat = {});
inline constexpr char kTextWidthWarning[] =
    "Warning: Current IC storage cell is %dbits, the largest data cannot be more than %X!";
// The boot-loader bytes the code tab leaves out and offsets the lock test by.
DWORD BootLoaderBytes(const CodeEditInput& in);
// Partial-lock ranges the chip will lock: groups of the IC that the writer's map
// marks and whose lock bit the option image sets.
std::vector<LockRange> PartialLockRanges(const _stBODYINFO& ic, std::span<const BYTE> lockMap,
                                         std::span<const BYTE> option);

} // namespace codeedit
