/*
 * Holds what a reported success promised against the simulated writer. ParseLayout reads the
 * simulator's state text to find where each chip area's image lies in the writer's stores, and
 * Expectation::Area cuts that image out of the stores. CompareStores, CompareRegion and
 * BlankRegion each return a Broken with the promise and the first size or byte that differs, or
 * nothing when all agree. ReadStores fetches from the simulator just the kinds a reference set
 * holds. The local helpers format offsets and byte values in hex for those messages.
 */
#include "tests/campaign/Oracle.h"

#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

#include <algorithm>
#include <cstdio>
#include <regex>

namespace campaign {

namespace {

std::string Hex(std::size_t value) {
    char text[24];
    // For 4096 this gives "0x1000".
    std::snprintf(text, sizeof text, "0x%zX", value);
    return text;
}

std::string At(std::size_t offset, BYTE found, BYTE wanted) {
    char text[64];
    // For example "at 0x10: 0x3F, not 0xFF".
    std::snprintf(text, sizeof text, "at 0x%zX: 0x%02X, not 0x%02X", offset, found, wanted);
    return text;
}

// The bytes of `region` in an area of `size` bytes: [begin, end).
std::pair<std::size_t, std::size_t> Span(const Region& region, std::size_t size) {
    // A zero length names the whole area.
    if (region.length == 0)
        return {0, size};
    // No bounds are applied here: CompareRegion rejects an end past the chip or image, and
    // BlankRegion clamps to the chip's size.
    return {region.offset, std::size_t{region.offset} + region.length};
}

std::string Named(BYTE area, const Region& region) {
    std::string text = "area " + std::to_string(area);
    if (region.length != 0)
        text += " [" + Hex(region.offset) + ", " + Hex(std::size_t{region.offset} + region.length) + ")";
    return text;
}

} // namespace

// Each match has the form " code=0x<size>@0x<flash address>", so an image at the program base plus
// 0x200 lands at offset 0x200 of the store kind for that chip's program.
std::optional<Layout> ParseLayout(const std::string& state) {
    // The simulator's numbers: code, option and data lie in the ROM image at their
    // flash address less the program base; the voice is the flash data itself.
    static const std::regex kImage(" (code|option|data|voice)=0x([0-9A-F]+)@0x([0-9A-F]+)");
    // A system-in-package IC's slave chip has a line of its own, and its image lies in
    // the slave's programme as the master's in the ROM image.
    static const std::map<std::string, BYTE> kAreas{{"code", 0}, {"option", 1}, {"data", 2}, {"voice", 3}};
    struct Chip {
        const char* head;
        int programme;
        BYTE firstArea;
    };
    static constexpr Chip kChips[] = {{"\nddf ic=", writer::DATA_TYPE_FILE, 0},
                                      {"\nddf die=slave ", writer::DATA_TYPE_FILE_STAGE_B, kSlaveArea}};
    // Without the master's line there is no layout at all, even when a slave line exists.
    if (state.find(kChips[0].head) == std::string::npos)
        return std::nullopt;
    Layout layout;
    for (const Chip& chip : kChips) {
        const std::size_t at = state.find(chip.head);
        if (at == std::string::npos)
            continue;
        // From just after the newline to the next one; when there is no further newline, substr
        // takes the rest of the text.
        const std::string line = state.substr(at + 1, state.find('\n', at + 1) - at - 1);
        for (std::sregex_iterator m(line.begin(), line.end(), kImage), end; m != end; ++m) {
            const std::string name = (*m)[1];
            const std::size_t size = std::stoul((*m)[2], nullptr, 16);
            const std::size_t flash = std::stoul((*m)[3], nullptr, 16);
            // Slave areas are shifted by kSlaveArea, so the slave's "option" becomes kSlaveArea +
            // 1.
            const BYTE area = static_cast<BYTE>(chip.firstArea + kAreas.at(name));
            // Voice always maps to the flash-data store from offset 0. Other images below the
            // program base are left out of the layout.
            if (name == "voice")
                layout[area] = {writer::DATA_TYPE_FLASH_DATA, 0, size};
            else if (flash >= writer::kProgramAddressBase)
                layout[area] = {chip.programme, flash - writer::kProgramAddressBase, size};
        }
    }
    if (layout.empty())
        return std::nullopt;
    return layout;
}

bool SaysWhichFile(int kind) {
    return kind != writer::DATA_TYPE_AUTO_COMMAND && kind != writer::DATA_TYPE_AUTO_COMMAND_STAGE_B &&
           kind != writer::DATA_TYPE_USER_SPECIFIED_DATA && kind != writer::DATA_TYPE_FILE_INFORMATION;
}

// Only the keys of `kinds` matter; their bytes are ignored, and kinds the simulator lacks are
// skipped.
Stores ReadStores(Sim& sim, const Stores& kinds) {
    Stores stores;
    for (const auto& [kind, bytes] : kinds)
        if (auto store = sim.Store(kind))
            stores[kind] = std::move(*store);
    return stores;
}

Bytes Expectation::Area(BYTE area) const {
    const auto slice = layout.find(area);
    if (slice == layout.end())
        return {};
    const auto store = stores.find(slice->second.kind);
    if (store == stores.end())
        return {};
    const Bytes& bytes = store->second;
    // Both ends are clamped to the store, so a store shorter than the slice gives a shorter or
    // empty image rather than an error.
    const std::size_t begin = std::min(slice->second.offset, bytes.size());
    const std::size_t end = std::min(slice->second.offset + slice->second.size, bytes.size());
    return Bytes(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end));
}

