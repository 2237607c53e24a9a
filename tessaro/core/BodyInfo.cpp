// Driver files, the IC name map and its cache.
#include "tessaro/core/BodyInfo.h"

#include "cfgcodec/DecodedIni.h"
#include "tessaro/core/DriverText.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <cstdio>
#include <system_error>
#include <unordered_map>

using cfgcodec::DecodedIni;
using devdb::ReadValue;

namespace {

constexpr const char* kSpecialCachedIC = "QZ71K3"; // the display controller, always wanted with a named IC
constexpr const char* kHiddenLineMark = "QZ00000"; // lines carrying it are listed in the cache only
constexpr DWORD kWithdrawnBit = 0x04;              // body field 30: the IC is withdrawn

bool IsFieldBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimField(std::string_view text) {
    while (!text.empty() && IsFieldBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsFieldBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The next comma-separated field of `rest`, trimmed, exactly as GetToken(rest, ",")
// gives it, without copying.
std::string_view NextField(std::string_view& rest) {
    rest = TrimField(rest);
    const std::size_t at = rest.find(',');
    if (at == std::string_view::npos) {
        const std::string_view whole = rest;
        rest = {};
        return whole;
    }
    const std::string_view token = TrimField(rest.substr(0, at));
    rest = TrimField(rest.substr(at + 1));
    return token;
}

std::string BodyKey(DWORD i) {
    return "body" + std::to_string(i);
}

} // namespace

// What one build of the name map carries from line to line.
struct CBodyInfo::BuildState {
    std::unordered_map<std::string, std::string> fullNames; // map key (upper case) -> the name as written
};

DWORD CBodyInfo::BodyTypeFromCode(DWORD code) {
    switch (code & 0xFF) {
    case 0:
    case 12:
    case 14:
        return BODY_TYPE_OTP;
    case 1:
        return BODY_TYPE_MTP;
    case 2:
        return BODY_TYPE_MTP2;
    case 6:
        return BODY_TYPE_MEMORY;
    case 5:
        return BODY_TYPE_MEMORY2;
    case 8:
    case 9:
    case 10:
        return BODY_TYPE_RFID;
    case 7:
        return BODY_TYPE_PTIMER;
    default:
        return BODY_TYPE_UNKNOWN;
    }
}

CBodyInfo::CBodyInfo(IDevDbHost& host) : m_host(host) {}

CBodyInfo::~CBodyInfo() {
    SetCurBodyInfo(nullptr);
    ReleaseAllResource(1, 1);
}

std::string CBodyInfo::GetToken(std::string& source, std::string_view delimiter) {
    return devdb::GetToken(source, delimiter);
}

DWORD CBodyInfo::String2Data(std::string_view text) {
    return devdb::String2Data(text);
}

std::string CBodyInfo::GetNewestDriver(int kind, const std::filesystem::path& folder) {
    std::string best;
    DWORD bestDate = 0;
    DWORD bestTime = 0;
    for (const std::filesystem::path& file : platform::GlobNoCase(folder, "*.DRV")) {
        std::string rest = file.filename().string();
        const std::size_t u1 = rest.find('_');
        const std::string prefix = rest.substr(0, u1);
        if (kind == DRV_KIND_MCU && !devdb::EqualsNoCase(prefix, "DriverMCU")) {
            continue;
        }
        if (kind == DRV_KIND_OTHER && !devdb::EqualsNoCase(prefix, "DriverOtherChip")) {
            continue;
        }
        rest = u1 == std::string::npos ? std::string() : rest.substr(u1 + 1);
        const std::size_t u2 = rest.find('_');
        const DWORD date = String2Data(rest.substr(0, u2));
        const DWORD time = u2 == std::string::npos ? 0 : String2Data(rest.substr(u2 + 1));
        if (date > bestDate || (date == bestDate && time > bestTime)) {
            bestDate = date;
            bestTime = time;
            best = file.filename().string();
        }
    }
    if (best.empty()) {
        return {};
    }
    if (kind == DRV_KIND_MCU) {
        // The format version comes from the decoded copy when the map is built.
        m_stDriverInfo.dwDrvVerDate = bestDate;
        m_stDriverInfo.dwDrvVerTime = bestTime;
    }
    return (folder / best).string();
}

int CBodyInfo::StoreDriverInfo(const std::filesystem::path& ini, DWORD date, DWORD time) {
    m_stDriverInfo.dwDrvVerDate = date;
    m_stDriverInfo.dwDrvVerTime = time;
    m_stDriverInfo.dwDrvFmtType = String2Data(ReadValue("Version", "VersionCode", ini));
    return 1;
}

int CBodyInfo::InitalMCUNameMaptoID(const std::string& name) {
    return BuildNameMap(name);
}

bool CBodyInfo::CacheLineMatches(const std::string& key, const std::string& name,
                                 const std::filesystem::path& ini) {
    if (key.empty()) {
        return false;
    }
    // A cached key is only trusted when it still names this IC in this driver.
    return devdb::EqualsNoCase(devdb::FirstField(ReadValue("Body", key, ini)), name);
}

int CBodyInfo::BuildNameMap(const std::string& name) {
    m_strMCUName = name;
    // Every key of the driver copies and the cache is read within this one batch:
    // each file is checked against the disk once, not once per key.
    const platform::ProfileReadBatch batch;
    AppState app;
    const int result = BuildFromDrivers(name, app);
    ApplyToHost(std::move(app));
    return result;
}

int CBodyInfo::BuildFromDrivers(const std::string& name, AppState& app) {
    const std::filesystem::path folder = m_host.GetProgramFolder();
    app.driverPath = GetNewestDriver(DRV_KIND_MCU, folder);
    if (!app.driverPath) {
        return 0;
    }
    // The speeds belong to this driver: a second build must not repeat them.
    app.speeds.emplace();
    BuildState state;
    if (!ListMcuDriver(name, *app.driverPath, state, *app.speeds)) {
        return 0;
    }
    app.otherPath = GetNewestDriver(DRV_KIND_OTHER, folder);
    // No other-chip driver installed: nothing to decode (a decode of no file would
    // still make and remove a temporary copy).
    if (app.otherPath->empty() || !ListOtherDriver(*app.otherPath, state, *app.speeds)) {
        return 0;
    }
    return m_bDrvOutDate ? 0 : 1;
}

void CBodyInfo::ApplyToHost(AppState app) {
    if (app.driverPath && !app.driverPath->empty()) {
        m_host.DriverPathName() = *app.driverPath;
    }
    if (app.otherPath && !app.otherPath->empty()) {
        m_host.OtherPathName() = *app.otherPath;
    }
    if (app.speeds) {
        m_host.ProgSpeeds() = std::move(*app.speeds);
        m_host.CurSpeedIdx() = m_host.ProgSpeeds().empty() ? -1 : 0;
    }
}

bool CBodyInfo::ListMcuDriver(const std::string& name, const std::string& driver, BuildState& state,
                              SpeedList& speeds) {
    const DWORD date = m_stDriverInfo.dwDrvVerDate;
    const DWORD time = m_stDriverInfo.dwDrvVerTime;
    DecodedIni work(driver);
    if (!work.Ok()) {
        return false;
    }
    m_strMapPathName = NameCachePath();
    StoreDriverInfo(work.Path(), date, time);
    ReleaseAllResource(0, 1);
    LoadLDOPinConfigTableInDriver(work.Path());
    LoadPinConfigTableInDriver(work.Path());

    const DWORD n = devdb::BoundedCount(ReadValue("Body", "count", work.Path()), "Body", "body", work.Path());
    if (ISplashProgress* splash = m_host.Splash()) {
        splash->SetRange(0, 100);
    }
    const std::string versionCode = ReadValue("Version", "VersionCode", work.Path());
    m_bDrvOutDate = String2Data(versionCode) != SUPPORTED_DRIVER_VERSION;
    // The same key marks the newest-file mode of the firmware tables. "X" reads as no
    // number, so such a driver is also an outdated one, which the start-up refuses.
    m_bUnfree = devdb::EqualsNoCase(versionCode, UNFREE_DRIVER_VERSION) ? 1 : 0;

    if (name.empty()) {
        // The main window lists every IC; the cache is neither read nor written.
        ListAllBodies(work.Path(), n, state, nullptr);
    } else {
        const std::string driverFile = std::filesystem::path(driver).filename().string();
        if (!ListFromNameCache(name, work.Path(), driverFile, state)) {
            std::string cache = "[Body]\n";
            ListAllBodies(work.Path(), n, state, &cache);
            cache += "[Driver]\nFile = " + driverFile + "\n";
            WriteNameCache(cache);
        }
    }

    for (const auto& entry : m_mBodyIDMap) {
        const std::string list = ReadValue("DriverChangeable", entry.base->szBody, work.Path());
        if (!list.empty()) {
            GetDriverChangeable(entry.base.get(), list);
        }
    }
    LoadProgSpeed(work.Path(), speeds);
    return true;
}

bool CBodyInfo::ListOtherDriver(const std::string& other, BuildState& state, SpeedList& speeds) {
    DecodedIni work(other);
    if (!work.Ok()) {
        return false;
    }
    const DWORD n =
        devdb::BoundedCount(ReadValue("OtherChip", "count", work.Path()), "OtherChip", "body", work.Path());
    for (DWORD i = 1; i <= n; ++i) {
        GetBodyBaseInfo(ReadValue("OtherChip", BodyKey(i), work.Path()), &state);
    }
    LoadProgSpeed(work.Path(), speeds);
    return true;
}

std::filesystem::path CBodyInfo::NameCachePath() {
    const std::filesystem::path cacheFolder = m_host.GetLocalAppDataFolder() / "Orvane" / "Quillon";
    std::error_code ec;
    std::filesystem::create_directories(cacheFolder, ec);
    return cacheFolder / "MCUMap.ini";
}

bool CBodyInfo::ListFromNameCache(const std::string& name, const std::filesystem::path& work,
                                  const std::string& driverFile, BuildState& state) {
    if (!m_bFindIC || m_bDrvOutDate) {
        return false;
    }
    std::error_code exists;
    if (!std::filesystem::exists(m_strMapPathName, exists) ||
        !devdb::EqualsNoCase(ReadValue("Driver", "File", m_strMapPathName), driverFile)) {
        return false;
    }
    const std::string key = FindCurrentMCUFromINI(name);
    if (!CacheLineMatches(key, name, work)) {
        // The cache does not know the IC (or points elsewhere): from now on the
        // whole list is read, and the cache is written anew.
        m_bFindIC = 0;
        return false;
    }
    GetBodyBaseInfo(ReadValue("Body", key, work), &state);
    const std::string special = FindQZ71K3MCUFromINI(kSpecialCachedIC);
    if (CacheLineMatches(special, kSpecialCachedIC, work)) {
        GetBodyBaseInfo(ReadValue("Body", special, work), &state);
    }
    return true;
}

void CBodyInfo::ListAllBodies(const std::filesystem::path& work, DWORD n, BuildState& state,
                              std::string* cache) {
    ISplashProgress* splash = m_host.Splash();
    int shown = -1;
    for (DWORD i = 1; !m_bDrvOutDate && i <= n; ++i) {
        const std::string key = BodyKey(i);
        const std::string line = ReadValue("Body", key, work);
        if (cache) {
            *cache += devdb::FirstField(line) + " = " + key + "\n";
        }
        if (line.find(kHiddenLineMark) == std::string::npos) {
            GetBodyBaseInfo(line, &state);
        }
        // The bar takes a hundred steps; a line that leaves the percentage as it was reports nothing.
        const int percent = static_cast<int>((static_cast<std::uint64_t>(i - 1) * 100) / n);
        if (splash && percent != shown) {
            shown = percent;
            splash->SetPos(percent);
        }
    }
}

void CBodyInfo::WriteNameCache(const std::string& text) {
    // Replaced whole, so a reader (another process starting) never sees half a cache.
    const bool written = platform::ReplaceFileAtomically(m_strMapPathName, text);
    platform::ForgetProfile(m_strMapPathName); // no read, not even in this batch, sees the old one
    if (!written) {
        m_host.Warn("the IC name cache " + m_strMapPathName.string() + " could not be written");
    }
}

void CBodyInfo::GetBodyBaseInfo(const std::string& line, BuildState* state) {
    if (line.empty()) {
        return;
    }
    CBodyIDMap::BasePtr base(std::make_unique<_stBODYINFOBASE>().release());
    // The fields as GetToken splits them, viewed in place: the IC list of a large
    // driver is thousands of these lines, read at every start.
    std::string_view rest = line;
    std::string fullName;
    for (int field = 0; field <= 30; ++field) {
        const std::string_view token = NextField(rest);
        switch (field) {
        case 0:
            fullName = token;
            devdb::CopyText(base->szBody, fullName);
            break;
        case 1:
            base->nBodyType = BodyTypeFromCode(String2Data(token));
            break;
        case 2:
            base->nPID = static_cast<WORD>(String2Data(token));
            break;
        case 3:
            base->nOID = static_cast<WORD>(String2Data(token));
            break;
        case 5:
            base->nSizeOfCode = String2Data(token);
            break;
        case 7:
            base->nSizeOfOpt = String2Data(token);
            break;
        case 9:
            // The blank value in braces may be hexadecimal; it must not turn the size hexadecimal too.
            base->nSizeOfData = ParseDataSize(std::string(token), nullptr);
            break;
        case 11:
            base->nSizeOfVoice = String2Data(token);
            break;
        case 20:
            base->byProgramIdx = static_cast<BYTE>(String2Data(token));
            break;
        case 30:
            base->nHideIC = String2Data(token);
            break;
        default:
            break;
        }
    }
    if (base->nHideIC & kWithdrawnBit) {
        return;
    }
    const std::string key = base->szBody;
    if (fullName.size() > sizeof(base->szBody) - 1) {
        m_host.Warn("IC name \"" + fullName + "\" is longer than 15 characters; it is listed as \"" + key +
                    "\"");
    }
    if (m_mBodyIDMap.Add(key, std::move(base))) {
        if (state) {
            state->fullNames.emplace(devdb::ToUpper(key), fullName);
        }
        return;
    }
    if (state) {
        const auto it = state->fullNames.find(devdb::ToUpper(key));
        if (it != state->fullNames.end() && !devdb::EqualsNoCase(it->second, fullName)) {
            m_host.Warn("IC names \"" + it->second + "\" and \"" + fullName +
                        "\" share their first 15 characters; the second is not listed");
        }
    }
}

void CBodyInfo::GetDriverChangeable(_stBODYINFOBASE* base, std::string list) {
    const DWORD n = String2Data(GetToken(list, ","));
    std::vector<std::string> taken;
    for (DWORD i = 0; i < n && !list.empty(); ++i) {
        const std::string other = GetToken(list, ",");
        const _stBODYINFOBASE* o = m_mBodyIDMap.Lookup(other);
        if (o && o->nSizeOfCode == base->nSizeOfCode && o->nSizeOfOpt == base->nSizeOfOpt &&
            o->nSizeOfData == base->nSizeOfData && o->nSizeOfVoice == base->nSizeOfVoice) {
            taken.push_back(other);
        }
    }
    ReleaseBodyInfoBase(base);
    if (taken.empty()) {
        return;
    }
    auto names = std::make_unique<std::string[]>(taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        names[i] = std::move(taken[i]);
    }
    base->stDriverChangeAry.dwCount = static_cast<DWORD>(taken.size());
    base->stDriverChangeAry.pstrMCUlist = names.release();
}

void CBodyInfo::ReleaseBodyInfoBase(_stBODYINFOBASE* base) {
    if (!base) {
        return;
    }
    std::unique_ptr<std::string[]>(base->stDriverChangeAry.pstrMCUlist);
    base->stDriverChangeAry.pstrMCUlist = nullptr;
    base->stDriverChangeAry.dwCount = 0;
}

void CBodyInfo::ReleaseAllResource(int bBody, int bPack) {
    if (bBody) {
        m_mBodyIDMap.RemoveAll();
    }
    if (bPack) {
        m_arrPackInfo.clear();
        m_arrLDOPackInfo.clear();
        m_nPinConfigCnt = 0;
    }
}

_stBODYINFOBASE* CBodyInfo::GetOneBaseInfo(const std::string& name) {
    return m_mBodyIDMap.Lookup(name);
}

void* CBodyInfo::GetBodyInfoFromNameEx(const std::string& name, int bBase, int bCur) {
    if (name.empty() || m_mBodyIDMap.IsEmpty()) {
        return nullptr;
    }
    // The map is keyed by each record's szBody, without case.
    _stBODYINFOBASE* found = m_mBodyIDMap.Lookup(name);
    if (!found) {
        return nullptr;
    }
    if (bBase) {
        return found;
    }
    if (bCur) {
        return m_pCurBody;
    }
    return GetOneBodyInfoEx(name);
}

std::string CBodyInfo::FindCurrentMCUFromINI(const std::string& name) {
    return ReadValue("Body", name, m_strMapPathName);
}

std::string CBodyInfo::FindQZ71K3MCUFromINI(const std::string& name) {
    return ReadValue("Body", name, m_strMapPathName);
}
