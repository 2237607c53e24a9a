// The writer firmware tables: which firmware identifier belongs to an IC or to a
// writer, which file in the WriterFW folder holds that firmware, whether the file
// is there, and whether a writer must be updated. Pure look-ups over two constant
// tables and the folder's listing; no state but the newest-file switch.
//
// Identifiers: the new firmware identifier (NFW) is what a writer reports and what
// names the file; the old identifier (OFW) is what a device description asks for
// (or an older name of the same firmware). Minor versions are 8 bits.
#pragma once

#include "platform/wintypes.h"

#include <atomic>
#include <filesystem>
#include <span>
#include <string_view>

// One table row.
struct stFWMap {
    DWORD dwOldFW;
    DWORD dwNewFW;
    BYTE byMinFW;             // minor version the row requires
    BOOL bCustomed;           // 1 customised firmware, 0 the model's standard firmware
    std::string_view sOldPre; // file-name prefix of the writer model
};

// What the user is told when the writer's firmware is too old for the IC.
inline constexpr const char* kFwTooOld =
    "Not support this IC for this F/W version. #nPlease update F/W and try later";

// Results of CheckFWFile.
enum : int { NO_SUPPORT = 0, YES_SUPPORT = 1, NO_FILE = 2, YES_FILE = 3 };

class CFWManage {
public:
    // The firmware table, searched first to last.
    static std::span<const stFWMap> FWMap();
    // Standard firmware (dwOldFW) -> its security-mode firmware (dwNewFW).
    static std::span<const stFWMap> SecurityFWMap();

    // The first row with dwNewFW == nfw sets ofw and answers 1; else 0, ofw unchanged.
    static int GetOFWFromNFW(DWORD& ofw, DWORD nfw);
    // The first row with dwOldFW == ofw and that prefix (without case) sets nfw and
    // answers 1; else nfw = ofw and 0.
    static int GetNFWFromOFW(DWORD ofw, DWORD& nfw, std::string_view prefix);
    // byMinFW of the first firmware row with that NFW, else of the first security
    // row, else 0.
    static BYTE GetMinVer(DWORD nfw);
    // The model's standard (not customised) firmware for a prefix; 0 when none.
    static DWORD GetStandardFW(std::string_view prefix);
    // The security-mode firmware for an IC's firmware (0: the IC asks for none in
    // particular); 0 when that firmware has no security form.
    static DWORD GetSecurityFW(DWORD ofw);

    // The firmware the writer should run for an IC (its dwCustomizedFWVersion, 0
    // for none): in security mode its security form; for a customised firmware the
    // paired new number, looked up under "Kestrane_" and then "KestraneTrimLDO_";
    // else the standard firmware. `customized` 0 only for the standard firmware;
    // `trimLdo` when the LDO-trim table paired it.
    struct Wanted {
        DWORD nfw = 0;
        int customized = 0;
        bool trimLdo = false;
    };
    static Wanted WantedFW(DWORD icFw, bool securityMode);

    // The firmware file of nfw in dir and its minor version. bNewest 0: the name the
    // table gives. Otherwise the file "Kestrane_<nfw>_<ver>.hex" with the highest
    // version above 0; when none qualifies, ver is 0 and the path ends in an empty
    // file name (dir / "").
    static std::filesystem::path GetFullPath(const std::filesystem::path& dir, WORD nfw, int bNewest,
                                             BYTE& ver);
    // NO_SUPPORT for an identifier without firmware files, else YES_FILE when the
    // file GetFullPath names is an existing regular file and NO_FILE otherwise. That
    // file goes to `file` when given (left alone for NO_SUPPORT).
    static int CheckFWFile(const std::filesystem::path& dir, WORD nfw, int bCustomized, BYTE& ver,
                           std::filesystem::path* file = nullptr);
    // 1 when a writer running writerFW at writerMinVer must be updated to nfw.
    static int CheckUpdate(const std::filesystem::path& dir, DWORD writerFW, BYTE writerMinVer, DWORD nfw);

    // Newest-file mode: set once at start-up when the driver file marks itself
    // unrestricted; firmware of identifiers 0xE... and 0xF... is then taken from
    // the newest file present rather than the table's minor version.
    static inline std::atomic<int> m_GetMaxVer{0};
};
