// The writer models the host tells apart, as one table: each writer type with its
// name and what it can do, and from which firmware. Every question the host asks
// about the connected writer ("does it calibrate the LDO?") is answered here by a
// named rule over this table, so a model's abilities are written once.
//
// Two firmware numbers are used. The firmware id is the whole 16-bit `dwFwVer` the
// writer reports; the firmware number is its low 12 bits, the part that grows with
// each release of the Kestrane line and that most abilities are gated on. The gang
// writer numbers its firmware apart and has every gated ability.
#pragma once

#include "platform/wintypes.h"
#include "writer/protocol/WriterCodes.h"

#include <string_view>

namespace writer {

// The writer type: what the connection makes of the model code, and what the
// main window keeps in `dwWriterType` once it has judged the firmware.
enum WriterType : DWORD {
    WRITER_OSTREL = 0,
    WRITER_OSTREL_PLUS = 1,
    WRITER_OSTREL_FIRMWARE_TOO_NEW = 2, // an Ostrel whose firmware this program does not know
    WRITER_KESTRANE = 3,
    WRITER_KESTRANE_VARIANT = 4, // may report itself as a Kestrane after a reset
    WRITER_BROLT = 5,            // the gang writer; its firmware files begin "Tallow_"
    WRITER_FIRMWARE_UNFIT = 8,   // a model whose firmware does not fit
    WRITER_NONE = 9,             // no writer connected
};

// The purpose the writer's version answer names (`dwPurpose`).
enum WriterPurpose : DWORD {
    WRITER_PURPOSE_PROGRAMMING = 0x100,
    WRITER_PURPOSE_OTHER_USE = 0x200,
};

// The firmware type the writer's version answer names (`byFwType`).
enum WriterFirmwareType : BYTE {
    WRITER_FIRMWARE_SECURITY = 1,
};

// How a firmware id decides the type the main window keeps: ids in [from, to]
// fit, a lower id makes the type `below`, a higher one `above`. Inside the range
// the model's standard firmware id may be refused, or be the only one accepted.
enum class StandardId : BYTE { Ignored, Refused, Required };
struct FirmwareFit {
    WORD from = 0;
    WORD to = 0xFFFF;
    DWORD below = WRITER_FIRMWARE_UNFIT;
    DWORD above = WRITER_FIRMWARE_UNFIT;
    StandardId standard = StandardId::Ignored;
};

// The form of the display (LCD) data the model holds.
enum class LcdData : BYTE {
    None,
    WholeImage, // one image, read back after a "Z" and a 16-bit length
    Blocks,     // blocks led by their 16-bit length
};

struct ModelRow {
    DWORD type = WRITER_NONE;
    const char* name = "???";           // the display name of the firmware text and the About box
    const char* securityName = nullptr; // the name while it runs its security firmware
    const char* trimLdoName = nullptr;  // the name while it runs its LDO-trim firmware
    int connectModel = -1;              // the connection's model code that gives this type
    std::string_view standardFirmware;  // file prefix of its standard firmware, if any
    FirmwareFit fit{.from = 0, .to = 0xFFFF, .below = type, .above = type};

