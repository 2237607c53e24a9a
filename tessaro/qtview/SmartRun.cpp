#include "tessaro/qtview/SmartRun.h"

#include "platform/paths.h"
#include "qtplatform/Display.h"
#include "tessaro/core/App.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/qtview/FileDialogs.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/RangDlg.h"
#include "tessaro/qtview/SpecialDataDlg.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/RangeModel.h"
#include "tessaro/settings/SaveConfigButton.h"
#include "tessaro/settings/SmartBurn.h"
#include "tessaro/settings/SmartDialogRules.h"
#include "tessaro/settings/SmartWriterRun.h"
#include "tessaro/settings/SpcFile.h"
#include "tessaro/settings/WriterProgramme.h"
#include "writer/protocol/WriterModels.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qtview {

using namespace smartdlg;

// The boot-loader size the user-data editor keeps clear: half the ISP boot loader,
// or for an IC without ISP the size its BTP block type stands for.
WORD SettingBootloaderSize(const CMainUI& main) {
    if (main.m_stISP.wBLSize != 0)
        return static_cast<WORD>(main.m_stISP.wBLSize / 2);
    switch (main.m_stBtp.byType) {
    case 'e':
    case 'f':
        return 1024;
    case 'q':
    case 'r':
        return 2048;
    default:
        return 0;
    }
}

namespace {

constexpr char kOperationFileFilter[] = "Operation File(*.spc)|*.spc|";

// The operation files as the dialog reads and writes them.
spc::SpcFileHost FileHost(SmartOpening& o, const CSmartDialogRules& rules) {
    CTessaroApp& app = o.app;
    spc::SpcFileHost host;
    host.strFileType = o.setup.icName;
    host.strAlias = o.main.m_strMCUAlias;
    host.bEnableSP = o.setup.bEnableSP ? 1 : 0;
    host.bUploadBLFile = o.main.m_UploadBLFile;
    host.pInfo = &o.info;
    host.bIsModified = rules.m_bIsModified;
    host.bHasSetWriter = rules.m_bHasSetWriter;
    host.pSPCFilePath = &o.main.m_strSPCFilePath;
    host.tempFolder = platform::TempFolder();
    host.AskSavePath = [&o] {
        tessaro::SaveFileRequest request;
        request.owner = o.main.GetSafeHwnd();
        request.filter = kOperationFileFilter;
        request.title = "Save Operation File"; // translated by the chooser
        return tessaro::ShowSaveFileDialog(request);
    };
    // The writer program's own window saves its programming file with the set; an
    // outside host has no window of ours to save.
    if (o.setup.kind != DialogKind::Host)
        host.FileSave = [&o] { o.main.OnFileSaveEx(); };
    smartburn::SetAppMessages(host, app);
    return host;
}

// Loads an operation file into the set; the rules take back what the load changed.
bool LoadFile(SmartOpening& o, CSmartDialogRules& rules, const std::string& path, int quiet) {
    spc::SpcFileHost host = FileHost(o, rules);
    const bool loaded = spc::LoadSPCFile(o.core, host, path, quiet) == 1;
    rules.m_bIsModified = host.bIsModified;
    rules.m_bHasSetWriter = host.bHasSetWriter;
    if (loaded)
        rules.InitDialog();
    return loaded;
}

// "Save Config": true when the set was saved.
bool SaveConfigButton(SmartOpening& o, CSmartDialogRules& rules) {
    spc::SaveButtonHost button = SaveButtonHostOf(o.main, o.app);
    button.strCustomMcuName = o.main.m_strCustomMcuName;
    button.Save = [&] {
        spc::SpcFileHost host = FileHost(o, rules);
        const int saved = spc::SaveConfig(o.core, host, 1, "");
        rules.m_bIsModified = host.bIsModified;
        return saved;
    };
    return spc::OnButtonSaveconfig(button) == 1;
}

// "Load Config": the save question for a changed set, then the file the user picks.
void LoadConfigButton(SmartOpening& o, CSmartDialogRules& rules, CSmartProgrammingDlg& view) {
    if (rules.m_bIsModified) {
        const std::string text =
            o.app.LoadLocalString(std::string(tessaro::LoadStringResource(IDS_SAVE_OPERATIONS)));
        if (view.MessageBox(text, o.app.LoadLocalString("Save Prompt"), MB_YESNO) == IDYES)
            SaveConfigButton(o, rules);
    }
    tessaro::OpenFileRequest request;
    request.owner = view.GetSafeHwnd();
    request.title = o.app.LoadLocalString("Open Operation File");
    request.defaultExt = "*.spc";
    request.filter = kOperationFileFilter;
    if (const auto path = tessaro::ShowOpenFileDialog(request))
        LoadFile(o, rules, *path, 0);
}

// "Select..." of the program ROM (1023), data (1025) or voice (1026): the range
// dialog on what the rules ask for; OK hands its list (or lock map) back to them.
void SelectRange(SmartOpening& o, CSmartDialogRules& rules, CSmartProgrammingDlg& view, int selectId) {
    const std::optional<RangeRequest> request = rules.RangeRequestFor(selectId);
    if (!request)
        return;
    rangedlg::RangeInput in;
    in.romType = request->romType;
    in.romSize = request->romSize;
    in.body = &rules.IC(); // the rules follow the description a security Set Writer reopened
    in.isLock = request->isLock;
    in.isLockDef = request->isLockDef;
    in.isPageErase = request->isPageErase;
    in.mxicFlash = request->mxicFlash;
    in.disabled = request->readOnly;
    const _FILE_BUF& fb = o.info.FileBuf;
    const std::span<const BYTE> code = fb.pBufOfCod != nullptr
                                           ? std::span<const BYTE>(fb.pBufOfCod, fb.nSizeOfCod)
                                           : std::span<const BYTE>{};
    CRangDlg dlg(&view, DialogServices::FromApp(o.app), in, request->current, code, request->romName,
                 request->opName);
    if (dlg.exec() == QDialog::Accepted)
        rules.StoreSelectedRange(*request, dlg.m_pbyPageRange());
}

// "Setting": the user-data editor on the set's user-specified data.
void EditUserData(SmartOpening& o, CSmartDialogRules& rules, CSmartProgrammingDlg& view) {
    userdata::EditorContext context;
    context.ic = &rules.IC();
    context.wBLSize = SettingBootloaderSize(o.main);
    // Records name their area by the converter's slot, which differs from the ROM type
    // on most ICs; a null binding leaves the ROM type itself.
    context.GetROMIndex = o.main.GetROMIndex;
    if (const _stPARTIALLOCKFUN* partial = o.setup.pPartialFun) {
        context.bPartialEnabled = partial->bEnable != 0;
        context.dwPartialStart = partial->dwStartAddr;
        context.dwPartialEnd = partial->dwEndAddr;
    }
    CTessaroApp& app = o.app;
    context.Translate = [&app](const std::string& english) { return app.LoadLocalString(english); };
    CSpecialData dlg(&view, DialogServices::FromApp(app), std::move(context));
    dlg.m_pSP = &o.core.m_CurOperation.spSpecialData;
    if (dlg.Open() && dlg.exec() == QDialog::Accepted)
        rules.SetModified();
}

// The set saved last comes back when the dialog opens again: only for a writer that
// keeps a programme and with data in the writer. It counts as sent (Auto runs it)
// only when the writer holds its very blocks: a download since Set Writer, a set
// saved but never sent or one sent but not saved leaves Auto grey until Set Writer.
// Whether the file came back.
bool LoadFileOnInitial(SmartOpening& o, CSmartDialogRules& rules) {
    if (!writer::KeepsSmartProgramme(o.info.dwWriterType, o.info.dwFwVer) || o.app.m_dwSWState != 1 ||
        o.main.m_strSPCFilePath.empty())
        return false;
    if (!LoadFile(o, rules, o.main.m_strSPCFilePath, 1))
        return false;
    const bool built = o.core.MakeAutoCommandData() && o.core.MakeSpecialData(1);
    rules.m_bHasSetWriter =
        built && o.main.m_writerProgramme.Holds(smart::AutoCommandOf(o.info), smart::UserDataOf(o.info)) ? 1
                                                                                                         : 0;
    return true;
}

// The dialog's end without a device description for the IC.
int NoDescription(CTessaroApp& app) {
    app.ShowMsgByString("Can't find the mcu information in drv file!", nullptr, "Warning", 1, "", 1, 0);
    return 3;
}

} // namespace

