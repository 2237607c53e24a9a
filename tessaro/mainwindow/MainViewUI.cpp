// CMainUI's data view, language, menus and window switching: the refresh rules of
// ViewRules.h and MainMenu.h applied to the view and the menu model.
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/MainView.h"

#include "platform/profile.h"
#include "platform/winmsg.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>

using namespace mainui;

namespace {

// JumpToMultiUI runs the other window only for these two types. MultiUIOpHandler's case 6 passes
// an IC body type of 6 or 7 straight to ToOtherUI, so these numbers also match those body types.
constexpr int kRfidWindow = 6;
constexpr int kPTimerWindow = 7;

// The controls SetUILang translates, with their English keys (1269 and 1203 are
// captioned by the IC and follow separately).
struct CaptionRow {
    int id;
    const char* key;
};
// SetUILang captions every row in this order with LoadLocalString(key). Some controls are named
// only by number. The same key, as with "Checksum", may caption more than one control.
constexpr CaptionRow kCaptions[] = {
    {1054, "Process"},
    {IDC_BTN_BLANK, "Blank Check"},
    {IDC_BTN_PROGRAM, "Program"},
    {IDC_BTN_VERIFY, "Verify"},
    {IDC_BTN_LOCK, "Lock"},
    {IDC_BTN_ERASE, "Erase"},
    {IDC_BTN_READ, "Read"},
    {IDC_CHK_AUTO_UPLOAD, "Auto Upload After Read"},
    {IDC_CHK_CHECK_ID, "Check ID"},
    {IDC_BTN_SMART, "Smart Programming Setting"},
    {IDC_BTN_DRIVER, "Driver"},
    {1011, "IC"},
    {IDC_BTN_CHECK_IC, "Check"},
    {1200, "Checksum"},
    {IDC_CHK_PREV104, "PreV1.04 Algorithm(No Suggest)"},
    {IDC_RANGE_CODE, "Code"},
    {IDC_RANGE_CODE_OPT, "Code+Option"},
    {1210, "Counter"},
    {1270, "Success"},
    {1271, "Fail"},
    {1272, "Total"},
    {IDC_BTN_RESET_PC, "Reset"},
    {IDC_OP_TIME, "Operation Time:"},
    {1289, "- : Lock Area"},
    {IDC_CHK_BOOTLOADER, "Bootloader"},
    {1441, "Checksum"},
    {1442, "Verify Code"},
    {IDC_SECURITY_MODE, "Security Mode"},
};

// The tool tips: control id and string id.
constexpr std::pair<int, int> kToolTips[] = {
    {IDC_BTN_BLANK, 68},   {IDC_BTN_PROGRAM, 70}, {IDC_BTN_ERASE, 71},     {IDC_BTN_VERIFY, 72},
    {IDC_BTN_LOCK, 73},    {IDC_BTN_READ, 74},    {IDC_CHK_CHECK_ID, 104}, {IDC_BTN_SMART, 102},
    {IDC_DETECTED_IC, 75}, {IDC_IC_COMBO, 103},   {IDC_BTN_CHECK_IC, 127},
};

} // namespace

// ---- the view -------------------------------------------------------------------------

namespace {

// Yields null when there is no view or the view is of another class. Every caller checks for null
// and then skips its view work, so a window-less object touches no view.
CMainView* AsMainView(tessaro::CUiWindow* view) {
    return dynamic_cast<CMainView*>(view);
}

// A null info gives a null body, which callers read as "no IC".
const _stBODYINFO* Body(const _GLOBAL_INFO* info) {
    return info != nullptr ? info->pBody : nullptr;
}

} // namespace

// The fixed captions come first. Then the two captions that depend on the IC and the emulated flag
// overwrite their controls. InitTabControl runs last, so the tab captions and the hex view also
// follow the new language.
void CMainUI::SetUILang() {
    if (m_bWindowless) {
        return;
    }
    for (const CaptionRow& row : kCaptions) {
        SetDlgItemText(row.id, LoadLocalString(row.key));
    }
    const _stBODYINFO* body = Body(m_pInfo);
    // Both conditions must hold. For example, an MXIC-flash IC of body type 2 still gets "Auto
    // Erase Before Program".
    const bool eraseData = body != nullptr && body->bHasMXICFlash && body->nBodyType == 1;
    SetDlgItemText(IDC_CHK_ERASE_BEFORE,
                   LoadLocalString(eraseData ? "Erase Data Before Program" : "Auto Erase Before Program"));
    SetDlgItemText(IDC_RANGE_ALL,
                   LoadLocalString(m_bEmulated ? "Code+Option+Emulated EEPROM" : "Code+Option+Data"));
    InitTabControl();
}

