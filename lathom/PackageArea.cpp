/*
 * Builds the package table of the area from driver pin-configuration lines and handles the
 * per-package data around it. ParsePinConfig and ParseSipPinConfig choose an INI section and rule
 * set, ParsePackages reads the package count and one configN line per package, and StorePackage
 * splits each line, turns its pin list into 16-bit pin words through PinWordWriter and writes the
 * fields under an "N_" prefix. One fresh flag lives across all packages of a list, while a
 * writer's mode and used-pin set live for one package. CDipConversion renumbers one stored
 * package's pins and later puts them back, and PublishPackOffsets copies package offsets to the
 * shared SIP file.
 */
#include "lathom/PackageArea.h"

#include "cfgcodec/DecodedIni.h"
#include "common/ByteOrder.h"
#include "lathom/AreaInfo.h"
#include "lathom/Errors.h"
#include "lathom/TextUtil.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "writer/protocol/AreaLayout.h"

#include <bitset>
#include <cstdio>
#include <cstring>
#include <optional>

namespace lathom {

using namespace layout;

namespace {

// Highest pin number; pin words carry 0x40 + pin in their low byte, so 0x40 to 0x70.
constexpr std::uint32_t kMaxPin = 48;
// Marker tokens switch the mode of the pins that follow them and never produce a word themselves.
constexpr std::uint32_t kMarkShared = 0xFF00;
constexpr std::uint32_t kMarkGroup = 0xFE00;
constexpr std::uint32_t kMarkSwitch = 0xFD00;
constexpr std::uint32_t kMarkPending = 0xFB00;

// High bytes of the pins that follow the first one of a 0xFE00 group.
constexpr std::array<std::uint16_t, 14> kGroupHigh{0xC0, 0xC4, 0xC3, 0xC2, 0xC1, 0xC5, 0xC6,
                                                   0xC7, 0xC8, 0xC9, 0xEA, 0xCB, 0xCE, 0xCF};

// A pin list, one package: the state that lives for one package's tokens.
class PinWordWriter {
public:
    // fresh and words belong to the caller and outlive the writer; fresh carries across packages.
    PinWordWriter(PinRules rules, bool& fresh, std::vector<std::uint16_t>& words)
        : m_rules(rules), m_fresh(fresh), m_words(words) {}

    // Keeps the current marker's mode until another marker arrives; with Driver rules "0xFF00,3,4"
    // appends 0x2043 and 0x2044. A 0xFE00 or 0xFB00 marker also takes the next token as its own
    // pin, and a marker at the end appends nothing.
    int Run(std::string text) {
        while (!text.empty()) {
            if (m_mode == Mode::GroupFirst)
                m_mode = Mode::Group;
            std::string token = GetToken(text, ",");
            std::uint32_t v = String2Data(token);
            if (v == kMarkShared || v == kMarkSwitch) {
                m_mode = v == kMarkShared ? Mode::Shared : Mode::Switch;
                continue;
            }
            if (v == kMarkGroup || v == kMarkPending) {
                m_mode = v == kMarkGroup ? Mode::GroupFirst : Mode::Pending;
                token = GetToken(text, ",");
                if (token.empty())
                    continue;
                v = String2Data(token);
                if (m_mode == Mode::Pending) {
                    // For 0xFB00 the pin is pending, and a pin not yet used in this package sets
                    // the list-wide fresh flag before Append reads it.
                    m_pending = true;
                    if (v <= kMaxPin && !m_used[v])
                        m_fresh = true;
                }
            } else if (token.empty()) {
                // An empty token inside a group skips one high-byte slot without writing a word.
                if (m_mode == Mode::Group)
                    ++m_group;
                continue;
            }
            if (const int code = Append(v); code != kOk)
                return code;
        }
        return kOk;
    }

private:
    enum class Mode { Plain, Shared, Switch, GroupFirst, Group, Pending };

