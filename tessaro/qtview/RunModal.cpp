// Runs the main window modally on the Qt event loop, and installs it as the
// library's main object.
#include "common/Finally.h"
#include "platform/paths.h"
#include "qtplatform/FatalQtWarnings.h"
#include "qtplatform/GuiThread.h"
#include "tessaro/core/App.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/core/ServingWait.h"
#include "tessaro/mainwindow/HiddenCommands.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/IdentifyCodeDialogs.h"
#include "tessaro/mainwindow/Install.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/qtview/DialogWaitProbe.h"
#include "tessaro/qtview/FWUpdateDlg.h"
#include "tessaro/qtview/FileDialogs.h"
#include "tessaro/qtview/ICSelectDlg.h"
#include "tessaro/qtview/IdentifyCodeDlg.h"
#include "tessaro/qtview/ModifyCodeDlg.h"
#include "tessaro/qtview/PTimerDlg.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"
#include "tessaro/qtview/ReadLockDlg.h"
#include "tessaro/qtview/RfidMainHost.h"
#include "tessaro/qtview/SelectPackDlg.h"
#include "tessaro/qtview/SmartRun.h"
#include "tessaro/qtview/ToolDialogViews.h"
#include "tessaro/settings/SmartBurn.h"
#include "tessaro/settings/ToolDialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QShortcut>

#include <memory>

