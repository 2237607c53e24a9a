/*
 * Implements two parameter dialogs over the loaded IC and its converter. CModifyICParamDlg edits
 * write and erase timings, and CModifyVDDDlg edits the program and verify voltages plus a trim
 * voltage. Each reads the converter's name/value list through EnumerateParams in OnInitDialog and
 * fills its edits through InitialText and IsEditEnabled. In OnOK it checks the typed text and
 * sends "Name=value" strings back through modifyInfo. Both need m_pstCurBody set: without it,
 * OnInitDialog warns and fails and OnOK refuses. A voltage is kept as a code with whole volts in
 * the high byte and tenths in the low byte.
 */
#include "tessaro/settings/ModifyParamDlg.h"

#include "platform/nocase.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/TypedField.h"

#include <cstdio>
#include <limits>

namespace tessaro {

// The same index variable is passed by pointer on every call, starting at -1, so any advance comes
// from the callback. The list ends at the first call that returns 0; with no callback the list is
// empty.
std::vector<std::pair<std::string, ULONG>> EnumerateParams(const ConverterAccess& converter) {
    std::vector<std::pair<std::string, ULONG>> params;
    if (!converter.getParamInfo) {
        return params;
    }
    constexpr ULONG kNameSize = 100;
    int index = -1;
    for (;;) {
        char name[kNameSize] = {};
        ULONG value = 0;
        if (converter.getParamInfo(name, kNameSize, &value, &index, 1) == 0) {
            break;
        }
        // Keeps the name terminated even if the callback filled all 100 bytes.
        name[kNameSize - 1] = '\0';
        params.emplace_back(name, value);
    }
    return params;
}

// Accepts only ASCII digits, with no sign or spaces, and fails as soon as the running value passes
// max, so long input cannot overflow. For example, "256" with max 255 fails at its third digit,
// and "007" gives 7.
std::optional<ULONG> ParseDecimal(const std::string& text, ULONG max) {
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > max) {
            return std::nullopt;
        }
    }
    return static_cast<ULONG>(value);
}

} // namespace tessaro

