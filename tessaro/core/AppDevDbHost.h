// The application object as the device database sees it: its folders, driver
// paths and speed list, the caller type, and its message functions.
#pragma once

#include "tessaro/core/DevDbHost.h"

class CTessaroApp;

class CAppDevDbHost : public IDevDbHost {
public:
    explicit CAppDevDbHost(CTessaroApp& app) : m_app(app) {}

    std::filesystem::path GetProgramFolder() override;
    std::filesystem::path GetLocalAppDataFolder() override;
    std::string& DriverPathName() override;
    std::string& OtherPathName() override;
    std::vector<std::unique_ptr<_PROG_SPEED>>& ProgSpeeds() override;
    int& CurSpeedIdx() override;
    DWORD GetCallerType() override;
    std::string LoadLocalString(const std::string& english) override;
    std::string ShowMsgByString(const std::string& text, const std::string& caption, bool translate,
                                bool show) override;
    std::string ShowMsgByID(int id, const std::string& english, const std::string& caption) override;
    void MessageBoxOK(const std::string& text, const std::string& caption) override;
    std::optional<std::filesystem::path> OpenFileDialog(const std::string& title,
                                                        const std::string& defaultExt,
                                                        const std::string& filter) override;
    void Warn(const std::string& text) override;
    ISplashProgress* Splash() override;
    bool GetOFWFromNFW(DWORD& ofw, DWORD nfw) override;

private:
    // The splash window's progress bar, while the splash is shown.
    class SplashProgress : public ISplashProgress {
    public:
        void SetRange(int lower, int upper) override;
        void SetPos(int pos) override;
    };

    CTessaroApp& m_app;
    SplashProgress m_splash;
};
