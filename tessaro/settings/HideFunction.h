// The "Internal Functions" dialog (template 248) without its window: the
// engineers' two-way switches of the application object and of the selected IC's
// body record, the request buttons that end the dialog, and the engineering-mode
// access code. The main window loads the switches in, runs the dialog through the
// dialog interface and, after OK, applies what changed and serves the requests.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/App.h"
#include "writer/protocol/WriterModels.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct _stBODYINFO;

// The record of engineering switches is shared with the main window, smart
// programming and the registry code: its size and field order are fixed.
static_assert(sizeof(_HIDE_PARAM) == 52);
static_assert(offsetof(_HIDE_PARAM, m_nICProtection) == 0);
static_assert(offsetof(_HIDE_PARAM, m_nConnect) == 4);
static_assert(offsetof(_HIDE_PARAM, m_nRange) == 8);
static_assert(offsetof(_HIDE_PARAM, m_nSWMode) == 12);
static_assert(offsetof(_HIDE_PARAM, m_nNoSelPackage) == 16);
static_assert(offsetof(_HIDE_PARAM, m_nCoverToDIP) == 20);
static_assert(offsetof(_HIDE_PARAM, m_nModifyOption) == 24);
static_assert(offsetof(_HIDE_PARAM, m_OptSwitch) == 28);
static_assert(offsetof(_HIDE_PARAM, m_nWriteIdentify) == 32);
static_assert(offsetof(_HIDE_PARAM, m_nICLockDetect) == 36);
static_assert(offsetof(_HIDE_PARAM, m_bK770Mode) == 40);
static_assert(offsetof(_HIDE_PARAM, m_bTrimRCode) == 44);
static_assert(offsetof(_HIDE_PARAM, m_nNoCheckID) == 48);

class CHideFunction {
public:
    static constexpr int IDD = 248;
    // Request buttons, the engineering-mode box and its access-code edit.
    static constexpr int IDC_BTN_EXAMINE_INI = 1268;
    static constexpr int IDC_BTN_CMD_MODE = 1269;
    static constexpr int IDC_BTN_MODIFY_IC_PARAM = 1270;
    static constexpr int IDC_BTN_MODIFY_VDD = 1273;
    static constexpr int IDC_BTN_IMPORT_HEX = 1274;
    static constexpr int IDC_BTN_SAVE_HEX = 1275;
    static constexpr int IDC_CHK_K770 = 1008;
    static constexpr int IDC_EDIT_PASSWORD = 1464;
    // Radio buttons whose enabling depends on the IC and the writer.
    static constexpr int IDC_RADIO_DETECT_OPEN = 1264;
    static constexpr int IDC_RADIO_DETECT_CLOSE = 1265;
    static constexpr int IDC_RADIO_POR_DISABLE = 1266;
    static constexpr int IDC_RADIO_POR_ENABLE = 1267;
    static constexpr int IDC_RADIO_PARALLEL = 1271;
    static constexpr int IDC_RADIO_SERIAL = 1272;
    static constexpr int IDC_RADIO_PROTECT_NO = 1424;
    static constexpr int IDC_RADIO_PROTECT_YES = 1425;

    // The default of the engineering-mode access code, and where Config.ini may set another.
    static constexpr std::string_view kDefaultAccessCode = "KV.486";
    static constexpr std::string_view kAccessCodeSection = "BasicSetting";
    static constexpr std::string_view kAccessCodeKey = "EngineeringAccessCode";

    // One radio pair: the first button is value 0, the second value 1.
    struct RadioPair {
        const char* group;
        int first;
        int second;
        int CHideFunction::*member;
    };
    static const std::array<RadioPair, 14> kRadioPairs;

    CHideFunction();

    // Opening, step 1: the switches of the application object and of the IC's body
    // record (null: no IC selected).
    void LoadSwitches(const _HIDE_PARAM& hide, const _stBODYINFO* body);
    // Opening, step 2: what the writer allows for the IC protection switch. `funMap1`
    // is the device description's "FunMap1" (nothing when it cannot be read).
    struct WriterState {
        bool connected = false;
        DWORD writerType = writer::WRITER_OSTREL;
        DWORD firmware = 0;
    };
    static bool WriterCanChangeProtection(const WriterState& writer);
    static int ICProtectionFor(const WriterState& writer, std::optional<ULONG> funMap1);
    // Reads the access code from Config.ini (the default when it names none).
    void LoadAccessCode(const std::string& configIni);

    // OnInitDialog: whether a control starts enabled.
    bool IsInitiallyEnabled(int controlId) const;

    // The engineering-mode box was clicked: whether it stays checked.
    bool OnChkK770Mode(bool checked, const std::string& password) const;
    // The access-code edit changed: masking on or off once it holds exactly one
    // character, nothing otherwise.
    std::optional<bool> OnUpdateEditPassword(const std::string& text) const;

    // A request button (1268, 1269, 1270, 1273): sets its flag; the dialog then ends as OK.
    void OnRequestButton(int buttonId);
    // Import and SaveAs .BIN ask for a file: true when one was chosen (flag and name
    // set; the dialog then ends as OK).
    bool OnImportHex();
    bool OnSaveHex();

    // Request flags.
    int m_bExamineINI = 0;
    int m_bCmdMode = 0;
    int m_bModifyICParam = 0;
    int m_bModifyVdd = 0;
    int m_bImportHex = 0;
    int m_bSaveHexAsBin = 0;
    int m_bHasVoice = 0;
    BYTE m_byAvaiableProgMode = 0;
    ULONG m_OptSize = 0;
    std::string m_strHexFileName;
    // Switches.
    int m_nConnect = 0;
    int m_nRange = 0;
    int m_nSWMode = 0;
    int m_nNoDetectIC = 0;
    int m_nPowerOnReset = 0;
    int m_nProgMode = 0;
    int m_nICProtection = 0;
    int m_nNoSelPackage = 0;
    int m_nModifyOption = 0;
    int m_OptSwitch = 0;
    int m_nWriteIdentify = 1;
    int m_nICLockDetect = 1;
    int m_nNoCheckID = 0;
    int m_bK770Mode = 0;
    int m_bTrimRCode = 0;

private:
    std::string m_strAccessCode{kDefaultAccessCode};
};
