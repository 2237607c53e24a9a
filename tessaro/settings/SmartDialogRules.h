// The smart-programming dialog's rules without a window: the available and chosen
// operation lists with their questions and warnings, which area controls are usable
// for the chosen operation, the partial-programming preset, the close prompt, the
// writer messages and the locking of the controls while the writer runs. The set
// itself lives in the window-less CSmartProgramming; the controls are reached
// through SmartView, everything else through SmartDialogHost.
#pragma once

#include "tessaro/settings/SmartDialogView.h"
#include "tessaro/settings/SmartProgramming.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct _stBODYINFO;
struct _stPARTIALLOCKFUN;

namespace smartdlg {

enum class DialogKind { Normal, Security, Host }; // templates 1004, 1007, 1017

// The operations in the order of the available list.
inline constexpr SmartOp kListOrder[] = {SmartOp::Erase,  SmartOp::BlankCheck,  SmartOp::Program,
                                         SmartOp::Verify, SmartOp::SpecialData, SmartOp::Lock};

// What the area rules know of the IC and the dialog.
struct AreaFacts {
    bool hasCode = false, hasOption = false, hasData = false, hasVoice = false;
    DWORD bodyType = 0;
    bool extFlash = false;    // bHasMXICFlash
    bool selfLocking = false; // bForceLockAfterProgram
    bool hasPartialLockTable = false;
    bool dataEmulated = false;
    bool dataPagedErase = false; // data area at 0x40000000 with data pages
    bool security = false;
    bool partialEnabled = false; // the main window's partial-programming setting
    bool type7 = false;          // m_bType7
    bool enableSP = true;        // user-specified data available
};

// The area controls' values for the selected operation.
struct AreaValues {
    int bCheckProgram = 0, bCheckOption = 0, bCheckData = 0, bCheckVoice = 0;
    int iCod = 2, iOpt = 2, iDat = 2, iVoc = 2; // 0 All, 1 Range, 2 none
};

// Enabled (and for the data range pair, shown) state of each area control.
struct AreaEnabling {
    std::map<int, bool> enabled; // ids 1023..1026, 1037, 1041..1052, 1008
    bool dataRangeShown = true;  // 1049 and 1025
};

// The area table for one operation (nothing selected: everything disabled).
AreaEnabling AreaEnablingFor(const AreaFacts& facts, std::optional<SmartOp> op, const AreaValues& values);

// The lock map of the partial-programming preset: each partial-lock entry whose
// pages lie inside [start, end] sets its bit in its lock word; entries whose word
// lies outside the map are skipped.
std::vector<BYTE> PartialLockMap(const _stBODYINFO& ic, DWORD start, DWORD end);

// How the dialog was opened.
struct DialogSetup {
    DialogKind kind = DialogKind::Normal;
    std::string icName;       // the IC's name ("Voice" in any case hides USD and Lock)
    bool bQZ52XXFile = false; // voice-chip file: no Lock
    const _stPARTIALLOCKFUN* pPartialFun = nullptr;
    bool bType7 = false;
    bool bEmulated = false;
    bool bEnableSP = true;
    WORD wBLSize = 0;          // boot-loader bytes of the main window's ISP data
    bool bRangeSwitch = false; // the hidden range switch (m_nRange): partial-lock units
    DWORD dwTmpSizeOfDat = 0;  // the voice size of the IC named "VOICE"
    // The blank ranges of the main window's DSP information; set when it reports any.
    std::optional<std::vector<std::pair<DWORD, DWORD>>> dspBlank;
};

// What "Select..." opens the range dialog with, and for which entry it stores the result.
struct RangeRequest {
    int selectId = 0;    // 1023 program, 1025 data, 1026 voice
    std::string opName;  // the operation's list text
    std::string romName; // "PROM", "DROM" or "VROM"
    BYTE romType = 1;    // area type 1, 3 or 4
    DWORD romSize = 0;
    bool isLock = false;    // the result is a lock map
    bool isLockDef = false; // partial-lock units
    bool isPageErase = false;
    bool mxicFlash = false;
    bool readOnly = false;     // the partial-programming setting fixes the range
    std::vector<BYTE> current; // the area's range list or lock map
};

class CSmartDialogRules {
public:
    CSmartDialogRules(CSmartProgramming& core, _GLOBAL_INFO& info, const _stBODYINFO& ic,
                      SmartDialogHost& host, SmartView& view, DialogSetup setup);

