// The steps of the download that other commands use too: the 3 V choice and
// option fix-up, the security mode's data addresses, the device data's build, the
// converter's oscillator switch, the special-IC note, the package area's transfer
// and the voltage and oscillator texts shown after a download.
#include "tessaro/mainwindow/MainUI.h"

#include "common/ByteOrder.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/resources/StringIds.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

#include <array>
#include <cstdio>
#include <strings.h>
#include <utility>

using namespace mainui;

namespace {

// CheckOption3V treats an IC whose wProgramVDD is below this value as one that needs the 3 V
// fix-up.
constexpr WORD kVoltage3V = 0x0370;

using ModifyINIValueTyped = int (*)(BYTE, ULONG, ULONG);

using GetDdfRCDataTyped = int (*)(ULONG, void*, ULONG);
using GetTrimTypeTyped = BYTE (*)(BYTE*);
using IrcMessageTyped = int (*)(BYTE*, float*, int*);

// The ICs whose users must read a special note before they program them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kSpecialIcWarnings{{
    {"QX31D7", "STR_SPEICAL_IC_WARNING0"},
    {"QZ83C2", "STR_SPEICAL_IC_WARNING0"},
}};

} // namespace

// Returns 1 only when a body is loaded and CBodyInfo::IsType2X accepts it; with no info or no body
// it returns 0.
int CMainUI::Type20or21() {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    return body != nullptr && CBodyInfo::IsType2X(body) ? 1 : 0;
}

// Also needs a nonzero low nibble in byProgramSet, and a writer type and firmware version that
// writer::Selects3V accepts.
bool CMainUI::Selectable3V(const _stBODYINFO& body) {
    // ProgramVDD5V keeps the IC's voltages and runs whenever the IC has 3 V sets;
    // TrimVDD3V only after it held.
    return (body.byProgramSet & 0x0F) != 0 && ProgramVDD5V() && TrimVDD3V() &&
           writer::Selects3V(m_pInfo->dwWriterType, m_pInfo->dwFwVer);
}

// Moves the data slots down by DataSize1: the first data address setting becomes DataAddrInFlash0
// minus DataSize1, and slot 1 is fixed at 0x10000. Slots 2 to 4 each lose DataSize1, so with
// DataSize1 0x8000 and DataAddrInFlash2 0x20000 the line written is "DataAddrInFlash2=98304".
void CMainUI::MoveDataAddressesForSecurity(const std::string& deviceName) {
    ULONG dataSize1 = 0;
    ULONG flash0 = 0;
    GetDDFParamValue("DataSize1", dataSize1);
    GetDDFParamValue("DataAddrInFlash0", flash0);
    // ModifyINIValue is optional; without it only the description lines change, and the first data
    // address setting stays as it was.
    if (ModifyINIValue != nullptr) {
        reinterpret_cast<ModifyINIValueTyped>(ModifyINIValue)(icselect::kSettingFirstDataAddress,
                                                              flash0 - dataSize1, 0);
    }
    ModifyDescription("DataAddrInFlash1=0X10000", 1);
    for (const char* slot : {"DataAddrInFlash2", "DataAddrInFlash3", "DataAddrInFlash4"}) {
        ULONG value = 0;
        GetDDFParamValue(slot, value);
        std::array<char, 64> text{};
        // The converter reads the text as a 32-bit signed number.
        std::snprintf(text.data(), text.size(), "%s=%d", slot, static_cast<int>(value - dataSize1));
        ModifyDescription(text.data(), 1);
    }
    ModifyDescription("DeviceName=" + deviceName, 1);
}

// Returns nullopt to let the download go on, or a StepStop that carries the message id ending it.
// It stops when the description build fails, or when there is a temperature calibration area but
// the writer model cannot calibrate temperature. The LDO trim record is made only after both
// checks pass.
CMainUI::StepResult CMainUI::BuildDeviceData() {
    if (!BuildDeviceDescription()) {
        return StepStop{.id = IDS_DOWNLOAD_DRIVER_FAILED};
    }
    if (m_pInfo->dwRCTempDataAreaLen != 0 && !writer::ModelOf(m_pInfo->dwWriterType).calibratesTemperature) {
        return StepStop{.id = IDS_NO_TEMP_TRIM};
    }
    MakeTrimLdoRecord();
    return std::nullopt;
}

