// The converter's one process-wide state and the logic behind its exports. Tests
// build their own instance and point it at a folder of their own drivers.
#pragma once

#include "cfgcodec/DecodedIni.h"
#include "lathom/AreaInfo.h"
#include "platform/wintypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lathom {

enum DriverKind { kDriverMcu = 0, kDriverOtherChip = 1 };

struct LoadedDriver {
    std::string bodyLine;
    std::string secondLine; // "" when the IC has no second body
    cfgcodec::DecodedIni ini;
};

// What the RC trim parsers and computations note for the messages to the user.
struct RcMessageState {
    BYTE hircKind = 0; // shared by the HIRC and LIRC messages
    BYTE mircKind = 0;
    int hircCode = 0; // shared by the HIRC and LIRC messages
    int mircCode = 0;
    float hircFreq = 0, lircFreq = 0, mircFreq = 0;
    int hircMHz = 0, lircMHz = 0, mircMHz = 0;
    int trimType = 0; // bit 0 HIRC, bit 1 LIRC, bit 2 MIRC
};

// GetParamInfo's mode 0 reads the setting's name as a zero-terminated text within
// this many bytes: the size of the name buffer every caller hands in.
inline constexpr std::size_t kParamNameBuffer = 100;

class CLathomApp {
public:
    // Records the host folder (the program folder); always succeeds.
    bool InitInstance();
    void SetHostFolder(std::filesystem::path folder) { m_hostFolder = std::move(folder); }
    const std::filesystem::path& HostFolder() const { return m_hostFolder; }

    // ---- the exports ----
    int InitialAreaInfo(const char* icName, ULONG areaMask, int showErrors, int multiIC,
                        const char* otherChipName);
    int GetAreaData(BYTE** ddf, ULONG* ddfLen, BYTE** rc, ULONG* rcLen, BYTE** asic, ULONG* asicLen,
                    ULONG packIndex, const WORD* optionData, ULONG optionSize, int progMode, ULONG writerType,
                    int showErrors, int noWriterType, int convertToDIP);
    static void ReleaseAreaData(BYTE** ddf, BYTE** rc, BYTE** asic);
    int GetParamInfo(char* name, ULONG nameSize, ULONG* value, int* index, int mode) const;
    int ModifyInfo(std::string keyValue, int area);
    ULONG MakeROMRangedFormat(BYTE romType, int enable, BYTE* buf, WORD bufLen) const;
    ULONG ParseROMRangedFormat(BYTE count, BYTE* romType, BYTE* buf, WORD bufLen) const;
    int DebugEformatINI();
    BYTE GetROMIndex(BYTE romType) const;
    BYTE GetROMType(BYTE slot) const;
    int GetIRCMessage(BYTE* kind, float* frequency, int* isMHz) const;
    int GetLIRCMessage(BYTE* kind, float* frequency, int* isMHz) const;
    int GetMIRCMessage(BYTE* kind, float* frequency, int* isMHz) const;
    BYTE GetTrimType(BYTE* type) const;
    int ModifyINIValue(BYTE code, ULONG value, ULONG chip);
    int GetDdfRCData(ULONG selector, void* out, ULONG outSize) const;
    int GetEEADDClk(const std::string& fieldName, void* out) const;
    int GetTrimData(const WORD* optionWords, ULONG byteCount, BYTE** out, ULONG* outLen) const;
    static void ReleaseTrimData(BYTE** out);
    int NeedtoTrim(int trimKind, const WORD* optionWords, ULONG byteCount, int* needed) const;

    // ---- internals, reachable for tests ----
    CAreaInfo& Area() { return m_area; }
    const CAreaInfo& Area() const { return m_area; }
    bool StoreValid() const { return m_storeValid; }
    const RcMessageState& RcMessages() const { return m_rc; }
    RcMessageState& RcMessages() { return m_rc; }
    int DriverVersion() const { return m_driverVersion; }
    std::pair<WORD, WORD> RToleranceAdjust() const { return {m_rTolLow, m_rTolHigh}; }

    // Driver choice and loading.
    std::filesystem::path GetNewestDriver(DriverKind kind) const;
    int LoadDriver(const std::string& icName, LoadedDriver& out);
    static bool FindBodyLine(std::string_view icName, std::string_view section, std::string_view prefix,
                             std::string& line, const std::filesystem::path& ini);
    bool ReadRToleranceAdjust(std::string_view icName, DWORD& value) const;

