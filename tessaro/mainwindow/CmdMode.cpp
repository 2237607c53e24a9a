// The main window's side of the command-mode protocol: one WM_COPYDATA from the
// console is one command, answered by the handler's result. Commands run on the
// object's state and loaded image, so they work the same with or without a
// window; texts they report reach the console through the application's message
// functions while the caller type says a command runs.
#include "tessaro/mainwindow/MainUI.h"

#include "common/CmdModeCodes.h"
#include "common/DriverText.h"
#include "common/Finally.h"
#include "platform/nocase.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DialogWait.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/CmdModeTexts.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainView.h"
#include "tessaro/mainwindow/Unattended.h"
#include "tessaro/mainwindow/ViewRules.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What each command may do: one row per command code.
struct CommandRow {
    ULONG_PTR code;
    // Answered by the main window even while another window is in front.
    bool mainWindowAlways;
    // Reaches the writer.
    bool writer;
    // Refused while the window's own download or operation holds the image and the
    // writer: it would change them, save them half-way, or start a second operation.
    bool refusedWhileOperation;
    // Refused while a window waits on one of its dialogs: it reads what the dialog
    // holds half-way, changes it, saves, opens, downloads, runs or ends the program.
    bool refusedWhileDialog;
    // The result that tells the console the command failed.
    DWORD failure = 0;
};
constexpr CommandRow kCommands[] = {
    {CMDMODE_OPEN, false, false, true, true},
    {CMDMODE_DOWNLOAD, false, true, true, true},
    {CMDMODE_UPLOAD, false, true, true, true},
    {CMDMODE_SAVE, false, false, true, true},
    {CMDMODE_SAVE_AS, false, false, true, true},
    {CMDMODE_EXIT, false, false, true, true},
    {CMDMODE_SELECT_IC, false, false, true, true},
    {CMDMODE_BLANK, false, true, true, true},
    {CMDMODE_PROGRAM, false, true, true, true},
    {CMDMODE_VERIFY, false, true, true, true},
    {CMDMODE_ERASE, false, true, true, true},
    {CMDMODE_LOCK, false, true, true, true},
    {CMDMODE_READ, false, true, true, true},
    {CMDMODE_MODIFY_DDF, true, false, true, true},
    {CMDMODE_MODIFY_RC, true, false, true, true},
    {CMDMODE_MODIFY_ROM, false, false, true, true},
    {CMDMODE_MODIFY_ALL_ROM, false, false, true, true},
    // Read only, so nothing a running operation depends on; but what a dialog holds
    // half-way is undone or taken only once it is answered.
    {CMDMODE_READ_ROM, false, false, false, true, CMDMODE_FAIL},
    {CMDMODE_GET_FIRST_EMPTY, false, false, false, true, CMDMODE_FAIL},
    {CMDMODE_SET_PROG_MODE, false, false, true, true},
    // The two check boxes are read when an operation starts, and a dialog's
    // download or operation has yet to start.
    {CMDMODE_SET_ERASE, false, false, false, true},
    {CMDMODE_SET_CHECK_ID, false, false, false, true},
    // Reads only the two files it names, which no operation or dialog holds.
    {CMDMODE_FILE_COMPARE, true, false, false, false},
};

// The row of a command code; none for a code outside the protocol (answered 1, nothing done).
const CommandRow* FindCommand(ULONG_PTR code) {
    const auto* row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                   [code](const CommandRow& r) { return r.code == code; });
    return row != std::end(kCommands) ? row : nullptr;
}

