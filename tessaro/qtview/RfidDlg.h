// The RFID window (template 265) as a Qt view over rfid::CRFIDCore: it shows the
// controller's state and forwards the user's input. The main window, the writer
// and the dialogs it opens are reached through the rfid::RfidHost it is given.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/RfidController.h"

#include <filesystem>
#include <memory>
#include <string>

class QListWidget;

namespace Ui {
class RFID;
}

namespace tessaro {
class CEditForID;
}

namespace qtview {

class CRFID final : public CDialogView {
    Q_OBJECT
public:
    CRFID(QWidget* parent, DialogServices services, rfid::RfidHost& host);
    ~CRFID() override;

    // Start-up with the main window's handed-over operation; false when the window
    // has already returned to the main window.
    bool OnInitDialog(const std::filesystem::path& programFolder, int multiUIOp, const std::string& param);
    // Menu commands by id (Exit, Save, Save As, Open, Open and Download, Download,
    // Upload, Select IC and Process, New RFID, New P-Timer).
    void OnCommand(int id);
    // WM_FUN_MESSAGE passed on by the main window.
    void CommMessage(WPARAM code, const std::string& text);
    // The counters shown (the application's pass/fail counts).
    void SetCounters(int success, int fail, int total);

    rfid::CRFIDCore& Core() { return m_core; }
    tessaro::CEditForID* ValueEdit() const { return m_peditOpt; }
    QListWidget* ValueList() const { return m_plistOpt; }
    // Shows the controller's state; ends the dialog once it handed over.
    void Refresh();

protected:
    void reject() override;

private:
    void Run(const std::function<void()>& action);
    void MakeValueControl(const rfid::ValueControl& v);

    std::unique_ptr<Ui::RFID> m_ui;
    rfid::CRFIDCore m_core;
    tessaro::CEditForID* m_peditOpt = nullptr;
    QListWidget* m_plistOpt = nullptr;
    int m_valueSerial = -1;
    bool m_refreshing = false;
};

// Menu command ids of the window.
inline constexpr int ID_FILE_EXIT = 32779;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVEAS = 32778;
inline constexpr int ID_FILE_OPEN = 32773;
inline constexpr int ID_OPENDOWNLOAD = 32788;
inline constexpr int ID_DOWNLOAD = 32789;
inline constexpr int ID_UPLOAD = 32790;
inline constexpr int ID_FILE_IC_SELECT = 32821;
inline constexpr int ID_FILE_NEW_RFID = 32819;
inline constexpr int ID_FILE_NEW_38T6 = 32820;

} // namespace qtview