// Returns 0 only when the config file cannot be read, and then sets m_bConfigError. Every other
// path returns 1.
int CMainUI::SetMenuLang() {
    if (m_bWindowless) {
        return 1; // the window-less object has no menu
    }
    // The switches are read again on each call, so a change to the INI takes effect at the next
    // rebuild.
    m_menuSwitches = ReadMenuSwitches(m_pApp->m_strConfigINI);
    if (!m_menuSwitches.file) {
        m_pApp->MsgBox(m_hWnd, "Config.ini Error!", "Error", MB_OK);
        m_bConfigError = 1;
        return 0;
    }
    // Every run starts from the template, so positions always mean what the switches say.
    auto menu = BuildMainMenuTemplate();
    MenuContext ctx;
    ctx.translate = [this](const std::string& key) { return LoadLocalString(key); };
    ctx.hasNewPopup = m_pApp->m_bHasRFID || m_pApp->m_bHasPTimer;
    // The names keep the array's order, so curSpeedIdx names the same entry in the menu.
    for (const auto& speed : m_pApp->m_aryProgSpeed) {
        ctx.speedNames.emplace_back(speed->szSpeedName);
    }
    ctx.curSpeedIdx = m_pApp->m_nCurSpeedIdx;
    ApplyMenuSwitches(*menu, m_menuSwitches, ctx);
    m_pMenu = std::move(menu);
    if (m_menuSwitches.buzzer) {
        // The saved level is read with the current one as its fallback. The level is then copied
        // to m_nPecvSound, so both start equal.
        m_nSoundLevel = ReadBuzzerSound(m_pApp->m_strConfigINI, m_nSoundLevel);
        m_nPecvSound = m_nSoundLevel;
    }
    m_pApp->m_bSecurityMode = ReadSecurityMode(m_pApp->m_strConfigINI, m_pApp->m_bSecurityMode);
    // This runs only after m_pMenu holds the new model, because AddLangMenu looks up the Language
    // popup there.
    AddLangMenu();
    if (HasUserInterface()) {
        // The callback looks the view up at each change and asks it to redraw the menu on the
        // window's thread.
        m_recentFilesWatch = m_pApp->WatchRecentFiles([this] {
            if (CMainView* view = AsMainView(m_pView)) {
                OnUiThread([view] { view->MenuChanged(); });
            }
        });
        m_pApp->UpdateMenuFileNew();
        m_pApp->UpdateRecentFileList();
    }
    // The enable rules run last, on the freshly built model, so every rebuild ends with states
    // taken from the current snapshot.
    ApplyMenuStates(EnableMenuRules(MenuSnapshot()));
    return 1;
}

// Returns 1 in every case. There is nothing to fill without a menu, with the language switch off,
// or when the popup is not found.
int CMainUI::AddLangMenu() {
    if (m_pMenu == nullptr || !m_menuSwitches.language) {
        return 1;
    }
    tessaro::CMenuModel* language = FindPopup(*m_pMenu, m_menuSwitches, Popup::Language);
    if (language == nullptr) {
        return 1;
    }
    std::vector<std::string> names;
    for (const std::string& file : m_pApp->m_aryLang) {
        // Each name comes from the language file's "descriptor"/"langname" entry and is empty when
        // the entry is absent. Names are capped at 1999 characters. Their order follows m_aryLang,
        // so a menu position is the language index that LangMenuCommand uses.
        names.push_back(
            GetPrivateProfileString("descriptor", "langname", "", m_pApp->m_strLangPath + "/" + file)
                .substr(0, 1999));
    }
    FillLanguageMenu(*language, names, m_pApp->GetLangIndex(m_pApp->m_sCurLang));
    return 1;
}

void CMainUI::OnLangMenuCommand(UINT command) {
    LangMenuCommand(command);
    UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
}