    // Refuses a pin above 48 or a word beyond kPackPinWords, else builds 0x40 + pin and adds the
    // mode's high bits; pin 5 in Switch mode gives 0x1445.
    int Append(std::uint32_t pin) {
        if (pin > kMaxPin || m_words.size() >= kPackPinWords)
            return kBadPinConfigTable;
        // While m_group is still 0 a group member is not recorded as used, so it cannot stop a
        // later pending pin from setting fresh.
        if (!(m_mode == Mode::Group && m_group == 0))
            m_used[pin] = true;
        const auto b = static_cast<std::uint16_t>(0x40 + pin);
        std::uint16_t word = b;
        switch (m_mode) {
        case Mode::Plain:
            break;
        case Mode::Shared:
            word = 0x2000 | b;
            break;
        case Mode::Switch:
            word = 0x1400 | b;
            break;
        case Mode::Group:
            word =
                static_cast<std::uint16_t>((m_group < kGroupHigh.size() ? kGroupHigh[m_group] << 8 : 0) | b);
            ++m_group;
            break;
        case Mode::GroupFirst:
        case Mode::Pending:
            // Slave rules give these pins 0x3000 + pin. Under Driver rules a pending pin is plain
            // when fresh, else 0x2400; other pins here get 0x2400 when fresh, else 0x3000.
            if (m_rules == PinRules::Slave)
                word = 0x3000 | b;
            else if (m_pending) {
                word = m_fresh ? b : static_cast<std::uint16_t>(0x2400 | b);
                m_pending = false;
            } else
                word =
                    m_fresh ? static_cast<std::uint16_t>(0x2400 | b) : static_cast<std::uint16_t>(0x3000 | b);
            break;
        }
        m_words.push_back(word);
        return kOk;
    }

    PinRules m_rules;
    bool& m_fresh;
    std::vector<std::uint16_t>& m_words;
    Mode m_mode = Mode::Plain;
    std::size_t m_group = 0;
    bool m_pending = false;
    std::bitset<kMaxPin + 1> m_used;
};

// Case-insensitive prefix test deciding whether the package gets the ICP bit in its ASICFlag byte.
bool BeginsIcpOrDice(std::string_view name) {
    return StartsWithNoCase(name, "ICP") || StartsWithNoCase(name, "DICE");
}

// Stores one configuration line ("-, name, socket id, life count, pins...") as
// package number `number` (1-based).
int StorePackage(CAreaInfo& area, std::size_t number, std::string line, PinRules rules, bool& fresh) {
    GetToken(line, ",");
    const std::string name = GetToken(line, ",");
    const std::uint32_t socket = String2Data(GetToken(line, ","));
    const std::uint32_t life = String2Data(GetToken(line, ","));
    std::vector<std::uint16_t> words;
    // On a bad pin list this package's fields are not written, though InitPackages already sized
    // the table.
    if (const int code = PinListToWords(std::move(line), rules, fresh, words); code != kOk)
        return code;

    const std::string prefix = std::to_string(number) + "_";
    const std::array<std::uint8_t, 1> flag{
        static_cast<std::uint8_t>(BeginsIcpOrDice(name) ? kAsicFlagIcp : 0)};
    std::array<std::uint8_t, 2> socketBytes{};
    std::array<std::uint8_t, 4> lifeBytes{}, iocSel{}, spioc{};
    std::array<std::uint8_t, 2> dpoc{}, divider{};
    // Socket ID and life count are stored little-endian in 2 and 4 bytes; IOCSel, SPIOC, DPOC and
    // FreqDivider get the same fixed values for each package.
    quillon::PutLeN(socketBytes.data(), socketBytes.size(), socket);
    quillon::PutLeN(lifeBytes.data(), lifeBytes.size(), life);
    quillon::PutLeN(iocSel.data(), iocSel.size(), 0x04811E80);
    quillon::PutLeN(spioc.data(), spioc.size(), 0x0F83E082);
    quillon::PutLeN(dpoc.data(), dpoc.size(), 0xC090);
    quillon::PutLeN(divider.data(), divider.size(), 0x9100);
    // Room for 49 little-endian words; slots after the last pin word stay zero.
    std::array<std::uint8_t, 98> pins{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        quillon::PutLe16(&pins[2 * i], words[i]);
    }
    area.SetAsicData(prefix, "ASICFlag", flag.data(), flag.size());
    area.SetAsicData(prefix, "SocketID", socketBytes.data(), socketBytes.size());
    area.SetAsicData(prefix, "SocketLifeCount", lifeBytes.data(), lifeBytes.size());
    area.SetAsicData(prefix, "PackageName", name.data(), std::min<std::size_t>(name.size(), 16));
    area.SetAsicData(prefix, "NewPinDef", pins.data(), pins.size());
    area.SetAsicData(prefix, "IOCSel", iocSel.data(), iocSel.size());
    area.SetAsicData(prefix, "SPIOC", spioc.data(), spioc.size());
    area.SetAsicData(prefix, "DPOC", dpoc.data(), dpoc.size());
    area.SetAsicData(prefix, "FreqDivider", divider.data(), divider.size());
    return kOk;
}

// Both rule sets read the count from the list and then one line per package; they
// differ in where the numbers and lines come from.
struct PackageSource {
    std::string section;
    bool numberedByPosition = false; // package K uses configuration K, not the list's numbers
    PinRules rules = PinRules::Driver;
};

// With list numbering "2,5,7" builds package 1 from config5 and package 2 from config7; by
// position it reads config1 and config2. A count above 255 fails before anything is stored, and a
// missing configN line fails with the table error.
int ParsePackages(CAreaInfo& area, std::string list, std::optional<std::uint32_t> countOverride,
                  const PackageSource& source, const std::filesystem::path& ini) {
    std::uint32_t count = String2Data(GetToken(list, ","));
    if (countOverride)
        count = *countOverride;
    if (count > kMaxPackages)
        return kBadBodyPinConfig;
    area.InitPackages(count);
    bool fresh = false;
    for (std::uint32_t k = 1; k <= count; ++k) {
        const std::uint32_t config = source.numberedByPosition ? k : String2Data(GetToken(list, ","));
        std::string line = ReadDriverValue(source.section, "config" + std::to_string(config), ini);
        if (line.empty())
            return kBadPinConfigTable;
        if (const int code = StorePackage(area, k, std::move(line), source.rules, fresh); code != kOk)
            return code;
    }
    return kOk;
}

// Case-insensitive lookup in the folder, falling back to the name as given when no entry matches.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, std::string_view name) {
    if (auto hit = platform::FindFileNoCase(folder, name))
        return *hit;
    return folder / name;
}

} // namespace

