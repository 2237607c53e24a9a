// The smart-programming dialog's lists, area rules, preset, close prompt and the
// writer messages, without a window.
#include "tessaro/settings/SmartDialogRules.h"

#include "common/ByteOrder.h"
#include "common/GlobalInfo.h"
#include "platform/nocase.h"
#include "tessaro/Tessaro.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/RangeList.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace smartdlg {

namespace {

// These warnings and questions are passed in English to the host's Translate before they are
// shown.
constexpr char kSelfLockWarning[] =
    "This IC can not execute Lock separately, and the burning action will be locked automatically.";
constexpr char kNoProgrammingQuestion[] = "No programming operation detected, confirm lock operation?";
constexpr char kEmptyPromQuestion[] = "Detected that PROM is empty, confirm lock operation?";
constexpr char kLockedAfterProgram[] = "This ic will be locked after program!";

// Every control the area table governs.
constexpr int kAreaIds[] = {
    IDC_PROG_SELECT, IDC_OPT_SELECT, IDC_DATA_SELECT, IDC_VOICE_SELECT, IDC_SETTING,   IDC_USD_STATE,
    IDC_CODE,        IDC_PROG_ALL,   IDC_PROG_RANGE,  IDC_OPTION,       IDC_OPT_ALL,   IDC_OPT_RANGE,
    IDC_DATA,        IDC_DATA_ALL,   IDC_DATA_RANGE,  IDC_VOICE,        IDC_VOICE_ALL, IDC_VOICE_RANGE};

// An area whose box is unchecked shows 2, which checks neither its All button nor its Range button
// in PushAreas.
int Shown(int box, int choice) {
    return box != 0 ? choice : 2;
}

} // namespace

// Every control in kAreaIds starts disabled, so the map names each of them and PushAreas switches
// all of them; with no chosen operation they stay disabled. The rows below combine what the IC has
// with what the chosen operation and its boxes allow.
AreaEnabling AreaEnablingFor(const AreaFacts& f, std::optional<SmartOp> selected, const AreaValues& v) {
    AreaEnabling out;
    for (int id : kAreaIds)
        out.enabled[id] = false;
    if (!selected)
        return out;
    const SmartOp op = *selected;
    const bool usd = op == SmartOp::SpecialData;
    const bool lock = op == SmartOp::Lock;
    const bool erase = op == SmartOp::Erase;
    const bool checkOnly = op == SmartOp::BlankCheck || op == SmartOp::Verify;
    const bool extErase1 = erase && f.extFlash && f.bodyType == 1;
    const bool lockSelf = lock && f.selfLocking;

    auto& e = out.enabled;
    // A Lock on a self-locking IC, or any Lock in security mode, leaves the code box disabled; so
    // does Erase on body type 1 with the external flash.
    e[IDC_CODE] = f.hasCode && !usd && !extErase1 && (!lock || (!f.selfLocking && !f.security));
    // The code row's buttons follow the code box, and stay off for Blank Check and Verify and for
    // Lock on a self-locking IC.
    const bool codeRow = v.bCheckProgram != 0 && !checkOnly && !lockSelf;
    // All is off while partial programming holds, since the preset range is then fixed.
    e[IDC_PROG_ALL] = codeRow && !f.partialEnabled;
    // Range for Lock needs the IC's partial-lock table and no security mode.
    e[IDC_PROG_RANGE] = codeRow && !f.type7 && (!lock || (f.hasPartialLockTable && !f.security));
    // The range editor button needs Range chosen (1); 0 is All and 2 is an unchecked box.
    e[IDC_PROG_SELECT] = codeRow && v.iCod == 1;

    // Option has a box and All only; it is off for Lock, for special data and while partial
    // programming holds.
    e[IDC_OPTION] = !f.partialEnabled && f.hasOption && !usd && !lock && !extErase1;
    e[IDC_OPT_ALL] = e[IDC_OPTION] && v.bCheckOption != 0 && !checkOnly;

    // Data for Lock needs data that is not emulated and an IC that does not lock itself.
    e[IDC_DATA] = f.hasData && !usd && (!lock || (!f.dataEmulated && !f.selfLocking));
    const bool dataRow = v.bCheckData != 0 && !checkOnly;
    e[IDC_DATA_ALL] = dataRow;
    // The data range is shown for Erase on an IC with paged data erase and for Blank Check and
    // Verify, but it can be used only for that Erase: for Verify dataRow is false, so the button
    // shows but stays disabled.
    const bool pagedErase = erase && f.dataPagedErase;
    out.dataRangeShown = pagedErase || checkOnly;
    e[IDC_DATA_RANGE] = pagedErase && dataRow;
    e[IDC_DATA_SELECT] = pagedErase && dataRow && v.iDat == 1;

    // Voice is offered for Erase only with the external flash.
    e[IDC_VOICE] = f.hasVoice && !lock && !usd && (!erase || f.extFlash);
    const bool voiceRow = v.bCheckVoice != 0 && !checkOnly;
    e[IDC_VOICE_ALL] = voiceRow;
    e[IDC_VOICE_RANGE] = voiceRow && !f.type7;
    e[IDC_VOICE_SELECT] = voiceRow && v.iVoc == 1;

    // The setting button belongs to special data and needs bEnableSP.
    e[IDC_SETTING] = usd && f.enableSP;
    return out;
}

