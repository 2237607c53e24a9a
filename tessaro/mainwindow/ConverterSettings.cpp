// The converter settings made before a download: 3 V programming, RC trim, the
// bootloader settings of ISP ICs and bootloader files, and the encrypted-area
// block. The decisions are pure planners; the members only read and write the
// bound converter and show the refusals.
#include "common/ByteSum.h"
#include "platform/nocase.h"
#include "platform/registry.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/EncryptedApfHeader.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

#include <charconv>
#include <cstdio>
#include <strings.h>

namespace {

// Passed both as the starting value and as the index of each "HASRC" query in TrimVDD3V and
// TrimICFunction.
constexpr ULONG kHasrcCode = 4;
// Layout of a filled block: byte 0 is this size, byte 1 is zero, bytes 2 and 3 hold the check,
// bytes 4 to 13 the reorganization code, 14 to 21 the decrypt info, 22 to 25 the burn limit, and
// 26 to 33 stay 0xFF.
constexpr size_t kEncryptBlockSize = 34;
// The hidden switches kept per IC, below the application's key.
constexpr std::string_view kParameterKey = "Tessaro\\Parameter";

// Fills one number into a 64-byte buffer; snprintf cuts anything longer at 63 characters.
std::string Format(const char* fmt, long value) {
    char text[64];
    std::snprintf(text, sizeof(text), fmt, value);
    return text;
}

// The switches kept per IC beside the last IC's name: each is a hidden parameter or a
// byte of the IC's record, and only its chosen values are taken back (a protection of
// 2 or 3 tells what the writer could do, not what the user chose).
struct IcSwitchRow {
    // Exactly one of `hide` and `body` is set in each row; a row with `hide` reads and writes the
    // hidden parameter, otherwise the byte of the IC's record.
    const char* name;
    INT _HIDE_PARAM::*hide;
    BYTE _stBODYINFO::*body;
    int maxChosen;
};
// The rows are written and recalled in this order; each takes back only 0 or 1.
constexpr IcSwitchRow kIcSwitches[] = {
    {"SWMode", &_HIDE_PARAM::m_nSWMode, nullptr, 1},
    {"DetectIC", nullptr, &_stBODYINFO::byNoDetectIC, 1},
    {"PowerOnReset", nullptr, &_stBODYINFO::byPowerOnReset, 1},
    {"ICProtection", &_HIDE_PARAM::m_nICProtection, nullptr, 1},
};

// A stored switch as the user chose it; none for a missing or foreign text.
std::optional<int> ChosenSwitch(const std::optional<std::string>& text, int maxChosen) {
    // The whole text must be digits within 0..maxChosen. With maxChosen 1, "1" gives 1, while "2",
    // "1x", " 1" and "-1" give none.
    int value = -1;
    if (!text || text->empty()) {
        return std::nullopt;
    }
    const char* end = text->data() + text->size();
    const auto [at, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc{} || at != end || value < 0 || value > maxChosen) {
        return std::nullopt;
    }
    return value;
}

// The 3 V bit of each IC family: option word and mask; `minBytes` guards the
// general row as well as every other.
struct P3VRow {
    WORD word;
    WORD mask;
};

} // namespace

// Works from the low nibble minus one. Nibble 3 gives p = 2 and value (3 + 0) * 256 + 2 = 770.
// Nibble 0 wraps p to 255 and gives 28 * 256 + 5 = 7173, above 0x700, so no texts.
std::vector<std::string> CMainUI::ICP3VTexts(BYTE byProgramSet) {
    const BYTE p = static_cast<BYTE>((byProgramSet & 0x0F) - 1);
    const unsigned value = (3u + p / 10u) * 256u + p % 10u;
    if (value < 0x201 || value > 0x700) {
        return {};
    }
    // The value is written in decimal with at least four digits, e.g. "ProgramVDD=0770".
    return {Format("ProgramVDD=%04d", value), Format("VerifyVDD=%04d", value)};
}

