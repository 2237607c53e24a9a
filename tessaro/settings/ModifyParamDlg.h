// The writer parameter dialogs without their windows: "Modify IC Parameter"
// (template 274: programming pulse and wait times) and "Modify Voltage (Valid for
// Kestrane)" (template 282: program, verify and trim voltages). Both read the
// selected IC's values from the converter's parameter list and write each accepted
// change back as a "Name=value" text; a rejected input keeps the dialog open.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/settings/ConverterAccess.h"

#include <array>
#include <optional>
#include <string>

class CTessaroApp;
struct _stBODYINFO;

class CModifyICParamDlg {
public:
    static constexpr int IDD = 274;
    static constexpr int IDC_WRITE_PULSE = 1291;
    static constexpr int IDC_WRITE_WAIT_COUNT = 1292;
    static constexpr int IDC_VOICE_WRITE_WAIT = 1293;
    static constexpr int IDC_ERASE_WAIT = 1294;
    static constexpr int IDC_IC_KIND = 1295;

    CModifyICParamDlg(CTessaroApp& app, tessaro::ConverterAccess converter);

    // Reads the IC's values; false after "Please open a file firstly !" without an
    // IC (the dialog then ends with IDCANCEL).
    bool OnInitDialog();
    // What the edits and the kind show once read.
    std::string InitialText(int controlId) const;
    bool IsEditEnabled(int controlId) const;
    static const char* ICKindName(DWORD bodyType);

    struct Edits {
        std::string writePulse;
        std::string writeWaitCount;
        std::string voiceWriteWait;
        std::string eraseWait;
    };
    // Checks and writes: true when the dialog ends with IDOK.
    bool OnOK(const Edits& edits);

    const _stBODYINFO* m_pstCurBody = nullptr;
    ULONG m_dwWritePulse = 0;
    ULONG m_dwWriteWaitCnt = 0;
    ULONG m_dwVoiceWriteWait = 0;
    ULONG m_dwEraseWait = 0;

private:
    bool HasVoice() const;
    bool EraseEnabled() const;
    void Warn(const std::string& english) const;
    // A field's number, or nothing after the box that names the field and what was
    // typed (no number) or `rangeText` (a number outside lowest..highest).
    std::optional<ULONG> ReadField(const char* field, const std::string& typed, ULONG lowest, ULONG highest,
                                   const char* rangeText) const;

    CTessaroApp& m_app;
    tessaro::ConverterAccess m_converter;
};

class CModifyVDDDlg {
public:
    static constexpr int IDD = 282;
    static constexpr int IDC_PROGRAM_VDD_INT = 1319;
    static constexpr int IDC_PROGRAM_VDD_DEC = 1322;
    static constexpr int IDC_PROGRAM_VPP_INT = 1323;
    static constexpr int IDC_PROGRAM_VPP_DEC = 1324;
    static constexpr int IDC_VERIFY_VDD_INT = 1325;
    static constexpr int IDC_VERIFY_VDD_DEC = 1326;
    static constexpr int IDC_VERIFY_VPP_INT = 1327;
    static constexpr int IDC_VERIFY_VPP_DEC = 1328;
    static constexpr int IDC_TRIM_INT = 1329;
    static constexpr int IDC_TRIM_DEC = 1330;
    // The supply voltages' whole-volt edits take 2 characters, their tenths 1.
    static constexpr int kMaxWholeChars = 2;
    static constexpr int kMaxTenthsChars = 1;

    explicit CModifyVDDDlg(CTessaroApp& app, tessaro::ConverterAccess converter);

    bool OnInitDialog();
    std::string InitialText(int controlId) const;
    bool IsEditEnabled(int controlId) const;
    // The character limit of an edit (0: none).
    static int MaxChars(int controlId);

    // The ten edit texts by control id.
    struct Edits {
        std::string programVddInt, programVddDec;
        std::string programVppInt, programVppDec;
        std::string verifyVddInt, verifyVddDec;
        std::string verifyVppInt, verifyVppDec;
        std::string trimInt, trimDec;
    };
    bool OnOK(const Edits& edits);
    // Whether an OK wrote a voltage, also one that kept the dialog open for another
    // voltage it refused: the IC's description has changed, whatever ends the dialog.
    bool Written() const { return m_bWritten; }

    // A voltage code from a whole-volt and a tenths text: volts in the high byte,
    // tenths in the low byte; nothing when either is not a decimal number or the
    // tenths are above 9. An empty text counts as 0.
    static std::optional<DWORD> VoltageCode(const std::string& whole, const std::string& tenths);

    const _stBODYINFO* m_pstCurBody = nullptr;
    ULONG m_dwProgramVDDDec = 0;
    ULONG m_dwProgramVDDInt = 0;
    ULONG m_dwProgramVPPDec = 0;
    ULONG m_dwProgramVPPInt = 0;
    ULONG m_dwVerifyVDDDec = 0;
    ULONG m_dwVerifyVDDInt = 0;
    ULONG m_dwVerifyVPPDec = 0;
    ULONG m_dwVerifyVPPInt = 0;
    std::string m_strTrimInt;
    std::string m_strTrimDec;

private:
    CTessaroApp& m_app;
    tessaro::ConverterAccess m_converter;
    bool m_bHasProgramVPP = true;
    bool m_bHasVerifyVPP = true;
    bool m_bWritten = false;
};