// Builds the lock map for one address range. The map is all zero unless the IC's partial-lock
// table has entries whose pages lie wholly inside the range; each such entry sets its bit in a
// little-endian 16-bit word. A missing table gives the all-zero map.
std::vector<BYTE> PartialLockMap(const _stBODYINFO& ic, DWORD start, DWORD end) {
    std::vector<BYTE> map(smart::kLockMapSize, 0);
    const _stPARTIALLOCKARY* table = ic.pPartialLockAry;
    if (table == nullptr || table->pPartialLock == nullptr)
        return map;
    // Addresses become 256-byte page numbers rounded up: start 0x100 gives page 1, 0x101 gives
    // page 2, and end 0x2FF gives page 3.
    const DWORD firstPage = (start + 255) / 256;
    const DWORD lastPage = (end + 255) / 256;
    for (DWORD i = 0; i < table->dwCount; ++i) {
        const _stPARTIALLOCK& entry = table->pPartialLock[i];
        // Entries that reach outside the range, or that name a bit past a 16-bit word, are
        // skipped.
        if (entry.dwFirstPage < firstPage || lastPage < entry.dwLastPage || entry.byBit >= 16)
            continue;
        // Families whose lock words start at word 32 would otherwise land past the map.
        const auto word = smart::lockWordIndex(ic, entry.byAddrOffset, map.size());
        if (!word)
            continue;
        // The word is read, ORed and written back, so entries that share a word add up: bits 0 and
        // 3 give 0x0009.
        const WORD value = static_cast<WORD>(quillon::Le16(&map[2 * *word]) | (1u << entry.byBit));
        quillon::PutLe16(&map[2 * *word], value);
    }
    return map;
}

CSmartDialogRules::CSmartDialogRules(CSmartProgramming& core, _GLOBAL_INFO& info, const _stBODYINFO& ic,
                                     SmartDialogHost& host, SmartView& view, DialogSetup setup)
    : m_core(core), m_info(info), m_pIc(&ic), m_host(host), m_view(view), m_setup(std::move(setup)) {}

// Gathers what AreaEnablingFor needs from the IC description, the dialog setup and the host. It is
// recomputed on each call, so a change in the host's mode shows at the next push.
AreaFacts CSmartDialogRules::Facts() const {
    AreaFacts f;
    f.hasCode = m_pIc->nSizeOfCode != 0;
    f.hasOption = m_pIc->nSizeOfOpt != 0;
    f.hasData = m_pIc->nSizeOfData != 0;
    f.hasVoice = m_pIc->nSizeOfVoice != 0;
    f.bodyType = m_pIc->nBodyType;
    f.extFlash = m_pIc->bHasMXICFlash != 0;
    f.selfLocking = m_pIc->bForceLockAfterProgram != 0;
    f.hasPartialLockTable = m_pIc->pPartialLockAry != nullptr && m_pIc->pPartialLockAry->dwCount != 0;
    f.dataEmulated = m_setup.bEmulated;
    // Paged data erase needs the data at address 0x40000000 and a nonzero dwDataPage.
    f.dataPagedErase = m_pIc->nAddrOfData == 0x40000000 && m_pIc->dwDataPage != 0;
    // Security counts only for a Security dialog while the host is in security mode; AutoEnabled
    // repeats this test.
    f.security = m_setup.kind == DialogKind::Security && m_host.SecurityMode();
    f.partialEnabled = m_setup.pPartialFun != nullptr && m_setup.pPartialFun->bEnable != 0;
    f.type7 = m_setup.bType7;
    f.enableSP = m_setup.bEnableSP;
    return f;
}

AreaEnabling CSmartDialogRules::Enabling() const {
    return AreaEnablingFor(Facts(), m_selChosen, m_values);
}

// szBody may fill its array without a terminator, so strnlen bounds the copy; the name is compared
// with "Voice" ignoring case.
bool CSmartDialogRules::IsVoiceIC() const {
    const std::string name(m_pIc->szBody, ::strnlen(m_pIc->szBody, sizeof m_pIc->szBody));
    return platform::EqualNoCase(name, "Voice");
}

// A null code buffer counts as empty, and so does a zero size, since all_of over no bytes is true;
// otherwise every byte must be zero.
bool CSmartDialogRules::ProgramRomEmpty() const {
    const _FILE_BUF fb = m_info.FileBuf;
    if (fb.pBufOfCod == nullptr)
        return true;
    return std::all_of(fb.pBufOfCod, fb.pBufOfCod + fb.nSizeOfCod, [](BYTE b) { return b == 0; });
}