// Picks the 3 V bit's option word for the IC family; the general row (word 30, mask 0x0100) is
// used only for an option buffer of more than 32 bytes.
void CMainUI::SetICP3VBit(const _stBODYINFO& body, std::span<BYTE> option, int bSel3V) {
    P3VRow row{30, 0x0100};
    if (CBodyInfo::IsType2X(&body)) {
        row = {3, 0x0008};
    } else if (CBodyInfo::IsType31(&body)) {
        row = {56, 0x0002};
    } else if (CBodyInfo::IsType26(&body)) {
        row = {8, 0x0002};
    } else if (option.size() <= 32) {
        return;
    }
    // Word 56 of the 31 family needs 114 bytes; a shorter buffer is never indexed.
    if ((row.word + 1u) * 2u > option.size()) {
        return; // an option buffer too short for the bit is left alone
    }
    // Option words are little-endian: byte 2*word is the low half.
    WORD w = static_cast<WORD>(option[row.word * 2] | (option[row.word * 2 + 1] << 8));
    w = bSel3V != 0 ? static_cast<WORD>(w | row.mask) : static_cast<WORD>(w & ~row.mask);
    option[row.word * 2] = static_cast<BYTE>(w);
    option[row.word * 2 + 1] = static_cast<BYTE>(w >> 8);
}

// 0 means no bootloader work. 1 means an ISP IC without a bootloader type or size. 2 means a
// bootloader is needed. An ISP IC decides by its own record and ignores the bootloader file.
int CMainUI::CheckFlashType7(const _stISPDATA& isp, int btpEnable) {
    if (isp.bISP != 0) {
        return isp.nType != 0 && isp.wBLSize != 0 ? 2 : 1;
    }
    return btpEnable != 0 ? 2 : 0;
}

// The refusals are checked in order: a writer model that cannot program bootloader ICs, then a
// missing bootloader image for class 2. A converter without BodyPropertyFlag gets no texts at all.
CMainUI::Type7Plan CMainUI::PlanSupportType7(const _stISPDATA& isp, const BootloaderFile& btp,
                                             bool hasBootloaderImage, DWORD writerType,
                                             std::optional<ULONG> bodyPropertyFlag, WORD blAddr,
                                             WORD blMask) {
    Type7Plan plan;
    const int cls = CheckFlashType7(isp, btp.bEnable);
    if (cls == 0) {
        return plan;
    }
    if (!writer::ModelOf(writerType).programsBootloaderIcs) {
        plan.nResult = 0;
        plan.strError = "Not support this IC for this F/W version. #nPlease update F/W and try later";
        return plan;
    }
    if (cls == 2 && !hasBootloaderImage) {
        plan.nResult = 0;
        plan.strError = "Lack of bootloader file!";
        return plan;
    }
    if (!bodyPropertyFlag) {
        return plan;
    }
    // Bit 0x04 is added to the flag the converter already holds, keeping its other bits.
    plan.texts.push_back(Format("BodyPropertyFlag=%d", static_cast<long>(*bodyPropertyFlag | 0x04)));
    if (cls == 1) {
        plan.texts.push_back(Format("ISPBLSize=%d", 0));
        return plan;
    }
    // Block count: an ISP IC with a 0x800 bootloader gives 8, any other ISP size gives 4. File
    // types 101/102 give 4 and 113/114 give 8. Any other file type gives 0.
    long blocks = 0;
    if (isp.bISP != 0) {
        blocks = isp.wBLSize == 0x800 ? 8 : 4;
    } else if (btp.byType == 101 || btp.byType == 102) {
        blocks = 4;
    } else if (btp.byType == 113 || btp.byType == 114) {
        blocks = 8;
    }
    plan.texts.push_back(Format("ISPBLSize=%d", blocks));
    if (isp.bISP == 0) {
        plan.texts.push_back(Format("BLLockAddr=%d", btp.byLockAddr));
        plan.texts.push_back(Format("BLLockMask=%d", btp.byLockMask));
        plan.texts.push_back(Format("InitialBlockValue=%d", btp.byType));
    } else {
        // Derives the same type numbers a bootloader file carries. A 0x400 bootloader with nType 1
        // gives 101, and a 0x800 one with nType 2 gives 114. Any other pair gives 0.
        long initial = 0;
        if (isp.wBLSize == 0x400) {
            initial = isp.nType == 1 ? 101 : isp.nType == 2 ? 102 : 0;
        } else if (isp.wBLSize == 0x800) {
            initial = isp.nType == 1 ? 113 : isp.nType == 2 ? 114 : 0;
        }
        plan.texts.push_back(Format("BLLockAddr=%d", blAddr));
        plan.texts.push_back(Format("BLLockMask=%d", blMask));
        plan.texts.push_back(Format("InitialBlockValue=%d", initial));
    }
    // Written as decimal 90.
    plan.texts.push_back(Format("InitialBlockValueH=%d", 0x5A));
    return plan;
}