// CB_FINDSTRING with start index 0: the first entry beginning with the text,
// searched from the second entry on, the first entry last; -1 when none.
int FindIcEntry(const std::vector<std::string>& entries, std::string_view text) {
    const std::size_t n = entries.size();
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t i = k % n;
        if (platform::StartsWithNoCase(entries[i], text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// "Y" or "N" without case: 1 or 0; anything else -1.
int YesNo(const std::string& text) {
    if (platform::EqualNoCase(text, "Y")) {
        return 1;
    }
    if (platform::EqualNoCase(text, "N")) {
        return 0;
    }
    return -1;
}

} // namespace

std::vector<std::string> CMainUI::IcBoxEntries() const {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    std::vector<std::string> alternatives;
    if (body != nullptr && m_pBodyInfo != nullptr) {
        if (const _stBODYINFOBASE* base = m_pBodyInfo->GetOneBaseInfo(body->szBody)) {
            const _stDRIVERCHANGEARY& alt = base->stDriverChangeAry;
            for (DWORD i = 0; alt.pstrMCUlist != nullptr && i < alt.dwCount; ++i) {
                alternatives.push_back(alt.pstrMCUlist[i]);
            }
        }
    }
    return mainui::IcListEntries(body, alternatives, false, m_strMCUAlias);
}

int CMainUI::OnCopyData(HWND /*sender*/, const COPYDATASTRUCT* data) {
    const CommandRow* row = data != nullptr ? FindCommand(data->dwData) : nullptr;
    // A window that waits on one of its own dialogs holds what it shows half-way (an
    // IC chosen but not yet its package, an edit not yet taken, an upload not yet
    // saved): a command from outside would act under the dialog, and the dialog's
    // answer would then undo the command or be written over by it. This holds for
    // the window in front as for the main window, so it comes before forwarding.
    if (row != nullptr && row->refusedWhileDialog) {
        if (const std::optional<std::string> dialog = tessaro::DialogWaitedOn()) {
            RefuseCommand(WaitingText(*dialog));
            return static_cast<int>(row->failure);
        }
        if (m_nOwnStepWaits > 0) {
            RefuseCommand(m_pApp->LoadLocalString(cmdmode::kWindowBusy));
            return static_cast<int>(row->failure);
        }
    }
    // Another window in front (the RFID or P-Timer window) answers the command.
    tessaro::CUiWindow* control = m_pApp->m_pwndControl;
    if (data != nullptr && (row == nullptr || !row->mainWindowAlways) && control != nullptr &&
        control != static_cast<tessaro::CUiWindow*>(this)) {
        const HWND target = control->GetSafeHwnd();
        if (target == nullptr) {
            return 0;
        }
        return static_cast<int>(SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(data)));
    }

    // A command that arrives while another runs (its operation serves messages)
    // would change the image or start a second operation under the first, and
    // its end would clear the caller type the first still needs.
    if (m_bInCopyData) {
        m_pApp->ShowMsgByString(cmdmode::kCommandRunning, m_hWnd, "Error", 1, "", 1, 0);
        return static_cast<int>(row != nullptr ? row->failure : 0);
    }
    // The shared record's caller type is the console's for this one command and
    // back to 0 on every exit (0, not the value before: the protocol's rule).
    if (m_pInfo != nullptr)
        m_pInfo->dwCallerType = CALLER_TYPE_COPYDATA;
    m_bInCopyData = true;
    const quillon::Finally done([this] {
        if (m_pInfo != nullptr)
            m_pInfo->dwCallerType = CALLER_TYPE_UI;
        m_bInCopyData = false;
    });
    if (data == nullptr) {
        return 1;
    }
    if (m_pInfo == nullptr) {
        return 0; // no shared record: nothing can run
    }
    // Nobody answers a box on the command's road: its text goes to the list (which
    // the console shows too, when it is open) and it answers itself, so the command
    // never waits on one, with or without a console.
    const mainui::UnattendedBoxes boxes([this](const std::string& said) { SendSelf(FUN_MSG_TEXT, said); });
    if (row != nullptr && row->refusedWhileOperation && m_bProgCmdToken.load() != 0) {
        m_pApp->ShowMsgByString(cmdmode::kWindowBusy, m_hWnd, "Error", 1, "", 1, 0);
        return static_cast<int>(row->failure);
    }
    if (row != nullptr && row->writer) {
        // The command's exchanges and pauses, its poll pass and its checks included,
        // run on the operation worker: the console waits for the result, the window
        // keeps painting and answering. The busy flag keeps clicks out from the first
        // step; the command's operation takes it over (and refuses, as it would, when
        // another one holds it).
        if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
            return 0;
        }
        return RunServingWindow([this, data] {
            PollBeforeWriterCommand();
            FinishOperation();
            return RunCopyDataCommand(data);
        });
    }
    return RunCopyDataCommand(data);
}

std::string CMainUI::WaitingText(const std::string& dialog) const {
    const tessaro::CUiWindow* control = m_pApp->m_pwndControl;
    // A dialog of the main window that takes the writer's messages while it is open
    // (Smart Programming Setting) is what the main window waits on, not a window
    // waiting on itself.
    const std::string front = control != nullptr ? control->GetWindowText() : std::string();
    if (control == nullptr || control == static_cast<const tessaro::CUiWindow*>(this) || front == dialog) {
        return cmdmode::Text(*m_pApp, cmdmode::kMainWindowWaits, {dialog});
    }
    return cmdmode::Text(*m_pApp, cmdmode::kWindowWaits, {front, dialog});
}

