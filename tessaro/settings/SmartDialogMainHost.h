// The smart-programming dialog's host made of the application and the main window.
// What needs a window of its own (the range and lock warnings, "Save Config" and the
// dialog's handle for Brisalt) the view hands in as functions.
#pragma once

#include "tessaro/settings/SmartDialogView.h"

#include <functional>

class CTessaroApp;
class CMainUI;

namespace smartdlg {

struct ViewServices {
    std::function<bool()> confirmRange;
    std::function<bool(const std::string& info)> confirmLock;
    std::function<bool()> saveConfig;
    std::function<HWND()> dialogHandle; // the dialog's window handle for Brisalt's messages
};

class CSmartMainHost : public SmartDialogHost {
public:
    CSmartMainHost(CTessaroApp& app, CMainUI& ui, ViewServices services);

    std::string Translate(const std::string& english) override;
    std::string TranslateFormat(const std::string& key, const std::string& englishFormat) override;
    std::string StringById(int id) override;
    std::string DecorateWriterText(const std::string& raw) override;
    DWORD SWState() override;
    bool SecurityMode() override;
    bool K770Mode() override;
    bool NoCheckID() override;
    bool CanCloseProgram() override;
    void SetCanCloseProgram(bool can) override;
    void UpdatePC(DWORD mode, int ok) override;
    std::atomic<int>& BusyFlag() override;
    void StopPoll() override;
    void StartPoll() override;
    void SetBrisaltMsgWnd(bool toDialog) override;
    int FunOperate(unsigned fun, int p1, int p2, int p3, int p4, int p5) override;
    void NoteProgrammeDownload(bool taken) override;
    bool ConfirmRange() override;
    bool ConfirmLock(const std::string& info) override;
    bool SaveConfig() override;
    void CheckOption3V() override;
    bool CheckFWUpdate() override;
    int WarningColor() override;
    void SetPassword(const std::array<BYTE, 6>& transformed) override;
    void SetFileCode(const std::array<BYTE, 4>& transformed) override;
    void SetCustomMcuName(const std::string& name) override;
    bool DownloadLCDData(DWORD burnLimit) override;
    bool OpenMainFile() override;
    void SetOptBit(unsigned word, unsigned firstBit, unsigned count, unsigned value) override;
    IdentifyCode GetIdentifyCode() override;
    void SetIdentifyCode(const IdentifyCode& code) override;
    bool DownloadAll() override;
    void SaveSnInfo(const std::string& folder, const std::string& fileCode, const std::string& password,
                    int mode, const std::string& passMode) override;

private:
    CTessaroApp& m_app;
    CMainUI& m_ui;
    ViewServices m_services;
};

} // namespace smartdlg