    // The main window works with it once its firmware fits, for some models only
    // when the firmware's purpose is programming.
    bool usable = false;
    bool needsProgrammingPurpose = false;
    // The poll asks its firmware state before it goes on.
    bool reportsFirmwareStatus = false;
    // Holds a 20-digit writer id in its information block.
    bool reportsWriterId = false;
    // Has every firmware-gated ability whatever its firmware number.
    bool hasEveryGatedAbility = false;
    // Numbers its firmware in classes (`BroltFirmwareClass`) that decide the
    // recent ICs and the RC count divider.
    bool classedFirmware = false;
    // Keeps the voice (flash) data inside its ROM image: no separate flash
    // transfer, and the converter fits the voice below the writer's flash end.
    bool voiceInRomImage = false;
    // Programs through package adapters: the download asks for the package and
    // sends the package (pin) area, and a console download must name a package.
    bool takesPackageArea = false;
    // A package named on the console picks one of the IC's packages.
    bool picksPackageByName = false;
    // Programs ICs with an ISP bootloader area (flash type 7).
    bool programsBootloaderIcs = false;
    // Reads a locked IC's checksum and the identification code.
    bool readsLockedChecksum = true;
    // Its firmware lacks the locked-checksum read: Program, Download and Upload
    // tell the user so before they start.
    bool noticesMissingLockedRead = false;
    bool hasBuzzerSetting = true;
    // The Buzzer, Security and LCM menus and the package commands apply to it.
    bool hasSettingMenus = true;
    bool hasPackageMenu = true;
    bool calibratesTemperature = true;
    // Programs a system-in-package IC's slave chip.
    bool programsSlaveChips = true;
    // Runs the Auto sequence the smart-programming dialog sent it.
    bool runsSmartAuto = true;
    // Has its firmware updated by the outside updater program, not the dialog.
    bool updatedOutside = false;
    // Counts its RC calibration against the 48 MHz reference clock.
    bool countsRcAtReference = false;
    // Runs ICs whose description sets bit 6 of "FunMap1".
    bool runsFunMap1Ics = true;
    // Powers on ICs whose power-on index needs a Kestrane.
    bool powersKestraneOnlyIcs = true;
    // Runs ICs that need a recent writer ("BodyPropertyFlag" bit 1), from
    // firmware number `recentIcsFrom` or by the gang writer's firmware class.
    bool runsRecentIcs = true;
    WORD recentIcsFrom = 0;
    // Divides the RC count itself ("RCOUNTDIVIDER").
    bool dividesRcCount = false;
    // Option-area fix-ups of the ROM image: the end mark 0x1A at byte 63 is
    // wiped; the identify block (bits 8..13 of words 20..29) is always cleared,
    // or kept by a writer that reads it (a classed firmware only in class 1).
    bool wipesOptionEndMark = false;
    bool clearsIdentifyBlock = false;
    bool keepsIdentifyBlock = false;
    // Takes the encrypted-area block, with its standard firmware from number
    // `kFwEncryptedAreas` on.
    bool takesEncryptedAreas = false;
    // Opens encrypted programming files with firmware ids in this range.
    WORD apfFirmwareFrom = 1;
    WORD apfFirmwareTo = 0;
    // Changes the IC protection from firmware id `icProtectionFrom` on.
    bool changesIcProtection = true;
    WORD icProtectionFrom = 0;
    // Holds an RC calibration area from firmware id `rcAreaFrom` on.
    WORD rcAreaFrom = 0;
    // Below this firmware id it takes only small user-data blocks; up to it, it
    // keeps no smart programme for the dialog to load again (0: no such limit).
    WORD userDataFirmware = 0;
    BYTE userDataGroups = 1;                      // groups of the user-data block
    const char* completeText = "Complete and ok"; // sent when an operation ends well
    LcdData lcd = LcdData::None;
};

// ---- thresholds of the firmware number (the low 12 bits of the id) ----
// The writer counts as newer: the Trim-LDO record and the clone request.
inline constexpr WORD kFwNewerWriter = 0x10D;
// Runs the LDO calibration before it programs. The newer writer's firmware takes
// the Trim-LDO record (>= kFwNewerWriter), but only the release after it runs the
// calibration on it: the two rules differ by design, `>=` for the record and `>`
// for the calibration.
inline constexpr WORD kFwCalibratesLdo = kFwNewerWriter + 1;
// Uploads a locked IC's checksum block instead of reading the image back.
inline constexpr WORD kFwChecksumUpload = 0x10E;
// Programs at 3 V through the package adapters.
inline constexpr WORD kFwSelects3V = 0x10F;
// A Kestrane with its standard firmware takes the encrypted-area block.
inline constexpr WORD kFwEncryptedAreas = 0x108;
// A Kestrane runs ICs that need a recent writer.
inline constexpr WORD kFwRecentIcs = 0x108;

// ---- thresholds of the whole firmware id ----
// Takes every kind of user-specified data and block size.
inline constexpr WORD kFwIdEveryUserData = 0x10D;
// The Ostrel plus up to this id runs only some ICs, up to `kFwIdOstrelPlusBasic`
// only body-type-1 ICs with a plain power-on.
inline constexpr WORD kFwIdOstrelPlusEarly = 9;
inline constexpr WORD kFwIdOstrelPlusBasic = 1;
// The Kestrane's LCD data version can be read from this id on.
inline constexpr WORD kFwIdReadsLcdVersion = 0x60;
// The Kestrane's standard firmware above this number needs LCD data newer than
// `kOldestLcdDataForNewFirmware`.
inline constexpr WORD kFwNeedsNewLcd = 0x119;
inline constexpr WORD kOldestLcdDataForNewFirmware = 0x1A;
// A writer with flash ROM 'J' takes no firmware older than this.
inline constexpr WORD kFwOldestForFlashJ = 0x10B;

// The Ostrel's flash ends here: the converter fits its voice below.
inline constexpr DWORD kOstrelFlashEnd = 0x200000;

inline constexpr ModelRow kWriterModels[] = {
    {.type = WRITER_OSTREL,
     .name = "Ostrel",
     .connectModel = WRITER_MODEL_TYPE0,
     .fit = {.from = 0x0A00,
             .to = 0x8FFF,
             .below = WRITER_FIRMWARE_UNFIT,
             .above = WRITER_OSTREL_FIRMWARE_TOO_NEW},
     .usable = true,
     .voiceInRomImage = true,
     .readsLockedChecksum = false,
     .runsFunMap1Ics = false,
     .powersKestraneOnlyIcs = false,
     .runsRecentIcs = false,
     .wipesOptionEndMark = true,
     .changesIcProtection = false,
     .rcAreaFrom = 0xA07,
     .userDataFirmware = 0x6805},
    {.type = WRITER_OSTREL_PLUS,
     .name = "Ostrel plus",
     .connectModel = WRITER_MODEL_8007,
     .fit = {.from = 0, .to = 0xBFFF, .below = WRITER_OSTREL_PLUS, .above = WRITER_FIRMWARE_UNFIT},
     .usable = true,
     .reportsFirmwareStatus = true,
     .readsLockedChecksum = false,
     .noticesMissingLockedRead = true,
     .hasBuzzerSetting = false,
     .countsRcAtReference = true,
     .runsRecentIcs = false,
     .wipesOptionEndMark = true,
     .clearsIdentifyBlock = true,
     .icProtectionFrom = 0x0E,
     .lcd = LcdData::WholeImage},
    {.type = WRITER_OSTREL_FIRMWARE_TOO_NEW},
    {.type = WRITER_KESTRANE,
     .name = "Kestrane",
     .securityName = "KestraneSC",
     .trimLdoName = "KestraneTrimLDO",
     .connectModel = WRITER_MODEL_8009,
     .standardFirmware = "Kestrane_",
     .fit = {.from = 0x0200,
             .to = 0xBFFF,
             .below = WRITER_KESTRANE,
             .above = WRITER_KESTRANE,
             .standard = StandardId::Refused},
     .usable = true,
     .needsProgrammingPurpose = true,
     .reportsFirmwareStatus = true,
     .reportsWriterId = true,
     .takesPackageArea = true,
     .picksPackageByName = true,
     .programsBootloaderIcs = true,
     .countsRcAtReference = true,
     .recentIcsFrom = kFwRecentIcs,
     .dividesRcCount = true,
     .keepsIdentifyBlock = true,
     .takesEncryptedAreas = true,
     .apfFirmwareFrom = 0x990,
     .apfFirmwareTo = 0x99F,
     .icProtectionFrom = 0x106,
     .lcd = LcdData::Blocks},
    {.type = WRITER_KESTRANE_VARIANT, .connectModel = WRITER_MODEL_8023},
    {.type = WRITER_BROLT,
     .name = "Brolt",
     .connectModel = WRITER_MODEL_8043,
     .standardFirmware = "Tallow_",
     .fit = {.from = 1, .to = 0xCFFF, .standard = StandardId::Required},
     .usable = true,
     .reportsFirmwareStatus = true,
     .reportsWriterId = true,
     .hasEveryGatedAbility = true,
     .classedFirmware = true,
     .picksPackageByName = true,
     .programsBootloaderIcs = true,
     .hasSettingMenus = false,
     .hasPackageMenu = false,
     .calibratesTemperature = false,
     .programsSlaveChips = false,
     .runsSmartAuto = false,
     .updatedOutside = true,
     .countsRcAtReference = true,
     .dividesRcCount = true,
     .keepsIdentifyBlock = true,
     .userDataGroups = 4,
     .completeText = "Complete"},
    {.type = WRITER_FIRMWARE_UNFIT},
    {.type = WRITER_NONE},
};

// The row of a writer type; a type of no row reads as a model with no abilities
// beyond the common ones, named "???".
inline constexpr ModelRow kUnknownModel{};
constexpr const ModelRow& ModelOf(DWORD type) {
    for (const ModelRow& m : kWriterModels) {
        if (m.type == type) {
            return m;
        }
    }
    return kUnknownModel;
}

// The writer type of the connection's model code; WRITER_NONE for any other code.
constexpr DWORD TypeOfConnectModel(int model) {
    for (const ModelRow& m : kWriterModels) {
        if (m.connectModel >= 0 && m.connectModel == model) {
            return m.type;
        }
    }
    return WRITER_NONE;
}

constexpr DWORD FirmwareNumber(DWORD fwVer) {
    return fwVer & 0xFFF;
}

// The type the main window keeps for a writer of `type` running firmware id
// `firmware`; `standardId` is the id of the model's standard firmware.
constexpr DWORD TypeForFirmware(DWORD type, WORD firmware, DWORD standardId) {
    const ModelRow& m = ModelOf(type);
    if (&m == &kUnknownModel) {
        return type;
    }
    if (firmware < m.fit.from) {
        return m.fit.below;
    }
    if (firmware > m.fit.to) {
        return m.fit.above;
    }
    if (m.fit.standard == StandardId::Refused && firmware == standardId) {
        return WRITER_FIRMWARE_UNFIT;
    }
    if (m.fit.standard == StandardId::Required && firmware != standardId) {
        return WRITER_FIRMWARE_UNFIT;
    }
    return type;
}

// Whether the model runs nothing but its standard firmware.
constexpr bool NeedsStandardFirmware(DWORD type) {
    return ModelOf(type).fit.standard == StandardId::Required;
}

// The display name of a writer of this type running firmware of this type and purpose.
constexpr const char* WriterName(DWORD type, BYTE firmwareType, DWORD purpose, bool trimLdoFirmware) {
    const ModelRow& m = ModelOf(type);
    if (m.needsProgrammingPurpose && purpose != WRITER_PURPOSE_PROGRAMMING) {
        return kUnknownModel.name;
    }
    if (m.securityName != nullptr && firmwareType == WRITER_FIRMWARE_SECURITY) {
        return m.securityName;
    }
    if (m.trimLdoName != nullptr && trimLdoFirmware) {
        return m.trimLdoName;
    }
    return m.name;
}

// Whether the main window works with a writer of this type and firmware purpose.
constexpr bool IsUsableWriter(DWORD type, DWORD purpose) {
    const ModelRow& m = ModelOf(type);
    return m.usable && (!m.needsProgrammingPurpose || purpose == WRITER_PURPOSE_PROGRAMMING);
}

// The gang writer's firmware class, from its whole firmware id: 1 for
// 1..0xDFFF, 2 for 0xE000..0xEFFF, 0 for any other id.
constexpr int BroltFirmwareClass(DWORD fwVer) {
    if (fwVer >= 1 && fwVer <= 0xDFFF) {
        return 1;
    }
    if (fwVer >= 0xE000 && fwVer <= 0xEFFF) {
        return 2;
    }
    return 0;
}

// 1 when the voice travels inside the ROM image: the flag of the whole transfers
// and of the device-data transfers that no separate flash data follows.
constexpr int VoiceInRomFlag(DWORD type) {
    return ModelOf(type).voiceInRomImage ? 1 : 0;
}

// An ability gated on the firmware number.
constexpr bool HasGatedAbility(DWORD type, DWORD fwVer, WORD firstNumber) {
    return ModelOf(type).hasEveryGatedAbility || FirmwareNumber(fwVer) >= firstNumber;
}

// The writer counts as newer: it takes the Trim-LDO record and the clone request.
constexpr bool IsNewerWriter(DWORD type, DWORD fwVer) {
    return HasGatedAbility(type, fwVer, kFwNewerWriter);
}
constexpr bool HasLdoRecord(DWORD type, DWORD fwVer) {
    return IsNewerWriter(type, fwVer);
}
constexpr bool ClonesMcuRom(DWORD type, DWORD fwVer) {
    return IsNewerWriter(type, fwVer);
}
constexpr bool CalibratesLdo(DWORD type, DWORD fwVer) {
    return HasGatedAbility(type, fwVer, kFwCalibratesLdo);
}
constexpr bool UploadsLockedChecksum(DWORD type, DWORD fwVer) {
    return HasGatedAbility(type, fwVer, kFwChecksumUpload);
}
constexpr bool Selects3V(DWORD type, DWORD fwVer) {
    return HasGatedAbility(type, fwVer, kFwSelects3V);
}

// Whether the encrypted-area block goes to the writer; `standardId` is the id
// of the model's standard firmware.
constexpr bool TakesEncryptedAreas(DWORD type, DWORD fwVer, DWORD standardId) {
    const ModelRow& m = ModelOf(type);
    return m.hasEveryGatedAbility ||
           (m.takesEncryptedAreas && FirmwareNumber(fwVer) >= kFwEncryptedAreas && fwVer == standardId);
}

// Whether the writer runs an IC that needs a recent writer.
enum class RecentIcSupport { Yes, FirmwareTooOld, No };
constexpr RecentIcSupport RunsRecentIcs(DWORD type, DWORD fwVer) {
    const ModelRow& m = ModelOf(type);
    if (!m.runsRecentIcs) {
        return RecentIcSupport::No;
    }
    const bool fits =
        m.classedFirmware ? BroltFirmwareClass(fwVer) != 0 : FirmwareNumber(fwVer) >= m.recentIcsFrom;
    return fits ? RecentIcSupport::Yes : RecentIcSupport::FirmwareTooOld;
}

// A classed firmware has the Kestrane line's abilities only in class 1.
constexpr bool InKestraneLine(const ModelRow& m, DWORD fwVer) {
    return !m.classedFirmware || BroltFirmwareClass(fwVer) == 1;
}
// Whether the writer divides the RC count itself.
constexpr bool DividesRcCount(DWORD type, DWORD fwVer) {
    const ModelRow& m = ModelOf(type);
    return m.dividesRcCount && InKestraneLine(m, fwVer);
}
// Whether the ROM image keeps the option area's identify block.
constexpr bool KeepsIdentifyBlock(DWORD type, DWORD fwVer) {
    const ModelRow& m = ModelOf(type);
    return m.keepsIdentifyBlock && InKestraneLine(m, fwVer);
}

constexpr bool OpensEncryptedFiles(DWORD type, DWORD fwVer) {
    const ModelRow& m = ModelOf(type);
    return fwVer >= m.apfFirmwareFrom && fwVer <= m.apfFirmwareTo;
}

constexpr bool ChangesIcProtection(DWORD type, DWORD fwVer) {
    const ModelRow& m = ModelOf(type);
    return m.changesIcProtection && fwVer >= m.icProtectionFrom;
}

constexpr bool HasRcArea(DWORD type, DWORD fwVer) {
    return fwVer >= ModelOf(type).rcAreaFrom;
}

// Takes only small user-data blocks without "N-1" counters.
constexpr bool LimitsUserData(DWORD type, DWORD fwVer) {
    return fwVer < ModelOf(type).userDataFirmware;
}
// Keeps the smart programme it was sent, so the dialog loads it again.
constexpr bool KeepsSmartProgramme(DWORD type, DWORD fwVer) {
    const WORD limit = ModelOf(type).userDataFirmware;
    return limit == 0 || fwVer > limit;
}
constexpr bool TakesEveryUserData(DWORD type, DWORD fwVer) {
    return ModelOf(type).hasEveryGatedAbility || fwVer >= kFwIdEveryUserData;
}

} // namespace writer