int PinListToWords(std::string pinList, PinRules rules, bool& fresh, std::vector<std::uint16_t>& words) {
    words.clear();
    return PinWordWriter(rules, fresh, words).Run(std::move(pinList));
}

// multiIC takes precedence over ldo; its section's "count" key, when present, replaces the list's
// first number.
int ParsePinConfig(CAreaInfo& area, std::string_view listText, const std::filesystem::path& ini, bool multiIC,
                   bool ldo) {
    if (Trim(listText).empty())
        return kBadBodyPinConfig;
    std::optional<std::uint32_t> countOverride;
    PackageSource source{"PinConfigTable"};
    if (multiIC) {
        source = {"PinConfigTableForMultiICProgram", true};
        const std::string multiCount = ReadDriverValue(source.section, "count", ini);
        if (!multiCount.empty())
            countOverride = String2Data(multiCount);
    } else if (ldo) {
        source.section = "LDOPinConfigTable";
    }
    return ParsePackages(area, std::string(listText), countOverride, source, ini);
}

int ParseSipPinConfig(CAreaInfo& area, std::string_view icName, const std::filesystem::path& hostFolder) {
    const std::filesystem::path sipFile = FindNoCase(FindNoCase(hostFolder, "SIP"), "SIP.drv");
    const cfgcodec::DecodedIni plain(sipFile, {}, "~SIPTMP");
    if (!plain.Ok())
        return kBadBodyPinConfig;
    const std::string list = ReadDriverValue("SlaveICPinConfig", icName, plain.Path(), 260);
    if (Trim(list).empty())
        return kBadBodyPinConfig;
    // Packages come from the decoded copy, numbered by the list and built with Slave rules.
    return ParsePackages(area, list, std::nullopt, {"SlaveIC PinConfigTable", false, PinRules::Slave},
                         plain.Path());
}

// Stored little-endian under an empty prefix, as an area-wide field rather than a package's.
void SetSelectedPackOffset(CAreaInfo& area, std::size_t packIndex) {
    const std::uint16_t offset = area.GetPackOffset(packIndex);
    std::array<std::uint8_t, 2> bytes{};
    quillon::PutLe16(bytes.data(), offset);
    area.SetAsicData("", "SelectedPackOffset", bytes.data(), bytes.size());
}

// Reads n, collects up to n non-empty indices, then one value per index. Example: "2,3,5,10" sets
// table[3] = 10 and, with no value left, table[5] = 0xFF; unnamed entries stay 0.
std::array<std::uint8_t, 48> ParseDipTable(std::string_view line) {
    std::array<std::uint8_t, 48> table{};
    std::string text(line);
    const std::uint32_t n = String2Data(GetToken(text, ","));
    std::vector<std::uint32_t> indices;
    while (indices.size() < n && !text.empty()) {
        const std::string token = GetToken(text, ",");
        if (!token.empty())
            indices.push_back(String2Data(token));
    }
    for (const std::uint32_t index : indices) {
        const std::string value = GetToken(text, ",");
        if (index < table.size())
            table[index] = value.empty() ? 0xFF : static_cast<std::uint8_t>(String2Data(value));
    }
    return table;
}

