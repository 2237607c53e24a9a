/*
 * Keeps the simple LCD setting as four int members, where 0 means "Yes", and maps them to bits of
 * the setting byte through kChoices: OnInitDialog reads the byte into the members, the view edits
 * them, OnOK writes them back and DrawPreview draws the display from the members and the name.
 */
#include "tessaro/settings/SimplyLCMDlg.h"

const std::array<CSimplyLCMDlg::Choice, 4> CSimplyLCMDlg::kChoices{{
    {&CSimplyLCMDlg::m_nShowOrvaneLogo, 0x02, 1473, 1474},
    {&CSimplyLCMDlg::m_nShowSmartSetting, 0x04, 1475, 1476},
    {&CSimplyLCMDlg::m_nShowChecksum, 0x08, 1477, 1478},
    {&CSimplyLCMDlg::m_nShowVerifyCode, 0x10, 1479, 1480},
}};

CSimplyLCMDlg::CSimplyLCMDlg(const CTessaroApp& app, BYTE lcmSetting, std::string productName)
    : m_strProductName(std::move(productName)), m_byLcmSetting(lcmSetting), m_pApp(app) {
    if (m_strProductName.size() > kMaxProductName) {
        m_strProductName.resize(kMaxProductName);
    }
}

void CSimplyLCMDlg::OnInitDialog() {
    for (const Choice& choice : kChoices) {
        // A set bit gives 0 and a clear bit gives 1, so the byte 0x06 makes the logo and
        // smart-setting members 0 and the other two 1.
        this->*choice.member = (m_byLcmSetting & choice.mask) != 0 ? 0 : 1;
    }
}

void CSimplyLCMDlg::OnOK() {
    // The 0xE0 mask keeps bits 5 to 7, bits 1 to 4 come from the choices and bit 0 is dropped, so
    // 0x1F with every choice at 1 becomes 0x00.
    BYTE setting = m_byLcmSetting & 0xE0;
    for (const Choice& choice : kChoices) {
        if (this->*choice.member == 0) {
            setting |= choice.mask;
        }
    }
    m_byLcmSetting = setting;
}

std::string CSimplyLCMDlg::OnChangeProductname(const std::string& text) {
    // substr keeps at most 15 characters; shorter text passes unchanged.
    m_strProductName = text.substr(0, kMaxProductName);
    return m_strProductName;
}

CSimplyLCMDlg::Preview CSimplyLCMDlg::DrawPreview() const {
    Preview preview;
    preview.logo = m_nShowOrvaneLogo == 0;
    preview.pieces.push_back({m_strProductName, kPurple, 0, false, true});
    int line = 2;
    if (m_nShowSmartSetting == 0) {
        preview.pieces.push_back({"E+P+V+", kGreen, line, false});
        // Lock follows E+P+V+ on the same line.
        preview.pieces.push_back({"Lock", kRed, line, true});
        ++line;
    }
    if (m_nShowChecksum == 0) {
        preview.pieces.push_back({"Checksum: XXXX", kPurple, line++, false});
    }
    if (m_nShowVerifyCode == 0) {
        preview.pieces.push_back({"VerifyCod: XXXX", kPurple, line++, false});
    }
    return preview;
}