// Both questions can apply; OnBtnOpAdd asks them in this order and stops at the first answer other
// than OK.
std::vector<std::string> CSmartDialogRules::LockQuestions() const {
    std::vector<std::string> out;
    if (!Has(SmartOp::Program) && !Has(SmartOp::Verify) && !Has(SmartOp::SpecialData))
        out.push_back(kNoProgrammingQuestion);
    if (ProgramRomEmpty())
        out.push_back(kEmptyPromQuestion);
    return out;
}

// Builds the left list in kListOrder. Bodies 4 and 5 count as memory and get no Blank Check or
// Lock. Erase needs body 2 to 4 or the external flash, so body 4 keeps Erase while body 5 loses it
// unless it has that flash. Program and Verify are always offered.
std::vector<SmartOp> CSmartDialogRules::Available() const {
    const DWORD body = m_pIc->nBodyType;
    const bool memory = body == 4 || body == 5;
    std::vector<SmartOp> out;
    for (SmartOp op : kListOrder) {
        bool offered = true;
        switch (op) {
        case SmartOp::Erase:
            offered = (body >= 2 && body <= 4) || m_pIc->bHasMXICFlash != 0;
            break;
        case SmartOp::BlankCheck:
            offered = !memory;
            break;
        case SmartOp::SpecialData:
            offered = !IsVoiceIC();
            break;
        case SmartOp::Lock:
            // Lock is also withheld for a QZ52XX operation file and for a voice IC.
            offered = !memory && !m_setup.bQZ52XXFile && !IsVoiceIC();
            break;
        case SmartOp::Program:
        case SmartOp::Verify:
            break;
        }
        if (offered)
            out.push_back(op);
    }
    return out;
}

// Each operation's chosen state is its entry's bSel; special data has no entry and uses
// bCheckSpecialData instead.
bool CSmartDialogRules::Has(SmartOp op) const {
    const _LAST_OPERATION& s = m_core.m_CurOperation;
    switch (op) {
    case SmartOp::Erase:
        return s.Erase.bSel != 0;
    case SmartOp::BlankCheck:
        return s.BlankCheck.bSel != 0;
    case SmartOp::Program:
        return s.Program.bSel != 0;
    case SmartOp::Verify:
        return s.Verify.bSel != 0;
    case SmartOp::Lock:
        return s.Lock.bSel != 0;
    case SmartOp::SpecialData:
        return s.bCheckSpecialData != 0;
    }
    return false;
}

// Builds the right list. OnSelchangeListOpNow and PushLists index its rows, so both must use this
// same order and filter. A voice IC hides special data and Lock even when they are selected.
std::vector<SmartOp> CSmartDialogRules::Chosen() const {
    std::vector<SmartOp> out;
    for (SmartOp op : kListOrder) {
        if (!Has(op))
            continue;
        if (IsVoiceIC() && (op == SmartOp::SpecialData || op == SmartOp::Lock))
            continue;
        out.push_back(op);
    }
    return out;
}

std::string CSmartDialogRules::NameOf(SmartOp op) const {
    switch (op) {
    case SmartOp::Erase:
        return m_host.Translate("Erase");
    case SmartOp::BlankCheck:
        return m_host.Translate("Blank Check");
    case SmartOp::Program:
        return m_host.Translate("Program");
    case SmartOp::Verify:
        return m_host.Translate("Verify");
    case SmartOp::SpecialData:
        return m_host.Translate("User Specified Data");
    case SmartOp::Lock:
        return m_host.Translate("Lock");
    }
    return {};
}

// The cast is valid because *this is non-const here; both overloads share one mapping.
_OPERATION* CSmartDialogRules::EntryOf(SmartOp op) {
    return const_cast<_OPERATION*>(std::as_const(*this).EntryOf(op));
}

// Special data has no areas and yields null; ShowAreas, StoreAreas, StoreSelectedRange and
// OnClickBtnInField return on null.
const _OPERATION* CSmartDialogRules::EntryOf(SmartOp op) const {
    const _LAST_OPERATION& s = m_core.m_CurOperation;
    switch (op) {
    case SmartOp::Erase:
        return &s.Erase;
    case SmartOp::Lock:
        return &s.Lock;
    case SmartOp::BlankCheck:
    case SmartOp::Program:
    case SmartOp::Verify:
        return &s.Program; // Blank Check and Verify use Program's areas
    case SmartOp::SpecialData:
        break;
    }
    return nullptr;
}

// The writer holds the programme as it was sent: once the set differs from it, Auto
// would run a programme other than the one shown, so it waits for the next Set Writer.
void CSmartDialogRules::SetModified() {
    m_bIsModified = 1;
    m_bHasSetWriter = 0;
    m_view.Enable(IDC_AUTO, false);
}

