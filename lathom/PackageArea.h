// The package area's contents: packages and their pin words from the driver's pin
// configuration tables (or, for the slave chip of a system-in-package IC, from the
// SIP file), the temporary DIP-adapter numbering of the selected package, and the
// package offsets published to the main application through the shared "~SIP_COM".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lathom {

class CAreaInfo;

// Most packages a list may name: PackageNum is one byte in the area.
inline constexpr std::uint32_t kMaxPackages = 255;

// How a pin list's markers turn into pin words.
enum class PinRules {
    Driver, // the body's tables: pending and fresh flags after 0xFB00 and 0xFE00
    Slave,  // the SIP file's tables: the pin after 0xFB00 or 0xFE00 is always 0x3000 + pin
};

// Turns one package's pin list (comma tokens after the socket life count) into at
// most 49 pin words. `fresh` is the flag that lives for a whole configuration list,
// not for one package. Result 1, or 21 for a pin above 48 or more than 49 words.
int PinListToWords(std::string pinList, PinRules rules, bool& fresh, std::vector<std::uint16_t>& words);

// Fills the package table from a pin-configuration list ("count, config numbers").
// multiIC takes the configurations 1..count of [PinConfigTableForMultiICProgram], ldo
// those of [LDOPinConfigTable], else [PinConfigTable]. Result 1, 20 or 21.
int ParsePinConfig(CAreaInfo& area, std::string_view listText, const std::filesystem::path& ini, bool multiIC,
                   bool ldo);

// The slave chip's packages of a system-in-package IC, read from "SIP/SIP.drv" in the
// host folder. The decoded copy is removed on every path. Result 1, 20 or 21.
int ParseSipPinConfig(CAreaInfo& area, std::string_view icName, const std::filesystem::path& hostFolder);

// SelectedPackOffset of the package area for the caller's package index.
void SetSelectedPackOffset(CAreaInfo& area, std::size_t packIndex);

// The DIP adapter's pin table of one "ConvertToDIP" line: n, n pin indices, then one
// socket pin per index (255 for an empty one). Indices of 48 and above are ignored.
std::array<std::uint8_t, 48> ParseDipTable(std::string_view line);

// Pin words renumbered for a DIP adapter: the low byte of every non-zero word in
// 0x40-0x7F becomes table[pin] | 0x40; pins without an entry (and pins beyond the
// table) become 0x40.
void ApplyDipTable(std::span<std::uint8_t, 98> pinDef, const std::array<std::uint8_t, 48>& table);

// The DIP conversion of the selected package for the time of one area build. The
// package's pin words and ASICFlag byte are saved before the conversion and put back
// when the object ends, whatever way the build is left, so the store never keeps
// converted pins and a later build never converts them twice.
class CDipConversion {
public:
    explicit CDipConversion(CAreaInfo& area) : m_area(area) {}
    ~CDipConversion() { Restore(); }
    CDipConversion(const CDipConversion&) = delete;
    CDipConversion& operator=(const CDipConversion&) = delete;

    // Looks the package's SocketID up in [ConvertToDIP] of the driver file (decoded
    // into a private temporary file that is removed at once) and converts its pins.
    // False, with nothing changed, when the package, the driver or the line is missing.
    bool Apply(std::size_t packIndex, const std::filesystem::path& driverFile);
    // The conversion itself, from a "ConvertToDIP" line.
    bool ApplyLine(std::size_t packIndex, std::string_view line);
    // Puts the saved pin words and flag back; nothing when no conversion is applied.
    void Restore();
    bool Applied() const { return m_applied; }

private:
    CAreaInfo& m_area;
    bool m_applied = false;
    std::size_t m_packIndex = 0;
    std::uint8_t m_savedFlag = 0;
    std::array<std::uint8_t, 98> m_savedPins{};
};

// The shared "~SIP_COM" file of this process (private temporary folder).
std::filesystem::path SipCommonFile();
// True while the main application has marked the selected IC as having a slave chip.
bool SlaveSelected();
// Writes [SIP_COMMON] Pack (each package's offset) and ASIC_PACK_OFFSET (where
// SelectedPackOffset lies, its width and value) from a built package area, when a
// slave is selected. The shared file is written without checking the result.
void PublishPackOffsets(std::span<const std::uint8_t> asicArea);

} // namespace lathom