CSmartSession::CSmartSession(QWidget* owner, SmartOpening& opening, DialogServices services)
    : m_o(opening), m_view(owner, services, opening.setup.kind),
      m_host(opening.app, opening.main, m_view, std::move(services)),
      m_rules(opening.core, opening.info, opening.ic, m_host, m_view, opening.setup),
      m_previous(opening.app.m_pwndControl) {
    if (opening.setup.kind != DialogKind::Host)
        m_run.emplace(m_rules, opening.core, m_host, m_view);
    m_view.Attach(m_rules, Run());
    m_host.saveConfig = [this] { return SaveConfigButton(m_o, m_rules); };
    m_view.onSaveConfig = [this] { SaveConfigButton(m_o, m_rules); };
    m_view.onLoadConfig = [this] { LoadConfigButton(m_o, m_rules, m_view); };
    m_view.onSelectRange = [this](int selectId) { SelectRange(m_o, m_rules, m_view, selectId); };
    m_view.onSetting = [this] { EditUserData(m_o, m_rules, m_view); };
}

CSmartSession::~CSmartSession() {
    WaitForRun();
    m_run.reset();
    m_o.app.m_pwndControl = m_previous;
}

void CSmartSession::Open() {
    // The current window while open: the writer's messages and the counters reach it.
    m_o.app.m_pwndControl = &m_view;
    m_view.OnInitDialog();
    m_view.SetText(IDC_IC, m_o.devType);
    m_view.SetText(IDC_DRIVER, m_o.fileType);
    const bool restored = m_o.setup.kind != DialogKind::Host && LoadFileOnInitial(m_o, m_rules);
    // The main window names its own operation file here too: loaded again, it would
    // take back the "sent to the writer" that the load above has just restored.
    const bool sameFile = restored && m_o.fileFromIDE == m_o.main.m_strSPCFilePath;
    if (!sameFile && !m_o.fileFromIDE.empty() && m_o.app.TestFileIsExist(m_o.fileFromIDE, 0))
        LoadFile(m_o, m_rules, m_o.fileFromIDE, 0);
    m_rules.OnInitDialog();
}