// The cleared block is all 0xFF, with no size or check bytes. DownloadEncryptArea sends it when
// the area is not taken from a file.
std::vector<BYTE> CMainUI::ClearedEncryptBlock() {
    return std::vector<BYTE>(kEncryptBlockSize, 0xFF);
}

std::vector<BYTE> CMainUI::BuildEncryptBlock(std::span<const BYTE, 10> reorganization,
                                             std::span<const BYTE, 8> decrypt, std::span<const DWORD> maxCnts,
                                             BYTE burnCnt, BYTE curBurn) {
    // curBurn must index both the stated burn count and the entries read; otherwise the empty
    // result makes the download report failure.
    if (curBurn >= burnCnt || curBurn >= maxCnts.size()) {
        return {};
    }
    std::vector<BYTE> block(kEncryptBlockSize, 0xFF);
    // Bytes 2 and 3 stay zero while the check is summed, so the check does not cover itself.
    block[0] = static_cast<BYTE>(kEncryptBlockSize);
    block[1] = 0;
    block[2] = 0;
    block[3] = 0;
    std::copy(reorganization.begin(), reorganization.end(), block.begin() + 4);
    std::copy(decrypt.begin(), decrypt.end(), block.begin() + 14);
    const DWORD maxCnt = maxCnts[curBurn];
    // Little-endian, e.g. a limit of 0x00001234 becomes 34 12 00 00.
    for (int i = 0; i < 4; ++i) {
        block[22 + i] = static_cast<BYTE>(maxCnt >> (8 * i));
    }
    // Only the low 16 bits of the complement are kept, low byte first.
    const DWORD check = bytesum::Complement(block);
    block[2] = static_cast<BYTE>(check);
    block[3] = static_cast<BYTE>(check >> 8);
    return block;
}

// Walks the converter's parameters from index -1, relying on GetParamInfo to move `index` on. The
// name is compared case-insensitively, and 0 is returned once GetParamInfo returns 0 without a
// match.
int CMainUI::GetDDFParamValue(const std::string& name, ULONG& value) {
    if (GetParamInfo == nullptr) {
        return 0;
    }
    int index = -1;
    for (;;) {
        char field[100] = {};
        ULONG v = 0;
        if (GetParamInfo(field, sizeof(field), &v, &index, 1) == 0) {
            return 0;
        }
        // A name that fills the buffer still ends in a terminator before strcasecmp reads it.
        field[sizeof(field) - 1] = '\0';
        if (strcasecmp(field, name.c_str()) == 0) {
            value = v;
            return 1;
        }
    }
}

// The option bit is set or cleared in either case. Only choosing 3 V also sends the VDD texts, and
// those only for the program set's nibbles that give a value.
int CMainUI::SetICP3V(int bSel3V) {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 0;
    }
    SetICP3VBit(*m_pInfo->pBody, m_oMemBuffer.m_pMemOption, bSel3V);
    if (bSel3V == 0 || ModifyInfo == nullptr) {
        return 1;
    }
    const auto modify = ModifyInfo;
    for (const std::string& text : ICP3VTexts(m_pInfo->pBody->byProgramSet)) {
        modify(text, 1);
    }
    return 1;
}

