// Runs the main window modally on the Qt event loop, and installs it as the
// library's main object.
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/Install.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"

#include <QApplication>
#include <QEventLoop>

#include <memory>

namespace qtview {

// Wires a view's clicks to the logic's handlers.
void ConnectView(QtMainView& view, CMainUI& main) {
    view.onButton = [&main](int id) {
        switch (id) {
        case mainui::IDC_BTN_BLANK:
            main.OnBtnBlankEx();
            break;
        case mainui::IDC_BTN_PROGRAM:
            main.OnBtnProgramEx();
            break;
        case mainui::IDC_BTN_VERIFY:
            main.OnBtnVerifyEx();
            break;
        case mainui::IDC_BTN_LOCK:
            main.OnBtnLockEx();
            break;
        case mainui::IDC_BTN_ERASE:
            main.OnBtnEraseEx();
            break;
        case mainui::IDC_BTN_READ:
            main.OnBtnReadEx();
            break;
        case mainui::IDC_BTN_CHECK_IC:
            main.OnBtnCheckIC();
            break;
        case mainui::IDC_BTN_RESET_PC:
            main.OnBtnResetPC();
            break;
        default:
            break;
        }
    };
    view.onClose = [&main] { main.OnClose(); };
    main.m_multiUI.openMainFile = [&main](const std::string& path) {
        return main.OpenMainFile(path, "", 0, 0, 0);
    };
    main.m_multiUI.downloadSelectICData = [&main](const std::string& ic) {
        return static_cast<int>(main.DownloadSelectICData(ic, 1));
    };
    view.menuSource = [&main] { return main.GetMenu(); };
    view.onTabChanged = [&main] { main.OnSelchangeTabData(); };
    view.onActivate = [&main] { main.OnActivate(); };
    view.onIcChosen = [&main] {
        if (main.m_bV61File) {
            main.OnSelchangeDriver(); // the IC of a raw image
        }
    };
    view.onInitMenuPopup = [&main](const tessaro::CMenuModel& popup) { main.OnInitMenuPopup(popup); };
    view.onCommand = [&main](UINT command) {
        if (command >= mainui::ID_LANG_FIRST && command <= mainui::ID_LANG_LAST) {
            main.OnLangMenuCommand(command);
        } else if (command == mainui::ID_FILE_EXIT) {
            main.FileExit();
        } else if (command == mainui::ID_FILE_OPEN) {
            main.OnOpenFile();
        } else if (command >= mainui::ID_FILE_MRU_FILE1 && command <= mainui::ID_FILE_MRU_FILE4) {
            main.OnFileMRU(command);
        } else if (command == ID_FILE_NEW_RFID) {
            main.OnFileNewRfid();
        } else if (command == ID_FILE_NEW_PTIMER) {
            main.OnFileNew38T6();
        } else if (command == mainui::ID_FILE_SELECT_IC) {
            main.OnFileIcSelect();
        } else if (command == mainui::ID_SETTING_PACKAGE) {
            main.OnSettingSelectpack();
        } else if (command == mainui::ID_SETTING_DIP) {
            main.OnConvertDip();
        }
        // The other commands join with the parts that carry them out.
    };
}

DWORD RunMainWindowModal(CTessaroApp& app) {
    // A front end without a Qt application of its own gets one for the run.
    std::unique_ptr<QApplication> own;
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "quillon";
        static char* argv[] = {name, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    }
    QtMainView view;
    CMainUI main(app, &view);
    ConnectView(view, main);
    QEventLoop loop;
    QtPlatformPump pump;
    pump.afterPump = [&] {
        if (main.QuitRequested()) {
            loop.quit();
        }
    };
    view.show();
    main.Create();
    view.SetHandle(main.GetSafeHwnd());
    if (!main.OnInitDialog()) {
        // Start-up failed (the exit processing has run): the caller reports a failure.
        return 0;
    }
    if (!main.QuitRequested()) {
        loop.exec();
    }
    view.hide();
    return 1;
}

} // namespace qtview

namespace tessaro {

void InstallMainWindow() {
    InstallMainObjects(&qtview::RunMainWindowModal);
}

} // namespace tessaro