namespace {

using tessaro::ParseDecimal;

// The value is passed as an int, so each format must take a single int conversion; output past 63
// characters is cut.
std::string Format(const char* format, ULONG value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}

// A parameter by name, compared without case; nothing when the IC has none.
std::optional<ULONG> Find(const std::vector<std::pair<std::string, ULONG>>& params, const char* name) {
    // With duplicate names the first match wins.
    for (const auto& [key, value] : params) {
        if (platform::EqualNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

constexpr char kNoIc[] = "Please open a file firstly !";
constexpr char kWarning[] = "Warning";

} // namespace

// ---- IC parameters ---------------------------------------------------------------

CModifyICParamDlg::CModifyICParamDlg(CTessaroApp& app, tessaro::ConverterAccess converter)
    : m_app(app), m_converter(std::move(converter)) {}

// Both MTP types read as Flash and both memory types as Memory; every other type reads as unknown.
const char* CModifyICParamDlg::ICKindName(DWORD bodyType) {
    switch (bodyType) {
    case BODY_TYPE_OTP:
        return "OTP";
    case BODY_TYPE_MTP:
    case BODY_TYPE_MTP2:
        return "Flash";
    case BODY_TYPE_MEMORY:
    case BODY_TYPE_MEMORY2:
        return "Memory";
    default:
        return "Unknown MCU Type";
    }
}

bool CModifyICParamDlg::HasVoice() const {
    return m_pstCurBody != nullptr && m_pstCurBody->nSizeOfVoice != 0;
}

// Erase wait is editable for BODY_TYPE_MTP, BODY_TYPE_MTP2 and BODY_TYPE_MEMORY; BODY_TYPE_MEMORY2
// and OTP leave it disabled.
bool CModifyICParamDlg::EraseEnabled() const {
    if (m_pstCurBody == nullptr) {
        return false;
    }
    const DWORD type = m_pstCurBody->nBodyType;
    return type == BODY_TYPE_MTP || type == BODY_TYPE_MTP2 || type == BODY_TYPE_MEMORY;
}

void CModifyICParamDlg::Warn(const std::string& english) const {
    m_app.ShowMsgByString(english, nullptr, kWarning, 1, "", 1, 0);
}

bool CModifyICParamDlg::OnInitDialog() {
    if (m_pstCurBody == nullptr) {
        Warn(kNoIc);
        return false;
    }
    const auto params = tessaro::EnumerateParams(m_converter);
    // A parameter the converter lacks reads as 0, and InitialText shows that 0. The pulse edit is
    // backed by the converter's "WriteWait" entry, the same name OnOK writes back.
    m_dwWritePulse = Find(params, "WriteWait").value_or(0);
    m_dwWriteWaitCnt = Find(params, "WriteWaitCount").value_or(0);
    m_dwVoiceWriteWait = Find(params, "VoiceWriteWait").value_or(0);
    m_dwEraseWait = Find(params, "EraseWait").value_or(0);
    return true;
}

std::string CModifyICParamDlg::InitialText(int controlId) const {
    switch (controlId) {
    case IDC_WRITE_PULSE:
        return std::to_string(m_dwWritePulse);
    case IDC_WRITE_WAIT_COUNT:
        return std::to_string(m_dwWriteWaitCnt);
    case IDC_VOICE_WRITE_WAIT:
        return std::to_string(m_dwVoiceWriteWait);
    case IDC_ERASE_WAIT:
        return std::to_string(m_dwEraseWait);
    case IDC_IC_KIND:
        // With no body, the kind text is whatever ICKindName gives for BODY_TYPE_UNKNOWN.
        return ICKindName(m_pstCurBody != nullptr ? m_pstCurBody->nBodyType : BODY_TYPE_UNKNOWN);
    default:
        return {};
    }
}

bool CModifyICParamDlg::IsEditEnabled(int controlId) const {
    switch (controlId) {
    case IDC_VOICE_WRITE_WAIT:
        return HasVoice();
    case IDC_ERASE_WAIT:
        return EraseEnabled();
    default:
        return true;
    }
}

std::optional<ULONG> CModifyICParamDlg::ReadField(const char* field, const std::string& typed, ULONG lowest,
                                                  ULONG highest, const char* rangeText) const {
    // Empty or non-numeric text gets the translated not-a-number message naming the field. Any
    // other read fault, or a value outside lowest to highest, gets rangeText. Either way the
    // caller stops OK.
    const typednumber::Number n = typednumber::Read(typed);
    if (n.fault == typednumber::Fault::kEmpty || n.fault == typednumber::Fault::kNotANumber) {
        Warn(typedfield::NotANumberText([this](const std::string& f) { return m_app.LoadLocalFormat(f); },
                                        field, typed));
        return std::nullopt;
    }
    if (!n.ok() || n.value < lowest || n.value > highest) {
        Warn(rangeText);
        return std::nullopt;
    }
    return n.value;
}

bool CModifyICParamDlg::OnOK(const Edits& edits) {
    if (m_pstCurBody == nullptr) {
        return false;
    }
    const DWORD type = m_pstCurBody->nBodyType;
    // The shortest accepted pulse is 4 for the MTP types and 3 for every other type; it is checked
    // against the pulse, erase and voice waits.
    const ULONG minimum = type == BODY_TYPE_MTP || type == BODY_TYPE_MTP2 ? 4 : 3;
    bool tooShort = false;

    const auto pulse =
        ReadField("WritePulse", edits.writePulse, 1, 255, "WritePulse value must be in the range 1-255.");
    if (!pulse) {
        return false;
    }
    // A short value is only noted here. The range errors of later fields still stop OK first, each
    // with its own message.
    tooShort = tooShort || *pulse < minimum;

    // The wait count is a 16-bit count: anything else would reach the writer cut short.
    const auto waitCount = ReadField("WriteWaitCount", edits.writeWaitCount, 0, 0xFFFF,
                                     "WriteWaitCount value must be in the range 0-65535.");
    if (!waitCount) {
        return false;
    }

    std::optional<ULONG> erase;
    if (EraseEnabled()) {
        erase =
            ReadField("EraseWait", edits.eraseWait, 1, 255, "EraseWait value must be in the range 1-255.");
        if (!erase) {
            return false;
        }
        tooShort = tooShort || *erase < minimum;
    }

    std::optional<ULONG> voice;
    if (HasVoice()) {
        // The voice wait has no upper limit below ULONG's and an empty range text, so only a
        // failed read or a negative-looking value warns.
        voice = ReadField("VoiceWriteWait", edits.voiceWriteWait, 0, std::numeric_limits<ULONG>::max(), "");
        if (!voice) {
            return false;
        }
        tooShort = tooShort || *voice < minimum;
    }

    // Shown only after every field passed its range check, and OK is then refused. For example, an
    // MTP body with pulse 3 shows "at least 200us", and other types show 150us.
    if (tooShort) {
        const std::string text =
            Format(m_app.LoadLocalFormat("\"pulse time\" is at least %dus").c_str(), 50 * minimum);
        m_app.ShowMsgByString(text, nullptr, m_app.m_strAPName, 0, "", 1, 0);
        return false;
    }

    const auto modify = [this](const char* format, ULONG value) {
        // Without modifyInfo nothing is written, yet OK still returns true.
        if (m_converter.modifyInfo) {
            m_converter.modifyInfo(Format(format, value), 1);
        }
    };
    // Only values that differ from those read in OnInitDialog are sent, each as its own
    // "Name=value" call with area 1.
    if (*pulse != m_dwWritePulse) {
        modify("WriteWait=%d", *pulse);
    }
    if (*waitCount != m_dwWriteWaitCnt) {
        modify("WriteWaitCount=%d", *waitCount);
    }
    if (erase && *erase != m_dwEraseWait) {
        modify("EraseWait=%d", *erase);
    }
    if (voice && *voice != m_dwVoiceWriteWait) {
        modify("VoiceWriteWait=%d", *voice);
    }
    return true;
}

// ---- voltages ----------------------------------------------------------------------

namespace {

// For example, 2.1 V gives 0x0201 (513) and 14 V gives 0x0E00 (3584).
constexpr DWORD Code(DWORD volts, DWORD tenths) {
    return volts << 8 | tenths;
}

// One voltage of the dialog: its converter name, edits, accepted codes and the
// line that names its range.
struct VoltageRow {
    const char* name;
    int wholeId;
    int tenthsId;
    DWORD lowest;
    DWORD highest;
    const char* rangeLine;
};

// OnOK pairs these rows with its texts array by index, so the two orders must match.
constexpr VoltageRow kVoltageRows[] = {
    {"ProgramVDD", CModifyVDDDlg::IDC_PROGRAM_VDD_INT, CModifyVDDDlg::IDC_PROGRAM_VDD_DEC, Code(2, 1),
     Code(7, 0), "ProgramVDD range is 2.1V ~ 7V\n"},
    {"ProgramVPP", CModifyVDDDlg::IDC_PROGRAM_VPP_INT, CModifyVDDDlg::IDC_PROGRAM_VPP_DEC, Code(0, 1),
     Code(14, 0), "ProgramVPP range is 0.1V ~ 14V\n"},
    {"VerifyVDD", CModifyVDDDlg::IDC_VERIFY_VDD_INT, CModifyVDDDlg::IDC_VERIFY_VDD_DEC, Code(2, 1),
     Code(7, 0), "VerifyVDD range is 2.1V ~ 7V\n"},
    {"VerifyVPP", CModifyVDDDlg::IDC_VERIFY_VPP_INT, CModifyVDDDlg::IDC_VERIFY_VPP_DEC, Code(0, 1),
     Code(14, 0), "VerifyVPP range is 0.1V ~ 14V\n"},
};
// Trim accepts 1.0 V to 10.0 V, that is codes 0x0100 to 0x0A00.
constexpr DWORD kTrimLowest = Code(1, 0);
constexpr DWORD kTrimHighest = Code(10, 0);
constexpr char kTrimRangeLine[] = "TrimVDD range is 1V ~ 10V\n";
constexpr char kInputError[] = "Input Error..\n";

} // namespace

CModifyVDDDlg::CModifyVDDDlg(CTessaroApp& app, tessaro::ConverterAccess converter)
    : m_app(app), m_converter(std::move(converter)) {}

std::optional<DWORD> CModifyVDDDlg::VoltageCode(const std::string& whole, const std::string& tenths) {
    // An empty part counts as 0. Whole volts may be 0 to 255 and tenths a single value from 0 to
    // 9, so "5" and "" give 0x0500, while "3" and "12" fail.
    const auto volts = whole.empty() ? std::optional<ULONG>(0) : ParseDecimal(whole, 255);
    const auto tenth = tenths.empty() ? std::optional<ULONG>(0) : ParseDecimal(tenths, 9);
    if (!volts || !tenth) {
        return std::nullopt;
    }
    return Code(*volts, *tenth);
}

bool CModifyVDDDlg::OnInitDialog() {
    if (m_pstCurBody == nullptr) {
        m_app.ShowMsgByString(kNoIc, nullptr, kWarning, 1, "", 1, 0);
        return false;
    }
    const auto params = tessaro::EnumerateParams(m_converter);
    const auto split = [&](const char* name, ULONG& whole, ULONG& tenths) {
        const ULONG code = Find(params, name).value_or(0);
        // The converter's code splits into whole volts (the high byte) and tenths (the low byte).
        // The whole code is returned so the caller can test whether it is present.
        whole = (code >> 8) & 0xFF;
        tenths = code & 0xFF;
        return code;
    };
    split("ProgramVDD", m_dwProgramVDDInt, m_dwProgramVDDDec);
    // The VPP edits are live only when the converter reports a non-zero code; a missing name reads
    // 0 and also disables them.
    m_bHasProgramVPP = split("ProgramVPP", m_dwProgramVPPInt, m_dwProgramVPPDec) != 0;
    split("VerifyVDD", m_dwVerifyVDDInt, m_dwVerifyVDDDec);
    m_bHasVerifyVPP = split("VerifyVPP", m_dwVerifyVPPInt, m_dwVerifyVPPDec) != 0;
    // The trim edits start empty on each opening, and OnOK sends trim only when something was
    // typed there.
    m_strTrimInt.clear();
    m_strTrimDec.clear();
    return true;
}

std::string CModifyVDDDlg::InitialText(int controlId) const {
    switch (controlId) {
    case IDC_PROGRAM_VDD_INT:
        return std::to_string(m_dwProgramVDDInt);
    case IDC_PROGRAM_VDD_DEC:
        return std::to_string(m_dwProgramVDDDec);
    case IDC_PROGRAM_VPP_INT:
        return std::to_string(m_dwProgramVPPInt);
    case IDC_PROGRAM_VPP_DEC:
        return std::to_string(m_dwProgramVPPDec);
    case IDC_VERIFY_VDD_INT:
        return std::to_string(m_dwVerifyVDDInt);
    case IDC_VERIFY_VDD_DEC:
        return std::to_string(m_dwVerifyVDDDec);
    case IDC_VERIFY_VPP_INT:
        return std::to_string(m_dwVerifyVPPInt);
    case IDC_VERIFY_VPP_DEC:
        return std::to_string(m_dwVerifyVPPDec);
    case IDC_TRIM_INT:
        return m_strTrimInt;
    case IDC_TRIM_DEC:
        return m_strTrimDec;
    default:
        return {};
    }
}

bool CModifyVDDDlg::IsEditEnabled(int controlId) const {
    switch (controlId) {
    case IDC_PROGRAM_VPP_INT:
    case IDC_PROGRAM_VPP_DEC:
        return m_bHasProgramVPP;
    case IDC_VERIFY_VPP_INT:
    case IDC_VERIFY_VPP_DEC:
        return m_bHasVerifyVPP;
    default:
        return true;
    }
}

int CModifyVDDDlg::MaxChars(int controlId) {
    switch (controlId) {
    case IDC_PROGRAM_VDD_INT:
    case IDC_PROGRAM_VPP_INT:
    case IDC_VERIFY_VDD_INT:
    case IDC_VERIFY_VPP_INT:
        // Only the eight voltage edits have a limit; the trim edits and any other id get 0.
        return kMaxWholeChars;
    case IDC_PROGRAM_VDD_DEC:
    case IDC_PROGRAM_VPP_DEC:
    case IDC_VERIFY_VDD_DEC:
    case IDC_VERIFY_VPP_DEC:
        return kMaxTenthsChars;
    default:
        return 0;
    }
}

bool CModifyVDDDlg::OnOK(const Edits& edits) {
    if (m_pstCurBody == nullptr) {
        return false;
    }
    const std::pair<const std::string*, const std::string*> texts[] = {
        {&edits.programVddInt, &edits.programVddDec},
        {&edits.programVppInt, &edits.programVppDec},
        {&edits.verifyVddInt, &edits.verifyVddDec},
        {&edits.verifyVppInt, &edits.verifyVppDec},
    };
    std::string errors;
    const auto modify = [this](const std::string& text, int area) {
        if (m_converter.modifyInfo) {
            m_converter.modifyInfo(text, area);
            m_bWritten = true;
        }
    };
    for (std::size_t i = 0; i < std::size(kVoltageRows); ++i) {
        const VoltageRow& row = kVoltageRows[i];
        // A disabled VPP row is neither checked nor written.
        if (!IsEditEnabled(row.wholeId)) {
            continue;
        }
        const auto code = VoltageCode(*texts[i].first, *texts[i].second);
        // Each valid row is sent at once, before later rows are checked, so an OK that ends in the
        // error box may already have sent some values and set m_bWritten.
        if (code && *code >= row.lowest && *code <= row.highest) {
            // The code goes out as four decimal digits, so 2.1 V (513) is sent as
            // "ProgramVDD=0513" and 5.0 V as "ProgramVDD=1280". The voltage rows use area 1 and
            // trim uses area 0.
            modify(std::string(row.name) + "=" + Format("%04d", *code), 1);
        } else {
            errors += m_app.LoadLocalString(row.rangeLine);
        }
    }
    // Trim is checked and sent only when either of its boxes has text.
    if (!edits.trimInt.empty() || !edits.trimDec.empty()) {
        const auto code = VoltageCode(edits.trimInt, edits.trimDec);
        if (code && *code >= kTrimLowest && *code <= kTrimHighest) {
            modify("TrimRCVDD=" + Format("%04d", *code), 0);
        } else {
            errors += m_app.LoadLocalString(kTrimRangeLine);
        }
    }
    if (!errors.empty()) {
        // Every failing row adds its own range line under one "Input Error.." heading, and OK
        // stays refused.
        m_app.ShowMsgByString(m_app.LoadLocalString(kInputError) + errors, nullptr, kWarning, 0, "", 1, 0);
        return false;
    }
    return true;
}