void CMainUI::RefuseCommand(const std::string& why) {
    if (m_pInfo == nullptr) {
        return;
    }
    // The refusal is said where the command's own texts go: in the console, or in
    // the list when none is open. A command already running keeps its caller type.
    const DWORD previous = m_pInfo->dwCallerType;
    m_pInfo->dwCallerType = CALLER_TYPE_COPYDATA;
    const quillon::Finally restore([this, previous] { m_pInfo->dwCallerType = previous; });
    const mainui::UnattendedBoxes boxes([this](const std::string& said) { SendSelf(FUN_MSG_TEXT, said); });
    m_pApp->ShowMsgByString(why, m_hWnd, "Error", 0, "", 1, 0);
}

void CMainUI::PollBeforeWriterCommand() {
    // The writer is for the command alone: a poll pass that runs ends first. Then
    // the command makes a pass of its own, as the poll would: each command starts
    // the poll's period anew, so a script whose commands come closer together
    // never lets it run, and a writer pulled out and plugged in again between two
    // commands (or just plugged in, or not yet polled) would never be found again.
    WaitForPoll();
    if (m_bAutoCheck != 0 && m_pApp->m_stHideParam.m_nConnect == 0 &&
        tessaro::ClaimBusyToken(m_bTimerToken)) {
        WriterTimer();
    }
}

