// The package list of an IC: one package per pin-configuration row, each with its
// socket and the map of the IC's pins onto the writer's pin drivers.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <array>
#include <cstdio>

namespace lathom {

using namespace layout;

namespace {

// Highest accepted pin; `used` has a slot for each pin 0 to 48.
constexpr std::uint32_t kMaxPin = 48;
constexpr std::size_t kMaxPackages = 255; // PackageNum is one byte

// High bytes of the pins that follow the first one of a 0xFE00 group.
constexpr std::array<std::uint8_t, 14> kGroupHigh{0xC0, 0xC4, 0xC3, 0xC2, 0xC1, 0xC5, 0xC6,
                                                  0xC7, 0xC8, 0xC9, 0xEA, 0xCB, 0xCE, 0xCF};

// 0xFF00 and 0xFD00 set a mode until the next marker; after 0xFE00 the next pin is FE00First and
// later ones FE00; 0xFB00 lasts for all later pins.
enum class Mode { Plain, FF00, FD00, FE00First, FE00, FB00 };

// Turns the pin list of one configuration row into pin words; false for a pin
// above 48 or more words than the package holds. `fresh` lives across packages.
bool PinWords(std::string list, bool simple, bool& fresh, std::vector<std::uint16_t>& words) {
    Mode mode = Mode::Plain;
    std::size_t j = 0;
    bool pending = false;
    std::array<bool, kMaxPin + 1> used{};
    words.clear();
    while (!Trim(list).empty()) {
        std::string t = GetToken(list, ",");
        // So only the pin right after 0xFE00 is coded as FE00First.
        if (mode == Mode::FE00First)
            mode = Mode::FE00;
        std::uint32_t v = String2Data(t);
        if (v == 0xFF00 || v == 0xFD00) {
            mode = v == 0xFF00 ? Mode::FF00 : Mode::FD00;
            continue;
        }
        // The marker takes the next token as its first pin; an empty one only sets the mode.
        if (v == 0xFE00 || v == 0xFB00) {
            const bool fe = v == 0xFE00;
            mode = fe ? Mode::FE00First : Mode::FB00;
            t = GetToken(list, ",");
            if (t.empty())
                continue;
            v = String2Data(t);
            // 0xFB00 only: its pin takes the pending branch below, and if the pin is not yet used
            // in this row it sets `fresh`, which is never cleared here.
            if (!fe) {
                pending = true;
                if (v <= kMaxPin && !used[v])
                    fresh = true;
            }
        } else if (t.empty()) {
            if (mode == Mode::FE00)
                ++j;
            continue;
        }
        if (v > kMaxPin)
            return false;
        // The pin coded while j is still 0 in a group is not recorded as used.
        if (!(mode == Mode::FE00 && j == 0))
            used[v] = true;
        // Low byte is 0x40 plus the pin: pin 5 gives 0x45.
        const auto b = static_cast<std::uint16_t>(0x40 + v);
        std::uint16_t word = b;
        switch (mode) {
        case Mode::FE00:
            // Pin 5 at j = 2 gives 0xC345; from j = 14 on the high byte is 0.
            word = static_cast<std::uint16_t>((j < kGroupHigh.size() ? kGroupHigh[j] : 0) * 256 + b);
            ++j;
            break;
        case Mode::FF00:
            word = static_cast<std::uint16_t>(0x2000 + b);
            break;
        case Mode::FD00:
            word = static_cast<std::uint16_t>(0x1400 + b);
            break;
        case Mode::FE00First:
        case Mode::FB00:
            // Simple words give 0x30xx; otherwise the pin after 0xFB00 is plain if fresh, else
            // 0x24xx, and other pins are 0x24xx if fresh, else 0x30xx.
            if (simple)
                word = static_cast<std::uint16_t>(0x3000 + b);
            else if (pending)
                word = fresh ? b : static_cast<std::uint16_t>(0x2400 + b);
            else
                word = static_cast<std::uint16_t>(fresh ? 0x2400 + b : 0x3000 + b);
            pending = false;
            break;
        case Mode::Plain:
            break;
        }
        // The package keeps 49 words: more have no place in the area.
        if (words.size() == kPackPinWords)
            return false;
        words.push_back(word);
    }
    return true;
}

// Case-insensitive prefix check; a match sets the ICP flag of the package.
bool IsIcpName(std::string_view name) {
    return StartsWithNoCase(name, "ICP") || StartsWithNoCase(name, "DICE");
}

} // namespace

// The list's first token is the count; the rest name each package's config row, unless
// countFromMultiIc, when rows config1 to configN are read and a nonblank multi-IC count replaces
// it.
int CLathomApp::FillPackages(std::string list, bool countFromMultiIc, const std::filesystem::path& ini,
                             std::string_view section, bool simpleWords) {
    std::uint32_t count = String2Data(GetToken(list, ","));
    if (countFromMultiIc) {
        const std::string multi = ReadDriverValue("PinConfigTableForMultiICProgram", "count", ini);
        if (!Trim(multi).empty())
            count = String2Data(multi);
    }
    // A count of 0 sets up no packages and succeeds.
    if (count > kMaxPackages)
        return kBadBodyPinConfig;
    m_area.InitPackages(count);
    // Shared across packages: once one row sets it, later rows are coded as fresh.
    bool fresh = false;
    for (std::uint32_t k = 1; k <= count; ++k) {
        const std::uint32_t number = countFromMultiIc ? k : String2Data(GetToken(list, ","));
        std::string line = ReadDriverValue(section, "config" + std::to_string(number), ini);
        if (Trim(line).empty())
            return kBadPinConfigTable;
        // Row: an ignored field, name, socket, life count, then the pins.
        GetToken(line, ",");
        const std::string name = GetToken(line, ",");
        const std::uint32_t socket = String2Data(GetToken(line, ","));
        const std::uint32_t life = String2Data(GetToken(line, ","));
        std::vector<std::uint16_t> words;
        if (!PinWords(line, simpleWords, fresh, words))
            return kBadPinConfigTable;

        // Keys use k, e.g. "2_SocketID", not the config number.
        const std::string prefix = std::to_string(k) + "_";
        // Low `width` bytes of v, low first: socket 0x0102 in 2 bytes gives 02 01.
        auto set = [&](std::string_view field, std::uint32_t v, std::size_t width) {
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                           static_cast<std::uint8_t>(v >> 16),
                                           static_cast<std::uint8_t>(v >> 24)};
            m_area.SetAsicData(prefix, field, bytes, width);
        };
        set("ASICFlag", IsIcpName(name) ? kAsicFlagIcp : 0, 1);
        set("SocketID", socket, 2);
        set("SocketLifeCount", life, 4);
        m_area.SetAsicData(prefix, "PackageName", name.data(), name.size());
        // Two bytes per word, low first; words past the list stay zero.
        std::array<std::uint8_t, 98> pins{};
        for (std::size_t i = 0; i < words.size(); ++i) {
            pins[2 * i] = static_cast<std::uint8_t>(words[i]);
            pins[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
        }
        m_area.SetAsicData(prefix, "NewPinDef", pins.data(), pins.size());
        set("IOCSel", 0x04811E80, 4);
        set("SPIOC", 0x0F83E082, 4);
        set("DPOC", 0xC090, 2);
        set("FreqDivider", 0x9100, 2);
    }
    return kOk;
}

int CLathomApp::ParsePinConfig(const std::string& list, const std::filesystem::path& ini, int multiIC,
                               bool ldo) {
    if (Trim(list).empty())
        return kBadBodyPinConfig;
    // A nonzero multiIC wins over ldo.
    const std::string_view section =
        multiIC ? "PinConfigTableForMultiICProgram" : (ldo ? "LDOPinConfigTable" : "PinConfigTable");
    return FillPackages(list, multiIC != 0, ini, section, false);
}

int CLathomApp::ParseSipPinConfig(const std::string& icName) {
    const auto sip = platform::FindFileNoCase(m_hostFolder / "SIP", "SIP.drv");
    if (!sip)
        return kBadBodyPinConfig;
    TempIni ini(platform::GetTempIniPath("~SIPTMP"));
    if (ini.Path().empty() || DecodeCfg(*sip, ini.Path()) != 0)
        return kBadBodyPinConfig;
    std::string list = ReadDriverValue("SlaveICPinConfig", icName, ini.Path());
    // Only the first 259 characters are parsed; a token may be cut there.
    if (list.size() > 259)
        list.resize(259);
    if (Trim(list).empty())
        return kBadBodyPinConfig;
    // Simple words make FE00First and FB00 pins 0x30xx.
    return FillPackages(list, false, ini.Path(), "SlaveIC PinConfigTable", true);
}

} // namespace lathom