// Returns 1 when the converter's HASRC is 0; otherwise it returns the program-VDD bit of the
// option words. It returns 0 when the query fails or the word lies outside the buffer.
int CMainUI::TrimVDD3V() {
    if (GetParamInfo == nullptr || m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 0;
    }
    char name[100] = "HASRC";
    ULONG value = kHasrcCode;
    int index = static_cast<int>(kHasrcCode);
    if (GetParamInfo(name, sizeof(name), &value, &index, 0) == 0) {
        return 0;
    }
    if (value == 0) {
        return 1;
    }
    const std::vector<BYTE>& opt = m_oMemBuffer.m_pMemOption;
    const size_t word = m_pInfo->pBody->wProgramVDDAddr;
    if (opt.size() < 32 || (word + 1) * 2 > opt.size()) {
        return 0; // a word outside the option buffer is not read
    }
    const WORD w = static_cast<WORD>(opt[word * 2] | (opt[word * 2 + 1] << 8));
    return (w & m_pInfo->pBody->wProgramVDDMask) != 0 ? 1 : 0;
}

// The HASRC value found goes to `oldValue` so the caller can restore it. A nonzero HASRC is
// replaced by the trim switch, and its data is zeroed.
int CMainUI::TrimICFunction(ULONG& oldValue) {
    if (GetParamInfo == nullptr) {
        return 0;
    }
    char name[100] = "HASRC";
    ULONG value = kHasrcCode;
    int index = static_cast<int>(kHasrcCode);
    if (GetParamInfo(name, sizeof(name), &value, &index, 0) == 0) {
        return 0;
    }
    oldValue = value;
    if (value != 0 && ModifyInfo != nullptr) {
        const auto modify = ModifyInfo;
        modify(Format("HASRC=%d", m_bSwitchTrimIC), 0);
        modify(Format("HASRCDATA=%d", 0), 0);
    }
    return 1;
}

int CMainUI::CheckFlashType7() {
    return CheckFlashType7(m_stISP, m_stBtp.bEnable);
}

// Gathers the planner's inputs. BodyPropertyFlag is left unset when the converter has no such
// parameter. The lock address and mask come from the body info only for ISP ICs and stay 0
// otherwise.
int CMainUI::SupportType7() {
    std::optional<ULONG> flag;
    ULONG value = 0;
    if (GetDDFParamValue("BodyPropertyFlag", value) != 0) {
        flag = value;
    }
    WORD addr = 0;
    WORD mask = 0;
    if (m_pBodyInfo != nullptr && m_stISP.bISP != 0) {
        m_pBodyInfo->GetBlMaskAndAddr(addr, mask);
    }
    // Only the four fields the planner reads are copied.
    const BootloaderFile btp{m_stBtp.bEnable, m_stBtp.byType, m_stBtp.byLockAddr, m_stBtp.byLockMask};
    const Type7Plan plan = PlanSupportType7(m_stISP, btp, !m_pbyTmpBLBuffer.empty(),
                                            m_pInfo != nullptr ? m_pInfo->dwWriterType : 0, flag, addr, mask);
    // The refusal text is translated and shown, and the planner's result is returned without
    // sending anything.
    if (!plan.strError.empty()) {
        const std::string text = LoadLocalString(plan.strError);
        m_pApp->MsgBox(m_hWnd, text.c_str(), "Error", MB_OK);
        return plan.nResult;
    }
    if (ModifyInfo != nullptr) {
        const auto modify = ModifyInfo;
        for (const std::string& text : plan.texts) {
            modify(text, 1);
        }
    }
    return plan.nResult;
}

// Bit n (0 to 2) of the header's flag byte; 0 for no encrypted file or an n out of range.
int CMainUI::GetEncodeFlag(int n) const {
    // Only the flag byte is needed: a header cut short after it still says what
    // must stay hidden.
    if (!m_pEncryAPF || n < 0 || n > 2 || m_pEncryAPF->data.size() <= mainui::apf::kFlag) {
        return 0;
    }
    return (m_pEncryAPF->data[mainui::apf::kFlag] >> n) & 1;
}