void CMainUI::LangMenuCommand(UINT command) {
    // The command range can be wider than the list of languages. For example, ID_LANG_FIRST + 3
    // with two languages passes the first test and is dropped by the second.
    if (command < ID_LANG_FIRST || command > ID_LANG_LAST) {
        return;
    }
    const std::size_t index = command - ID_LANG_FIRST;
    if (index >= m_pApp->m_aryLang.size()) {
        return;
    }
    m_pApp->m_sCurLang = m_pApp->m_aryLang[index];
    if (m_pMenu != nullptr) {
        if (tessaro::CMenuModel* language = FindPopup(*m_pMenu, m_menuSwitches, Popup::Language)) {
            // When this window has no user interface, only the radio mark moves. Otherwise
            // SetMenuLang rebuilds the menu, and AddLangMenu checks the same entry again through
            // GetLangIndex.
            language->CheckRadio(ID_LANG_FIRST, ID_LANG_LAST, command);
        }
    }
    // Another window that owns the user interface translates itself; this one
    // follows when it takes the user interface back.
    if (HasUserInterface()) {
        SetMenuLang();
        SetUILang();
        UpdateToolTip();
    }
}

// Returns 1 whether or not a tool tip target exists. Each control in kToolTips is registered on
// the window's thread.
int CMainUI::UpdateToolTip() {
    CMainView* view = AsMainView(m_pView);
    tessaro::CToolTipTarget* tip = view != nullptr ? view->ToolTip() : nullptr;
    if (tip == nullptr) {
        return 1;
    }
    OnUiThread([&] {
        for (const auto& [control, id] : kToolTips) {
            m_pApp->AddToolTip(*tip, control, id);
        }
    });
    return 1;
}

void CMainUI::ChangeDlgText(const std::string& name, const std::string& title) {
    // The title goes to the window that currently controls the application, or to this one when
    // none is set.
    tessaro::CUiWindow* control = m_pApp->m_pwndControl != nullptr ? m_pApp->m_pwndControl : this;
    control->SetWindowText(mainui::ChangeDlgText(name, title));
}

void CMainUI::OnInitMenuPopup(const tessaro::CMenuModel& popup) {
    // Before a popup shows, the update handler runs once for each command the popup holds. With no
    // handler set, nothing runs.
    if (!m_onUpdateCommand) {
        return;
    }
    for (const UINT command : PopupUpdateCommands(popup)) {
        m_onUpdateCommand(command);
    }
}

// ---- tabs and the hex view --------------------------------------------------------------

void CMainUI::UpdateHex() {
    // The content list records which of the four areas have a nonzero length. The tabs are then
    // rebuilt from it.
    m_nHexContent = HexContents(m_oMemBuffer.m_nLenCode != 0, m_oMemBuffer.m_nLenOption != 0,
                                m_oMemBuffer.m_nLenData != 0, m_oMemBuffer.m_nLenVoice != 0);
    InitTabControl();
}

void CMainUI::InitTabControl() {
    CMainView* view = AsMainView(m_pView);
    if (view == nullptr) {
        return;
    }
    const _stBODYINFO* body = Body(m_pInfo);
    std::vector<std::string> captions =
        TabCaptions(m_nHexContent, m_bEmulated != 0, body != nullptr && body->bHasMXICFlash);
    for (std::string& caption : captions) {
        caption = LoadLocalString(caption);
    }
    OnUiThread([&] { view->SetTabs(captions); });
    // The selection is read again after the tabs are reset, so the hex view matches whichever tab
    // is now current.
    OnSelchangeTabData();
}

