// The partial-lock map, the power-on command list and the timing list.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

#include <cstdint>
#include <string>

namespace lathom {

using namespace layout;

namespace {

// The lock map holds at most this many bytes; ParseLockMap refuses a description whose expanded
// entries would need more.
constexpr std::size_t kLockMapMax = 1000;
// A lock-map byte stands for one page of 256 code words.
constexpr std::uint64_t kLockPageBytes = 256 * 2;
// ParsePowerOn refuses once the list reaches this many bytes, so a stored command list is at most
// 62 bytes long.
constexpr std::size_t kCommandMax = 63;

// One power-on word: the command byte is base plus the operand masked to operandMask. For example,
// "VDD,5" gives 0x10 + (5 & 0x0F) = 0x15.
struct PowerOnWord {
    std::string_view word;
    std::uint8_t base;
    std::uint8_t operandMask; // 0: no operand
};

// Words whose operand goes into the low bits of the command byte, or none.
constexpr PowerOnWord kSimpleWords[] = {
    {"CLK_LOW", 0x30, 0},    {"CLK_HIGH", 0x31, 0}, {"CSB_LOW", 0x40, 0},    {"CSB_HIGH", 0x41, 0},
    {"RWB_LOW", 0x50, 0},    {"RWB_HIGH", 0x51, 0}, {"REPEAT_END", 0xA0, 0}, {"VDD", 0x10, 0x0F},
    {"VPP", 0x20, 0x0F},     {"PORT_LOW", 0x70, 3}, {"PORT_HIGH", 0x78, 3},  {"SET_AD1", 0x80, 1},
    {"SET_AD4", 0x90, 0x0F},
};

// Words followed by a byte count: WAIT* carry bits 8-9 in the command byte.
constexpr PowerOnWord kWaitWords[] = {{"WAITc", 0x64, 3}, {"WAITu", 0x68, 3}, {"WAITm", 0x6C, 3}};

} // namespace

// Each entry is "fill{range}" and entries are separated by commas; dots are removed from fill. The
// range is either one page or "lo-hi", and the entry adds one copy of the fill byte per page. For
// example, "3{0-1},5{2}" yields the bytes 3, 3, 5.
int CLathomApp::ParseLockMap(std::string text, std::uint32_t codeSize, unsigned chip) {
    if (Trim(text).empty())
        return kBadPartialLock;
    std::vector<std::uint8_t> bytes;
    while (!Trim(text).empty()) {
        std::string fill = GetToken(text, "{");
        RemoveAll(fill, '.');
        if (fill.empty())
            return kBadPartialLock;
        std::string range = GetToken(text, ",");
        RemoveAll(range, '}');
        range = Trim(range);
        if (range.empty())
            return kBadPartialLock;
        std::int64_t count = 1;
        if (range.find('-') != std::string::npos) {
            const std::string lo = GetToken(range, "-");
            if (lo.empty())
                return kBadPartialLock;
            // When hi is below lo, the count comes out as zero or negative, and the next check
            // refuses it.
            count = static_cast<std::int64_t>(String2Data(range)) - String2Data(lo) + 1;
        }
        // The map holds 1000 bytes: refuse before allocating anything for a huge range.
        if (count < 1 || bytes.size() + static_cast<std::uint64_t>(count) > kLockMapMax)
            return kBadPartialLock;
        // A page past the code memory would offer the user a lock of words the chip lacks.
        if (const std::uint64_t last = String2Data(range); (last + 1) * kLockPageBytes > codeSize) {
            // With codeSize 2048 there are 4 pages, so a range ending at page 4 fails because
            // (4+1)×512 > 2048. The note then reads "page 4 … : 0 ~ 3)".
            const std::uint64_t pages = codeSize / kLockPageBytes;
            m_refusalNote =
                ": page " + std::to_string(last) + " lies past the code memory (pages of 256 words";
            m_refusalNote += pages == 0 ? ": none)" : ": 0 ~ " + std::to_string(pages - 1) + ")";
            return kBadPartialLock;
        }
        bytes.insert(bytes.end(), static_cast<std::size_t>(count),
                     static_cast<std::uint8_t>(String2Data(fill)));
    }
    CAreaInfo& a = m_area;
    a.SetDdfValue(kLockMapSize, static_cast<std::uint32_t>(bytes.size()) & 0xFF, chip);
    // The map type is set to 1 whenever a map parses; only the low byte of the byte count goes
    // into LockMapSize.
    a.SetDdfValue(DdfField("LockMapType"), 1, chip);
    a.SetDdfData(kLockMapData, bytes.data(), static_cast<int>(bytes.size()), chip);
    return kOk;
}

// "NULL" succeeds and leaves the command fields as they were, while empty text is refused. Each
// comma-separated word adds its command bytes in order. mode affects only a serial pattern's first
// byte: mode 1 clears bit 0, mode 2 sets it, and any other mode leaves it alone.
int CLathomApp::ParsePowerOn(std::string text, int mode, unsigned chip) {
    if (EqualsNoCase(Trim(text), "NULL"))
        return kOk;
    if (Trim(text).empty())
        return kBadPowerOn;
    std::vector<std::uint8_t> cmd;
    // Takes the next comma token as the operand; an empty token means the operand is missing, and
    // the caller refuses.
    auto operand = [&](std::uint32_t& n) {
        const std::string t = GetToken(text, ",");
        if (t.empty())
            return false;
        n = String2Data(t);
        return true;
    };
    while (!Trim(text).empty()) {
        const std::string word = GetToken(text, ",");
        bool known = false;
        std::uint32_t n = 0;
        // Every table is scanned for each word, and an unmatched word leaves known false, which
        // refuses the list.
        for (const auto& w : kSimpleWords) {
            if (!EqualsNoCase(word, w.word))
                continue;
            known = true;
            if (w.operandMask && !operand(n))
                return kBadPowerOn;
            cmd.push_back(static_cast<std::uint8_t>(w.base + (n & w.operandMask)));
        }
        for (const auto& w : kWaitWords) {
            if (!EqualsNoCase(word, w.word))
                continue;
            known = true;
            if (!operand(n))
                return kBadPowerOn;
            // The count is split across two bytes. For example, "WAITm,300" (0x12C) gives 0x6C + 1
            // = 0x6D and then 0x2C; bits above 9 are dropped.
            cmd.push_back(static_cast<std::uint8_t>(w.base + ((n >> 8) & 3)));
            cmd.push_back(static_cast<std::uint8_t>(n));
        }
        if (EqualsNoCase(word, "REPEAT_BEGIN")) {
            known = true;
            if (!operand(n))
                return kBadPowerOn;
            cmd.push_back(0xA8);
            cmd.push_back(static_cast<std::uint8_t>(n));
        } else if (EqualsNoCase(word, "Dummy_Clock")) {
            known = true;
            if (!operand(n))
                return kBadPowerOn;
            cmd.push_back(0xC0);
            cmd.push_back(static_cast<std::uint8_t>(n));
            // The clock count goes out as two bytes, low byte first; only its low 16 bits are
            // kept.
            cmd.push_back(static_cast<std::uint8_t>(n >> 8));
        } else if (EqualsNoCase(word, "Parallel_Pattern") || EqualsNoCase(word, "Serial_Pattern")) {
            known = true;
            const bool serial = EqualsNoCase(word, "Serial_Pattern");
            if (!operand(n))
                return kBadPowerOn;
            // The pattern's hex bytes follow the command and its count byte.
            const std::string pattern = GetToken(text, ",");
            std::vector<std::uint8_t> bytes;
            // A pattern must be written as hex ("0x..."); anything else is refused.
            if (pattern.empty() || !HexToBytes(pattern, bytes, false))
                return kBadPowerOn;
            if (serial && !bytes.empty()) {
                if (mode == 1)
                    bytes[0] &= 0xFE;
                else if (mode == 2)
                    bytes[0] |= 0x01;
            }
            cmd.push_back(serial ? 0xB1 : 0xB0);
            cmd.push_back(static_cast<std::uint8_t>(n));
            cmd.insert(cmd.end(), bytes.begin(), bytes.end());
        }
        if (!known)
            return kBadPowerOn;
        // The check runs after each word is added, so one long pattern can take the list well past
        // the limit before it is refused.
        if (cmd.size() >= kCommandMax)
            return kPowerOnTooLong;
    }
    m_area.SetDdfValue(kCommandSize, static_cast<std::uint32_t>(cmd.size()), chip);
    m_area.SetDdfData(kCommandOP, cmd.data(), static_cast<int>(cmd.size()), chip);
    return kOk;
}

// The digits before the dot go into the high byte and those after it into the low byte, so "6.5"
// gives 0x0605. The token is taken from the front of text.
std::uint32_t CLathomApp::ParseVoltage(std::string& text) {
    std::string token = GetToken(text, ",");
    const std::string whole = GetToken(token, ".");
    return ((String2Data(whole) & 0xFF) << 8) | (String2Data(token) & 0xFF);
}

// The tokens fill the listed fields in this fixed order: 22 numbers, then four voltages, then
// FuncMap2. Only empty text is refused.
int CLathomApp::ParseTimetable(std::string text, unsigned chip) {
    if (Trim(text).empty())
        return kBadTimetable;
    static constexpr std::size_t kFields[] = {
        DdfField("DummyClkCount"), DdfField("VDD1"),           DdfField("VDD2"),
        DdfField("VPP1"),          DdfField("VPP2"),           DdfField("CSChange"),
        DdfField("RWChange"),      DdfField("FunMap1"),        DdfField("ClockWidth"),
        DdfField("WriteSetup"),    DdfField("WriteHold"),      DdfField("ReadValid"),
        DdfField("WriteWait"),     DdfField("WriteWaitCount"), DdfField("FuncMap"),
        DdfField("RetryCount"),    DdfField("PowerReadyTime"), DdfField("PowerTolerance"),
        DdfField("DummyTime"),     DdfField("VoiceWriteWait"), DdfField("HandlerStart"),
        DdfField("EraseWait")};
    static constexpr std::size_t kVoltages[] = {DdfField("ProgramVDD"), DdfField("ProgramVPP"),
                                                DdfField("VerifyVDD"), DdfField("VerifyVPP")};
    CAreaInfo& a = m_area;
    for (const std::size_t field : kFields)
        a.SetDdfValue(field, String2Data(GetToken(text, ",")), chip);
    for (const std::size_t field : kVoltages)
        a.SetDdfValue(field, ParseVoltage(text), chip);
    a.SetDdfValue(DdfField("FuncMap2"), String2Data(GetToken(text, ",")), chip);
    // FuncMap bit 3 follows ProgramVDD, whatever its own token said: it is set only when
    // ProgramVDD is exactly 0x0605 ("6.5") and cleared otherwise.
    const std::uint32_t funcMap = a.GetDdfValue(kFuncMap, chip);
    const bool highVdd = a.GetDdfValue(DdfField("ProgramVDD"), chip) == 0x0605;
    a.SetDdfValue(kFuncMap, highVdd ? (funcMap | 0x08) : (funcMap & ~0x08u), chip);
    return kOk;
}

// Stores each comma token as one byte, keeping its low 8 bits. Empty text stores an empty table
// and succeeds.
int CLathomApp::ParseEncodeOptionTable(std::string text, unsigned chip) {
    std::vector<std::uint8_t> values;
    while (!Trim(text).empty()) {
        // The check runs before the push, so 64 values are accepted and a 65th is refused.
        if (values.size() == 64)
            return kOptionTableOverflow;
        values.push_back(static_cast<std::uint8_t>(String2Data(GetToken(text, ","))));
    }
    m_area.SetDdfValue(kEncodeOptionSize, static_cast<std::uint32_t>(values.size()), chip);
    m_area.SetDdfData(kEncodeOptionTable, values.data(), static_cast<int>(values.size()), chip);
    return kOk;
}

} // namespace lathom