int CSmartSession::Exec() {
    const int result = m_view.exec();
    WaitForRun();
    return result;
}

// A writer run still reports to the dialog: its calls are served until it ends.
void CSmartSession::WaitForRun() {
    if (!m_run)
        return;
    while (m_run->WorkerRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_run->Join();
}

int RunSmartProgramming(CTessaroApp& app, CMainUI& main, QWidget* owner, const std::string& detectedIc,
                        bool securityMode) {
    _GLOBAL_INFO* info = main.m_pInfo;
    const _stBODYINFO* ic = info != nullptr ? info->pBody : nullptr;
    if (ic == nullptr)
        return NoDescription(app);
    // The host reads the driver's DSP entry once: an entry that cannot be read is
    // said once, and its blank ranges below are that same reading's.
    const SmartHost host = SmartHostOf(main);
    CSmartProgramming core(info, ic, host);
    const std::string icName = main.GetDlgItemText(mainui::IDC_IC_COMBO);
    // The main window's partial-programming setting as the dialog reads it.
    const _stPARTIALLOCKFUN partial{main.m_stPartialFun.bEnable, main.m_stPartialFun.dwStartAddr,
                                    main.m_stPartialFun.dwEndAddr};
    SmartOpening o{app, main, core, *info, *ic};
    o.setup.kind = securityMode ? DialogKind::Security : DialogKind::Normal;
    o.setup.icName = icName;
    o.setup.bQZ52XXFile = main.m_bV61File != 0;
    o.setup.pPartialFun = &partial;
    o.setup.bType7 = main.CheckFlashType7() != 0;
    o.setup.bEmulated = main.m_bEmulated != 0;
    o.setup.wBLSize = main.m_stISP.wBLSize;
    // The project's range switch codes ranges by lock definition for its value 0.
    o.setup.bRangeSwitch = app.m_stHideParam.m_nRange == 0;
    o.setup.dwTmpSizeOfDat = main.m_dwTmpSizeOfDat;
    // A DSP IC's blank voice ranges become Program's voice ranges.
    if (host.bHasDspInfo) {
        std::vector<std::pair<DWORD, DWORD>> blank;
        for (const auto& range : main.m_dspInfo.blankArray)
            blank.emplace_back(range.dwBlankStartAddr, range.dwBlankEndAddr);
        o.setup.dspBlank = std::move(blank);
    }
    // No user-specified data for a .BTP file of an IC that is not an ISP IC.
    o.setup.bEnableSP = !(CMainUI::GetFileTypeFromName(app.m_strFileName) == 2 && main.m_stISP.bISP == 0);
    o.devType = detectedIc;
    o.fileType = main.m_strMCUAlias.empty() ? icName : main.m_strMCUAlias;
    o.fileFromIDE = main.m_strSPCFilePath;
    CSmartSession session(owner, o, DialogServices::FromApp(app));
    session.Open();
    return session.Exec();
}

int RunSmartBurnDialog(smartburn::DialogRequest& request) {
    // A host without a Qt application of its own gets one for the call, with the
    // platform's messages served from its event loop.
    std::unique_ptr<qtplatform::OwnApplication> own;
    std::unique_ptr<QtPlatformPump> pump;
    if (QApplication::instance() == nullptr) {
        // Without a display that answers a Qt application cannot start (it would end
        // the host's process): nobody could answer the dialog, so it runs without a window.
        own = qtplatform::StartOwnApplication("tessaro");
        if (!own)
            return smartburn::ShowWithoutWindow(request);
        pump = std::make_unique<QtPlatformPump>();
    }
    SmartOpening o{request.app, request.main, request.smart, request.info, request.ic};
    o.setup.kind = DialogKind::Host;
    o.setup.icName = request.strIcName;
    o.setup.pPartialFun = request.pPartialFun;
    o.devType = request.strIcName;
    o.fileType = request.strIcName;
    o.fileFromIDE = request.strFileFromIDE;
    // The dialog's questions and the Load Config chooser are shown on this (the GUI)
    // thread, unless the host answers boxes or picks files itself.
    const ScopedMessageBoxes boxes;
    const ScopedFileDialogs choosers(request.app);
    // Cancel leaves the host's set as it was before the dialog opened (and loaded its file).
    _LAST_OPERATION before = request.smart.m_CurOperation;
    int result = IDCANCEL;
    {
        CSmartSession session(QApplication::activeWindow(), o, DialogServices::FromApp(request.app));
        session.Open();
        result = session.Exec();
    }
    if (result != IDOK)
        request.smart.m_CurOperation = std::move(before);
    pump.reset();
    own.reset();
    return result == IDOK ? IDOK : IDCANCEL;
}

} // namespace qtview
