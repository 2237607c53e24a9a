// Set Writer, Auto, the next user-data values, the operation time and the security
// fields of the smart-programming dialog, without a window.
#include "tessaro/settings/SmartWriterRun.h"

#include "common/ByteOrder.h"
#include "common/Finally.h"
#include "common/GlobalInfo.h"
#include "common/HexDigit.h"
#include "common/ShowMsgScope.h"
#include "platform/clock.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/RangeList.h"
#include "tessaro/settings/WriterProgramme.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/SecurityCode.h"
#include "writer/protocol/UserData.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace smartdlg {

namespace {

using namespace writer::userdata;

// Target area of a user-data record.
constexpr BYTE kAreaEEData = 2;

// Firmware that limits user data refuses a block larger than this many bytes.
constexpr std::size_t kOldFirmwareBlockLimit = 4096;
constexpr std::size_t kCurrentSPSize = writer::userdata::next::kSize;

// Shown when Auto finds the writer holding a different programme.
constexpr char kNotHeldText[] =
    "The writer holds another programme than the one shown: press Set Writer first!";

// The key is looked up for a translation, with the English text as the fallback.
constexpr char kPartialNullKey[] = "IDS_PARTIAL_IS_NULL";
constexpr char kPartialNullEnglish[] = "The partial programming range of %s is empty!";

// A record counts as in use when its type is non-zero.
bool InUse(const _SP_RECORD& r) {
    return r.byRecType != 0;
}

bool AnyRecord(const _SPECIAL_DATA& sp, bool (*pred)(const _SP_RECORD&)) {
    return std::any_of(sp.spRecord.begin(), sp.spRecord.end(),
                       [pred](const _SP_RECORD& r) { return pred(r); });
}

// Replaces the format's single "%s" by `value`.
std::string FormatOne(std::string format, const std::string& value) {
    // Only the first "%s" is replaced; a format without one comes back unchanged.
    if (const auto at = format.find("%s"); at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

// A range list is empty when missing or when its count byte is 0.
bool EmptyList(const std::vector<BYTE>& list) {
    return list.empty() || list[0] == 0;
}

// Two upper-case hex digits per byte, with no separator.
std::string Hex(std::span<const BYTE> bytes) {
    std::string out;
    char b[3];
    for (BYTE v : bytes) {
        std::snprintf(b, sizeof b, "%02X", v);
        out += b;
    }
    return out;
}

} // namespace

// Header and sum, plus for each record in use its record bytes, its data length when it has a
// buffer, and the expression bytes. Example: two records in use, one holding 6 data bytes and one
// an expression with no buffer, give kHeaderSize + kSumSize + 2 × kRecordSize + 6 + kExprSize.
std::size_t UserDataBlockSize(const _SPECIAL_DATA& sp) {
    std::size_t size = kHeaderSize + kSumSize;
    for (std::size_t k = 0; k < sp.spRecord.size(); ++k) {
        if (!InUse(sp.spRecord[k]))
            continue;
        size += kRecordSize;
        if (!sp.pbyDataBuf[k].empty())
            size += sp.wDataLens[k];
        if (sp.spRecord[k].byRecType == REC_EXPRESSION)
            size += kExprSize;
    }
    return size;
}

// Order matters: limited firmware is checked first, writers that take every kind of user data then
// pass, and only the rest face the EE-data and step-counter refusals. An empty caption sends the
// refusal to the status line rather than a box.
std::optional<Refusal> CheckIfWriterSupportTheseFunction(const GateInput& in) {
    if (in.sp == nullptr)
        return std::nullopt;
    const _SPECIAL_DATA& sp = *in.sp;
    if (writer::LimitsUserData(in.writerType, in.fwVer)) {
        if ((in.bodyType == 4 || in.bodyType == 5) && AnyRecord(sp, InUse))
            return Refusal{IDS_MEMORY_IC_USER_DATA, ""};
        if (AnyRecord(sp, [](const _SP_RECORD& r) { return r.byRecType == REC_COUNT_DOWN; }) ||
            UserDataBlockSize(sp) > kOldFirmwareBlockLimit)
            return Refusal{IDS_OLD_FW_USER_DATA, ""};
    }
    if (writer::TakesEveryUserData(in.writerType, in.fwVer))
        return std::nullopt;
    if (AnyRecord(sp, [](const _SP_RECORD& r) { return InUse(r) && r.byDataType == kAreaEEData; }))
        return Refusal{IDS_EEDATA, "Error"};
    if (AnyRecord(sp, [](const _SP_RECORD& r) {
            return r.byRecType == REC_COUNT_UP_STEP || r.byRecType == REC_COUNT_DOWN_STEP;
        }))
        return Refusal{IDS_STEP_COUNTERS, "Error"};
    return std::nullopt;
}

// Names the first area, in the order program, option, data, voice, that is chosen by ranges but
// has none. Nothing is checked when the program area is off.
std::optional<std::string> CheckPartialNULLFunction(const _LAST_OPERATION& set) {
    const _OPERATION& p = set.Program;
    if (p.bCheckProgram == 0)
        return std::nullopt;
    if (p.iCod == 1 && EmptyList(p.pbyProgram))
        return "PROGRAM";
    if (p.bCheckOption != 0 && p.iOpt == 1 && EmptyList(p.pbyOption))
        return "OPTION";
    if (p.bCheckData != 0 && p.iDat == 1 && EmptyList(p.pbyData))
        return "DATA";
    if (p.bCheckVoice != 0 && p.iVoc == 1 && EmptyList(p.pbyVoice))
        return "VOICE";
    return std::nullopt;
}

// Reads the code buffer as 2-byte words and refuses any non-zero word outside every range. With
// ranges {0, 99}, a non-zero word 150 gives false. A list that cannot be decoded passes.
bool CheckPartialProgramFunction(const _LAST_OPERATION& set, std::span<const BYTE> programRom) {
    const _OPERATION& p = set.Program;
    if (p.bCheckProgram == 0 || p.iCod != 1)
        return true;
    const auto ranges = smart::DecodeRangeList(p.pbyProgram);
    if (!ranges)
        return true;
    const std::size_t words = programRom.size() / 2;
    for (std::size_t w = 0; w < words; ++w) {
        const bool inside = std::any_of(ranges->begin(), ranges->end(),
                                        [w](const smart::Range& r) { return w >= r.start && w <= r.end; });
        if (!inside && (programRom[2 * w] != 0 || programRom[2 * w + 1] != 0))
            return false;
    }
    return true;
}

// Refuses a text of the wrong length, one made of a single repeated character, or one where each
// character is one above the last.
bool IsValidPassword(std::string_view text) {
    if (text.size() != writer::kPasswordBytes)
        return false;
    const bool same = std::all_of(text.begin(), text.end(), [&](char c) { return c == text[0]; });
    bool rising = true;
    for (std::size_t i = 1; i < text.size(); ++i)
        rising = rising && static_cast<unsigned char>(text[i]) == static_cast<unsigned char>(text[i - 1]) + 1;
    return !same && !rising;
}

// An empty text counts as hex.
bool issHexNumber(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return quillon::IsHexDigit(c); });
}