int CMainUI::RunCopyDataCommand(const COPYDATASTRUCT* data) {
    const std::string text = CmdModeArgument(*data);
    const bool hasIc = m_pInfo->pBody != nullptr;
    const auto error = [this](const std::string& message) {
        m_pApp->ShowMsgByString(message, m_hWnd, "Error", 1, "", 1, 0);
    };
    // A text already translated and filled with what was typed.
    const auto say = [this](const std::string& message) {
        m_pApp->ShowMsgByString(message, m_hWnd, "Error", 0, "", 1, 0);
    };
    const auto filled = [this](const char* english, std::initializer_list<std::string_view> args) {
        return cmdmode::Text(*m_pApp, english, args);
    };
    // The commands on the image and on the IC's settings need an IC, which a failed
    // upload clears too: the window offers none of them without one, and the console
    // is told why rather than left with a bare failure.
    const auto refusedWithoutIc = [&] {
        if (!hasIc) {
            error(mainui::kNoFileText);
        }
        return !hasIc;
    };

    switch (data->dwData) {
    case CMDMODE_OPEN: {
        if (text.empty()) {
            error(cmdmode::kOpenNeedsName);
            return 0;
        }
        // Nothing is opened under a running download or operation, and a click
        // while the file loads starts none.
        if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
            error(cmdmode::kWindowBusy);
            return 0;
        }
        const quillon::Finally release([this] { m_bProgCmdToken.store(0); });
        return RunServingWindow([&] { return OpenMainFile(text, "", 1, 0, 0) == 1 ? 1 : 0; });
    }
    case CMDMODE_DOWNLOAD:
        if (refusedWithoutIc()) {
            NoteDownloadAsked(); // refused, and asked for all the same
            return 0;
        }
        return OnMenuDownloadEx();
    case CMDMODE_UPLOAD: {
        m_strFileTypeForCmd = text;
        const int uploaded = OnMenuUploadEx();
        if (uploaded != 0) {
            KeepUploadedPackage();
        }
        return uploaded;
    }
    case CMDMODE_SAVE:
    case CMDMODE_SAVE_AS:
        // Without a name the save would open the file chooser, which nobody answers.
        if ((data->dwData == CMDMODE_SAVE ? m_pApp->m_strFileName : text).empty()) {
            error(cmdmode::kSaveNeedsName);
            return 0;
        }
        return data->dwData == CMDMODE_SAVE ? OnFileSaveEx() : SaveToFile(text, 1);
    case CMDMODE_EXIT:
        FileExit();
        return 1;
    case CMDMODE_SELECT_IC: {
        // Every entry begins with nothing: an empty name would pick the list's second.
        if (text.empty()) {
            error(cmdmode::kSelectIcNeedsName);
            return 0;
        }
        const std::vector<std::string> entries = IcBoxEntries();
        const int index = FindIcEntry(entries, text);
        if (index < 0) {
            say(filled(cmdmode::kNoSuchIc, {text}));
            return 0;
        }
        if (auto* view = dynamic_cast<mainui::CMainView*>(m_pView)) {
            OnUiThread([&] { view->SetIcList(entries, index); });
        }
        SetDlgItemText(mainui::IDC_IC_COMBO, entries[static_cast<std::size_t>(index)]);
        return OnCloseupCBFileType();
    }
    case CMDMODE_BLANK:
        return OnBtnBlankEx();
    case CMDMODE_PROGRAM:
        return OnBtnProgramEx();
    case CMDMODE_VERIFY:
        return OnBtnVerifyEx();
    case CMDMODE_ERASE:
        return OnBtnEraseEx();
    case CMDMODE_LOCK:
        return OnBtnLockEx();
    case CMDMODE_READ:
        return OnBtnReadEx();
    case CMDMODE_MODIFY_DDF:
    case CMDMODE_MODIFY_RC: {
        // The converter's tables exist only once an IC was set up.
        if (refusedWithoutIc() || ModifyInfo == nullptr) {
            return 0;
        }
        const bool ddf = data->dwData == CMDMODE_MODIFY_DDF;
        const std::string_view command = ddf ? "ModifyDDF" : "ModifyRC";
        if (const std::optional<std::string> why = cmdmode::SettingRefusal(*m_pApp, command, text, ddf)) {
            say(*why);
            return 0;
        }
        if (ModifyInfo(text, ddf ? 1 : 0) == 0) {
            std::string name = text;
            say(filled(cmdmode::kNoSuchSetting, {drivertext::GetToken(name, "="), command}));
            return 0;
        }
        return 1;
    }
    // An empty text reaches the commands, which name the kind as missing.
    case CMDMODE_MODIFY_ROM:
        return !refusedWithoutIc() ? YelmModifyROM(text) : 0;
    case CMDMODE_MODIFY_ALL_ROM:
        return !refusedWithoutIc() ? YelmModifyAllROM(text) : 0;
    case CMDMODE_READ_ROM:
        return static_cast<int>(!refusedWithoutIc() ? YelmReadROM(text) : CMDMODE_FAIL);
    case CMDMODE_GET_FIRST_EMPTY:
        return static_cast<int>(!refusedWithoutIc() ? YelmGetFirstEmpty(text) : CMDMODE_FAIL);
    case CMDMODE_SET_PROG_MODE: {
        if (refusedWithoutIc()) {
            return 0;
        }
        int serial = -1;
        if (platform::EqualNoCase(text, "P")) {
            serial = 0;
        } else if (platform::EqualNoCase(text, "S")) {
            serial = 1;
        }
        if (serial < 0) {
            say(filled(cmdmode::kProgModeChoice, {"SetProgMode", text}));
            return 0;
        }
        // The programming-mode menu commands: a change of mode makes the data in
        // the writer stale.
        if (serial == 0) {
            OnSettingProgmodeParallel();
        } else {
            OnSettingProgmodeSerial();
        }
        return 1;
    }
    case CMDMODE_SET_ERASE: {
        if (refusedWithoutIc()) {
            return 0;
        }
        const _stBODYINFO* body = m_pInfo->pBody;
        const bool flash =
            body->nBodyType == BODY_TYPE_MTP || body->nBodyType == BODY_TYPE_MTP2 || body->bHasMXICFlash != 0;
        if (!flash) {
            error(R"(Only Flash MCU or MCU with MXIC Flash can set "Erase before Program")");
            return 0;
        }
        const int yes = YesNo(text);
        if (yes < 0) {
            say(filled(cmdmode::kYesNoChoice, {"SetErase", text}));
            return 0;
        }
        CheckDlgButton(mainui::IDC_CHK_ERASE_BEFORE, yes);
        return 1;
    }
    case CMDMODE_SET_CHECK_ID: {
        if (refusedWithoutIc()) {
            return 0;
        }
        if (m_pInfo->pBody->nBodyType != BODY_TYPE_OTP) {
            error(R"(Only OTP MCU can set "Check ID")");
            return 0;
        }
        const int yes = YesNo(text);
        if (yes < 0) {
            say(filled(cmdmode::kYesNoChoice, {"SetCheckID", text}));
            return 0;
        }
        CheckDlgButton(mainui::IDC_CHK_CHECK_ID, yes);
        return 1;
    }
    case CMDMODE_FILE_COMPARE: {
        // Four double quotes in turn: "A" "B".
        std::size_t quotes[4];
        std::size_t from = 0;
        for (std::size_t& q : quotes) {
            q = text.find('"', from);
            if (q == std::string::npos) {
                error(cmdmode::kCompareNeedsTwoFiles);
                return 0;
            }
            from = q + 1;
        }
        return YelmFileCompare(text.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1),
                               text.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1));
    }
    default:
        return 1;
    }
}
