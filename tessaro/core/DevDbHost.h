// What the device database needs from the application object: its folders, the
// driver paths and speed list it keeps for everyone, the caller type that decides
// where texts go, the message functions, the file dialog for the slave file, the
// splash progress and the firmware-number conversion. The application implements
// it; CDevDbHost is a complete stand-alone implementation used until then and by
// the tests and tools.
#pragma once

#include "common/GlobalInfo.h"
#include "tessaro/core/BodyInfoTypes.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Progress of the IC-list build, shown by the splash window.
class ISplashProgress {
public:
    virtual ~ISplashProgress() = default;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
};

class IDevDbHost {
public:
    virtual ~IDevDbHost() = default;

    // The program folder (where the driver files and SIP\ lie).
    virtual std::filesystem::path GetProgramFolder() = 0;
    // The user's local application-data folder; the cache goes below it in Orvane/Quillon.
    virtual std::filesystem::path GetLocalAppDataFolder() = 0;

    // The application's m_strDriverPathName and m_strOtherPathName.
    virtual std::string& DriverPathName() = 0;
    virtual std::string& OtherPathName() = 0;

    // The application's m_aryProgSpeed and m_nCurSpeedIdx.
    virtual std::vector<std::unique_ptr<_PROG_SPEED>>& ProgSpeeds() = 0;
    virtual int& CurSpeedIdx() = 0;

    // dwCallerType of the shared record (0 when there is none yet).
    virtual DWORD GetCallerType() = 0;

    // The English text translated through the current language file.
    virtual std::string LoadLocalString(const std::string& english) = 0;
    // Shows a text where the current caller sees it (translated when asked,
    // except for the window-less caller types) and returns the final text.
    virtual std::string ShowMsgByString(const std::string& text, const std::string& caption, bool translate,
                                        bool show) = 0;
    // A string-table message by id; `english` is its text, for hosts without a table.
    virtual std::string ShowMsgByID(int id, const std::string& english, const std::string& caption) = 0;
    // An OK box on the main window with translated caption, for the window caller types.
    virtual void MessageBoxOK(const std::string& text, const std::string& caption) = 0;
    // An open-file dialog; nothing when cancelled.
    virtual std::optional<std::filesystem::path>
    OpenFileDialog(const std::string& title, const std::string& defaultExt, const std::string& filter) = 0;
    // Notes for the maintainer (odd driver content); not shown to the user.
    virtual void Warn(const std::string& text) = 0;

    // The splash window's progress, or null when none is shown.
    virtual ISplashProgress* Splash() = 0;

    // The writer firmware a customised-firmware number stands for (CFWManage::GetOFWFromNFW):
    // true and `ofw` set when it is known; `ofw` unchanged otherwise.
    virtual bool GetOFWFromNFW(DWORD& ofw, DWORD nfw) = 0;
};

// A host that keeps its own state: texts routed by caller type (standard output for
// the console; a box, recorded and written to standard error, otherwise), no
// translation, and a file dialog that gives the answer set beforehand.
class CDevDbHost : public IDevDbHost {
public:
    // Unset folders are the program folder and local application data found by rule.
    std::filesystem::path GetProgramFolder() override;
    std::filesystem::path GetLocalAppDataFolder() override;
    std::string& DriverPathName() override { return m_strDriverPathName; }
    std::string& OtherPathName() override { return m_strOtherPathName; }
    std::vector<std::unique_ptr<_PROG_SPEED>>& ProgSpeeds() override { return m_aryProgSpeed; }
    int& CurSpeedIdx() override { return m_nCurSpeedIdx; }
    DWORD GetCallerType() override { return m_pInfo ? m_pInfo->dwCallerType : 0; }
    std::string LoadLocalString(const std::string& english) override { return english; }
    std::string ShowMsgByString(const std::string& text, const std::string& caption, bool translate,
                                bool show) override;
    std::string ShowMsgByID(int id, const std::string& english, const std::string& caption) override;
    void MessageBoxOK(const std::string& text, const std::string& caption) override;
    std::optional<std::filesystem::path> OpenFileDialog(const std::string& title,
                                                        const std::string& defaultExt,
                                                        const std::string& filter) override;
    void Warn(const std::string& text) override;
    ISplashProgress* Splash() override { return m_pSplash; }
    bool GetOFWFromNFW(DWORD& ofw, DWORD nfw) override;

    std::filesystem::path m_programFolder;
    std::filesystem::path m_localAppData;
    std::string m_strDriverPathName;
    std::string m_strOtherPathName;
    std::vector<std::unique_ptr<_PROG_SPEED>> m_aryProgSpeed;
    int m_nCurSpeedIdx = -1;
    _GLOBAL_INFO* m_pInfo = nullptr;
    ISplashProgress* m_pSplash = nullptr;
    // What the file dialog answers; unset means cancel.
    std::optional<std::filesystem::path> m_dialogAnswer;
    int m_nDialogCalls = 0;
    std::vector<std::string> m_warnings;
    std::vector<std::string> m_boxes; // "caption|text" of every box shown
};