// Rewrites only the low byte of each word. Example: 0x45 is pin 5; with table[5] = 10 it becomes
// 0x4A, while a table value of 0xFF stays 0xFF.
void ApplyDipTable(std::span<std::uint8_t, 98> pinDef, const std::array<std::uint8_t, 48>& table) {
    for (std::size_t i = 0; i + 1 < pinDef.size(); i += 2) {
        const std::uint8_t low = pinDef[i];
        if ((low == 0 && pinDef[i + 1] == 0) || low < 0x40 || low > 0x7F)
            continue;
        const std::size_t pin = low - 0x40u;
        pinDef[i] = static_cast<std::uint8_t>((pin < table.size() ? table[pin] : 0) | 0x40);
    }
}

bool CDipConversion::Apply(std::size_t packIndex, const std::filesystem::path& driverFile) {
    // Refusing while a conversion is applied keeps the saved originals from being overwritten by
    // converted pins.
    if (m_applied || packIndex >= m_area.PackageCount() || driverFile.empty())
        return false;
    const auto socket = m_area.GetAsicData(std::to_string(packIndex + 1) + "_", "SocketID");
    if (!socket || socket->size() < 2)
        return false;
    std::string line;
    {
        const cfgcodec::DecodedIni plain(driverFile);
        if (!plain.Ok())
            return false;
        char key[16];
        // The key is the 16-bit socket ID as eight hex digits; socket 0x1234 gives "0x00001234".
        std::snprintf(key, sizeof key, "0x%08x", static_cast<unsigned>(quillon::Le16(socket->data())));
        line = ReadDriverValue("ConvertToDIP", key, plain.Path());
    }
    return ApplyLine(packIndex, line);
}

bool CDipConversion::ApplyLine(std::size_t packIndex, std::string_view line) {
    if (m_applied || packIndex >= m_area.PackageCount() || Trim(line).empty())
        return false;
    m_packIndex = packIndex;
    m_savedFlag = m_area.GetAsicFlag(packIndex);
    m_savedPins = m_area.GetNewPinDef(packIndex);
    m_applied = true;
    m_area.SetAsicFlagBits(packIndex, kAsicFlagIcp, true);
    std::array<std::uint8_t, 98> pins = m_savedPins;
    ApplyDipTable(pins, ParseDipTable(line));
    m_area.SetNewPinDef(packIndex, pins.data(), pins.size());
    return true;
}

void CDipConversion::Restore() {
    if (!m_applied)
        return;
    // Cleared first so a second Restore, or the destructor after an explicit call, does nothing.
    m_applied = false;
    if (m_packIndex >= m_area.PackageCount())
        return;
    m_area.SetNewPinDef(m_packIndex, m_savedPins.data(), m_savedPins.size());
    // Clearing all flag bits and then setting the saved ones puts back the exact saved byte.
    m_area.SetAsicFlagBits(m_packIndex, 0xFF, false);
    m_area.SetAsicFlagBits(m_packIndex, m_savedFlag, true);
}

std::filesystem::path SipCommonFile() {
    return platform::GetTempIniPath("~SIP_COM");
}

bool SlaveSelected() {
    const std::filesystem::path file = SipCommonFile();
    // Without a shared file, or with SLAVE missing or 0, no slave counts as selected.
    return !file.empty() && GetPrivateProfileInt("SIP_COMMON", "SLAVE", 0, file) != 0;
}

void PublishPackOffsets(std::span<const std::uint8_t> asicArea) {
    if (asicArea.size() < kPackHeaderSize + 2 || !SlaveSelected())
        return;
    const std::filesystem::path file = SipCommonFile();
    // The count is byte 2 of the built area; each offset is the header size plus index times
    // package size, joined as hex with the trailing comma removed.
    const std::size_t count = asicArea[2];
    std::string packs;
    char buf[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "0x%zx,", kPackHeaderSize + kPackageSize * i);
        packs += buf;
    }
    while (!packs.empty() && packs.back() == ',')
        packs.pop_back();
    platform::WriteTempProfileString("SIP_COMMON", "Pack", packs, file);
    const unsigned selected = quillon::Le16(&asicArea[kPackSelectedOffsetPos]);
    std::snprintf(buf, sizeof buf, "0x%zx,0x%x,0x%x", kPackSelectedOffsetPos, 2u, selected);
    platform::WriteTempProfileString("SIP_COMMON", "ASIC_PACK_OFFSET", buf, file);
}

} // namespace lathom
