// Access to one chip's RC data area by field, for the trim parsers and the
// calibration that fill it, and a check of the six group sums for whoever has to
// verify what reached the writer.
#pragma once

#include "lathom/AreaInfo.h"
#include "writer/protocol/AreaLayout.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace lathom {

// Numeric settings of the RC oscillator descriptions and their calibration (the
// others are named beside the area store).
enum RcSetting : unsigned {
    kSetHircFrequency = 2,
    kSetHircTimer = 3, // timer ticks of the reference count
    kSetCalibrationBase = 7,
    kSetHircReady = 8, // 8, 9 without the VDD bit; 10, 11 with it
    kSetHircVddIndex = 12,
    kSetHircVddMask = 13,
    kSetFixedOscSelect = 20,
    kSetTrimIcSwitch = 21,
    kSetRCountDivider = 22,
    kSetMircFrequency = 33,
    kSetMircReady = 35, // 35, 36 without the VDD bit; 37, 38 with it
    kSetMircVddIndex = 39,
    kSetMircVddMask = 40,
    kSetMircRead = 41,
    kSetMircToleranceDiv = 42,
    kSetMircBuilt = 43,
};

// Text slots of the value lists, evaluated against the option words later.
enum RcText : unsigned {
    kTextHircOscValues = 4,
    kTextHircFreqGroups = 5,
    kTextMircOscValues = 9,
    kTextMircFreqGroups = 10,
};

// Index of an RC field, resolved at compile time so a misspelt name does not build.
// Like the by-name operations, a repeated name resolves to its first field.
consteval std::size_t RcField(std::string_view name) {
    for (std::size_t i = 0; i < layout::kRcFieldCount; ++i)
        if (layout::kRcFields[i].name == name)
            return i;
    throw std::logic_error("no RC field of that name");
}

// The RC fields and settings of one chip.
class RcFields {
public:
    RcFields(CAreaInfo& area, unsigned chip) : m_area(area), m_chip(chip) {}

    // Numbers are written as their low bytes, cut to the field's width.
    void Set(std::size_t field, std::uint64_t value) {
        m_area.SetRcValue(field, static_cast<std::uint32_t>(value), m_chip);
    }
    std::uint32_t Get(std::size_t field) const { return m_area.GetRcValue(field, m_chip); }
    void SetBit(std::size_t field, unsigned bit, bool on) {
        const std::uint32_t v = Get(field);
        Set(field, on ? (v | (1u << bit)) : (v & ~(1u << bit)));
    }

    void SetSetting(unsigned code, std::uint32_t value) { m_area.SetSetting(code, value, m_chip); }
    std::uint32_t Setting(unsigned code) const { return m_area.GetSetting(code, m_chip); }
    void SetText(unsigned slot, std::string text) { m_area.SetText(slot, std::move(text), m_chip); }
    std::string Text(unsigned slot) const { return m_area.GetText(slot, m_chip); }

    CAreaInfo& Area() { return m_area; }
    const CAreaInfo& Area() const { return m_area; }
    unsigned Chip() const { return m_chip; }

private:
    CAreaInfo& m_area;
    unsigned m_chip;
};

// Marks the chip's RC data as computed: the group lengths the writer reads, the
// chip count and HASRCDATA, which makes the area part of the download.
void MarkRcDataBuilt(CAreaInfo& area, unsigned chip);

// True when each of the six groups of a chip's 218 RC bytes, its check sum read as a
// little-endian word, sums to 0 modulo 0x10000.
bool RcGroupSumsValid(std::span<const std::uint8_t> chipArea);

} // namespace lathom
