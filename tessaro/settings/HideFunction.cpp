/*
 * Holds the internal-functions dialog's switches as plain ints and decides which controls start
 * enabled and what its buttons do. LoadSwitches copies the shared record and the IC body record
 * in, and ICProtectionFor and LoadAccessCode complete the opening. kRadioPairs ties each radio
 * pair to the member it sets, with the first button meaning 0 and the second 1. A value of 2, and
 * 3 for protection, marks a switch that does not apply, and IsInitiallyEnabled turns that into a
 * disabled control.
 */
#include "tessaro/settings/HideFunction.h"

#include "platform/profile.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/ToolDialogs.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

// The "Range Selection Mode of PROM" captions follow how the value is used: smart
// programming codes ranges by lock definition for 0 and by page otherwise, and
// the main window announces it so. The stored values are unchanged.
const std::array<CHideFunction::RadioPair, 14> CHideFunction::kRadioPairs{{
    {"Detect Writer && Connect", 1197, 1199, &CHideFunction::m_nConnect},
    {"Range Selection Mode of PROM", 1202, 1281, &CHideFunction::m_nRange},
    {"S/W Mode", 1262, 1263, &CHideFunction::m_nSWMode},
    {"IC Detect Functiion", IDC_RADIO_DETECT_OPEN, IDC_RADIO_DETECT_CLOSE, &CHideFunction::m_nNoDetectIC},
    {"Power Down Between Smart Op", IDC_RADIO_POR_DISABLE, IDC_RADIO_POR_ENABLE,
     &CHideFunction::m_nPowerOnReset},
    {"Programming Mode", IDC_RADIO_PARALLEL, IDC_RADIO_SERIAL, &CHideFunction::m_nProgMode},
    {"Write IC Protection Area", IDC_RADIO_PROTECT_NO, IDC_RADIO_PROTECT_YES,
     &CHideFunction::m_nICProtection},
    {"Package Selection", 1426, 1427, &CHideFunction::m_nNoSelPackage},
    {"To Modify Option?", 1433, 1434, &CHideFunction::m_nModifyOption},
    {"Option Range Display Switch", 1435, 1436, &CHideFunction::m_OptSwitch},
    {"Write Identify", 1439, 1440, &CHideFunction::m_nWriteIdentify},
    {"IC Lock Detection mechanism", 1441, 1442, &CHideFunction::m_nICLockDetect},
    {"Check ID", 1502, 1503, &CHideFunction::m_nNoCheckID},
    {"LDO trim RCode", 1443, 1444, &CHideFunction::m_bTrimRCode},
}};

CHideFunction::CHideFunction() = default;

void CHideFunction::LoadSwitches(const _HIDE_PARAM& hide, const _stBODYINFO* body) {
    m_nConnect = hide.m_nConnect;
    m_nRange = hide.m_nRange;
    m_nSWMode = hide.m_nSWMode;
    m_nNoSelPackage = hide.m_nNoSelPackage;
    m_nModifyOption = hide.m_nModifyOption;
    m_OptSwitch = hide.m_OptSwitch;
    m_nWriteIdentify = hide.m_nWriteIdentify;
    m_nICLockDetect = hide.m_nICLockDetect;
    m_nNoCheckID = hide.m_nNoCheckID;
    m_bK770Mode = hide.m_bK770Mode;
    m_bTrimRCode = hide.m_bTrimRCode;
    m_nICProtection = hide.m_nICProtection;
    if (body != nullptr) {
        m_nNoDetectIC = body->byNoDetectIC;
        m_nPowerOnReset = body->byPowerOnReset;
        m_byAvaiableProgMode = body->byAvaiableProgMode;
        // Any non-zero body value becomes 1, so the pair reads 0 or 1 whenever an IC is selected.
        m_nProgMode = body->bProgMode != 0 ? 1 : 0;
        // Option sizes of 16 or less fall back to 32: 8 gives 32, while 64 stays 64.
        m_OptSize = body->nSizeOfOpt > 16 ? body->nSizeOfOpt : 32;
    } else {
        // Without an IC the body switches take 2, which disables their radios and keeps the apply
        // plan's IC-guarded rows from firing. Available mode 3 enables neither programming radio.
        m_nNoDetectIC = 2;
        m_nPowerOnReset = 2;
        m_byAvaiableProgMode = 3;
        m_nProgMode = 2;
        m_OptSize = 32;
    }
    // This is set whether or not an IC is given, so after loading, the import and save-hex buttons
    // start enabled.
    m_bHasVoice = 1;
}

