// The rules of the "Identification Code" dialog without a window: the one to three
// characters the writer puts into every chip and, for ICs that support it, the
// three-character password to enable or remove. Which boxes are checked, whether
// the code box is live and masked, the OK checks and the countdown that keeps OK
// disabled for a while after opening (driven by the caller's one-second tick).
#pragma once

#include <string>

namespace identify {

inline constexpr int IDC_ENABLE_ID = 1008;
inline constexpr int IDC_ENABLE_PASSWORD = 1009;
inline constexpr int IDC_DISABLE_PASSWORD = 1010;
inline constexpr int IDC_CODE = 1443;
inline constexpr int IDC_CODE_LABEL = 1500;
inline constexpr int IDC_SHOW_PASSWORD = 1503;
inline constexpr int kMaxCode = 3;

inline constexpr char kTextIdLength[] = "Recognition code function must contain 1 to 3 characters";
inline constexpr char kTextPasswordLength[] = "Password function must contain 3 characters";
inline constexpr char kTipEnablePassword[] =
    "Configure the burning action to ensure that the password function is enabled";
inline constexpr char kTipDisablePassword[] =
    "Configure the erase action to ensure that the password function is removed";

// What the dialog shows for the enabled flag and type.
struct IdentifyView {
    bool enableId = false;        // 1008
    bool enablePassword = false;  // 1009
    bool disablePassword = false; // 1010
    bool codeEnabled = false;
    std::string code;
    bool showPasswordVisible = false;
    bool showPasswordChecked = false;
};

class CIdentifyCodeModel {
public:
    // The opener's fields (taken back on OK: m_sIdenty, m_bEnable, m_nType).
    std::string m_sIdenty;
    int m_bEnable = 0;
    int m_bInitial = 0;
    int m_nType = 0; // 0 identification code, 1 enable password, 2 disable password, -1 none
    unsigned m_nTimeWait = 0;
    int m_bType31 = 0;
    int m_bPasswordMode = 0;

    // The password choices are offered.
    bool PasswordChoices() const { return m_bPasswordMode != 0 && m_bType31 != 0; }
    // Opening: a stored password choice is not shown again.
    void Open();
    IdentifyView State() const;
    // A click on box 1008, 1009 or 1010 that left it `checked`.
    void Click(int id, bool checked);
    // OK with the code box's text: empty when the dialog may close, else the
    // English message to show (the dialog stays).
    std::string Accept(const std::string& code);
    // OK's state: enabled, and its caption ("OK" or the seconds left).
    bool OkEnabled() const { return !m_bCounting && (m_bDone || m_nTimeWait == 0); }
    const std::string& OkCaption() const { return m_okCaption; }
    // Starts the countdown when there is a wait; true when the caller should tick.
    bool StartCountdown();
    // One second passed; true while the countdown goes on.
    bool Tick();

private:
    bool m_bCounting = false;
    bool m_bDone = false;
    std::string m_okCaption = "OK";
};

// A code the writer can store: 1 to 3 characters from "!" to "~".
bool IsPrintableCode(const std::string& code);

} // namespace identify