// InitDialog runs first, so the security settings and the partial preset then override it. The
// modified flag is cleared afterwards, so the close prompt follows only the user's later edits.
void CSmartDialogRules::OnInitDialog() {
    const bool security = Facts().security;
    const bool ext = m_pIc->bHasMXICFlash != 0;
    m_view.SetText(IDC_DATA, m_host.Translate(m_setup.bEmulated ? "Emulated" : "Data"));
    InitDialog();
    if (security) {
        m_view.SetText(IDC_BURN_TIMES, "10");
        m_view.Show(IDC_OP_TIME, false);
        m_view.SetMark(IDC_PASSWORD_MARK, false);
        m_view.SetMark(IDC_CONFIRM_MARK, false);
    }
    ApplyPartialPreset();
    m_host.UpdatePC(0, 0);
    m_bIsModified = 0;
    // Check ID works only for body type 1 without the external flash; UpdateUIWhenAccessWriter
    // keeps the same rule.
    m_view.Enable(IDC_CHECK_ID, m_pIc->nBodyType == 1 && !ext);
    m_view.Enable(IDC_PLUG_BURN, !ext);
    // Set Writer needs SWState 1, unless the dialog is in security mode.
    m_view.Enable(IDC_SET_WRITER, m_host.SWState() == 1 || security);
    m_view.Enable(IDC_AUTO, AutoEnabled(m_host.BusyFlag().load() != 0));
    // With the external flash the data row is hidden and the voice row is relabelled as data.
    if (ext) {
        for (int id : {IDC_DATA, IDC_DATA_ALL, IDC_DATA_RANGE, IDC_DATA_SELECT})
            m_view.Show(id, false);
        m_view.SetText(IDC_VOICE, m_host.Translate("Data"));
    }
}

// Clears both selections, and through DisableRomSelection empties the area controls, then sets
// Check ID and the lists from the current set. OnInitDialog and OnClearAllOp both use it.
void CSmartDialogRules::InitDialog() {
    m_selAvailable.reset();
    m_selChosen.reset();
    DisableRomSelection();
    _LAST_OPERATION& s = m_core.m_CurOperation;
    const DWORD body = m_pIc->nBodyType;
    // Unless the host asks for NoCheckID, check ID is on for body 1, and for body 2 or 3 when
    // byMTPCheckID has bit 0 or 1 set.
    if (m_host.NoCheckID())
        s.bCheckID = 0;
    else
        s.bCheckID = body == 1 || ((body == 2 || body == 3) && (m_pIc->byMTPCheckID & 0x03) != 0) ? 1 : 0;
    // A set loaded from a file has not been sent (its load clears the sent flag).
    m_view.Enable(IDC_AUTO, AutoEnabled(m_host.BusyFlag().load() != 0));
    m_view.Check(IDC_PLUG_BURN, s.bCheckPlugAndBurn);
    m_view.Check(IDC_CHECK_ID, s.bCheckID);
    // Program's voice area covers only the blank ranges that the DSP information names.
    if (OwnDialog() && m_setup.dspBlank) {
        std::vector<smart::Range> ranges;
        for (const auto& [start, end] : *m_setup.dspBlank)
            ranges.push_back({start, end});
        // If the ranges cannot be encoded, Program's voice area keeps what it had.
        if (auto list = smart::EncodeRangeList(ranges)) {
            s.Program.iVoc = 1;
            s.Program.pbyVoice = std::move(*list);
        }
    }
    PushLists();
}

// Describes the range editor for one select button. It answers nothing without a chosen operation,
// for special data and for any other button. Blank Check and Verify get Program's entry, so their
// range edits Program's.
std::optional<RangeRequest> CSmartDialogRules::RangeRequestFor(int selectId) const {
    if (!m_selChosen || *m_selChosen == SmartOp::SpecialData)
        return std::nullopt;
    const SmartOp op = *m_selChosen;
    const _OPERATION& entry = *EntryOf(op);
    const bool ext = m_pIc->bHasMXICFlash != 0;
    RangeRequest r;
    r.selectId = selectId;
    r.opName = NameOf(op);
    switch (selectId) {
    case IDC_PROG_SELECT: {
        const std::string name(m_pIc->szBody, ::strnlen(m_pIc->szBody, sizeof m_pIc->szBody));
        r.romName = "PROM";
        r.romType = 1;
        // Half of wBLSize is taken from the code size, clamped at zero: code 0x8000 with wBLSize
        // 0x1000 gives 0x7800.
        r.romSize = m_pIc->nSizeOfCode - std::min<DWORD>(m_pIc->nSizeOfCode, m_setup.wBLSize / 2);
        r.isLock = op == SmartOp::Lock;
        r.isLockDef = op == SmartOp::Lock || m_setup.bRangeSwitch;
        // Page erase applies to Erase on body type 3 or on the IC named QZ20M8.
        r.isPageErase =
            op == SmartOp::Erase && (m_pIc->nBodyType == 3 || platform::EqualNoCase(name, "QZ20M8"));
        // While partial programming holds the range is read-only, and StoreSelectedRange drops
        // what the editor returns.
        r.readOnly = m_setup.pPartialFun != nullptr && m_setup.pPartialFun->bEnable != 0;
        r.current = entry.pbyProgram;
        break;
    }
    case IDC_DATA_SELECT:
        r.romName = "DROM";
        r.romType = 3;
        r.romSize = m_pIc->nSizeOfData;
        r.current = entry.pbyData;
        break;
    case IDC_VOICE_SELECT:
        r.romName = ext ? "DROM" : "VROM";
        r.romType = 4;
        // A voice IC sizes its voice area by dwTmpSizeOfDat instead of nSizeOfVoice.
        r.romSize = IsVoiceIC() ? m_setup.dwTmpSizeOfDat : m_pIc->nSizeOfVoice;
        r.mxicFlash = ext;
        r.current = entry.pbyVoice;
        break;
    default:
        return std::nullopt;
    }
    return r;
}