bool CHideFunction::WriterCanChangeProtection(const WriterState& writer) {
    return writer.connected && writer::ChangesIcProtection(writer.writerType, writer.firmware);
}

// Returns 2 when the writer is absent or cannot change protection, and 3 when FunMap1 could not be
// read. Otherwise it returns FunMap1's protection bit as 0 or 1. Both 2 and 3 disable the
// protection radios.
int CHideFunction::ICProtectionFor(const WriterState& writer, std::optional<ULONG> funMap1) {
    if (!WriterCanChangeProtection(writer)) {
        return 2;
    }
    if (!funMap1) {
        return 3;
    }
    return (*funMap1 & lathom::layout::kFunMap1WriteIcProtection) != 0 ? 1 : 0;
}

// The profile read already falls back to the default, and an empty value falls back too. That
// keeps m_strAccessCode non-empty, which OnUpdateEditPassword relies on when it reads front().
void CHideFunction::LoadAccessCode(const std::string& configIni) {
    std::string code =
        ::GetPrivateProfileString(kAccessCodeSection, kAccessCodeKey, kDefaultAccessCode, configIni);
    // An empty code would let an empty edit pass.
    m_strAccessCode = code.empty() ? std::string(kDefaultAccessCode) : std::move(code);
}

bool CHideFunction::IsInitiallyEnabled(int controlId) const {
    switch (controlId) {
    case IDC_RADIO_PROTECT_NO:
    case IDC_RADIO_PROTECT_YES:
        return m_nICProtection != 2 && m_nICProtection != 3;
    case IDC_RADIO_DETECT_OPEN:
    case IDC_RADIO_DETECT_CLOSE:
        return m_nNoDetectIC != 2;
    case IDC_RADIO_POR_DISABLE:
    case IDC_RADIO_POR_ENABLE:
        return m_nPowerOnReset != 2;
    case IDC_RADIO_PARALLEL:
        // Available mode 0 means parallel only, 1 serial only and 2 both; any other value, such as
        // the 3 set without an IC, enables neither radio.
        return m_byAvaiableProgMode == 0 || m_byAvaiableProgMode == 2;
    case IDC_RADIO_SERIAL:
        return m_byAvaiableProgMode == 1 || m_byAvaiableProgMode == 2;
    case IDC_BTN_IMPORT_HEX:
    case IDC_BTN_SAVE_HEX:
        return m_bHasVoice != 0;
    default:
        return true;
    }
}

// The box stays checked only when it was checked and the typed text equals the whole access code
// exactly, case included.
bool CHideFunction::OnChkK770Mode(bool checked, const std::string& password) const {
    return checked && password == m_strAccessCode;
}

// Only the first character is compared: a single character equal to the code's first gives true,
// any other single character false, and an empty or longer text nothing.
std::optional<bool> CHideFunction::OnUpdateEditPassword(const std::string& text) const {
    if (text.size() != 1) {
        return std::nullopt;
    }
    return text.front() == m_strAccessCode.front();
}

// Only the four request buttons set a flag; other ids, including the hex buttons handled by
// OnImportHex and OnSaveHex, are ignored.
void CHideFunction::OnRequestButton(int buttonId) {
    switch (buttonId) {
    case IDC_BTN_EXAMINE_INI:
        m_bExamineINI = 1;
        break;
    case IDC_BTN_CMD_MODE:
        m_bCmdMode = 1;
        break;
    case IDC_BTN_MODIFY_IC_PARAM:
        m_bModifyICParam = 1;
        break;
    case IDC_BTN_MODIFY_VDD:
        m_bModifyVdd = 1;
        break;
    default:
        break;
    }
}

// A cancelled file dialog leaves both m_strHexFileName and the import flag untouched.
bool CHideFunction::OnImportHex() {
    const auto path = tessaro::ShowToolFileDialog({.title = "Open Hex File",
                                                   .filter = "DSP Hex File (*.hex)|*.hex||",
                                                   .defaultExt = "*.hex",
                                                   .mustExist = true});
    if (!path) {
        return false;
    }
    m_strHexFileName = *path;
    m_bImportHex = 1;
    return true;
}

// Works like OnImportHex but with a save dialog. Both write m_strHexFileName, so the last path
// chosen is the one kept.
bool CHideFunction::OnSaveHex() {
    const auto path = tessaro::ShowToolFileDialog({.title = "Save Hex as Bin File",
                                                   .filter = "Binary File (*.bin)|*.bin||",
                                                   .defaultExt = "*.bin",
                                                   .save = true});
    if (!path) {
        return false;
    }
    m_strHexFileName = *path;
    m_bSaveHexAsBin = 1;
    return true;
}
