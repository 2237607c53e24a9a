// The smart-programming dialog's writer runs without a window: the checks before
// Set Writer (firmware gate, empty partial ranges, code outside the ranges, the
// security fields), the Set Writer and Auto procedures on a worker thread guarded by
// the main window's busy flag, the next user-data values, the operation time and
// the security-mode fields with their password and file-code transform.
#pragma once

#include "tessaro/settings/SmartDialogRules.h"
#include "tessaro/settings/SmartDialogView.h"
#include "writer/protocol/WriterModels.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace smartdlg {

// A refusal: the string-table id and its caption (empty: the current window's text).
struct Refusal {
    int stringId = 0;
    std::string caption;
};

// What the firmware gate looks at.
struct GateInput {
    DWORD writerType = writer::WRITER_OSTREL;
    DWORD fwVer = 0;
    DWORD bodyType = 0;
    const _SPECIAL_DATA* sp = nullptr; // the user-data settings
};

// Bytes of the user-data block the settings make: header, 16 per used record, the
// records' data, 64 per expression record, the 2-byte sum.
std::size_t UserDataBlockSize(const _SPECIAL_DATA& sp);
// Nothing when the writer supports the set, else the message to show.
std::optional<Refusal> CheckIfWriterSupportTheseFunction(const GateInput& in);

// "PROGRAM", "OPTION", "DATA" or "VOICE" for the first area of Program set to Range
// with an empty list (only when Program has the program ROM), else nothing.
std::optional<std::string> CheckPartialNULLFunction(const _LAST_OPERATION& set);
// False when a word of the program ROM outside Program's chosen ranges is not 0.
bool CheckPartialProgramFunction(const _LAST_OPERATION& set, std::span<const BYTE> programRom);

// Six characters, neither all equal nor each one code above the one before.
bool IsValidPassword(std::string_view text);
// Every character is 0-9, A-F or a-f.
bool issHexNumber(std::string_view text);

inline constexpr DWORD kMaxBurnTimes = 130000;

class CSmartWriterRun {
public:
    CSmartWriterRun(CSmartDialogRules& rules, CSmartProgramming& core, SmartDialogHost& host,
                    SmartView& view);
    // Waits for a running worker.
    ~CSmartWriterRun();
    CSmartWriterRun(const CSmartWriterRun&) = delete;
    CSmartWriterRun& operator=(const CSmartWriterRun&) = delete;

    // "Set Writer": the checks, then OnSetwriter on a worker (caller type 0) or at
    // once. 0 when refused or another operation runs.
    int OnBtnSetwriter();
    // The Set Writer procedure; every end restores the busy flag, the poll, the
    // controls and Brisalt's message window. 1 when the writer took the programme.
    int OnSetwriter();
    // "Auto": OnAuto on a worker (caller type 0) or at once; 0 when refused.
    int OnBtnAuto();
    // 1 when Program is in the set and the writer reported success, else 0.
    int OnAuto();
    // Shows the writer's next user-data values in 1221..1223 (only with `flag`).
    void UpdateCurrentSP(bool flag);
    // "Operation Time:" from a tick of the platform's monotonic clock.
    void ShowExecuteTime(std::uint64_t startTick);

    // Security fields, as the view forwards their texts (the burn limit once the user
    // has finished typing it: it is refilled then, never under the fingers).
    void OnChangeEditBurntimes(const std::string& text);
    void OnChangeEditPassword(const std::string& text);
    void OnChangeEditConfirmPassword(const std::string& text);
    void OnChangeEditFileCode(const std::string& text);
    void OnChangeEditCustomName(const std::string& text) { m_strCustomName = text; }
    void CheckPassword();
    DWORD GetLimitBurnTimes() const;

    // Waits until a worker started here has ended.
    void Join();
    bool WorkerRunning() const { return m_running.load(); }

    int m_bCorrectPW = 0;
    int m_bConfirmPass = 0;
    std::string m_strPassword;
    std::string m_strConfirm;
    std::string m_strFileCode;
    std::string m_strBurnTimes = "10";
    std::string m_strCustomName;
    std::string m_strPassMode;
    int m_nPsMode = 0;

private:
    bool Security() const;
    DWORD CallerType() const;
    bool TakeBusy();
    int Message(const std::string& text, const std::string& caption, UINT type);
    int MessageById(int id, const std::string& caption, UINT type);
    void Ui(std::function<void()> fn);
    void UiWait(const std::function<void()>& fn);
    void Status(const std::string& text);
    void Finish();
    // Gives back the main window's busy flag when this run took it.
    void ReleaseBusy();
    int SetwriterBody();
    int SecurityDownload();
    // Whether the writer, read back now, holds the programme the dialog shows.
    bool WriterHoldsShownProgramme();
    void Rebind();
    void Start(int (CSmartWriterRun::*procedure)());

    CSmartDialogRules& m_rules;
    CSmartProgramming& m_core;
    SmartDialogHost& m_host;
    SmartView& m_view;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    bool m_ownsBusy = false;    // this run took the main window's busy flag
    bool m_msgWndMoved = false; // Brisalt reports to the dialog for this run
};

} // namespace smartdlg