// Writes the edited range to the chosen entry and marks the set modified. A read-only request,
// special data or an unknown button changes nothing and leaves the flag alone.
void CSmartDialogRules::StoreSelectedRange(const RangeRequest& request, std::vector<BYTE> bytes) {
    if (!m_selChosen)
        return;
    _OPERATION* entry = EntryOf(*m_selChosen);
    if (entry == nullptr || request.readOnly)
        return;
    switch (request.selectId) {
    case IDC_PROG_SELECT:
        entry->pbyProgram = std::move(bytes);
        break;
    case IDC_DATA_SELECT:
        entry->pbyData = std::move(bytes);
        break;
    case IDC_VOICE_SELECT:
        entry->pbyVoice = std::move(bytes);
        break;
    default:
        return;
    }
    SetModified();
}

// Puts the partial-programming range into Program and Erase as one encoded range, and into Lock as
// its lock map. It runs at start and when removing the last programming operation resets Program's
// areas.
void CSmartDialogRules::ApplyPartialPreset() {
    const _stPARTIALLOCKFUN* partial = m_setup.pPartialFun;
    if (partial == nullptr || partial->bEnable == 0)
        return;
    const smart::Range range{partial->dwStartAddr, partial->dwEndAddr};
    const auto list = smart::EncodeRangeList(std::span<const smart::Range>(&range, 1));
    _LAST_OPERATION& s = m_core.m_CurOperation;
    // If the range cannot be encoded, Program and Erase keep their areas, while Lock still gets
    // the map.
    if (list) {
        s.Program.iCod = 1;
        s.Program.pbyProgram = *list;
        s.Erase.iCod = 1;
        s.Erase.pbyProgram = *list;
    }
    s.Lock.iCod = 1;
    s.Lock.pbyProgram = PartialLockMap(*m_pIc, partial->dwStartAddr, partial->dwEndAddr);
}

// A row outside the list, such as -1 for none, clears the selection.
void CSmartDialogRules::SelectAvailable(int row) {
    const auto ops = Available();
    m_selAvailable = row >= 0 && row < static_cast<int>(ops.size()) ? std::optional(ops[row]) : std::nullopt;
}

// The row indexes Chosen(); the chosen operation's areas are loaded into the values and pushed to
// the view.
void CSmartDialogRules::OnSelchangeListOpNow(int row) {
    const auto ops = Chosen();
    m_selChosen = row >= 0 && row < static_cast<int>(ops.size()) ? std::optional(ops[row]) : std::nullopt;
    ShowAreas();
    PushAreas();
}