    // Opening after the operation file was loaded: labels, lists, security limits,
    // the partial preset, counters and the Check ID / Plug and Burn / Set Writer rules.
    void OnInitDialog();
    // Fills both lists from the set (also after a load or reset).
    void InitDialog();
    // The partial-programming preset (nothing when the setting is off).
    void ApplyPartialPreset();

    std::vector<SmartOp> Available() const;
    std::vector<SmartOp> Chosen() const;
    std::string NameOf(SmartOp op) const;

    // Row selections of the two lists as the view forwards them.
    void SelectAvailable(int row);
    void OnSelchangeListOpNow(int row);

    void OnBtnOpAdd();
    void OnBtnOpDel();
    // A check box or All/Range radio among 1041..1052 was clicked (state after the click).
    void OnClickBtnInField(int id, int state);
    void OnCheckIdOrPlug(int plugAndBurn, int checkId);
    void OnClearAllOp();
    void OnBtnResetPc();
    // Close or Quit: true when the dialog may end (it has asked and saved as needed).
    bool OnCancel();
    // WM_FUN_MESSAGE while the dialog is the current window.
    void CommMessage(WPARAM code, LPARAM lParam);
    // Locks (busy) or unlocks the controls.
    void UpdateUIWhenAccessWriter(bool busy);
    bool AutoEnabled(bool busy) const;
    // Resets the area controls to nothing selected.
    void DisableRomSelection();
    // Pushes the lists and area controls to the view.
    void Refresh();

    AreaFacts Facts() const;
    AreaEnabling Enabling() const;

    // "Select..." of 1023, 1025 or 1026 for the selected operation; nothing without one.
    std::optional<RangeRequest> RangeRequestFor(int selectId) const;
    // The range dialog's OK: its list (or lock map) becomes the area's; the set is modified.
    void StoreSelectedRange(const RangeRequest& request, std::vector<BYTE> bytes);

    // Adds Lock with the program ROM (security Set Writer); no questions.
    void ForceLock();
    // The questions Lock is confirmed with, untranslated and in the order asked: no
    // programming operation in the set, then an empty program ROM. None: no question.
    std::vector<std::string> LockQuestions() const;
    // The set differs from what was saved and from what the writer holds: Auto is
    // disabled and the sent flag cleared until the next Set Writer.
    void SetModified();

    _GLOBAL_INFO& Info() { return m_info; }
    // Check ID as the set holds it.
    int CheckID() const { return m_core.m_CurOperation.bCheckID; }
    const _stBODYINFO& IC() const { return *m_pIc; }
    // The IC's description after the programming file was opened again (the old one is gone).
    void RebindIC(const _stBODYINFO& ic) { m_pIc = &ic; }

    int m_bIsModified = 0;
    int m_bHasSetWriter = 0;

private:
    bool Has(SmartOp op) const;
    _OPERATION* EntryOf(SmartOp op);
    const _OPERATION* EntryOf(SmartOp op) const;
    bool IsVoiceIC() const;
    bool ProgramRomEmpty() const;
    bool OwnDialog() const { return m_setup.kind != DialogKind::Host; }
    void ShowAreas();
    void StoreAreas();
    void PushLists();
    void PushAreas();

    CSmartProgramming& m_core;
    _GLOBAL_INFO& m_info;
    const _stBODYINFO* m_pIc;
    SmartDialogHost& m_host;
    SmartView& m_view;
    DialogSetup m_setup;
    AreaValues m_values;
    std::optional<SmartOp> m_selAvailable;
    std::optional<SmartOp> m_selChosen;
};

} // namespace smartdlg