void CMainUI::OnSelchangeTabData() {
    CMainView* view = AsMainView(m_pView);
    if (view == nullptr) {
        return;
    }
    // Stays -1 when no tab is selected. The content is then kContentNone and the image is empty.
    // The value is read after OnUiThread returns, so it relies on the lambda having run by then.
    int tab = -1;
    OnUiThread([&] { tab = view->CurrentTab(); });
    DWORD content = kContentNone;
    if (tab >= 0) {
        // The tab index wraps over four slots. For example, tab 5 reads slot 1, and a slot beyond
        // the content list shows nothing.
        const std::size_t slot = static_cast<std::size_t>(tab % 4);
        content = slot < m_nHexContent.size() ? m_nHexContent[slot] : kContentNone;
    }
    const _stBODYINFO* body = Body(m_pInfo);
    auto image = [&]() -> std::span<const BYTE> {
        // The image is clamped to both the vector and the recorded length. For example, a length
        // of 0x2000 over a 0x1000-byte vector gives 0x1000 bytes.
        auto of = [](const std::vector<BYTE>& bytes, DWORD length) {
            return std::span<const BYTE>(bytes.data(), std::min<std::size_t>(bytes.size(), length));
        };
        switch (content) {
        case kContentCode:
            return of(m_oMemBuffer.m_pMemCode, m_oMemBuffer.m_nLenCode);
        case kContentOption:
            return of(m_oMemBuffer.m_pMemOption, m_oMemBuffer.m_nLenOption);
        case kContentData:
            return of(m_oMemBuffer.m_pMemData, m_oMemBuffer.m_nLenData);
        case kContentVoice:
            return of(m_oMemBuffer.m_pMemVoice, m_oMemBuffer.m_nLenVoice);
        default:
            return {};
        }
    }();
    HexViewUpdate update;
    // Lock ranges apply only to the code tab. They come from the IC's partial-lock table and the
    // option bytes, which are clamped the same way.
    if (content == kContentCode) {
        update.lockRanges =
            GetPLDefinition(PartialLockTable(body),
                            std::span<const BYTE>(m_oMemBuffer.m_pMemOption.data(),
                                                  std::min<std::size_t>(m_oMemBuffer.m_pMemOption.size(),
                                                                        m_oMemBuffer.m_nLenOption)));
    }
    HexViewInput in;
    in.content = content;
    in.imageLength = image.size();
    in.emulated = m_bEmulated != 0;
    in.optSwitch = m_pApp->m_stHideParam.m_OptSwitch != 0;
    in.hasLockRanges = !update.lockRanges.empty();
    if (body != nullptr && CheckFlashType7() == 2) {
        // The boot loader's tail of the code image is the writer's, not the file's.
        in.bootloaderIc = true;
        // The size is capped to fit a WORD. For example, 0x12000 becomes 0xFFFF.
        in.bootloaderBytes = static_cast<WORD>(std::min<DWORD>(CurrentBootloaderSize(), 0xFFFF));
    }
    update.settings = ViewForContent(in);
    if (update.settings.ignorePoints) {
        for (const _stIGNORE& entry : m_ignoreArray) {
            update.ignore.emplace_back(entry.wOffset, entry.wMask);
        }
    }
    // span::first requires settings.length not to exceed image.size(), the value ViewForContent
    // was given as imageLength.
    update.data = image.first(update.settings.length);
    update.encoded = body != nullptr && body->bHideCode;
    OnUiThread([&] { view->ShowHex(update); });
}

void CMainUI::UpdateAutoEraseCheckID() {
    // The rules set the same two captions that SetUILang sets, so whichever of the two runs later
    // decides the text.
    const CheckBoxStates s = UpdateAutoEraseCheckIDRules(
        CheckBoxInputFor(Body(m_pInfo), m_pApp->m_dwSWState, m_bV61File != 0, m_bEmulated != 0,
                         m_pApp->m_stHideParam.m_nNoCheckID != 0));
    CheckDlgButton(IDC_CHK_AUTO_UPLOAD, s.autoUpload);
    CheckDlgButton(IDC_CHK_CHECK_ID, s.checkId);
    CheckDlgButton(IDC_CHK_ERASE_BEFORE, s.eraseBefore);
    SetDlgItemText(IDC_CHK_ERASE_BEFORE, LoadLocalString(s.eraseCaption));
    SetDlgItemText(IDC_RANGE_ALL, LoadLocalString(s.rangeAllCaption));
}

void CMainUI::SetWarningColor(int warning) {
    // Stored as 0 or 1 in an atomic, because MenuSnapshot reads it.
    m_bWarningColor.store(warning != 0 ? 1 : 0);
    if (auto* view = dynamic_cast<mainui::CMainView*>(m_pView)) {
        OnUiThread([&] { view->SetWarningColors(IDC_FW_TEXT, warning != 0); });
    }
}

void CMainUI::UpdateChkSum() {
    // Returns the range button to check, or 0 when there is no IC. With 0, all three buttons are
    // cleared.
    const int button = ChecksumRangeButton(Body(m_pInfo));
    for (const int id : {IDC_RANGE_CODE, IDC_RANGE_CODE_OPT, IDC_RANGE_ALL}) {
        CheckDlgButton(id, id == button);
    }
    if (button == 0) {
        // Without an IC neither number means anything.
        SetDlgItemText(fileio::IDC_CHECKSUM, "");
        SetDlgItemText(fileio::IDC_VERIFY_CODE, "");
        return;
    }
    // The numbers of the range just checked.
    FileCheckSumSel(0, 0);
}

// ---- menus ----------------------------------------------------------------------------------

