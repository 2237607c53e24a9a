// The RFID window (template 265) as a Qt view over rfid::CRFIDCore: it shows the
// controller's state and forwards the user's input. The main window, the writer
// and the dialogs it opens are reached through the rfid::RfidHost it is given.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/qtview/TemplateWindow.h"
#include "tessaro/settings/RfidController.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QListWidget;
class QMenu;
class QMenuBar;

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

    // The main window's menu model, shown as this window's menu bar (the main
    // window builds and translates it); its commands come back through OnCommand.
    std::function<tessaro::CMenuModel*()> menuSource;
    // A language command: the main window switches the language and rebuilds its menu.
    std::function<void(UINT command)> onLangCommand;
    std::function<void()> onAbout;

    // Start-up with the main window's handed-over operation; false when the window
    // has already returned to the main window.
    bool OnInitDialog(const std::filesystem::path& programFolder, int multiUIOp, const std::string& param);
    // Menu commands by id (Exit, Save, Save As, Open, Open and Download, Download,
    // Upload, Select IC and Process, New RFID, New P-Timer, About, the languages).
    void OnCommand(int id);
    // The window answers this menu command; the main window's other commands are greyed here.
    static bool HandlesCommand(UINT command);
    // Builds the menu bar anew from the menu model.
    void MenuChanged();
    QMenuBar* MenuBar() const { return m_menu->Bar(); }
    // The action of a command in the menu bar, null when the menu lacks it.
    QAction* CommandAction(UINT command) const { return m_menu->Action(command); }
    // Translates every caption of the template from its English text.
    void SetUILang();
    // WM_FUN_MESSAGE passed on by the main window.
    void CommMessage(WPARAM code, const std::string& text);
    // The counters shown (the application's pass/fail counts).
    void SetCounters(int success, int fail, int total);

    // The window's handle: the main window passes the writer's messages on to it,
    // and the application sends it its texts, while it is the current window.
    HWND GetSafeHwnd() const override { return m_hWnd; }

    rfid::CRFIDCore& Core() { return m_core; }
    tessaro::CEditForID* ValueEdit() const { return m_peditOpt; }
    QListWidget* ValueList() const { return m_plistOpt; }
    // Shows the controller's state; ends the dialog once it handed over.
    void Refresh();

protected:
    void reject() override;

private:
    // Runs one action of the user's, then shows the state; nothing while another runs.
    void Run(const std::function<void()>& action);
    void MakeValueControl(const rfid::ValueControl& v);
    void OnLangMenuCommand(UINT command);
    void EnableMenuAndOp(const rfid::RfidViewState& s);

    std::unique_ptr<Ui::RFID> m_ui;
    rfid::CRFIDCore m_core;
    tessaro::CEditForID* m_peditOpt = nullptr;
    QListWidget* m_plistOpt = nullptr;
    int m_valueSerial = -1;
    std::unique_ptr<CMenuStrip> m_menu;
    // The template's captions in English, so that a language switch translates anew.
    Captions m_captions;
    bool m_refreshing = false;
    // An action of the user runs: its writer work keeps the window serving, and
    // nothing else of the user's starts meanwhile.
    bool m_running = false;
    HWND m_hWnd = nullptr;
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
inline constexpr int ID_HELP_ABOUT = 32781;
inline constexpr int ID_LANG_FIRST = 32793;
inline constexpr int ID_LANG_LAST = 32811;

} // namespace qtview
