/*
 * Builds the after-OK plan by walking a fixed table of switch rows in order. It keeps the rows
 * whose value changed, or whose request flag is set, and whose guard allows it. Each kept row
 * yields its effect, the new value, the on or off announcement chosen by whether that value is
 * non-zero, and its download-again flag. Rows are read through pointers to CHideFunction members,
 * so before and after are two snapshots of the same dialog's fields.
 */
#include "tessaro/settings/HideSwitchPlan.h"

namespace tessaro {

namespace {

// When a row applies, besides a changed value.
enum class Guard {
    Always,
    NotUnavailable, // the old value was not "not applicable" (2) nor "unreadable" (3)
    WithIc,         // an IC was selected (the old value is not 2)
};

// A null onText marks the range row, whose announcement comes from RangeModeAnnouncement instead;
// request rows carry empty texts, so their steps announce nothing.
struct SwitchRow {
    int CHideFunction::*member;
    bool request; // a request flag: applies when set, not when changed
    Guard guard;
    SwitchEffect effect;
    const char* onText;  // the new value is not 0
    const char* offText; // the new value is 0
    bool downloadAgain;
};

// The order is the order in which the main window applies them.
constexpr SwitchRow kRows[] = {
    {&CHideFunction::m_nConnect, false, Guard::Always, SwitchEffect::Connect, "Non-Auto Connect Mode",
     "Auto Connect Mode", false},
    {&CHideFunction::m_nICProtection, false, Guard::NotUnavailable, SwitchEffect::ICProtection,
     "Support Write IC Protection!", "NO Support Write IC Protection!", true},
    {&CHideFunction::m_nSWMode, false, Guard::Always, SwitchEffect::SWMode, "S/W Debug Mode",
     "S/W Release Mode", false},
    {&CHideFunction::m_nModifyOption, false, Guard::Always, SwitchEffect::None, "Can modify option",
     "Can't modify option", false},
    {&CHideFunction::m_OptSwitch, false, Guard::Always, SwitchEffect::OptionRange, "Show option : Full Range",
     "Show option : 00H~0FH", false},
    {&CHideFunction::m_nWriteIdentify, false, Guard::Always, SwitchEffect::WriteIdentify,
     "Write Identify : on", "Write Identify : off", false},
    {&CHideFunction::m_nNoCheckID, false, Guard::Always, SwitchEffect::CheckID, "Check ID: close",
     "Check ID : open", true},
    {&CHideFunction::m_nNoDetectIC, false, Guard::WithIc, SwitchEffect::None, "Close Detect IC Function",
     "Open Detect IC Function", false},
    {&CHideFunction::m_nNoSelPackage, false, Guard::Always, SwitchEffect::PackageSelection,
     "Close Select Package Function", "Open Select Package Function", false},
    {&CHideFunction::m_nRange, false, Guard::Always, SwitchEffect::None, nullptr, nullptr, false},
    {&CHideFunction::m_bExamineINI, true, Guard::Always, SwitchEffect::ExamineINI, "", "", false},
    {&CHideFunction::m_bCmdMode, true, Guard::Always, SwitchEffect::CommandMode, "", "", false},
    {&CHideFunction::m_bModifyICParam, true, Guard::Always, SwitchEffect::ModifyICParam, "", "", false},
    {&CHideFunction::m_bImportHex, true, Guard::Always, SwitchEffect::ImportHex, "", "", false},
    {&CHideFunction::m_bSaveHexAsBin, true, Guard::Always, SwitchEffect::SaveHexAsBin, "", "", false},
    {&CHideFunction::m_nPowerOnReset, false, Guard::WithIc, SwitchEffect::None,
     "Enable Power On Reset between Auto Op", "Disable Power On Reset between Auto Op", false},
    {&CHideFunction::m_nICLockDetect, false, Guard::Always, SwitchEffect::None, "IC Lock Detect : on",
     "IC Lock Detect : off", false},
    {&CHideFunction::m_nProgMode, false, Guard::WithIc, SwitchEffect::ProgMode,
     "Set Programming Mode to Serial", "Set Programming Mode to Parallel", false},
    {&CHideFunction::m_bModifyVdd, true, Guard::Always, SwitchEffect::ModifyVdd, "", "", false},
    {&CHideFunction::m_bK770Mode, false, Guard::Always, SwitchEffect::K770Mode,
     "Enter K770 engineering mode!", "Leave K770 engineering mode!", false},
    {&CHideFunction::m_bTrimRCode, false, Guard::Always, SwitchEffect::TrimRCode, "LDO Trim RCode: yes!",
     "LDO Trim RCode: no!", true},
};

// Request rows ignore the old value: a flag that is 1 applies even if it was already 1 before.
// Switch rows need a change, then the guard: ICProtection going from 3 to 1 is dropped, while 0 to
// 1 is kept.
bool Applies(const SwitchRow& row, const CHideFunction& before, const CHideFunction& after) {
    const int oldValue = before.*row.member;
    const int newValue = after.*row.member;
    if (row.request) {
        return newValue != 0;
    }
    if (oldValue == newValue) {
        return false;
    }
    switch (row.guard) {
    case Guard::Always:
        return true;
    case Guard::NotUnavailable:
        return oldValue != 2 && oldValue != 3;
    case Guard::WithIc:
        return oldValue != 2;
    }
    // Reached only for a guard value outside the three listed.
    return false;
}

} // namespace

const char* RangeModeAnnouncement(int value) {
    return value == 0 ? "Partial Programming is by Partial Lock Definition"
                      : "Partial Programming is by Page";
}

std::vector<SwitchStep> PlanHideFunctionApply(const CHideFunction& before, const CHideFunction& after) {
    std::vector<SwitchStep> steps;
    for (const SwitchRow& row : kRows) {
        if (!Applies(row, before, after)) {
            continue;
        }
        // For a request row this is the flag's own value, 1 when set through the dialog's buttons.
        const int value = after.*row.member;
        // Example: m_nWriteIdentify going from 1 to 0 picks "Write Identify : off", and m_nRange
        // going from 0 to 5 picks the by-page announcement.
        const char* text = row.onText == nullptr ? RangeModeAnnouncement(value)
                           : value != 0          ? row.onText
                                                 : row.offText;
        // Steps keep table order, not the order in which the user changed things; a Connect change
        // always comes before an ICProtection change.
        steps.push_back({row.effect, value, text, row.downloadAgain});
    }
    return steps;
}

} // namespace tessaro