// Seeds both the value and the index with kTrimIcSwitchCode. m_bSwitchTrimIC becomes 1 when the
// answer is 0, the query fails or GetParamInfo is absent, and 0 for any nonzero answer.
void CMainUI::ReadTrimIcSwitch() {
    ULONG trimSwitch = 0; // a failed query counts as 0
    if (GetParamInfo != nullptr) {
        char field[100] = "TRIMICSWITCH";
        ULONG value = icselect::kTrimIcSwitchCode;
        int index = static_cast<int>(icselect::kTrimIcSwitchCode);
        if (GetParamInfo(field, sizeof field, &value, &index, 0) != 0) {
            trimSwitch = value;
        }
    }
    m_bSwitchTrimIC = trimSwitch == 0 ? 1 : 0;
}

// Asks for 3 V trimming unless it is already current, then sets the wProgramVDDMask bits in the
// little-endian option word.
void CMainUI::CheckOption3V() {
    _GLOBAL_INFO& g = *m_pInfo;
    const _stBODYINFO* body = g.pBody;
    if (body == nullptr || body->wProgramVDD >= kVoltage3V) {
        return;
    }
    if (m_nCurTrimVDD != 1) {
        m_nTrimVDD = 1;
    }
    std::vector<BYTE>& option = m_oMemBuffer.m_pMemOption;
    // wProgramVDDAddr counts 16-bit words, so the byte offset doubles it; address 0x10 means bytes
    // 32 and 33.
    const std::size_t at = std::size_t{body->wProgramVDDAddr} * 2;
    // Bounded by both the vector size and m_nLenOption, so a word past either of them leaves the
    // option untouched.
    if (at + 2 <= std::min<std::size_t>(option.size(), m_oMemBuffer.m_nLenOption)) {
        quillon::PutLe16(&option[at], static_cast<WORD>(quillon::Le16(&option[at]) | body->wProgramVDDMask));
    }
    // Only the UI caller refreshes the checksum selection here.
    if (CallerType() == CALLER_TYPE_UI) {
        FileCheckSumSel(0, 0);
    }
}

// Names must match exactly, with case. The first match shows its localized note in a modal box and
// stops; any other name shows nothing.
void CMainUI::ShowSpecialICWarn(const std::string& name) {
    for (const auto& [ic, key] : kSpecialIcWarnings) {
        if (name == ic) {
            const std::string text = LoadLocalString(std::string(key));
            m_pApp->MsgBox(m_hWnd, text.c_str(), "Warning!!!", MB_OK);
            return;
        }
    }
}

// Returns 1 on success or when the writer model takes no package area. Returns 0 for an empty
// block or a nonzero FunOperate result. bSIP picks DATA_TYPE_ASIC_DATA over DATA_TYPE_ASIC_DATA_B.
int CMainUI::DownloadASICData(BYTE* block, DWORD size, bool bSIP) {
    _GLOBAL_INFO& g = *m_pInfo;
    if (!writer::ModelOf(g.dwWriterType).takesPackageArea) {
        return 1; // only the Kestrane takes a package area
    }
    if (block == nullptr || size == 0) {
        return 0; // nothing built to send: the writer would run without its pin table
    }
    // The block is lent through pbyTempBuf for the single FUN_DOWNLOAD call, so whatever that
    // buffer held before is freed first.
    FreeRecordBuffer(g.pbyTempBuf);
    g.pbyTempBuf = block;
    g.dwTempBufLen = size;
    const int r =
        FunOperate(FUN_DOWNLOAD, bSIP ? DATA_TYPE_ASIC_DATA : DATA_TYPE_ASIC_DATA_B, 0, 0, g.bIsDebugMode, 0);
    // The block stays its caller's.
    g.pbyTempBuf = nullptr;
    g.dwTempBufLen = 0;
    return r == 0 ? 1 : 0;
}