// With bFromFile 0, the cleared block is sent. Otherwise the header of the encrypted file supplies
// the block. A header that does not parse leaves the block empty.
int CMainUI::DownloadEncryptArea(int bFromFile) {
    if (m_pInfo == nullptr || FunOperate == nullptr) {
        return 0;
    }
    if (bFromFile != 0 && !m_pEncryAPF) {
        return 1; // no encrypted file: nothing to send
    }
    std::vector<BYTE> block;
    if (bFromFile == 0) {
        block = ClearedEncryptBlock();
    } else if (const auto header = mainui::ParseEncryptedApfHeader(m_pEncryAPF->data)) {
        std::vector<DWORD> maxCnts;
        for (const mainui::BurnEntry& entry : header->pstBurn) {
            maxCnts.push_back(entry.dwMaxCnt);
        }
        // A current entry outside the entries gives no block: sending one without
        // its burn limit would lift the limit.
        block = BuildEncryptBlock(header->byReorganizationCode, header->byDecryptInfo, maxCnts,
                                  header->byBurnCnt, header->byCurBurn);
    }
    // An empty block never reaches FunOperate; the result stays FUN_NOT_DONE and goes through the
    // same nonzero check.
    int result = FUN_NOT_DONE;
    if (!block.empty()) {
        // The record buffer is replaced by one sized to the block, and dwTempBufLen is set to
        // match, before the download reads it.
        mainui::FreeRecordBuffer(m_pInfo->pbyTempBuf);
        m_pInfo->pbyTempBuf = mainui::NewRecordBuffer(static_cast<DWORD>(block.size()));
        std::copy(block.begin(), block.end(), m_pInfo->pbyTempBuf);
        m_pInfo->dwTempBufLen = static_cast<DWORD>(block.size());
        result = FunOperate(FUN_DOWNLOAD, DATA_TYPE_ENCRYPT_DATA, 0, 0, 0, 0);
    }
    if (result != 0) {
        const std::string text = LoadLocalString("Download encrypt information failed!");
        m_pApp->MsgBox(GetSafeHwnd(), text.c_str(), "Error", MB_OK);
        return 0;
    }
    return 1;
}

// RCOUNTDIVIDER=1 is sent only for writer and firmware pairs that divide the RC count.
int CMainUI::JustRCount() {
    if (m_pInfo == nullptr || ModifyInfo == nullptr) {
        return 0;
    }
    if (!writer::DividesRcCount(m_pInfo->dwWriterType, m_pInfo->dwFwVer)) {
        return 0;
    }
    ModifyInfo(Format("RCOUNTDIVIDER=%d", 1), 0);
    return 1;
}

// Stores the current switches, and the IC's name when it differs from the stored LastIC. It
// returns 1 only when the stored name is non-empty and equals icName, ignoring case. The second
// argument is not read.
int CMainUI::UpdateHideFunctionParam(const std::string& icName, int /*unused*/) {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 0;
    }
    namespace reg = platform::registry;
    const _stBODYINFO& body = *m_pInfo->pBody;
    const _HIDE_PARAM& hide = m_pApp->m_stHideParam;
    // One change of the key's file for all of them, the last IC's name included.
    reg::Batch batch;
    for (const IcSwitchRow& row : kIcSwitches) {
        const int value = row.hide != nullptr ? hide.*row.hide : body.*row.body;
        batch.SetString(kParameterKey, row.name, std::to_string(value));
    }
    // LastIC is read before the batch is committed. The comparison and m_strLastMcuName therefore
    // see the name stored before this call.
    m_pApp->m_strLastMcuName = reg::GetString(kParameterKey, "LastIC").value_or(std::string{});
    const bool sameIc =
        !m_pApp->m_strLastMcuName.empty() && platform::EqualNoCase(m_pApp->m_strLastMcuName, icName);
    if (!sameIc) {
        batch.SetString(kParameterKey, "LastIC", icName);
    }
    batch.Commit();
    return sameIc ? 1 : 0;
}

