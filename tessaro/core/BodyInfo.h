// The device database: finds the newest driver files, builds the IC name map and
// its cache, answers questions about any IC from its description in the driver,
// and keeps the description of the current IC. Driver files are scrambled INI
// text; every read decodes them into a temporary working copy that is removed
// before the call returns.
#pragma once

#include "tessaro/core/BodyIDMap.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/DevDbHost.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr int DRV_KIND_MCU = 0;
inline constexpr int DRV_KIND_OTHER = 1;

class CBodyInfo {
public:
    explicit CBodyInfo(IDevDbHost& host);
    virtual ~CBodyInfo();
    CBodyInfo(const CBodyInfo&) = delete;
    CBodyInfo& operator=(const CBodyInfo&) = delete;

    // ---- text helpers every driver parser uses
    static std::string GetToken(std::string& source, std::string_view delimiter);
    static DWORD String2Data(std::string_view text);
    // Body type from the driver's type code (its low 8 bits).
    static DWORD BodyTypeFromCode(DWORD code);

    // ---- driver files and the IC list
    std::string GetNewestDriver(int kind, const std::filesystem::path& folder);
    int StoreDriverInfo(const std::filesystem::path& ini, DWORD date, DWORD time);
    const _DRIVER_INFO* GetDriverInfo() const { return &m_stDriverInfo; }
    int isOutDate() const { return m_bDrvOutDate; }
    // The driver marks itself as one whose writers take the newest firmware file.
    int IsUnfree() const { return m_bUnfree; }
    int InitalMCUNameMaptoID(const std::string& name);
    _stBODYINFOBASE* GetOneBaseInfo(const std::string& name);
    void* GetBodyInfoFromNameEx(const std::string& name, int bBase, int bCur);
    std::string FindCurrentMCUFromINI(const std::string& name);
    std::string FindQZ71K3MCUFromINI(const std::string& name);
    void GetDriverChangeable(_stBODYINFOBASE* base, std::string list);
    void ReleaseAllResource(int bBody, int bPack);
    static void ReleaseBodyInfoBase(_stBODYINFOBASE* base);
    CBodyIDMap* GetBodyIDMap() { return &m_mBodyIDMap; }
    const std::filesystem::path& GetMapPathName() const { return m_strMapPathName; }
    int GetFindIC() const { return m_bFindIC; }

    // ---- description records
    _stBODYINFO* GetOneBodyInfoEx(const std::string& name);
    void* GetBodyInfoFromIDEx(DWORD pid, DWORD oid, int bBase, int bCur, int* pbOldFile);
    void SetCurBodyInfo(_stBODYINFO* record, _stISPDATA* isp = nullptr);
    _stBODYINFO* GetCurBodyInfo() const { return m_pCurBody; }
    static void ReleaseBodyInfo(_stBODYINFO* record);
    static DWORD ParseDataSize(std::string text, BYTE* pBlank);
    static bool IsType2X(const _stBODYINFO* record);
    static bool IsType31(const _stBODYINFO* record);
    static bool IsType8(BYTE programIdx);
    static bool IsType26(const _stBODYINFO* record);

    // ---- packages and speeds
    std::string GetPackNameFromPackIdx(DWORD row, int bLDO) const;
    int GetDIPFromPackIdx(DWORD row, int bLDO) const;
    void LoadProgSpeed(const std::filesystem::path& ini);
    // The same into `speeds` (appended), leaving the application's list alone.
    void LoadProgSpeed(const std::filesystem::path& ini, std::vector<std::unique_ptr<_PROG_SPEED>>& speeds);
    std::size_t GetPackTableSize(int bLDO) const { return (bLDO ? m_arrLDOPackInfo : m_arrPackInfo).size(); }

