// The application and the main window as the smart-programming dialog's controllers
// reach them (smartdlg::SmartDialogHost), for the Qt dialog: the main window's busy
// flag, poll, writer and downloads, the application's texts and counters, and the
// range and lock warnings shown over the dialog. Whatever shows or changes a window
// runs on the GUI thread, also when a writer run asks from its worker.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/SmartDialogView.h"

#include <functional>

class CTessaroApp;
class CMainUI;

namespace qtview {

class CSmartProgrammingDlg;

class SmartMainHost final : public smartdlg::SmartDialogHost {
public:
    SmartMainHost(CTessaroApp& app, CMainUI& main, CSmartProgrammingDlg& view, DialogServices services);

    // "Save Config" of the dialog (the closing prompt's Yes runs it too).
    std::function<bool()> saveConfig;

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
    smartdlg::IdentifyCode GetIdentifyCode() override;
    void SetIdentifyCode(const smartdlg::IdentifyCode& code) override;
    bool DownloadAll() override;
    void SaveSnInfo(const std::string& folder, const std::string& fileCode, const std::string& password,
                    int mode, const std::string& passMode) override;

private:
    // Runs on the GUI thread and waits for the answer.
    template <class Fn> auto OnGui(Fn fn) -> decltype(fn());

    CTessaroApp& m_app;
    CMainUI& m_main;
    CSmartProgrammingDlg& m_view;
    DialogServices m_services;
};

} // namespace qtview