// Switches whose stored text fails ChosenSwitch keep their current values. The result holds the
// protection only when its stored value was taken back.
std::optional<int> CMainUI::RecallIcSwitches(const std::string& icName) {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return std::nullopt;
    }
    namespace reg = platform::registry;
    const std::optional<std::string> last = reg::GetString(kParameterKey, "LastIC");
    if (!last || last->empty() || !platform::EqualNoCase(*last, icName)) {
        return std::nullopt; // the kept switches are another IC's
    }
    _stBODYINFO& body = *m_pInfo->pBody;
    _HIDE_PARAM& hide = m_pApp->m_stHideParam;
    std::optional<int> protection;
    for (const IcSwitchRow& row : kIcSwitches) {
        const std::optional<int> value = ChosenSwitch(reg::GetString(kParameterKey, row.name), row.maxChosen);
        if (!value) {
            continue;
        }
        if (row.hide != nullptr) {
            hide.*row.hide = *value;
        } else {
            body.*row.body = static_cast<BYTE>(*value);
        }
        if (row.hide == &_HIDE_PARAM::m_nICProtection) {
            protection = *value;
        }
    }
    // The writer's debug mode follows the switch, as when the user sets it.
    m_pInfo->bIsDebugMode = hide.m_nSWMode;
    return protection;
}

int CMainUI::DescribeIcWithKeptSwitches(const std::string& icName, ULONG areaMask, const std::string& alias) {
    // The kept switches come back before the converter describes the IC (debug mode
    // shows its errors there), and are stored again only once it has: an IC that
    // never came does not take the place of the one kept.
    const std::optional<int> protection = RecallIcSwitches(icName);
    // The two record bytes are saved before DeviceInfoOf, which leaves a fresh record in pBody,
    // and are written back below.
    const _stBODYINFO* recalled = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    const BYTE noDetectIc = recalled != nullptr ? recalled->byNoDetectIC : 0;
    const BYTE powerOnReset = recalled != nullptr ? recalled->byPowerOnReset : 0;
    const int described = DeviceInfoOf(icName, areaMask, alias);
    if (!described || recalled == nullptr || m_pInfo->pBody == nullptr) {
        return described;
    }
    // A slave chip's step leaves a fresh record of the IC current.
    m_pInfo->pBody->byNoDetectIC = noDetectIc;
    m_pInfo->pBody->byPowerOnReset = powerOnReset;
    // Stores the switches and LastIC only after a successful description.
    UpdateHideFunctionParam(icName, 1);
    // The description is the driver's again: the kept protection goes into it.
    if (protection && SupportModifyICProtect()) {
        ModifyWriteICProtect();
    }
    return described;
}

// Each VDD found is kept for ResetProgramVdd; a missing one stays 0 here. The result is 1 only
// when both high bytes are 5, e.g. 0x0500 and 0x0500.
int CMainUI::ProgramVDD5V() {
    ULONG program = 0;
    ULONG verify = 0;
    if (GetDDFParamValue("ProgramVDD", program) != 0) {
        m_dwProgramVDD = program;
    }
    if (GetDDFParamValue("VerifyVDD", verify) != 0) {
        m_dwVerifyVDD = verify;
    }
    return ((program >> 8) & 0xFF) == 5 && ((verify >> 8) & 0xFF) == 5 ? 1 : 0;
}

// Sends back the VDD values last saved by ProgramVDD5V.
void CMainUI::ResetProgramVdd() {
    if (ModifyInfo == nullptr) {
        return;
    }
    const auto modify = ModifyInfo;
    modify(Format("ProgramVDD=%04d", static_cast<long>(m_dwProgramVDD)), 1);
    modify(Format("VerifyVDD=%04d", static_cast<long>(m_dwVerifyVDD)), 1);
}

// Acts only when the current speed entry exists and has byParType 1. ClockWidth moves by the
// entry's wValue, e.g. 20 with a step of 4 becomes 24 or 16. The old width goes to
// `oldClockWidth`.
int CMainUI::ModifyProgSpeed(ULONG& oldClockWidth, int bAdd) {
    const auto& speeds = m_pApp->m_aryProgSpeed;
    const int idx = m_pApp->m_nCurSpeedIdx;
    if (idx < 0 || static_cast<size_t>(idx) >= speeds.size() || !speeds[idx] || speeds[idx]->byParType != 1) {
        return 0;
    }
    ULONG width = 0;
    if (GetDDFParamValue("ClockWidth", width) == 0 || ModifyInfo == nullptr) {
        return 0;
    }
    oldClockWidth = width;
    const long step = speeds[idx]->wValue;
    const long value = bAdd != 0 ? static_cast<long>(width) + step : static_cast<long>(width) - step;
    ModifyInfo(Format("ClockWidth=%d", value), 1);
    return 1;
}
