/*
 * Holds the Identification Code dialog's state without a window. Open clears a stored password
 * choice, Click turns a box click into the type and enabled flag, State derives the boxes and code
 * box to show, and Accept checks the typed code before OK closes. The countdown starts with
 * StartCountdown and then calls Tick once a second until it returns false; OkEnabled reads the
 * counting and done flags that these two set.
 */
#include "tessaro/settings/IdentifyCodeModel.h"

#include <algorithm>

namespace identify {

bool IsPrintableCode(const std::string& code) {
    return !code.empty() && code.size() <= kMaxCode &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '!' && c <= '~'; });
}

void CIdentifyCodeModel::Open() {
    m_bInitial = 1;
    // Only when the password choices are offered and the stored type is anything but the
    // identification code: the dialog then opens with nothing checked and an empty code.
    if (PasswordChoices() && m_nType != 0) {
        m_sIdenty.clear();
        m_bEnable = 0;
    }
}

IdentifyView CIdentifyCodeModel::State() const {
    IdentifyView v;
    if (m_bEnable == 0) {
        v.showPasswordChecked = true; // hidden: whatever is typed next shows in clear
        return v;
    }
    v.codeEnabled = true;
    v.code = m_sIdenty;
    if (m_nType == 2) {
        v.disablePassword = true;
        v.showPasswordVisible = true;
    } else if (m_nType == 1) {
        v.enablePassword = true;
        v.showPasswordVisible = true;
    } else {
        v.enableId = true;
        v.showPasswordChecked = true;
    }
    return v;
}

void CIdentifyCodeModel::Click(int id, bool checked) {
    int type = -1;
    // Unchecking a box, or any id other than the three, gives type -1 and disables the code; every
    // click empties the code box.
    if (checked)
        type = id == IDC_ENABLE_ID ? 0 : id == IDC_ENABLE_PASSWORD ? 1 : id == IDC_DISABLE_PASSWORD ? 2 : -1;
    m_nType = type;
    m_bEnable = type != -1 ? 1 : 0;
    m_sIdenty.clear();
}

std::string CIdentifyCodeModel::Accept(const std::string& code) {
    m_sIdenty = code;
    if (m_bEnable == 0)
        return {};
    const bool password = m_nType == 1 || m_nType == 2;
    // Checked again here: whatever reached the box, only printable ASCII is stored.
    if (password && (code.size() != kMaxCode || !IsPrintableCode(code)))
        return kTextPasswordLength;
    if (!password && !IsPrintableCode(code))
        return kTextIdLength;
    return {};
}

bool CIdentifyCodeModel::StartCountdown() {
    if (m_nTimeWait == 0) {
        m_bDone = true;
        return false;
    }
    m_bCounting = true;
    m_bDone = false;
    return true;
}

bool CIdentifyCodeModel::Tick() {
    if (m_nTimeWait > 0) {
        --m_nTimeWait;
        m_okCaption = std::to_string(m_nTimeWait) + "s";
        return true;
    }
    m_okCaption = "OK";
    m_bCounting = false;
    m_bDone = true;
    return false;
}

} // namespace identify
