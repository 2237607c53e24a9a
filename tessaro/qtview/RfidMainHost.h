// What the RFID window reaches through the main window: the application's texts,
// counters, file name and window state, the device database, the shared record's
// description and data buffer, and the writer with the poll stopped around each call.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/RfidController.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CMainUI;

namespace qtview {

class CRfidMainHost : public rfid::RfidHost {
public:
    CRfidMainHost(CMainUI& main, DialogServices services) : m_main(main), m_services(std::move(services)) {}

    // The owner of message boxes, and the IC selection dialog (empty: none yet).
    QWidget* m_owner = nullptr;
    std::function<std::string()> m_selectIC;

    std::string Translate(const std::string& english) override;
    void SplitWriterText(const std::string& raw, std::string& message, std::string& note) override;
    std::string LoadString(int id) override;
    void ShowMsgByID(int id) override;
    void ShowFileMissing(const std::string& path) override;
    int Message(const std::string& text, const std::string& caption, UINT type) override;
    bool KnowsIC(const std::string& name) override;
    bool IsRfidIC(const std::string& name) override;
    bool SelectBody(const std::string& name) override;
    std::string CurrentBody() override;
    bool LoadDDF() override;
    void ClearGlobalInfo() override;
    void PrepareSelectedIC(const std::string& name) override;
    void PutDataBlock(const std::vector<BYTE>& block) override;
    std::vector<BYTE> DataBlock() override;
    int Operate(rfid::WriterOp op) override;
    bool Connected() override;
    bool WriterInitialising() override;
    std::string AppName() override;
    std::string FileName() override;
    void SetFileName(const std::string& path) override;
    std::string CurrentFolder() override;
    DWORD SWState() override;
    void SetSWState(DWORD state) override;
    void UpdatePC(DWORD op, int ok) override;
    std::string OpenFileDialog(int forDownload) override;
    std::string SaveFileDialog() override;
    void ReturnToMainUI(int op, const std::string& param) override;
    bool FileExit() override;
    // The IC selection dialog of the main window unless m_selectIC answers.
    std::string SelectICDialog() override;

private:
    CMainUI& m_main;
    DialogServices m_services;
    // The writer's calls and the description's build run here while the window serves.
    std::thread m_worker;
    std::atomic<bool> m_workerAlive{false};
};

// Runs the RFID window modally in place of the main window with the operation the
// main window handed over (m_nMultiUIOp, m_strMultiUIParam); the window writes the
// operation it hands back into the same fields. What CMainUI's runWindow hook calls
// for window type 6.
void RunRfidWindow(CMainUI& main);

} // namespace qtview