    // Description parsing into one chip.
    // slaveSelected: the main application has marked a system-in-package slave in
    // "~SIP_COM", so the body chip's packages are the slave's, read from the SIP file.
    int ParseBody(const std::string& bodyLine, const std::filesystem::path& ini, ULONG areaMask,
                  unsigned chip, int multiIC, const std::string& deviceName, bool slaveSelected);
    // dataBlank: the data area's blank value, which the description carries for the writer.
    int ParseDataTypes(const std::array<std::uint32_t, 4>& addr, const std::array<std::uint32_t, 4>& size,
                       unsigned bodyType, std::uint32_t eeDataKey, std::uint32_t addrShift,
                       std::uint8_t dataBlank, unsigned chip);
    int ParseLockMap(std::string text, std::uint32_t codeSize, unsigned chip);
    int ParsePowerOn(std::string text, int mode, unsigned chip);
    int ParseTimetable(std::string text, unsigned chip);
    static std::uint32_t ParseVoltage(std::string& text);
    int ParseEncodeOptionTable(std::string text, unsigned chip);
    // The RC trim sections of one chip (Trim_RC or Trim_RC2, Trim_Temperature, Trim_MIRC).
    int ParseTrimSections(const std::string& icName, const std::filesystem::path& ini,
                          std::uint32_t optionAddr, std::uint32_t optionSize, unsigned chip);
    int ParseTrimRC(std::string text, std::uint32_t optionAddr, std::uint32_t optionSize, unsigned chip);
    int ParseTrimMIRC(std::string text, std::uint32_t optionAddr, std::uint32_t optionSize, unsigned chip);
    int ParseTrimTemperature(std::string text, unsigned chip);
    // A frequency token, with its optional {address.mask,value} divider selection
    // (kind 0 HIRC, 1 LIRC, 2 MIRC), taken from the front of the text.
    std::uint32_t TakeFrequency(std::string& text, int kind, unsigned chip);
    // RC calibration data of one chip against the loaded option words.
    int BuildRCData(const WORD* option, WORD optionLen, ULONG writerType, unsigned chip);
    int BuildLIRCData(std::string text, const WORD* option, WORD optionLen, ULONG writerType, unsigned chip);
    int BuildMIRCData(const WORD* option, WORD optionLen, ULONG writerType, unsigned chip);
    // Finishing one chip's areas for a download.
    int FinishAreas(const WORD* optionData, ULONG optionLen, int progMode, int noWriterType, ULONG writerType,
                    ULONG packIndex, unsigned chip);
    void SetFuncMapBit(bool on, unsigned chip);

    // Shows the code's text (with the body name) when message boxes are asked for, and
    // a refusal that names its place in the driver whether or not they are.
    void ShowError(int code, std::string_view bodyName) const;
    int ShowErrorsFlag() const { return m_showErrors; }

private:
    int CheckDescription(DriverKind kind, std::string_view section, std::string_view label,
                         std::string& report);
    void AddCheckError(std::string& report, int code, std::string_view detail) const;
    int RomSlotOf(BYTE romType, bool rangedColumn) const;

    CAreaInfo m_area;
    std::filesystem::path m_hostFolder;
    int m_driverVersion = 1;
    RcMessageState m_rc;
    int m_showErrors = 0;
    // What a refusal names beyond its code's text (a lock map's page past the code
    // memory); empty for every other refusal.
    std::string m_refusalNote;
    WORD m_rTolLow = 0, m_rTolHigh = 0;
    bool m_storeValid = false; // the store holds a fully parsed IC
};

// ROM type of a DataType byte: the look-up column (GetROMIndex, GetROMType) or the
// ranged-record column (MakeROMRangedFormat, ParseROMRangedFormat).
BYTE RomTypeOf(BYTE dataType, bool rangedColumn);

// Program index families.
constexpr bool IsType2X(std::uint32_t p) {
    return p >= 15 && p <= 18;
}
constexpr bool IsType31(std::uint32_t p) {
    return p == 19 || p == 20;
}
constexpr bool IsType8(std::uint32_t p) {
    return p == 21;
}
constexpr bool IsType26(std::uint32_t p) {
    return p >= 22 && p <= 26;
}

} // namespace lathom
