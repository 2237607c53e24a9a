// The main window's rules that need neither a window nor a writer: the package's
// socket code for the writer's decorated texts (read by common/DecoratedText.h),
// the flash-address map, the start-up choice of
// the language and reads of Config.ini, the enabling rules of the operation
// buttons as functions of a state snapshot, and the texts of the firmware label
// and the operation time.
#pragma once

#include "common/DecoratedText.h"
#include "platform/wintypes.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _stBODYINFO;

namespace mainui {

// ---- decorated writer texts ---------------------------------------------------

using quillon::AddressNote;
using quillon::CodeNote;
using quillon::DecoratedText;
using quillon::SplitDecoratedText;

// The socket code of the selected package in a package area (offset of the
// selected row at byte 3, its socket code one byte after that offset); nothing
// when the area is too short for either.
std::optional<WORD> PackageSocketCode(const BYTE* area, DWORD length);

// Maps an address of the writer's flash image to an IC memory and an address in
// it: 1 and the memory's name, or 0 with "Unknown" (the address left as given).
int TranslateRealFlashAddrToICROMAddr(DWORD& address, std::string& area, const _stBODYINFO* body,
                                      DWORD writerType);

// ---- start-up reads -------------------------------------------------------------

// The languages folder's "*.lang" files, sorted by name as the folder lists them.
std::vector<std::string> ListLanguageFiles(const std::filesystem::path& folder);
// The current language after start-up: the remembered one when its file is there; else the first file
// whose "ACP" equals the system's code page; else "English.lang" when present;
// else the first file. `acpOf` reads a file's "ACP".
std::string ChooseLanguage(const std::vector<std::string>& files, const std::string& current,
                           const std::string& systemAcp,
                           const std::function<std::string(const std::string&)>& acpOf);
// "Buzzer_Sound" of section "Setting" (default 2) when it lies in 0..3, else `current`.
int ReadBuzzerSound(const std::string& configIni, int current);
// "Security Mode" of section "Setting" (default "off"): 0 for "OFF" in any case,
// 1 for anything else; an empty value leaves `current`.
int ReadSecurityMode(const std::string& configIni, int current);
// Whether the Buzzer popup is kept by its Config.ini switch (default 1).
bool BuzzerMenuKept(const std::string& configIni);

// ---- button rules -----------------------------------------------------------------

// Why the writer no longer holds what the window shows (`m_dwSWState` 0): the image
// or a setting changed since the download, a download or a Read began and did not end
// well, or the writer was connected again (it may be another writer, or have restarted).
enum class WriterDataCause { Changed, DownloadBroken, Reconnected };

// What the enabling rules look at.
struct UiStateSnapshot {
    bool securityMode = false;
    bool engineeringMode = false; // m_bK770Mode
    DWORD swState = 0;            // m_dwSWState
    bool hasIc = false;
    DWORD bodyType = 0;
    bool hasMxicFlash = false;
    bool voiceIc = false;
    bool v61File = false;
    bool fileOpened = false;
    bool partialProgramming = false;
    bool hasCode = false;
    bool hasOption = false;
    bool hasDataOrVoice = false;
    bool specialAlgorithm = false;   // the IC's programming index is one of the special algorithm's
    bool bootloaderFunction = false; // m_stBtp.bEnable and the IC not in ISP mode
    bool connected = true;           // m_bIsConnect: read only for the reason of a refusal
    WriterDataCause cause = WriterDataCause::Changed;
    bool Locked() const { return securityMode && !engineeringMode; }
};

// The refusal of Program and Verify while the writer holds a download or a Read that
// did not end well.
inline constexpr const char* kDownloadBrokenText =
    "The writer holds no complete download of the file ! Please download it again.";

// The refusal of a command that needs the image of an opened file (or a chosen IC)
// while the window holds none.
inline constexpr const char* kNoFileText = "No file is loaded ! Please open a file and download it.";

// The operations that act on the image the window downloaded.
enum class ChipOp { Program, Verify };

// Why Program or Verify cannot run on the image the window shows, as the English text
// the list and the console show; nothing when it can. The buttons' enabling and the
// handlers (the window's click and the console's command alike) both ask this, so a
// command is refused exactly where the button is grey.
std::optional<std::string> ChipOpRefusal(const UiStateSnapshot& s, ChipOp op);

// Control id and whether it is enabled.
using ButtonStates = std::vector<std::pair<int, bool>>;

// The operation controls as EnableMenuAndOp sets them.
ButtonStates EnableMenuAndOpButtons(const UiStateSnapshot& s);
// The controls around a writer access: all off while accessing; afterwards by
// their own rules. Controls left unchanged are absent.
ButtonStates AccessWriterButtons(const UiStateSnapshot& s, bool accessing);

// ---- texts ------------------------------------------------------------------------------

// "F/W: <name> 012D" or, with a minor version, "F/W: <name> 012D_13".
std::string FirmwareLabel(const std::string& writerName, DWORD firmwareId, BYTE minorVersion);
// "<Operation Time:> 12.3s", the seconds formatted "%4.1lfs" (tessaro::OperationTimeText).
std::string ExecuteTimeText(const std::string& label, std::uint64_t elapsedMs);

} // namespace mainui