mainui::MenuSnapshot CMainUI::MenuSnapshot() const {
    // The IC fields are read under m_icLock, so they all come from one IC. Without an IC they keep
    // their defaults.
    mainui::MenuSnapshot s;
    s.ui = Snapshot();
    s.connected = m_pApp->m_bIsConnect != 0;
    s.writerInitialising = m_bWriterIsUnderInitial != 0;
    s.warningColor = m_bWarningColor.load() != 0;
    s.lockUpload = m_byLockUpload;
    s.uploadBlFile = m_UploadBLFile != 0;
    {
        const std::lock_guard hold(m_icLock);
        if (const _stBODYINFO* body = Body(m_pInfo)) {
            s.hideCode = body->bHideCode != 0;
            s.timeTableIndex = body->m_nTimeTableIndex;
            s.type20or21 = CBodyInfo::IsType2X(body);
        }
    }
    s.writerModel = m_pInfo != nullptr ? m_pInfo->dwWriterType : writer::WRITER_NONE;
    s.noSelPackage = m_pApp->m_stHideParam.m_nNoSelPackage != 0;
    s.fileType = m_byFileType;
    // The same test as the menu's hasNewPopup in SetMenuLang.
    s.hasNewEntries = m_pApp->m_bHasRFID || m_pApp->m_bHasPTimer;
    return s;
}

void CMainUI::ApplyMenuStates(const std::vector<mainui::MenuState>& states) {
    // The menu model belongs to the window's thread: an operation's worker edits
    // it there, never beside a popup that reads it.
    if (m_hWnd != nullptr && std::this_thread::get_id() != m_uiThread) {
        OnUiThread([&] { ApplyMenuStates(states); });
        return;
    }
    if (m_pMenu == nullptr) {
        return;
    }
    for (const MenuState& state : states) {
        if (state.target.popup) {
            if (auto* item = FindPopupItem(*m_pMenu, m_menuSwitches, *state.target.popup)) {
                item->enabled = state.enabled;
            }
        } else {
            m_pMenu->EnableCommand(state.target.command, state.enabled);
        }
    }
    // A front end without the other windows must not offer to switch to them: the
    // switch would empty the loaded file and then have nothing to show. The P-Timer
    // entry needs the chip in the drivers as well.
    if (!m_multiUI.runWindow) {
        m_pMenu->EnableCommand(ID_FILE_NEW_RFID_CMD, false);
    }
    if (!m_multiUI.runWindow || !m_pApp->m_bHasPTimer) {
        m_pMenu->EnableCommand(ID_FILE_NEW_PTIMER_CMD, false);
    }
    // File type 8 checks Lock Upload and sets m_byLockUpload to 255 on every pass.
    if (m_byFileType == 8) {
        m_pMenu->CheckCommand(ID_SETTING_LOCK_UPLOAD, true);
        m_byLockUpload = 255;
    }
    // With a chosen speed, its radio is checked and every item from position 2 on is greyed. For
    // example, in five items, positions 2 to 4 grey, while 0 and 1 keep their states.
    if (m_pApp->m_nCurSpeedIdx != -1) {
        if (tessaro::CMenuModel* speed = FindPopup(*m_pMenu, m_menuSwitches, Popup::Speed)) {
            speed->CheckRadio(ID_SPEED_FIRST, ID_SPEED_LAST,
                              ID_SPEED_FIRST + static_cast<UINT>(m_pApp->m_nCurSpeedIdx));
            for (int p = 2; p < speed->GetMenuItemCount(); ++p) {
                speed->EnableAt(p, false);
            }
        }
    }
    if (CMainView* view = AsMainView(m_pView)) {
        OnUiThread([&] { view->MenuChanged(); });
    }
}

void CMainUI::UpdateMenuWhenAccessWriter(int accessing) {
    ApplyMenuStates(AccessWriterMenuRules(MenuSnapshot(), accessing != 0));
}

// The menu is not the guard: a poll pass that connects the writer just as an operation
// begins ends with an update that may show the menu again, and a file opened beside the
// operation's worker would take away what that worker reads.
bool CMainUI::RefusedWhileOperating(UINT command) const {
    // While busy, a command is refused when the accessing-writer rules would disable it. Popup
    // targets are never matched here.
    if (!Busy()) {
        return false;
    }
    for (const mainui::MenuState& state : AccessWriterMenuRules(MenuSnapshot(), true)) {
        if (!state.enabled && !state.target.popup && state.target.command == command) {
            return true;
        }
    }
    return false;
}