std::optional<Broken> CompareStores(const Stores& actual, const Stores& expected,
                                    const std::string& promise) {
    // Only the expected kinds are checked; extra stores in `actual` break nothing.
    for (const auto& [kind, wanted] : expected) {
        const auto found = actual.find(kind);
        if (found == actual.end())
            return Broken{promise, "store kind " + std::to_string(kind) + " missing"};
        const Bytes& have = found->second;
        if (have.size() != wanted.size())
            return Broken{promise, "store kind " + std::to_string(kind) + " holds " + Hex(have.size()) +
                                       " bytes, not " + Hex(wanted.size())};
        // Sizes are equal by now, so walking `wanted` alongside `have` stays in range.
        const auto diff = std::mismatch(have.begin(), have.end(), wanted.begin());
        if (diff.first != have.end())
            return Broken{promise, "store kind " + std::to_string(kind) + " " +
                                       At(static_cast<std::size_t>(diff.first - have.begin()), *diff.first,
                                          *diff.second)};
    }
    return std::nullopt;
}

std::optional<Broken> CompareRegion(BYTE area, const std::optional<Bytes>& chip, const Bytes& image,
                                    const Region& region, const std::string& promise) {
    if (!chip)
        return Broken{promise, "the chip has no area " + std::to_string(area)};
    if (image.empty())
        return Broken{promise, "the writer's data give no image of area " + std::to_string(area)};
    // The span is taken on the image, so a whole-area region runs over the full image and fails
    // below when the chip is smaller.
    const auto [begin, end] = Span(region, image.size());
    if (end > chip->size() || end > image.size())
        return Broken{promise, Named(area, region) + " lies past the chip's " + Hex(chip->size()) + " bytes"};
    for (std::size_t i = begin; i < end; ++i)
        if ((*chip)[i] != image[i])
            return Broken{promise, Named(area, region) + " " + At(i, (*chip)[i], image[i])};
    return std::nullopt;
}

std::optional<Broken> BlankRegion(BYTE area, const std::optional<Bytes>& chip, const Region& region,
                                  BYTE blank, const std::string& promise) {
    if (!chip)
        return std::nullopt; // an area the chip does not have holds nothing
    const auto [begin, end] = Span(region, chip->size());
    // The upper bound is clamped so that a region past the chip's end checks only the bytes the
    // chip has.
    for (std::size_t i = begin; i < std::min(end, chip->size()); ++i)
        if ((*chip)[i] != blank)
            return Broken{promise, Named(area, region) + " " + At(i, (*chip)[i], blank)};
    return std::nullopt;
}

} // namespace campaign