    // ---- partial lock, ignore lists and trim
    static DWORD GetPartialLockGroupCount(const std::string& value);
    static DWORD GetPartialLockInfo(_stBODYINFO* record, std::string value);
    static DWORD GetIgnoreGroupCount(const std::string& value);
    static void GetIgnore(_stBODYINFO* record, std::string value);
    static void ParseTrimRC(_stBODYINFO* record, std::string value);
    static DWORD GetDivider(std::string& value);
    static std::string GetBrace(std::string& value);
    static void MaskToShiftAndSize(DWORD mask, BYTE& size, BYTE& shift);
    void GetBlMaskAndAddr(WORD& address, WORD& mask) const;
    // Option data as 16-bit words; an ignored word outside it fails the test.
    int CheckBlankOptionIgnore(std::span<const WORD> optionWords);
    int HasTrimLDO(std::string& entry);
    // Builds the 47-byte LDO trim record from the [Trim_LDO] entry and the option
    // bytes; 0 when the entry does not fit the option data or selects no group.
    int GetTrimLDO(std::string entry, std::span<BYTE, TRIM_LDO_RECORD_SIZE> record, BYTE rCodeBit,
                   std::span<const BYTE> optionBytes);
    BYTE GetAnVal(const std::string& packageName);
    static std::string PackageFamily(const std::string& packageName);

    // The body line parser, with the INI file its detail sections come from.
    _stBODYINFO* GetOneBodyInfoEx(const std::string& line, const std::filesystem::path& ini);

private:
    struct BuildState;
    using SpeedList = std::vector<std::unique_ptr<_PROG_SPEED>>;
    // What a build of the IC list decides for the application object, handed to it
    // in one place at the end (an unset member leaves the application's as it was).
    struct AppState {
        std::optional<std::string> driverPath; // m_strDriverPathName
        std::optional<std::string> otherPath;  // m_strOtherPathName
        std::optional<SpeedList> speeds;       // m_aryProgSpeed (m_nCurSpeedIdx follows)
    };

    int BuildNameMap(const std::string& name);
    int BuildFromDrivers(const std::string& name, AppState& app);
    void ApplyToHost(AppState app);
    // The MCU driver: driver information, pin tables, the IC lines (through the
    // name cache when an IC is named), replaceable ICs and speeds.
    bool ListMcuDriver(const std::string& name, const std::string& driver, BuildState& state,
                       SpeedList& speeds);
    bool ListOtherDriver(const std::string& other, BuildState& state, SpeedList& speeds);
    std::filesystem::path NameCachePath();
    // The named IC (and the display controller) through the cache; false when the
    // cache cannot answer and the whole list must be read.
    bool ListFromNameCache(const std::string& name, const std::filesystem::path& work,
                           const std::string& driverFile, BuildState& state);
    // Every IC line; with `cache`, the cache's [Body] lines are collected too.
    void ListAllBodies(const std::filesystem::path& work, DWORD n, BuildState& state, std::string* cache);
    void WriteNameCache(const std::string& text);
    void GetBodyBaseInfo(const std::string& line, BuildState* state);
    bool CacheLineMatches(const std::string& key, const std::string& name, const std::filesystem::path& ini);
    int LoadPinConfigTableInDriver(const std::filesystem::path& ini);
    int LoadLDOPinConfigTableInDriver(const std::filesystem::path& ini);
    void GetPinConfig(_stBODYINFO* record, std::string value, const std::filesystem::path& ini);
    void GetLDOPinConfig(_stBODYINFO* record, std::string value);
    std::unique_ptr<_PACK_INFO> MakePackRow(const std::string& line, const std::filesystem::path& ini) const;
    bool IsConsoleMode() const { return !m_strMCUName.empty(); }
    std::string FindBodyLine(const std::string& name, const char* section, const std::filesystem::path& ini,
                             bool useCache);

    IDevDbHost& m_host;
    _stBODYINFO* m_pCurBody = nullptr;
    CBodyIDMap m_mBodyIDMap;
    std::vector<std::unique_ptr<_PACK_INFO>> m_arrPackInfo;    // an empty slot is an unloaded row
    std::vector<std::unique_ptr<_PACK_INFO>> m_arrLDOPackInfo; // an empty slot is a missing row
    int m_bDrvOutDate = 0;
    int m_bUnfree = 0;
    std::string m_strMCUName;
    std::filesystem::path m_strMapPathName;
    int m_bFindIC = 1;
    DWORD m_nPinConfigCnt = 0;
    _DRIVER_INFO m_stDriverInfo{};
};
