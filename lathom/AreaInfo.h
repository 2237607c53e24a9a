// The area store: every table of the IC last parsed. Chip 0 is the IC's body, chip
// 1 its second body (present only for ICs that have one). Each chip has a DDF table,
// an RC table, numeric settings and text slots; the package table and the trim
// table belong to the IC.
#pragma once

#include "writer/protocol/AreaLayout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lathom {

// One conditional trim write, collected from the IC's temperature-trim description.
struct TrimEntry {
    std::uint16_t wordIndex = 0;
    std::uint16_t mask = 0;
    std::uint16_t value = 0;
    std::uint8_t kind = 1;
    std::string addresses; // four comma-separated numbers
    std::string pairs;     // address.value pairs, comma-separated
    std::string bytes;     // comma-separated byte values
};

// Numeric settings beside the field tables, addressed by code.
enum Setting : unsigned {
    kSetBodyType = 0,
    kSetPowerOnKey = 1,
    kSetHasRc = 4,
    kSetHasRcData = 5,
    kSetOptionChipAddr = 6,
    kSetRefFrequency = 14,
    kSetVoiceFlash = 15,
    kSetOptionFlash = 16,
    kSetVoiceSize = 17,
    kSetOptionSize = 18,
    kSetTotalDataSize = 19,
    kSetRcKinds = 23,
    kSetProgramIndex = 24,
    kSetFeatureB45 = 25,
    kSetTimingKey = 44,
};
inline constexpr std::uint32_t kNoSuchSetting = 0xFFFF;

// Text slots per chip; slot 8 does not exist.
enum TextSlot : unsigned {
    kTextCheckMap = 0,
    kTextIgnoreMap = 1,
    kTextPowerOn = 2,
    kTextBodyName = 3,
    kTextHighSpeedRc = 6,
    kTextLowSpeedRc = 7,
};

// The three buffers handed to the writer.
struct AreaBuffers {
    std::vector<std::uint8_t> ddf;
    std::vector<std::uint8_t> rc; // empty when the body declares no RC data
    std::vector<std::uint8_t> asic;
};

class CAreaInfo {
public:
    // Body tables rebuilt with every field zero, package table back to its bare
    // header, trim table emptied, second-body tables dropped.
    void ResetAreas();
    // Builds the second body's DDF and RC tables.
    void InitOtherChip();
    bool HasChip(unsigned chip) const { return chip < 2 && m_chips[chip].has_value(); }

    // ---- DDF fields (names compared without case) ----
    static std::optional<std::size_t> DdfIndex(std::string_view name);
    // len is limited to the field's maximum; -1 keeps the current length; < -1 fails.
    bool SetDdfData(std::string_view name, const void* src, int len, unsigned chip);
    bool SetDdfData(std::size_t index, const void* src, int len, unsigned chip);
    // Writes the low bytes of value (little-endian) cut to the field's width.
    bool SetDdfValue(std::size_t index, std::uint32_t value, unsigned chip);
    bool GetDdfData(std::string_view name, void* dst, std::size_t len, unsigned chip) const;
    // The field's current bytes read as a little-endian number (first four bytes).
    std::uint32_t GetDdfValue(std::size_t index, unsigned chip) const;
    std::uint32_t GetDdfOffset(std::string_view name, unsigned chip) const;
    std::uint32_t GetDdfOffset(std::size_t index, unsigned chip) const;
    std::uint32_t GetDdfLength(std::size_t index, unsigned chip) const;
    bool IsDdfParam(std::string_view name, unsigned chip) const;
    // Copies the body field's current bytes (at most 1000) into dst, which must hold them.
    bool CopyDdfField(std::string_view name, void* dst) const;

    // ---- RC fields (by-name operations reach the first "Reserve") ----
    static std::optional<std::size_t> RcIndex(std::string_view name);
    bool SetRcData(std::string_view name, const void* src, std::size_t len, unsigned chip);
    bool SetRcValue(std::size_t index, std::uint32_t value, unsigned chip);
    bool GetRcData(std::string_view name, void* dst, std::size_t len, unsigned chip) const;
    std::uint32_t GetRcValue(std::size_t index, unsigned chip) const;
    bool IsRcParam(std::string_view name, unsigned chip) const;
    // The chip's 218 RC bytes in area order (empty without tables).
    std::span<const std::uint8_t> RcBytes(unsigned chip) const;

    // ---- numeric settings and text slots ----
    static std::optional<unsigned> GetSettingCode(std::string_view name);
    bool SetSetting(unsigned code, std::uint32_t value, unsigned chip);
    std::uint32_t GetSetting(unsigned code, unsigned chip) const;
    bool SetText(unsigned slot, std::string text, unsigned chip);
    std::string GetText(unsigned slot, unsigned chip) const;

    // ---- package table ----
    void InitAsicHeader();
    void InitPackages(std::size_t count);
    std::size_t PackageCount() const { return m_packages.size(); }
    std::uint16_t GetPackOffset(std::size_t packIndex) const;
    bool SetAsicData(std::string_view prefix, std::string_view name, const void* src, std::size_t len);
    std::optional<std::vector<std::uint8_t>> GetAsicData(std::string_view prefix,
                                                         std::string_view name) const;
    void SetAsicFlagBits(std::size_t packIndex, std::uint8_t bits, bool set);
    std::uint8_t GetAsicFlag(std::size_t packIndex) const;
    void SetNewPinDef(std::size_t packIndex, const void* words, std::size_t len);
    std::array<std::uint8_t, 98> GetNewPinDef(std::size_t packIndex) const;

    // ---- trim table ----
    std::vector<TrimEntry>& Trims() { return m_trims; }
    const std::vector<TrimEntry>& Trims() const { return m_trims; }

    // ---- whole areas ----
    // type 1: the chip's DDF length; 2: RC bytes by selector; 3: package area length.
    std::uint32_t GetAreaSize(int type, int selector, unsigned chip) const;
    // Package check sum, each chip's DDF check sum and RC group sums.
    void UpdateCheckSums();
    // The three buffers, or code 15 when the DDF (1792) or RC (256) limit is passed.
    int BuildAreaData(AreaBuffers& out) const;
    // The pages of the debug dump, each shown in one box.
    std::vector<std::string> DumpDdf() const;

private:
    struct DdfEntry {
        std::uint32_t curLen = 0;
        std::vector<std::uint8_t> data;
    };
    struct ChipTables {
        ChipTables();
        std::array<DdfEntry, layout::kDdfFieldCount> ddf;
        std::array<std::uint8_t, layout::kRcChipSize> rc{};
        std::array<std::uint32_t, 45> settings{};
        std::array<std::string, 11> texts;
    };
    struct PackHeader {
        std::array<std::uint8_t, layout::kPackHeaderSize> bytes{};
        std::array<std::uint8_t, 2> checkSum{};
    };

    ChipTables* Chip(unsigned chip) { return HasChip(chip) ? &*m_chips[chip] : nullptr; }
    const ChipTables* Chip(unsigned chip) const { return HasChip(chip) ? &*m_chips[chip] : nullptr; }
    std::uint8_t* AsicField(std::string_view prefix, std::string_view name, std::size_t& len);
    void AppendChipDdf(unsigned chip, std::vector<std::uint8_t>& out) const;

    std::array<std::optional<ChipTables>, 2> m_chips;
    std::vector<std::array<std::uint8_t, layout::kPackageSize>> m_packages;
    PackHeader m_header;
    std::vector<TrimEntry> m_trims;
};

} // namespace lathom