CSmartWriterRun::CSmartWriterRun(CSmartDialogRules& rules, CSmartProgramming& core, SmartDialogHost& host,
                                 SmartView& view)
    : m_rules(rules), m_core(core), m_host(host), m_view(view) {}

// Waits for a running worker so it never outlives the objects it uses.
CSmartWriterRun::~CSmartWriterRun() {
    Join();
}

void CSmartWriterRun::Join() {
    if (m_worker.joinable())
        m_worker.join();
}

bool CSmartWriterRun::Security() const {
    return m_rules.Facts().security;
}

DWORD CSmartWriterRun::CallerType() const {
    return m_rules.Info().dwCallerType;
}

// Atomically claims the shared busy flag from 0 to 1; false while any other run holds it.
bool CSmartWriterRun::TakeBusy() {
    int idle = 0;
    return m_host.BusyFlag().compare_exchange_strong(idle, 1);
}

void CSmartWriterRun::Ui(std::function<void()> fn) {
    m_view.RunOnGui(std::move(fn), false);
}

// Safe to capture by reference because the call waits for the GUI thread to finish.
void CSmartWriterRun::UiWait(const std::function<void()>& fn) {
    m_view.RunOnGui([&fn] { fn(); }, true);
}

// The texts are translated on the calling thread; the box's answer comes back once the GUI thread
// has run it.
int CSmartWriterRun::Message(const std::string& text, const std::string& caption, UINT type) {
    int answer = 0;
    const std::string shown = m_host.Translate(text);
    const std::string title = m_host.Translate(caption);
    UiWait([&] { answer = m_view.MessageBox(shown, title, type); });
    return answer;
}

