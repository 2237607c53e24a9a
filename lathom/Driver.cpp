// Choosing the newest driver file, decoding it and finding the IC's lines.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>

namespace lathom {

namespace fs = std::filesystem;

// Scans the host folder for .DRV files without regard to case. It keeps those whose first "_"
// token matches the prefix, and compares the two numbers that follow as a pair, where the first
// decides and the second breaks ties. For example, (3,1) beats (2,9) and (2,9) beats (2,4).
// Returns an empty path when none match.
fs::path CLathomApp::GetNewestDriver(DriverKind kind) const {
    const std::string_view prefix = kind == kDriverMcu ? "DriverMCU" : "DriverOtherChip";
    std::uint32_t bestFirst = 0, bestSecond = 0;
    fs::path best;
    for (const fs::path& file : platform::GlobNoCase(m_hostFolder, "*.DRV")) {
        std::string rest = file.filename().string();
        if (!EqualsNoCase(GetToken(rest, "_"), prefix))
            continue;
        const std::uint32_t first = String2Data(GetToken(rest, "_"));
        const std::uint32_t second = String2Data(rest);
        // Both numbers start at 0, so a file numbered 0_0 is never the newest.
        if (first > bestFirst || (first == bestFirst && second > bestSecond)) {
            bestFirst = first;
            bestSecond = second;
            best = file;
        }
    }
    return best;
}

// Tries keys prefix1 up to the last key and compares each value's first comma token with icName
// without regard to case. The first match is kept whole. line stays empty when nothing matches or
// the count is below 1.
bool CLathomApp::FindBodyLine(std::string_view icName, std::string_view section, std::string_view prefix,
                              std::string& line, const fs::path& ini) {
    line.clear();
    const int count = static_cast<int>(GetPrivateProfileInt(section, "count", 0, ini));
    if (count < 1)
        return false;
    // The announced count is not trusted beyond the keys that exist: a wrong count
    // in a hand-edited driver must not turn into billions of look-ups.
    const std::uint32_t last = std::min<std::uint32_t>(static_cast<std::uint32_t>(count),
                                                       drivertext::HighestKeyNumber(section, prefix, ini));
    for (std::uint32_t i = 1; i <= last; ++i) {
        const std::string value = ReadDriverValue(section, std::string(prefix) + std::to_string(i), ini);
        std::string rest = value;
        if (EqualsNoCase(GetToken(rest, ","), icName)) {
            line = value;
            return true;
        }
    }
    return false;
}

// The IC's own entry wins over the "Default" entry. The result is false, with value 0, only when
// Config.ini is missing.
bool CLathomApp::ReadRToleranceAdjust(std::string_view icName, DWORD& value) const {
    value = 0;
    const auto config = platform::FindFileNoCase(m_hostFolder, "Config.ini");
    if (!config)
        return false;
    std::string text = ReadDriverValue("RToleranceAdjust", icName, *config);
    if (Trim(text).empty())
        text = ReadDriverValue("RToleranceAdjust", "Default", *config);
    value = String2Data(text);
    return true;
}

// Looks in the MCU driver first and falls back to the other-chip driver only when the IC has no
// "Body" line there. Returns kNoDriver when a needed driver file is absent, kLoadDriverFail when
// decoding fails, and kIcNotSupported only when neither driver lists the IC.
int CLathomApp::LoadDriver(const std::string& icName, LoadedDriver& out) {
    out = {};
    const fs::path mcu = GetNewestDriver(kDriverMcu);
    if (mcu.empty())
        return kNoDriver;
    // The decoded copy is removed by its guard on every way out, failed decodes included.
    TempIni ini(platform::GetTempIniPath(""));
    if (ini.Path().empty() || DecodeCfg(mcu, ini.Path()) != 0)
        return kLoadDriverFail;

    // m_driverVersion is read from the MCU driver even when the IC is then found in the other-chip
    // driver.
    m_driverVersion = static_cast<int>(String2Data(ReadDriverValue("Version", "VersionCode", ini.Path())));
    if (m_driverVersion == 0) {
        DWORD adjust = 0;
        ReadRToleranceAdjust(icName, adjust);
        // The low word goes to m_rTolLow and the high word to m_rTolHigh. For example, 0x00050003
        // gives 3 and 5.
        m_rTolLow = LOWORD(adjust);
        m_rTolHigh = HIWORD(adjust);
    }

    if (FindBodyLine(icName, "Body", "body", out.bodyLine, ini.Path())) {
        // A missing second-body line is not an error. secondLine then stays empty.
        FindBodyLine(icName, "Body2", "body", out.secondLine, ini.Path());
        // The decoded file moves into out, so it outlives this call.
        out.ini = std::move(ini);
        return kOk;
    }
    // The MCU copy is removed here, before the other-chip driver is decoded, rather than when the
    // function returns.
    ini.Remove();

    const fs::path other = GetNewestDriver(kDriverOtherChip);
    if (other.empty())
        return kNoDriver;
    TempIni otherIni(platform::GetTempIniPath(""));
    if (otherIni.Path().empty() || DecodeCfg(other, otherIni.Path()) != 0)
        return kLoadDriverFail;
    if (!FindBodyLine(icName, "OtherChip", "body", out.bodyLine, otherIni.Path()))
        return kIcNotSupported;
    FindBodyLine(icName, "OtherChip2", "body", out.secondLine, otherIni.Path());
    out.ini = std::move(otherIni);
    return kOk;
}

} // namespace lathom