namespace qtview {

namespace {

// Menu commands without arguments, by command id.
struct CommandRoute {
    UINT command;
    void (CMainUI::*handler)();
};
constexpr CommandRoute kCommandRoutes[] = {
    {mainui::ID_FILE_EXIT, &CMainUI::FileExit},
    {mainui::ID_FILE_OPEN, &CMainUI::OnOpenFile},
    {mainui::ID_FILE_OPEN_DOWNLOAD, &CMainUI::OnOpendownload},
    {mainui::ID_FILE_DOWNLOAD, &CMainUI::OnMenuDownload},
    {mainui::ID_FILE_UPLOAD, &CMainUI::OnMenuUpload},
    {mainui::ID_FILE_EXPORT_HEX, &CMainUI::OnFileExportToHex},
    {ID_FILE_NEW_RFID, &CMainUI::OnFileNewRfid},
    {ID_FILE_NEW_PTIMER, &CMainUI::OnFileNew38T6},
    {mainui::ID_SETTING_ID_CODE, &CMainUI::OnIdentifyCode},
    {mainui::ID_TOOL_FW_UPDATE, &CMainUI::OnToolFwUpdate},
    {mainui::ID_TOOL_CODE_EDIT, &CMainUI::OnModifyCode},
    {mainui::ID_TOOL_LOCKED_CHECKSUM, &CMainUI::OnReadChecksum},
    {mainui::ID_FILE_SELECT_IC, &CMainUI::OnFileIcSelect},
    {mainui::ID_SETTING_PACKAGE, &CMainUI::OnSettingSelectpack},
    {mainui::ID_SETTING_DIP, &CMainUI::OnConvertDip},
};

// The windows that take the main window's place, by window type.
struct WindowRoute {
    int type;
    void (*run)(CMainUI&);
};
constexpr WindowRoute kWindowRoutes[] = {
    {6, &RunRfidWindow},
    {7, &RunPTimerWindow},
};

// The identification-code dialog over the window that opens it (none once
// that window is gone).
mainui::IdentifyCodeDialogOut RunIdentifyCode(QWidget* owner, const CTessaroApp& app,
                                              const mainui::IdentifyCodeDialogIn& in) {
    CIdentifyCodeL dlg(owner, DialogServices::FromApp(app));
    dlg.m_model.m_sIdenty = in.strCode;
    dlg.m_model.m_bEnable = in.bEnable;
    dlg.m_model.m_nType = in.nType;
    dlg.m_model.m_nTimeWait = in.nTimeWait;
    dlg.m_model.m_bType31 = in.bType31 ? 1 : 0;
    mainui::IdentifyCodeDialogOut out;
    out.bOk = dlg.exec() == QDialog::Accepted;
    out.strCode = dlg.m_model.m_sIdenty;
    out.bEnable = dlg.m_model.m_bEnable;
    out.nType = dlg.m_model.m_nType;
    out.nTimeWait = dlg.m_model.m_nTimeWait;
    return out;
}

} // namespace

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
        case mainui::IDC_BTN_SMART:
            main.OnBtnSmart();
            break;
        case mainui::IDC_RANGE_CODE:
        case mainui::IDC_RANGE_CODE_OPT:
        case mainui::IDC_RANGE_ALL:
            main.OnFileCheckSumSel(id);
            break;
        case mainui::IDC_CHK_PREV104:
            main.OnChkPrev104Algorithm();
            break;
        case mainui::IDC_CHK_BOOTLOADER:
            main.OnCheckBootloader();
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
    main.m_multiUI.menuDownload = [&main] { return main.OnMenuDownloadEx(); };
    main.m_multiUI.runWindow = [](CMainUI& ui, int type) {
        for (const WindowRoute& window : kWindowRoutes) {
            if (window.type == type) {
                window.run(ui);
            }
        }
    };
    // The RFID and P-Timer windows hand "File > New" of the other one back here.
    main.m_multiUI.fileNewRfid = [&main] { main.OnFileNewRfid(); };
    main.m_multiUI.fileNew38T6 = [&main] { main.OnFileNew38T6(); };
    QPointer<QtMainView> owner(&view);
    qtplatform::SetOnGuiThread(main.m_codeEditDialog, [owner](CMainUI& ui) {
        return RunCodeEdit(ui, owner.data(), DialogServices::FromApp(*ui.m_pApp), ui.GetEncodeFlag(1)) ==
               QDialog::Accepted;
    });
    CTessaroApp* app = main.m_pApp;
    mainui::IdentifyDialogHandlers dialogs = mainui::GetIdentifyDialogHandlers();
    qtplatform::SetOnGuiThread(dialogs.identifyCode,
                               [owner, app](HWND, const mainui::IdentifyCodeDialogIn& in) {
                                   if (owner.isNull()) {
                                       mainui::IdentifyCodeDialogOut cancelled;
                                       cancelled.nTimeWait = in.nTimeWait;
                                       return cancelled;
                                   }
                                   return RunIdentifyCode(owner.data(), *app, in);
                               });
    // "Read locked IC's checksum" keeps whatever dialog its own part installs;
    // the window's dialogs go with the window.
    auto previous = mainui::SetIdentifyDialogHandlers(std::move(dialogs));
    QObject::connect(&view, &QObject::destroyed,
                     [previous = std::move(previous)] { mainui::SetIdentifyDialogHandlers(previous); });
    view.menuSource = [&main] { return main.GetMenu(); };
    view.onTabChanged = [&main] { main.OnSelchangeTabData(); };
    view.onActivate = [&main] { main.OnActivate(); };
    // The IC of a raw image, or one that stands in for a programming file's IC.
    view.onIcChosen = [&main] { main.OnSelchangeDriver(); };
    view.onInitMenuPopup = [&main](const tessaro::CMenuModel& popup) { main.OnInitMenuPopup(popup); };
    main.m_onUpdateCommand = [&main](UINT command) { main.OnUpdateWriterSetting(command); };
    // The engineering accelerators have no menu entry: shortcuts of the window itself.
    for (const mainui::Accelerator& accel : mainui::HiddenAccelerators()) {
        auto* shortcut = new QShortcut(
            QKeySequence(QString::fromLatin1(accel.keys.data(), static_cast<int>(accel.keys.size()))), &view);
        const UINT command = accel.command;
        QObject::connect(shortcut, &QShortcut::activated, &view, [&view, command] {
            if (view.onCommand) {
                view.onCommand(command);
            }
        });
    }
    view.onCommand = [&main](UINT command) {
        if (main.RefusedWhileOperating(command)) {
            return;
        }
        if (command >= mainui::ID_LANG_FIRST && command <= mainui::ID_LANG_LAST) {
            main.OnLangMenuCommand(command);
            return;
        }
        if (command >= mainui::ID_FILE_MRU_FILE1 && command <= mainui::ID_FILE_MRU_FILE4) {
            main.OnFileMRU(command);
            return;
        }
        if (command == mainui::ID_FILE_SAVE) {
            main.OnFileSaveEx();
            return;
        }
        if (command == mainui::ID_FILE_SAVE_AS) {
            main.OnFileSaveasEx();
            return;
        }
        for (const CommandRoute& route : kCommandRoutes) {
            if (route.command == command) {
                (main.*route.handler)();
                return;
            }
        }
        // The engineering switches and settings commands have their own dispatcher.
        main.OnHiddenCommand(command);
    };
}