int CSmartWriterRun::MessageById(int id, const std::string& caption, UINT type) {
    int answer = 0;
    const std::string shown = m_host.StringById(id);
    const std::string title = m_host.Translate(caption);
    UiWait([&] { answer = m_view.MessageBox(shown, title, type); });
    return answer;
}

// A message to the dialog as the current window: its status text.
void CSmartWriterRun::Status(const std::string& text) {
    Ui([this, text] { m_view.SetText(IDC_STATUS, text); });
}

// The worker calls the member procedure on this object, whose destructor joins it.
void CSmartWriterRun::Start(int (CSmartWriterRun::*procedure)()) {
    tessaro::StartWorker(m_worker, m_running, [this, procedure] { (this->*procedure)(); });
}

// ---- Set Writer ----------------------------------------------------------------------

int CSmartWriterRun::OnBtnSetwriter() {
    _LAST_OPERATION& set = m_core.m_CurOperation;
    _GLOBAL_INFO& info = m_rules.Info();
    const GateInput gate{.writerType = info.dwWriterType,
                         .fwVer = info.dwFwVer,
                         .bodyType = m_rules.IC().nBodyType,
                         .sp = &set.spSpecialData};
    if (const auto refusal = CheckIfWriterSupportTheseFunction(gate)) {
        if (refusal->caption.empty())
            Status(m_host.StringById(refusal->stringId));
        else
            MessageById(refusal->stringId, refusal->caption, MB_OK | MB_ICONERROR);
        return 0;
    }
    if (const auto area = CheckPartialNULLFunction(set)) {
        Status(FormatOne(m_host.TranslateFormat(kPartialNullKey, kPartialNullEnglish), *area));
        return 0;
    }
    // The record is copied by value; without code loaded the span is empty and the range check
    // passes.
    const _FILE_BUF fb = info.FileBuf;
    const std::span<const BYTE> rom = fb.pBufOfCod != nullptr
                                          ? std::span<const BYTE>(fb.pBufOfCod, fb.nSizeOfCod)
                                          : std::span<const BYTE>{};
    // The user may go on past this warning with OK.
    if (!CheckPartialProgramFunction(set, rom) &&
        MessageById(IDS_CODE_OUTSIDE_RANGE, "Warning", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return 0;
    if (Security()) {
        if (m_bConfirmPass == 0) {
            Message("Please set the password!", "Error", MB_OK | MB_ICONERROR);
            return 0;
        }
        // The password is handed over before the file code is checked, so a short file code still
        // leaves it set.
        m_host.SetPassword(writer::TransformSecurityText<writer::kPasswordBytes>(m_strPassword));
        if (m_strFileCode.size() < writer::kFileCodeBytes) {
            Message("FileCode must be 4 characters", "Error", MB_OK | MB_ICONERROR);
            return 0;
        }
        const IdentifyCode code = m_host.GetIdentifyCode();
        // Password mode is used only when the identify code is enabled with a non-zero type. Its
        // text then needs at least three characters, the ones SecurityDownload writes into option
        // bits.
        if (code.bEnable != 0 && code.nType != 0) {
            m_nPsMode = code.nType;
            if (code.text.size() < 3) {
                Message("Password length small than three in password mode!", "Error", MB_OK | MB_ICONERROR);
                return 0;
            }
            m_strPassMode = code.text;
        } else {
            m_nPsMode = 0;
            m_strPassMode.clear();
        }
    }
    UiWait([this] { m_rules.DisableRomSelection(); });
    if (CallerType() != 0)
        return OnSetwriter();
    if (!TakeBusy())
        return 0;
    // Set before starting so the worker's Finish releases the flag it took.
    m_ownsBusy = true;
    m_host.StopPoll();
    UiWait([this] { m_rules.UpdateUIWhenAccessWriter(true); });
    Start(&CSmartWriterRun::OnSetwriter);
    return 1;
}

// The one way out of a run: the poll again, the controls unlocked, Brisalt back to
// the main window and the busy flag cleared, whatever ended the run.
void CSmartWriterRun::Finish() {
    if (m_msgWndMoved) {
        m_host.SetBrisaltMsgWnd(false);
        m_msgWndMoved = false;
    }
    m_host.StartPoll();
    Ui([this] { m_rules.UpdateUIWhenAccessWriter(false); });
    ReleaseBusy();
}

// Only a run that claimed the flag clears it, so a synchronous or refused run cannot free another
// run's claim.
void CSmartWriterRun::ReleaseBusy() {
    if (m_ownsBusy) {
        m_ownsBusy = false;
        m_host.BusyFlag().store(0);
    }
}

// The guard runs Finish on every way out of the body.
int CSmartWriterRun::OnSetwriter() {
    const quillon::Finally finish([this] { Finish(); });
    return SetwriterBody();
}

int CSmartWriterRun::SetwriterBody() {
    _LAST_OPERATION& set = m_core.m_CurOperation;
    _GLOBAL_INFO& info = m_rules.Info();
    if (m_rules.Chosen().empty()) {
        MessageById(IDS_NO_OPERATION, "Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (set.bCheckSpecialData != 0 && set.spSpecialData.byRecHead != 0xC5) {
        MessageById(IDS_NO_USER_DATA, "Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (set.Lock.bSel != 0) {
        // Refused without touching the set: the user's choice stays as it was.
        if (set.Lock.bCheckProgram == 0) {
            MessageById(IDS_LOCK_WITHOUT_PROGRAM, "Error", MB_OK | MB_ICONERROR);
            return 0;
        }
        // Set Writer asks once: the first reason is enough to confirm the lock.
        if (const auto questions = m_rules.LockQuestions(); !questions.empty()) {
            bool confirmed = false;
            const std::string text = m_host.Translate(questions.front());
            UiWait([&] { confirmed = m_host.ConfirmLock(text); });
            if (!confirmed)
                return 0;
        }
    }
    const bool security = Security();
    // Security mode forces the lock unless the host is in K770 mode.
    if (security && set.Lock.bSel == 0 && !m_host.K770Mode()) {
        Message("In order to protect your interests, security programming will automatically set Lock IC!",
                "Prompt", MB_OK | MB_ICONINFORMATION);
        UiWait([this] {
            m_rules.ForceLock();
            m_rules.Refresh();
        });
    }
    UiWait([this] {
        m_rules.DisableRomSelection();
        m_rules.Refresh();
    });
    const std::uint64_t start = GetTickCount64();

    if (security && SecurityDownload() == 0)
        return 0;

    // A 0 limit lets the block builder use its default.
    m_core.m_dwBurnLimitTimes = security ? GetLimitBurnTimes() : 0;
    // A set that cannot be built is not sent: the download would put a stand-in block
    // in the writer and report the set as sent.
    const std::size_t warned = m_core.Warnings().size();
    if (!m_core.MakeAutoCommandData() || !m_core.MakeSpecialData(1)) {
        Message(m_core.LastError(), "Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    // What the writer's layout could not carry (values the gang writer's four sockets
    // do not share evenly, lock words outside the map) is sent without; the user hears of it.
    if (m_core.Warnings().size() > warned) {
        std::string text;
        for (std::size_t i = warned; i < m_core.Warnings().size(); ++i)
            text += (text.empty() ? "" : "\n") + m_core.Warnings()[i];
        Message(text, "Warning", MB_OK | MB_ICONWARNING);
    }
    const bool ok = m_host.FunOperate(FUN_DOWNLOAD, writer::DATA_TYPE_QUICK_SEQUENCE, 0, 0, 0, 0) == 0;
    m_host.NoteProgrammeDownload(ok);
    if (ok) {
        m_rules.m_bHasSetWriter = 1;
        // Models that do not run smart Auto get the Auto button disabled after a successful
        // download.
        if (!writer::ModelOf(info.dwWriterType).runsSmartAuto)
            Ui([this] { m_view.Enable(IDC_AUTO, false); });
    }
    ShowExecuteTime(start);
    // The next values are read only when the download succeeded and user data was chosen.
    UpdateCurrentSP(ok && set.bCheckSpecialData != 0);
    if (security) {
        // The writer restarts with its new programme; its answer does not say when it is ready.
        const int reset = m_host.FunOperate(FUN_RESET_WRITER, 255, 0, 0, 0, 0);
        Status(m_host.Translate("Initial Writer ......"));
        Sleep(2000);
        if (reset == 0)
            Sleep(2000);
    }
    return ok ? 1 : 0;
}

// Opening the programming file again replaces the IC's description: the dialog and
// the block builders follow the new one rather than keep the freed one.
void CSmartWriterRun::Rebind() {
    // Nothing to do without a description or when the dialog already uses this one.
    const _stBODYINFO* ic = m_rules.Info().pBody;
    if (ic == nullptr || ic == &m_rules.IC())
        return;
    UiWait([this, ic] { m_rules.RebindIC(*ic); });
    m_core.SetCurMCUInfo(ic);
}

// Returns 0 if the firmware check or the LCD download fails. After the LCD download the main file
// is reopened and rebound, the password-mode code goes into option bits, and everything is
// downloaded and rebound again. The serial-number file is saved when the user picks a folder.
int CSmartWriterRun::SecurityDownload() {
    const int colourBefore = m_host.WarningColor();
    m_host.CheckOption3V();
    if (!m_host.CheckFWUpdate())
        return 0;
    m_host.SetBrisaltMsgWnd(true);
    m_msgWndMoved = true;
    Sleep(1000);
    m_host.StopPoll();
    // 1 when the warning colour changed across the 3 V and firmware checks.
    const LPARAM changed = m_host.WarningColor() != colourBefore ? 1 : 0;
    Ui([this, changed] { m_rules.CommMessage(FUN_MSG_POLL_DONE, changed); });

    const DWORD limit = GetLimitBurnTimes();
    const auto fileCode = writer::TransformSecurityText<writer::kFileCodeBytes>(m_strFileCode);
    m_host.SetFileCode(fileCode);
    if (!m_host.DownloadLCDData(limit)) {
        MessageById(IDS_LCD_FAILED, "Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    m_host.OpenMainFile();
    Rebind();
    // Each of the first three code characters goes into an 8-bit option field. Modes 1 and 2
    // differ only in the 2-bit field written at 0x38.
    if (m_nPsMode == 1 || m_nPsMode == 2) {
        const std::string& code = m_strPassMode;
        const auto ch = [&](std::size_t i) {
            return static_cast<unsigned>(static_cast<unsigned char>(code[i]));
        };
        if (code.size() >= 1)
            m_host.SetOptBit(0x3B, 0, 8, ch(0));
        if (code.size() >= 2)
            m_host.SetOptBit(0x3B, 8, 8, ch(1));
        if (code.size() >= 3)
            m_host.SetOptBit(0x3C, 0, 8, ch(2));
        m_host.SetOptBit(0x38, 4, 2, m_nPsMode == 1 ? 2 : 0);
        m_host.SetIdentifyCode({.bEnable = 1, .nType = m_nPsMode, .text = code});
    }
    m_host.SetCustomMcuName(m_strCustomName);
    m_host.DownloadAll();
    Rebind();

    // The serial-number information keeps what the writer received, never the clear
    // password or password-mode code.
    std::optional<std::string> folder;
    UiWait([&] { folder = m_view.ChooseFolder(m_host.Translate("Select InformationForSN.dat path way.")); });
    // A cancelled or empty folder choice skips the save.
    if (folder && !folder->empty()) {
        const auto password = writer::TransformSecurityText<writer::kPasswordBytes>(m_strPassword);
        const std::string passMode =
            m_strPassMode.empty() ? std::string{}
                                  : Hex(writer::TransformSecurityText<writer::kPasswordBytes>(m_strPassMode));
        m_host.SaveSnInfo(*folder, m_strFileCode, Hex(password), m_nPsMode, passMode);
    }
    m_host.StopPoll();
    return 1;
}

// ---- Auto ---------------------------------------------------------------------------------

int CSmartWriterRun::OnBtnAuto() {
    // Like Set Writer, a non-UI caller runs Auto on this thread without the busy flag.
    if (CallerType() != 0)
        return OnAuto();
    if (!TakeBusy())
        return 0;
    m_ownsBusy = true;
    Start(&CSmartWriterRun::OnAuto);
    return 1;
}

int CSmartWriterRun::OnAuto() {
    const _LAST_OPERATION& set = m_core.m_CurOperation;
    // Runs before the poll is stopped and the controls are locked, so Finish is not needed here.
    if (set.bCheckPlugAndBurn != 0) {
        // Refused before the writer is touched: only the busy flag goes back.
        const quillon::Finally release([this] { ReleaseBusy(); });
        Status(m_host.StringById(IDS_PLUG_AND_BURN));
        return 0;
    }
    UiWait([this] { m_rules.UpdateUIWhenAccessWriter(true); });
    m_host.StopPoll();
    // Taken only after the controls are locked, so Finish always has something to undo.
    const quillon::Finally finish([this] { Finish(); });
    // Auto runs whatever the writer holds, and a console or another program may have
    // sent it a programme since this window did: read back, it must be the one shown.
    if (CallerType() == 0 && !WriterHoldsShownProgramme()) {
        m_host.NoteProgrammeDownload(false);
        UiWait([this] { m_rules.m_bHasSetWriter = 0; });
        Message(m_host.Translate(kNotHeldText), "Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    int result = 0;
    const std::uint64_t start = GetTickCount64();
    const int r = m_host.FunOperate(FUN_AUTO, 255, 0, 0, 0, 0);
    ShowExecuteTime(start);
    // Only a chosen Program step reports success and updates the PC count; otherwise Auto returns
    // 0 even when the writer succeeded.
    if (set.Program.bSel != 0) {
        m_host.UpdatePC(1, r == 0 ? 1 : 0);
        result = r == 0 ? 1 : 0;
    }
    UpdateCurrentSP(set.bCheckSpecialData != 0);
    return result;
}

// Uploads each shown block into a scratch buffer of the same length and compares bytes. No shown
// auto-command means false. The user-data block is compared only when one is shown.
bool CSmartWriterRun::WriterHoldsShownProgramme() {
    _GLOBAL_INFO& info = m_rules.Info();
    const auto shownCommand = smart::AutoCommandOf(info);
    const auto shownData = smart::UserDataOf(info);
    if (shownCommand.empty())
        return false;
    // The record's block names a buffer of the same length for one upload, then its own again.
    // The record is packed: its fields are read and written by name, never bound by reference.
    const auto point = [&info](bool userData, BYTE* data, DWORD length) {
        if (userData) {
            info.pbySpecialData = data;
            info.dwSpecialDataLen = length;
        } else {
            info.pbyAutocommand = data;
            info.dwAutocommandLen = length;
        }
    };
    const auto heldAs = [&](int kind, std::span<const BYTE> shown, bool userData) {
        std::vector<BYTE> held(shown.size(), 0);
        BYTE* const ownData = userData ? info.pbySpecialData : info.pbyAutocommand;
        const DWORD ownLength = userData ? info.dwSpecialDataLen : info.dwAutocommandLen;
        point(userData, held.data(), static_cast<DWORD>(held.size()));
        int r = 0;
        {
            quillon::ShowMsgScope quiet(info);
            r = m_host.FunOperate(FUN_UPLOAD, kind, 0, 0, 0, 0);
        }
        // The record's own buffer is restored before comparing, so the record never keeps pointing
        // at the local vector.
        point(userData, ownData, ownLength);
        return r == 0 && std::ranges::equal(held, shown);
    };
    return heldAs(writer::DATA_TYPE_AUTO_COMMAND, shownCommand, false) &&
           (shownData.empty() || heldAs(writer::DATA_TYPE_USER_SPECIFIED_DATA, shownData, true));
}

// ---- shown values ---------------------------------------------------------------------------

void CSmartWriterRun::UpdateCurrentSP(bool flag) {
    // The three fields are cleared first, so stale values never stay shown after a failed read.
    Ui([this] {
        for (int i = 0; i < 3; ++i)
            m_view.SetText(IDC_NEXT_SP1 + i, "");
    });
    if (!flag)
        return;
    _GLOBAL_INFO& info = m_rules.Info();
    std::array<BYTE, kCurrentSPSize> buffer{};
    info.pbyCurrentSP = buffer.data();
    info.dwCurrentSPLen = static_cast<DWORD>(buffer.size());
    int r = 0;
    {
        quillon::ShowMsgScope quiet(info);
        r = m_host.FunOperate(FUN_UPLOAD, writer::DATA_TYPE_CURRENT_USER_SPECIFIED_DATA, 0, 0, 0, 0);
    }
    // The record is unpointed from the local buffer before the buffer goes away.
    info.pbyCurrentSP = nullptr;
    info.dwCurrentSPLen = 0;
    const BYTE count = buffer[0];
    // The first byte counts the values and must be 1 to 3. Each value is 4 little-endian bytes at
    // 1 + 4i, so bytes 10 00 00 00 show as "00000010h".
    if (r != 0 || count == 0 || count > 3) {
        MessageById(IDS_NEXT_SP_FAILED, "Error", MB_OK | MB_ICONERROR);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const BYTE* p = &buffer[1 + 4 * i];
        const DWORD value = quillon::Le32(p);
        char text[16];
        std::snprintf(text, sizeof text, "%08Xh", static_cast<unsigned>(value));
        Ui([this, i, shown = std::string(text)] { m_view.SetText(IDC_NEXT_SP1 + i, shown); });
    }
}

void CSmartWriterRun::ShowExecuteTime(std::uint64_t startTick) {
    const DWORD caller = CallerType();
    // Command-line and Windows-application callers get no time shown.
    if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP)
        return;
    // Measured on the monotonic tick: a clock change during the run does not show.
    const std::string shown =
        tessaro::OperationTimeText(m_host.Translate("Operation Time:"), GetTickCount64() - startTick);
    Ui([this, shown] { m_view.SetText(IDC_OP_TIME, shown); });
}

// ---- security fields -----------------------------------------------------------------------

DWORD CSmartWriterRun::GetLimitBurnTimes() const {
    // Gives 10 outside security mode, and for a text that does not read as a number, reads as 0 or
    // exceeds kMaxBurnTimes; "abc" therefore gives 10.
    if (!Security())
        return 10;
    const unsigned long value = std::strtoul(m_strBurnTimes.c_str(), nullptr, 10);
    return value == 0 || value > kMaxBurnTimes ? 10 : static_cast<DWORD>(value);
}

void CSmartWriterRun::OnChangeEditBurntimes(const std::string& text) {
    if (!Security())
        return;
    const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Seven digits are more than the limit whatever they read; a text with anything
    // but digits is no number and is refused as one out of range, never read as 0.
    const unsigned long value =
        digits && text.size() <= 7 ? std::strtoul(text.c_str(), nullptr, 10) : kMaxBurnTimes + 1;
    if (value > kMaxBurnTimes) {
        // The field shows the value still in force before the box says why.
        Ui([this, back = m_strBurnTimes] { m_view.SetText(IDC_BURN_TIMES, back); });
        Message("Please enter an integer no more than 130000", "Input Error", MB_OK | MB_ICONWARNING);
        return;
    }
    // An empty field or 0 is the default.
    const std::string taken = value == 0 ? "10" : std::to_string(value);
    // The limit goes into the programme: a new one is not what the writer holds.
    const bool changed = taken != m_strBurnTimes;
    m_strBurnTimes = taken;
    Ui([this, changed, taken] {
        m_view.SetText(IDC_BURN_TIMES, taken);
        if (changed)
            m_rules.SetModified();
    });
}

void CSmartWriterRun::OnChangeEditFileCode(const std::string& text) {
    // A non-hex text empties both the stored code and the field. Hex text is kept up to
    // kFileCodeBytes characters, so "ABCDEF" keeps "ABCD" when that count is 4.
    if (!issHexNumber(text)) {
        Message("Please enter a sixteen decimal number", "Input Error", MB_OK | MB_ICONWARNING);
        m_strFileCode.clear();
        Ui([this] { m_view.SetText(IDC_FILE_CODE, ""); });
        return;
    }
    m_strFileCode = text.substr(0, writer::kFileCodeBytes);
}

void CSmartWriterRun::OnChangeEditPassword(const std::string& text) {
    // Anything past kPasswordBytes characters is dropped before checking.
    m_strPassword = text.substr(0, writer::kPasswordBytes);
    CheckPassword();
}

void CSmartWriterRun::OnChangeEditConfirmPassword(const std::string& text) {
    m_strConfirm = text.substr(0, writer::kPasswordBytes);
    CheckPassword();
}

void CSmartWriterRun::CheckPassword() {
    // A confirmation counts only for a valid password, so editing the password to an invalid one
    // also withdraws the confirmation.
    if (IsValidPassword(m_strPassword)) {
        m_bCorrectPW = 1;
        m_bConfirmPass = m_strConfirm == m_strPassword ? 1 : 0;
    } else {
        m_bCorrectPW = 0;
        m_bConfirmPass = 0;
    }
    Ui([this, pw = m_bCorrectPW != 0, confirmed = m_bConfirmPass != 0] {
        m_view.SetMark(IDC_PASSWORD_MARK, pw);
        m_view.SetMark(IDC_CONFIRM_MARK, confirmed);
    });
}

} // namespace smartdlg