// Nothing happens without a selection or when the operation is already chosen.
void CSmartDialogRules::OnBtnOpAdd() {
    if (!m_selAvailable || Has(*m_selAvailable))
        return;
    const SmartOp op = *m_selAvailable;
    const bool selfLocking = m_pIc->bForceLockAfterProgram != 0;
    const std::string warning = m_host.Translate("Warning");
    // In its own dialog a self-locking IC refuses Lock outright; otherwise each lock question must
    // be answered OK, or the add is dropped.
    if (op == SmartOp::Lock && OwnDialog()) {
        if (selfLocking) {
            m_view.MessageBox(m_host.Translate(kSelfLockWarning), warning, MB_OK | MB_ICONWARNING);
            return;
        }
        for (const std::string& question : LockQuestions())
            if (m_view.MessageBox(m_host.Translate(question), warning, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
                return;
    }
    _LAST_OPERATION& s = m_core.m_CurOperation;
    const bool programming = op == SmartOp::BlankCheck || op == SmartOp::Program || op == SmartOp::Verify;
    // Blank Check, Program and Verify share Program's areas, so when one of them is chosen a new
    // one only sets its bSel; otherwise the operation is initialised afresh.
    if (programming && (Has(SmartOp::BlankCheck) || Has(SmartOp::Program) || Has(SmartOp::Verify))) {
        // Program's areas are already shared by the chosen programming operations: keep them.
        (op == SmartOp::BlankCheck ? s.BlankCheck : op == SmartOp::Verify ? s.Verify : s.Program).bSel = 1;
        // Program brings Verify with it; OnBtnOpDel then refuses to remove Verify while Program
        // stays.
        if (op == SmartOp::Program)
            s.Verify.bSel = 1;
    } else {
        m_core.InitializeOperation(op, 0);
    }
    // A self-locking IC is locked after programming, so adding Program also adds Lock, after a
    // notice.
    if (op == SmartOp::Program && selfLocking && OwnDialog()) {
        m_view.MessageBox(m_host.Translate(kLockedAfterProgram), warning, MB_OK | MB_ICONWARNING);
        if (!Has(SmartOp::Lock))
            m_core.InitializeOperation(SmartOp::Lock, 0);
    }
    // Both selections are cleared and the area controls emptied, since the lists' rows have
    // shifted.
    m_selAvailable.reset();
    SetModified();
    DisableRomSelection();
    PushLists();
}

void CSmartDialogRules::OnBtnOpDel() {
    if (!m_selChosen)
        return;
    const SmartOp op = *m_selChosen;
    // Verify cannot be removed while Program is chosen; the click is ignored.
    if (op == SmartOp::Verify && Has(SmartOp::Program))
        return;
    // Lock on a self-locking IC cannot be removed in its own dialog.
    if (op == SmartOp::Lock && OwnDialog() && m_pIc->bForceLockAfterProgram != 0) {
        m_view.MessageBox(m_host.Translate(kSelfLockWarning), m_host.Translate("Warning"),
                          MB_OK | MB_ICONWARNING);
        return;
    }
    _LAST_OPERATION& s = m_core.m_CurOperation;
    if (op == SmartOp::BlankCheck || op == SmartOp::Program || op == SmartOp::Verify) {
        (op == SmartOp::BlankCheck ? s.BlankCheck : op == SmartOp::Verify ? s.Verify : s.Program).bSel = 0;
        // Program's areas go with the last programming operation that uses them; a
        // partial-programming setting comes back with them, since the user cannot
        // choose "All" or another range while it holds.
        if (!Has(SmartOp::BlankCheck) && !Has(SmartOp::Program) && !Has(SmartOp::Verify)) {
            m_core.InitializeOperation(op, 1);
            ApplyPartialPreset();
        }
    } else {
        m_core.InitializeOperation(op, 1);
    }
    SetModified();
    DisableRomSelection();
    PushLists();
}

// Adds Lock when it is missing and selects it with its code box checked, then makes it the chosen
// row and loads its areas into the values. It pushes nothing to the view and does not mark the set
// modified.
void CSmartDialogRules::ForceLock() {
    _LAST_OPERATION& s = m_core.m_CurOperation;
    if (!Has(SmartOp::Lock))
        m_core.InitializeOperation(SmartOp::Lock, 0);
    s.Lock.bSel = 1;
    s.Lock.bCheckProgram = 1;
    m_selChosen = SmartOp::Lock;
    ShowAreas();
}

// Loads the chosen entry into m_values; with no selection, or for special data, the values stay at
// their defaults.
void CSmartDialogRules::ShowAreas() {
    m_values = {};
    if (!m_selChosen)
        return;
    const _OPERATION* entry = EntryOf(*m_selChosen);
    if (entry == nullptr)
        return;
    m_values.bCheckProgram = entry->bCheckProgram;
    m_values.bCheckOption = entry->bCheckOption;
    m_values.bCheckData = entry->bCheckData;
    m_values.bCheckVoice = entry->bCheckVoice;
    // An unchecked box shows 2, neither button; a checked option shows 0, since option has no
    // range.
    m_values.iCod = Shown(entry->bCheckProgram, entry->iCod);
    m_values.iOpt = Shown(entry->bCheckOption, 0);
    m_values.iDat = Shown(entry->bCheckData, entry->iDat);
    m_values.iVoc = Shown(entry->bCheckVoice, entry->iVoc);
}

// Writes m_values back to the chosen entry. A choice of 2 is not written, so an entry keeps its
// All or Range choice while its box is unchecked. With iCod 1, unchecking the code box leaves the
// entry at 1; checking it again shows 0, which is then written.
void CSmartDialogRules::StoreAreas() {
    if (!m_selChosen)
        return;
    _OPERATION* entry = EntryOf(*m_selChosen);
    if (entry == nullptr)
        return;
    entry->bCheckProgram = m_values.bCheckProgram;
    entry->bCheckOption = m_values.bCheckOption;
    entry->bCheckData = m_values.bCheckData;
    entry->bCheckVoice = m_values.bCheckVoice;
    if (m_values.iCod != 2)
        entry->iCod = m_values.iCod;
    if (m_values.iDat != 2)
        entry->iDat = m_values.iDat;
    if (m_values.iVoc != 2)
        entry->iVoc = m_values.iVoc;
}

void CSmartDialogRules::OnClickBtnInField(int id, int state) {
    if (!m_selChosen || EntryOf(*m_selChosen) == nullptr)
        return;
    AreaValues& v = m_values;
    // Checking a box keeps the choice shown, or shows All when none was shown; unchecking shows 2.
    auto box = [state](int& check, int& choice) {
        check = state != 0 ? 1 : 0;
        choice = check != 0 ? (choice == 2 ? 0 : choice) : 2;
    };
    switch (id) {
    case IDC_CODE:
        box(v.bCheckProgram, v.iCod);
        break;
    case IDC_OPTION:
        box(v.bCheckOption, v.iOpt);
        break;
    case IDC_DATA:
        box(v.bCheckData, v.iDat);
        break;
    case IDC_VOICE:
        box(v.bCheckVoice, v.iVoc);
        break;
    case IDC_PROG_ALL:
        v.iCod = 0;
        break;
    case IDC_PROG_RANGE:
        // A partial program range is confirmed through the range warning.
        v.iCod = *m_selChosen == SmartOp::Program && !m_host.ConfirmRange() ? 0 : 1;
        break;
    case IDC_OPT_ALL:
        v.iOpt = 0;
        break;
    case IDC_DATA_ALL:
        v.iDat = 0;
        break;
    case IDC_DATA_RANGE:
        v.iDat = 1;
        break;
    case IDC_VOICE_ALL:
        v.iVoc = 0;
        break;
    case IDC_VOICE_RANGE:
        v.iVoc = 1;
        break;
    default:
        return; // option never takes a range
    }
    // Each click is stored at once and marks the set modified, and the areas are pushed again
    // because their enabling can change with the boxes.
    StoreAreas();
    SetModified();
    PushAreas();
}

// Both flags are stored as 0 or 1.
void CSmartDialogRules::OnCheckIdOrPlug(int plugAndBurn, int checkId) {
    m_core.m_CurOperation.bCheckPlugAndBurn = plugAndBurn != 0 ? 1 : 0;
    m_core.m_CurOperation.bCheckID = checkId != 0 ? 1 : 0;
    SetModified();
}

// Resets the whole set and rebuilds the dialog, then marks it modified so the close prompt offers
// to save.
void CSmartDialogRules::OnClearAllOp() {
    m_core.InitializeOperation(std::string{}, 0);
    InitDialog();
    SetModified();
}

// The counter is reset only after Yes.
void CSmartDialogRules::OnBtnResetPc() {
    if (m_view.MessageBox(m_host.StringById(IDS_RESET_COUNTER), m_host.Translate("Warning"),
                          MB_YESNO | MB_ICONWARNING) == IDYES)
        m_host.UpdatePC(2, 0);
}

// Answers whether the dialog may close. Its own dialog stays open while the host forbids closing.
// When there are changes, Yes saves and closes whatever SaveConfig answers, No closes without
// saving, and Cancel keeps the dialog open.
bool CSmartDialogRules::OnCancel() {
    if (OwnDialog() && !m_host.CanCloseProgram()) {
        m_view.MessageBox(m_host.StringById(IDS_CANNOT_EXIT), m_host.Translate("Warning"),
                          MB_OK | MB_ICONWARNING);
        return false;
    }
    if (m_bIsModified != 0) {
        const int answer =
            m_view.MessageBox(m_host.StringById(IDS_SAVE_OPERATIONS), m_host.Translate("Save Prompt"),
                              MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return false;
        if (answer == IDYES)
            m_host.SaveConfig();
    }
    return true;
}

// Handles the writer's messages. Depending on code, lParam carries a C string, a pointer to two
// ints, a position or a poll result.
void CSmartDialogRules::CommMessage(WPARAM code, LPARAM lParam) {
    switch (code) {
    case FUN_MSG_TEXT:
    case FUN_MSG_TEXT_TRANSLATED: {
        const char* raw = reinterpret_cast<const char*>(lParam);
        const std::string text = raw != nullptr ? raw : "";
        // Plain writer text goes through the host's decoration, while translated text is shown as
        // it is. A null pointer shows an empty status.
        m_view.SetText(IDC_STATUS, code == FUN_MSG_TEXT ? m_host.DecorateWriterText(text) : text);
        break;
    }
    case FUN_MSG_RANGE:
        // The range is the low and the high end stored at lParam; it is ignored when lParam is
        // null.
        if (const auto* range = reinterpret_cast<const int*>(lParam); range != nullptr)
            m_view.SetProgressRange(range[0], range[1]);
        break;
    case FUN_MSG_POS:
        m_view.SetProgressPos(static_cast<int>(lParam));
        break;
    // A failed poll (nonzero) disables Set Writer and Auto. A clean poll enables Set Writer only
    // when the writer is idle and the dialog is either in security mode or at SWState 1; otherwise
    // nothing changes.
    case FUN_MSG_POLL_DONE: {
        const bool idle = m_host.BusyFlag().load() == 0;
        const bool security = Facts().security;
        if (idle && lParam == 0 && (security || m_host.SWState() == 1)) {
            m_view.Enable(IDC_SET_WRITER, true);
        } else if (lParam != 0) {
            m_view.Enable(IDC_SET_WRITER, false);
            m_view.Enable(IDC_AUTO, false);
        }
        break;
    }
    default:
        break;
    }
}

// Auto needs an idle writer of a model that runs smart Auto, and m_bHasSetWriter, which
// SetModified clears on every change. In security mode it also needs the host's K770 mode.
bool CSmartDialogRules::AutoEnabled(bool busy) const {
    const bool security = m_setup.kind == DialogKind::Security && m_host.SecurityMode();
    return !busy && writer::ModelOf(m_info.dwWriterType).runsSmartAuto && m_bHasSetWriter != 0 &&
           (!security || m_host.K770Mode());
}

// DOS-command and application callers leave the dialog untouched. Otherwise closing is blocked
// while the writer is busy, which OnCancel reads, and the list and action controls follow the busy
// state.
void CSmartDialogRules::UpdateUIWhenAccessWriter(bool busy) {
    const DWORD caller = m_info.dwCallerType;
    if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP)
        return;
    m_host.SetCanCloseProgram(!busy);
    const bool ext = m_pIc->bHasMXICFlash != 0;
    for (int id : {IDC_LIST_ALL, IDC_LIST_NOW, IDC_ADD, IDC_REMOVE, IDC_RESET, IDC_RESET_ALL, IDC_LOAD_CONFIG,
                   IDC_SAVE_CONFIG, IDC_SET_WRITER, IDC_QUIT})
        m_view.Enable(id, !busy);
    m_view.Enable(IDC_PLUG_BURN, !busy && !ext);
    m_view.Enable(IDC_CHECK_ID, !busy && m_pIc->nBodyType == 1 && !ext);
    // The security fields are locked while the writer is busy.
    if (Facts().security)
        for (int id : {IDC_BURN_TIMES, IDC_PASSWORD, IDC_CUSTOM_NAME, IDC_CONFIRM, IDC_FILE_CODE})
            m_view.Enable(id, !busy);
    m_view.Enable(IDC_AUTO, AutoEnabled(busy));
}

// Clearing the selection makes AreaEnablingFor disable every area control, and the emptied values
// uncheck them.
void CSmartDialogRules::DisableRomSelection() {
    m_selChosen.reset();
    m_values = {};
    PushAreas();
}

// Rebuilds both lists and reselects the chosen operation's row, or no row (-1) when it is no
// longer listed.
void CSmartDialogRules::PushLists() {
    std::vector<std::string> all, now;
    for (SmartOp op : Available())
        all.push_back(NameOf(op));
    int selected = -1;
    const auto chosen = Chosen();
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        now.push_back(NameOf(chosen[i]));
        if (m_selChosen == chosen[i])
            selected = static_cast<int>(i);
    }
    m_view.SetList(IDC_LIST_ALL, all, -1);
    m_view.SetList(IDC_LIST_NOW, now, selected);
    m_view.Check(IDC_USD_STATE, m_core.m_CurOperation.bCheckSpecialData);
}

// Applies AreaEnablingFor to every governed control, then sets the boxes and radio buttons from
// m_values.
void CSmartDialogRules::PushAreas() {
    const AreaEnabling en = Enabling();
    for (const auto& [id, enabled] : en.enabled)
        m_view.Enable(id, enabled);
    // The data range stays hidden with the external flash, as OnInitDialog hides the whole data
    // row.
    m_view.Show(IDC_DATA_RANGE, en.dataRangeShown && m_pIc->bHasMXICFlash == 0);
    m_view.Show(IDC_DATA_SELECT, en.dataRangeShown && m_pIc->bHasMXICFlash == 0);
    const AreaValues& v = m_values;
    m_view.Check(IDC_CODE, v.bCheckProgram);
    m_view.Check(IDC_OPTION, v.bCheckOption);
    m_view.Check(IDC_DATA, v.bCheckData);
    m_view.Check(IDC_VOICE, v.bCheckVoice);
    // Each Range button is addressed as its All button's ID plus one: a choice of 0 checks All, 1
    // checks Range and 2 checks neither.
    const std::pair<int, int> radios[] = {
        {IDC_PROG_ALL, v.iCod}, {IDC_OPT_ALL, v.iOpt}, {IDC_DATA_ALL, v.iDat}, {IDC_VOICE_ALL, v.iVoc}};
    for (const auto& [all, choice] : radios) {
        m_view.Check(all, choice == 0 ? 1 : 0);
        m_view.Check(all + 1, choice == 1 ? 1 : 0);
    }
}

// Pushes both lists and all area controls from the current set without changing it.
void CSmartDialogRules::Refresh() {
    PushLists();
    PushAreas();
}

} // namespace smartdlg