DWORD RunMainWindowModal(CTessaroApp& app) {
    qtplatform::InstallFatalQtWarnings();
    // A front end without a Qt application of its own gets one for the run.
    std::unique_ptr<QApplication> own;
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "quillon";
        static char* argv[] = {name, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    }
    // The tool dialogs and the splash window, for this run's main window: they go
    // with it, since their code is the window's module's, which may be unloaded after.
    struct ToolViewsScope {
        tessaro::ToolDialogHandlers previous;
        ~ToolViewsScope() {
            tessaro::SetToolDialogHandlers(std::move(previous));
            CSplashWnd::SetView({});
        }
    } toolViews{tessaro::SetToolDialogHandlers({})};
    InstallToolDialogViews(app);
    QtMainView view;
    CMainUI main(app, &view);
    ConnectView(view, main);
    // The read-lock dialog holds `main`: its handler goes before `main` does, on
    // every path out of here.
    struct ReadLockScope {
        mainui::IdentifyDialogHandlers previous;
        ~ReadLockScope() { mainui::SetIdentifyDialogHandlers(std::move(previous)); }
    } readLockDialog{InstallReadLockDialog(app, main)};
    // The package choice before a download and the IC choice of "Select IC and
    // Process" are the window's dialogs while it runs; the scripted or window-less
    // answers come back with it.
    ScopedFileDialogs fileDialogs(app);
    ScopedPackageDialog packageDialog(main, &view, DialogServices::FromApp(app),
                                      {.programFolder = platform::ProgramFolder().string()});
    // Tool > F/W Update and the firmware check before a download open the update dialog.
    ScopedFWUpdateDialog fwUpdateDialog(app, main);
    struct IcDialogScope {
        icselect::IcSelectDialog previous;
        ~IcDialogScope() { icselect::SetIcSelectDialog(std::move(previous)); }
    } icDialog{icselect::SetIcSelectDialog(
        qtplatform::OnGuiThread(icselect::IcSelectDialog([&app, &view]() -> std::optional<std::string> {
            std::string chosen;
            if (RunICSelect(app, &view, DialogServices::FromApp(app), chosen) != IDOK) {
                return std::nullopt;
            }
            return chosen;
        })))};
    // The Smart button's dialog over this window.
    struct SmartDialogScope {
        tessaro::MainDialogHandlers previous;
        ~SmartDialogScope() { tessaro::SetMainDialogHandlers(std::move(previous)); }
    } smartDialog{[&] {
        tessaro::MainDialogHandlers handlers = tessaro::GetMainDialogHandlers();
        qtplatform::SetOnGuiThread(handlers.smartProgramming,
                                   [&app, &main, &view](const std::string& detectedIc, bool securityMode) {
                                       RunSmartProgramming(app, main, &view, detectedIc, securityMode);
                                   });
        // Exit, by the menu or the close box, offers to save a changed file first.
        handlers.offerSaveOnExit = [&main](const std::string&) {
            return main.TestFileModify("", false, false);
        };
        return tessaro::SetMainDialogHandlers(std::move(handlers));
    }()};
    // A command from outside is refused while the window waits on one of its dialogs.
    const ScopedDialogWaitProbe dialogWait;
    QEventLoop loop;
    // A console command waits on this thread for its operation: the window keeps painting meanwhile.
    const auto server =
        tessaro::SetToolkitEventServer([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    const quillon::Finally restoreServer([&server] { tessaro::SetToolkitEventServer(server); });
    bool started = false;
    {
        // The window is findable from its creation on, so a second launcher leaves
        // it alone; but the start-up runs Qt's events (the splash's show does), and
        // a console's command served there would meet a window without its IC list.
        // What other processes and threads send waits for the pump, made once the
        // start-up has ended.
        const ScopedMessageBoxes boxes;
        main.Create();
        view.SetHandle(main.GetSafeHwnd());
        // The splash shows while the IC list is built; the window appears once it has gone.
        started = main.OnInitDialog() != 0;
    }
    if (!started) {
        // Start-up failed (the exit processing has run): the caller reports a failure.
        return 0;
    }
    QtPlatformPump pump;
    pump.afterPump = [&] {
        if (main.QuitRequested()) {
            loop.quit();
        }
    };
    // What came while the window started was queued without a wake.
    QMetaObject::invokeMethod(&pump, "Pump", Qt::QueuedConnection);
    view.show();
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
    // An outside host's ShowSmartBurn opens the dialog (template 1017).
    smartburn::SetDialogRunner(&qtview::RunSmartBurnDialog);
}

} // namespace tessaro