// Walks the parameters from index -1 until GetParamInfo returns 0. Only the first entry named
// ProgramVDD, in any case, is shown. Its high byte gives the volts and its low byte the tenths, so
// 0x0305 shows as 3.5V.
void CMainUI::ShowProgramVDDMsg() {
    if (GetParamInfo == nullptr) {
        return;
    }
    const _stBODYINFO* body = m_pInfo->pBody;
    int index = -1;
    for (;;) {
        char field[100] = {};
        ULONG value = 0;
        if (GetParamInfo(field, sizeof field, &value, &index, 1) == 0) {
            return;
        }
        // Terminates the name in case the callee filled all 100 bytes.
        field[sizeof field - 1] = '\0';
        if (strcasecmp(field, "ProgramVDD") != 0) {
            continue;
        }
        unsigned volts = (value >> 8) & 0xFF;
        unsigned tenths = value & 0xFF;
        // QY40L9 always shows 1.5V, whatever value the parameter holds.
        if (body != nullptr && std::string_view(body->szBody) == "QY40L9") {
            volts = 1;
            tenths = 5;
        }
        const std::string format = m_pApp->LoadLocalFormat("Writer will use %d.%dV voltage to Programming");
        std::array<char, 256> text{};
        std::snprintf(text.data(), text.size(), format.c_str(), volts, tenths);
        SendSelf(FUN_MSG_TEXT, text.data());
        return;
    }
}

// Sends one line per clock that the kinds mask marks and whose getter exists and succeeds, in
// HIRC, MIRC, LIRC order.
void CMainUI::ShowIRCMsg() {
    if (GetDDFRCData == nullptr || GetTrimType == nullptr) {
        return;
    }
    BYTE voltage[2] = {};
    reinterpret_cast<GetDdfRCDataTyped>(GetDDFRCData)(3, voltage, sizeof voltage);
    BYTE kinds = 0;
    reinterpret_cast<GetTrimTypeTyped>(GetTrimType)(&kinds);
    struct Row {
        BYTE bit;
        GenericFn CMainUI::*call;
        const char* tag;
    };
    // MIRC is bit 0x04 and LIRC 0x02, so the rows follow display order, not bit order.
    static constexpr Row kRows[] = {
        {0x01, &CMainUI::GetIRCMessage, "(HIRC)"},
        {0x04, &CMainUI::GetMIRCMessage, "(MIRC)"},
        {0x02, &CMainUI::GetLIRCMessage, "(LIRC)"},
    };
    const std::string format = m_pApp->LoadLocalFormat("Writer will use %sV voltage to trim %s %s");
    for (const Row& row : kRows) {
        const GenericFn fn = this->*row.call;
        if ((kinds & row.bit) == 0 || fn == nullptr) {
            continue;
        }
        BYTE kind = 0;
        float frequency = 0;
        int isMHz = 0;
        if (reinterpret_cast<IrcMessageTyped>(fn)(&kind, &frequency, &isMHz) == 0) {
            continue;
        }
        std::array<char, 32> volts{};
        // Byte 1 holds the whole volts and byte 0 the tenths, so {5, 3} prints "3.5".
        std::snprintf(volts.data(), volts.size(), "%d.%d", voltage[1], voltage[0]);
        std::array<char, 48> freq{};
        // isMHz only picks the unit; the number always prints with four decimals, so 16 becomes
        // "16.0000MHz".
        std::snprintf(freq.data(), freq.size(), isMHz ? "%.4fMHz" : "%.4fKHz",
                      static_cast<double>(frequency));
        std::array<char, 256> text{};
        std::snprintf(text.data(), text.size(), format.c_str(), volts.data(), freq.data(), row.tag);
        SendSelf(FUN_MSG_TEXT, text.data());
    }
}
