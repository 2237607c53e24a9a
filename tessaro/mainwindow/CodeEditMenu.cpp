// The Code Edit command: the dialog edits a copy of the loaded image; once it
// has taken the copy back, the window treats the image as a changed file that
// the writer does not hold yet.
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/OpenFile.h"
#include "tessaro/resources/StringIds.h"

#include <string>

namespace {

constexpr int kRcArea = 0; // a named setting of the converter

} // namespace

void CMainUI::OnModifyCode() {
    if (!m_codeEditDialog || !m_codeEditDialog(*this)) {
        return; // cancelled, or no dialog: the image stays as it was
    }
    // The trim voltage the edited option words ask for.
    const _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (ic != nullptr) {
        const std::vector<BYTE>& opt = m_oMemBuffer.m_pMemOption;
        const std::size_t at = std::size_t{ic->wProgramVDDAddr} * 2;
        if (at + 1 < opt.size() && at + 1 < m_oMemBuffer.m_nLenOption) {
            const WORD word = static_cast<WORD>(opt[at] | opt[at + 1] << 8);
            const int trim = (word & ic->wProgramVDDMask) != 0 ? 1 : 2;
            if (trim != m_nCurTrimVDD) {
                m_nTrimVDD = trim;
            }
        }
    }
    m_pApp->m_dwSWState = 0;
    m_bDlPromptToSelectPack = 1;
    if (ic == nullptr) {
        UpdateUI(1, 1, 1, 0, 1, 1, 1, 1, m_strMonitorFile);
        return;
    }
    m_bSlaveIC = (ic->nOID & 0xC000) == 0xC000 ? 1 : 0;
    if (!GetDeviceInfo(ic->szBody, 0, "")) {
        m_pApp->ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, m_hWnd);
        return;
    }
    if (ModifyInfo != nullptr) {
        ModifyInfo("TrimRCVDD=0000", kRcArea);
    }
    AddAsteriskEnd(m_strMonitorFile);
    UpdateUI(1, 1, 1, 0, 1, 1, 1, 1, m_strMonitorFile);
    m_pApp->ShowMsgByString("You need to execute 'Menu/File/Download' to download your setting to writer",
                            m_hWnd, "Warning", 1, "", 1, 0);
}