// ---- window switching -------------------------------------------------------------------------

void CMainUI::ToOtherUI(int type) {
    // The switch is posted, so it runs after the current handler returns. Without a window nothing
    // happens.
    if (m_hWnd != nullptr) {
        PostMessage(m_hWnd, WM_FUN_MESSAGE, FUN_MSG_JUMP_TO_MULTI_UI, static_cast<LPARAM>(type));
    }
}

// Returns 1 in every case. The view is hidden first. Afterwards control returns to this window,
// and unless m_nMultiUIOp is 17, MultiUIOpHandler is posted to finish the pending operation.
int CMainUI::JumpToMultiUI(int type) {
    CMainView* view = AsMainView(m_pView);
    if (view != nullptr) {
        view->ShowWindow(false);
    }
    if ((type == kRfidWindow || type == kPTimerWindow) && m_multiUI.runWindow) {
        m_multiUI.runWindow(*this, type);
    } else {
        m_nMultiUIOp = 16; // no such window: back to an empty main window
    }
    m_pApp->m_pwndControl = this;
    if (m_nMultiUIOp != 17 && m_hWnd != nullptr) {
        PostMessage(m_hWnd, WM_FUN_MESSAGE, FUN_MSG_MULTI_UI_OP, 0);
    }
    return 1;
}

// The switch state and the opened flag are cleared before the operation runs. Unless an operation
// clears restore, the window then retranslates, rebuilds its menu, shows its view, resets the
// counters and refreshes.
void CMainUI::MultiUIOpHandler() {
    m_pApp->m_dwSWState = 0;
    m_bHasFileOpened = 0;
    // An empty function yields 0. For example, with no openMainFile the result is 0, which is not
    // 2, so the window is restored.
    auto call = [](const auto& fn, auto... args) { return fn ? fn(args...) : 0; };
    bool restore = true;
    switch (m_nMultiUIOp) {
    case 1: {
        const int opened = call(m_multiUI.openMainFile, m_strMultiUIParam);
        // A file opened for the other window is the window's file as much as one
        // opened here: without its time the next activation calls it changed.
        NoteOpenedFile(m_strMultiUIParam, opened == 1, m_pApp->m_strFileName);
        restore = opened != 2;
        break;
    }
    case 2: {
        const int opened = call(m_multiUI.openMainFile, m_strMultiUIParam);
        NoteOpenedFile(m_strMultiUIParam, opened == 1, m_pApp->m_strFileName);
        if (opened == 1) {
            // The download runs only after an open that returned 1.
            call(m_multiUI.menuDownload);
        }
        restore = opened != 2;
        break;
    }
    case 3:
        restore = call(m_multiUI.downloadSelectICData, m_strMultiUIParam) != 2;
        break;
    case 4:
        // Cases 4 and 5 never restore, so the view stays as JumpToMultiUI left it.
        if (m_multiUI.fileNewRfid) {
            m_multiUI.fileNewRfid();
        }
        restore = false;
        break;
    case 5:
        if (m_multiUI.fileNew38T6) {
            m_multiUI.fileNew38T6();
        }
        restore = false;
        break;
    case 6: {
        const _stBODYINFO* body = Body(m_pInfo);
        const DWORD bodyType = body != nullptr ? body->nBodyType : 0;
        // Body types 6 and 7 switch again to the matching window with op 6 kept. Other ICs mark
        // the file as opened, ask for a package and refresh with the file name.
        if (bodyType == 6 || bodyType == 7) {
            m_nMultiUIOp = 6;
            ToOtherUI(static_cast<int>(bodyType));
            restore = false;
        } else {
            m_pApp->m_dwSWState = 1;
            m_bHasFileOpened = 1;
            m_bDlPromptToSelectPack = 1;
            UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, m_pApp->m_strFileName);
        }
        break;
    }
    case 16:
        InitToEmptyUI();
        break;
    default:
        break;
    }
    if (!restore) {
        return;
    }
    SetUILang();
    SetMenuLang();
    if (CMainView* view = AsMainView(m_pView)) {
        OnUiThread([&] { view->ShowWindow(true); });
    }
    m_pApp->UpdatePC(0, 0);
    UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
}

void CMainUI::KeepPackageArea(const BYTE* area, DWORD length) {
    // A null area yields an empty copy whatever the length. Otherwise `length` bytes are copied,
    // and a length of 0 also leaves it empty.
    m_packageArea.assign(area, area != nullptr ? area + length : area);
}
