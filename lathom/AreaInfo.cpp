/*
 * Holds, for a first chip and an optional second one, tables of DDF fields, RC fields, numeric
 * settings and text slots, along with one package table that has its own header and checksum, and
 * turns them into the byte areas built by BuildAreaData. ResetAreas creates chip 0 and
 * InitOtherChip creates chip 1. Each per-chip accessor checks what Chip() returns and fails, or
 * returns zero or empty, when it is null. DDF fields keep a current length within a fixed maximum,
 * RC fields sit at fixed offsets in one byte block per chip, and package fields are found by names
 * numbered per package. BuildAreaData copies checksum fields as they are stored, so they match the
 * data only after UpdateCheckSums has run since the last change.
 */
#include "lathom/AreaInfo.h"

#include "common/ByteOrder.h"

#include "lathom/Errors.h"
#include "lathom/TextUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lathom {

using namespace layout;

using quillon::LeN;
using quillon::PutLe16;
using quillon::PutLeN;

namespace {

// Codes 0 to 25 and 32 to 44 exist. Codes 26 to 31, and any code above 44, are refused by
// SetSetting and answered with kNoSuchSetting by GetSetting.
bool SettingExists(unsigned code) {
    return code <= 25 || (code >= 32 && code <= 44);
}

// Produces "name(len):" followed by each byte in hex and a space, with " @ " before every eighth
// byte after the first. For example, bytes 0 to 9 give "N(10):0 1 2 3 4 5 6 7  @ 8 9 " and then a
// newline.
void AppendFieldDump(std::string& text, std::string_view name, const std::uint8_t* data, std::size_t len) {
    char buf[16];
    text += std::string(name) + "(" + std::to_string(len) + "):";
    for (std::size_t i = 0; i < len; ++i) {
        if (i > 0 && i % 8 == 0)
            text += " @ ";
        std::snprintf(buf, sizeof buf, "%X ", data[i]);
        text += buf;
    }
    text += "\n";
}

} // namespace

// Every DDF field starts zeroed at its maximum length. A fixed field therefore has its full width
// from the start, and a variable one stays at full length until SetDdfData shortens it.
CAreaInfo::ChipTables::ChipTables() {
    for (std::size_t i = 0; i < kDdfFieldCount; ++i) {
        ddf[i].curLen = kDdfFields[i].maxLen;
        ddf[i].data.assign(kDdfFields[i].maxLen, 0);
    }
}

// Afterwards only a fresh chip 0 remains: any second chip is dropped, the package table and header
// are cleared, and the trims are emptied.
void CAreaInfo::ResetAreas() {
    m_chips[0].emplace();
    m_chips[1].reset();
    InitAsicHeader();
    m_trims.clear();
}

// Emplacing replaces any existing second chip with fresh, zeroed tables.
void CAreaInfo::InitOtherChip() {
    m_chips[1].emplace();
}

// ---------------------------------------------------------------------------------
// DDF fields

std::optional<std::size_t> CAreaInfo::DdfIndex(std::string_view name) {
    // The lookup is a case-insensitive linear search and returns the first matching field.
    for (std::size_t i = 0; i < kDdfFieldCount; ++i)
        if (EqualsNoCase(kDdfFields[i].name, name))
            return i;
    return std::nullopt;
}

bool CAreaInfo::SetDdfData(std::string_view name, const void* src, int len, unsigned chip) {
    const auto index = DdfIndex(name);
    return index && SetDdfData(*index, src, len, chip);
}

bool CAreaInfo::SetDdfData(std::size_t index, const void* src, int len, unsigned chip) {
    ChipTables* t = Chip(chip);
    // A len of -1 means "keep the current length". Anything below -1 is refused, and a len above
    // the field's maximum is clipped to it.
    if (!t || index >= kDdfFieldCount || len < -1)
        return false;
    DdfEntry& e = t->ddf[index];
    const int maxLen = static_cast<int>(e.data.size());
    if (len > maxLen)
        len = maxLen;
    if (len == -1)
        len = static_cast<int>(e.curLen);
    // A variable field takes len as its new current length. A fixed field keeps its length and
    // zeroes the bytes past len. For example, a fixed field of 4 bytes set with len 2 gets bytes 2
    // and 3 zeroed and bytes 0 and 1 copied. With a null src, the length change or zeroing still
    // happens.
    if (kDdfFields[index].variable)
        e.curLen = static_cast<std::uint32_t>(len);
    else
        std::fill(e.data.begin() + len, e.data.end(), 0);
    if (len > 0 && src)
        std::memcpy(e.data.data(), src, static_cast<std::size_t>(len));
    return true;
}

bool CAreaInfo::SetDdfValue(std::size_t index, std::uint32_t value, unsigned chip) {
    std::uint8_t bytes[4];
    // The value is written as four little-endian bytes. For a field narrower than four bytes the
    // copy is clipped, so only its low bytes are kept.
    PutLeN(bytes, 4, value);
    return SetDdfData(index, bytes, 4, chip);
}

bool CAreaInfo::GetDdfData(std::string_view name, void* dst, std::size_t len, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    const auto index = DdfIndex(name);
    if (!t || !index || !dst)
        return false;
    const DdfEntry& e = t->ddf[*index];
    // The destination is zeroed first, then at most the field's current length is copied. A buffer
    // longer than the field therefore ends in zeros.
    std::memset(dst, 0, len);
    std::memcpy(dst, e.data.data(), std::min<std::size_t>(len, e.curLen));
    return true;
}

std::uint32_t CAreaInfo::GetDdfValue(std::size_t index, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    if (!t || index >= kDdfFieldCount)
        return 0;
    // Reads the field's current-length bytes as a little-endian number.
    return LeN(t->ddf[index].data.data(), t->ddf[index].curLen);
}

std::uint32_t CAreaInfo::GetDdfOffset(std::string_view name, unsigned chip) const {
    const auto index = DdfIndex(name);
    return index ? GetDdfOffset(*index, chip) : 0;
}

std::uint32_t CAreaInfo::GetDdfOffset(std::size_t index, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    std::uint32_t off = 0;
    // The offset is the sum of the current lengths of all earlier fields, so shortening a variable
    // field moves every later offset. An index past the table gives the total length, and an
    // absent chip gives 0.
    for (std::size_t i = 0; t && i < index && i < kDdfFieldCount; ++i)
        off += t->ddf[i].curLen;
    return off;
}

std::uint32_t CAreaInfo::GetDdfLength(std::size_t index, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    return t && index < kDdfFieldCount ? t->ddf[index].curLen : 0;
}

bool CAreaInfo::IsDdfParam(std::string_view name, unsigned chip) const {
    const auto index = DdfIndex(name);
    return HasChip(chip) && index && kDdfFields[*index].param;
}

bool CAreaInfo::CopyDdfField(std::string_view name, void* dst) const {
    const ChipTables* t = Chip(0);
    const auto index = DdfIndex(name);
    if (!t || !index || !dst)
        return false;
    const DdfEntry& e = t->ddf[*index];
    // Always reads chip 0 and copies up to the field's current length, capped at 1000 bytes. The
    // caller gives no buffer size.
    std::memcpy(dst, e.data.data(), std::min<std::size_t>(e.curLen, 1000));
    return true;
}

// ---------------------------------------------------------------------------------
// RC fields

std::optional<std::size_t> CAreaInfo::RcIndex(std::string_view name) {
    for (std::size_t i = 0; i < kRcFieldCount; ++i)
        if (EqualsNoCase(kRcFields[i].name, name))
            return i;
    return std::nullopt;
}

bool CAreaInfo::SetRcData(std::string_view name, const void* src, std::size_t len, unsigned chip) {
    ChipTables* t = Chip(chip);
    const auto index = RcIndex(name);
    if (!t || !index)
        return false;
    // Each RC field has a fixed offset and width within the chip's rc block. The field is zeroed,
    // then at most its width is copied from src.
    std::uint8_t* field = t->rc.data() + RcOffset(*index);
    const std::size_t width = kRcFields[*index].len;
    std::memset(field, 0, width);
    if (src)
        std::memcpy(field, src, std::min(len, width));
    return true;
}

bool CAreaInfo::SetRcValue(std::size_t index, std::uint32_t value, unsigned chip) {
    ChipTables* t = Chip(chip);
    if (!t || index >= kRcFieldCount)
        return false;
    // The value is written little-endian across the field's table width.
    PutLeN(t->rc.data() + RcOffset(index), kRcFields[index].len, value);
    return true;
}

bool CAreaInfo::GetRcData(std::string_view name, void* dst, std::size_t len, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    const auto index = RcIndex(name);
    if (!t || !index || !dst)
        return false;
    std::memset(dst, 0, len);
    std::memcpy(dst, t->rc.data() + RcOffset(*index), std::min<std::size_t>(len, kRcFields[*index].len));
    return true;
}

std::uint32_t CAreaInfo::GetRcValue(std::size_t index, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    if (!t || index >= kRcFieldCount)
        return 0;
    return LeN(t->rc.data() + RcOffset(index), kRcFields[index].len);
}

std::span<const std::uint8_t> CAreaInfo::RcBytes(unsigned chip) const {
    const ChipTables* t = Chip(chip);
    return t ? std::span<const std::uint8_t>(t->rc) : std::span<const std::uint8_t>();
}

bool CAreaInfo::IsRcParam(std::string_view name, unsigned chip) const {
    const auto index = RcIndex(name);
    return HasChip(chip) && index && kRcFields[*index].param;
}

// ---------------------------------------------------------------------------------
// Numeric settings and text slots

std::optional<unsigned> CAreaInfo::GetSettingCode(std::string_view name) {
    // Only these five names map to setting codes; any other name gets no code.
    static constexpr std::pair<std::string_view, unsigned> kNames[] = {{"HASRC", 4},
                                                                       {"HASRCDATA", 5},
                                                                       {"FIXEDOSCSELECTVALUE", 20},
                                                                       {"TRIMICSWITCH", 21},
                                                                       {"RCOUNTDIVIDER", 22}};
    for (const auto& [n, code] : kNames)
        if (EqualsNoCase(n, name))
            return code;
    return std::nullopt;
}

bool CAreaInfo::SetSetting(unsigned code, std::uint32_t value, unsigned chip) {
    ChipTables* t = Chip(chip);
    if (!t || !SettingExists(code))
        return false;
    // Codes 23 and 25 keep only the low byte of the value, so 0x1234 is stored as 0x34.
    t->settings[code] = (code == 23 || code == 25) ? (value & 0xFF) : value;
    return true;
}

std::uint32_t CAreaInfo::GetSetting(unsigned code, unsigned chip) const {
    // An unknown code gives kNoSuchSetting even when the chip is absent. A known code on an absent
    // chip gives 0.
    if (!SettingExists(code))
        return kNoSuchSetting;
    const ChipTables* t = Chip(chip);
    return t ? t->settings[code] : 0;
}

bool CAreaInfo::SetText(unsigned slot, std::string text, unsigned chip) {
    ChipTables* t = Chip(chip);
    // Slots 0 to 10 are accepted, except slot 8.
    if (!t || slot == 8 || slot > 10)
        return false;
    t->texts[slot] = std::move(text);
    return true;
}

std::string CAreaInfo::GetText(unsigned slot, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    if (!t || slot == 8 || slot > 10)
        return {};
    return t->texts[slot];
}

// ---------------------------------------------------------------------------------
// Package table

void CAreaInfo::InitAsicHeader() {
    m_packages.clear();
    m_header = {};
    // With no packages, only byte 0 of the header is set, to the empty area size.
    m_header.bytes[0] = static_cast<std::uint8_t>(PackAreaSize(0));
}

void CAreaInfo::InitPackages(std::size_t count) {
    // Replaces every package with a zeroed one. The header then holds the area size in two
    // little-endian bytes and the package count in its third byte.
    m_packages.assign(count, {});
    const std::size_t size = PackAreaSize(count);
    PutLe16(m_header.bytes.data(), static_cast<std::uint32_t>(size));
    m_header.bytes[2] = static_cast<std::uint8_t>(count);
}

std::uint16_t CAreaInfo::GetPackOffset(std::size_t packIndex) const {
    // An index past the table gives the offset of the first package. For example, index 2 of three
    // packages gives kPackHeaderSize + 2 * kPackageSize.
    return static_cast<std::uint16_t>(
        packIndex < m_packages.size() ? kPackHeaderSize + kPackageSize * packIndex : kPackHeaderSize);
}

std::uint8_t* CAreaInfo::AsicField(std::string_view prefix, std::string_view name, std::size_t& len) {
    const std::string full = std::string(prefix) + std::string(name);
    // Package fields are named "<n>_<field>", with n counted from 1, and are matched
    // case-insensitively against prefix plus name. Packages are searched before header fields. A
    // field's place is the sum of the widths of the fields before it in kPackFields.
    for (std::size_t p = 0; p < m_packages.size(); ++p) {
        std::size_t off = 0;
        for (const auto& f : kPackFields) {
            if (EqualsNoCase(std::to_string(p + 1) + "_" + std::string(f.name), full)) {
                len = f.len;
                return m_packages[p].data() + off;
            }
            off += f.len;
        }
    }
    std::size_t off = 0;
    for (const auto& f : kPackHeaderFields) {
        if (EqualsNoCase(f.name, full)) {
            len = f.len;
            // A header field whose offset falls at or past kPackHeaderSize is served from the
            // stored checksum rather than from the header bytes.
            return off < kPackHeaderSize ? m_header.bytes.data() + off : m_header.checkSum.data();
        }
        off += f.len;
    }
    return nullptr;
}

bool CAreaInfo::SetAsicData(std::string_view prefix, std::string_view name, const void* src,
                            std::size_t len) {
    std::size_t width = 0;
    std::uint8_t* field = AsicField(prefix, name, width);
    if (!field)
        return false;
    std::memset(field, 0, width);
    if (src)
        std::memcpy(field, src, std::min(len, width));
    return true;
}

std::optional<std::vector<std::uint8_t>> CAreaInfo::GetAsicData(std::string_view prefix,
                                                                std::string_view name) const {
    std::size_t width = 0;
    // AsicField hands out a writable pointer, so it is reached through const_cast here; the bytes
    // are only read.
    const std::uint8_t* field = const_cast<CAreaInfo*>(this)->AsicField(prefix, name, width);
    if (!field)
        return std::nullopt;
    return std::vector<std::uint8_t>(field, field + width);
}

void CAreaInfo::SetAsicFlagBits(std::size_t packIndex, std::uint8_t bits, bool set) {
    if (packIndex >= m_packages.size())
        return;
    // Each package's flag is its first byte. Setting ORs the bits in, and clearing masks them out.
    std::uint8_t& flag = m_packages[packIndex][0];
    flag = set ? static_cast<std::uint8_t>(flag | bits) : static_cast<std::uint8_t>(flag & ~bits);
}

std::uint8_t CAreaInfo::GetAsicFlag(std::size_t packIndex) const {
    return packIndex < m_packages.size() ? m_packages[packIndex][0] : 0;
}

void CAreaInfo::SetNewPinDef(std::size_t packIndex, const void* words, std::size_t len) {
    if (packIndex >= m_packages.size() || !words)
        return;
    // Copies at most 98 bytes. A shorter input leaves the remaining pin-definition bytes as they
    // were.
    std::memcpy(m_packages[packIndex].data() + kPackNewPinDefOffset, words, std::min<std::size_t>(len, 98));
}

std::array<std::uint8_t, 98> CAreaInfo::GetNewPinDef(std::size_t packIndex) const {
    std::array<std::uint8_t, 98> words{};
    // An index past the table gives all zeros.
    if (packIndex < m_packages.size())
        std::memcpy(words.data(), m_packages[packIndex].data() + kPackNewPinDefOffset, words.size());
    return words;
}

// ---------------------------------------------------------------------------------
// Whole areas

std::uint32_t CAreaInfo::GetAreaSize(int type, int selector, unsigned chip) const {
    const ChipTables* t = Chip(chip);
    // Type 1 gives the total current DDF length. Type 2 gives an RC span chosen by selector; for
    // example, selector 1 spans fields 31 to 38, and unlisted selectors give the whole chip block.
    // Type 3 gives the package area, and any other type gives 0.
    switch (type) {
    case 1: {
        std::uint32_t n = 0;
        for (std::size_t i = 0; t && i < kDdfFieldCount; ++i)
            n += t->ddf[i].curLen;
        return n;
    }
    case 2:
        if (!t)
            return 0;
        switch (selector) {
        case 1:
            return static_cast<std::uint32_t>(RcOffset(39) - RcOffset(31));
        case 2:
            return static_cast<std::uint32_t>(RcOffset(31));
        case 3:
            return static_cast<std::uint32_t>(RcOffset(82) - RcOffset(39));
        case 6:
            return static_cast<std::uint32_t>(kRcChipSize - RcOffset(82));
        default:
            return static_cast<std::uint32_t>(kRcChipSize);
        }
    case 3:
        return static_cast<std::uint32_t>(PackAreaSize(m_packages.size()));
    default:
        return 0;
    }
}

void CAreaInfo::UpdateCheckSums() {
    // Package area: the first four header fields and every package field.
    if (m_packages.empty()) {
        // With no packages, the header checksum is zero.
        m_header.checkSum = {0, 0};
    } else {
        std::uint32_t s = 0;
        for (auto b : m_header.bytes)
            s += b;
        for (const auto& p : m_packages)
            for (auto b : p)
                s += b;
        // Stores the 16-bit complement of the byte sum. For example, a sum of 0x1234 gives 0xEDCC,
        // since 0x1234 + 0xEDCC is 0x10000.
        const auto sum = static_cast<std::uint16_t>((0x10000u - (s & 0xFFFFu)) & 0xFFFFu);
        PutLe16(m_header.checkSum.data(), sum);
    }
    for (unsigned chip = 0; chip < 2; ++chip) {
        ChipTables* t = Chip(chip);
        if (!t)
            continue;
        std::uint32_t s = 0;
        // The DDF checksum covers every field before kDdfCheckSum, at their current lengths, and
        // lands in the first two bytes of that field.
        for (std::size_t i = 0; i < kDdfCheckSum; ++i)
            for (std::uint32_t k = 0; k < t->ddf[i].curLen; ++k)
                s += t->ddf[i].data[k];
        const auto sum = static_cast<std::uint16_t>((0x10000u - (s & 0xFFFFu)) & 0xFFFFu);
        PutLe16(t->ddf[kDdfCheckSum].data.data(), sum);

        // Each RC group runs from the field after the previous group's checksum up to its own
        // checksum field, and the group sum is written at that checksum's offset. Every group sum
        // is zero when the chip's HasRcData setting is clear.
        const bool hasRcData = t->settings[kSetHasRcData] != 0;
        std::size_t first = 0;
        for (std::size_t g = 0; g < kRcGroupCount; ++g) {
            const std::size_t csIndex = kRcGroupCheckSum[g];
            const std::size_t begin = RcOffset(first), end = RcOffset(csIndex);
            const std::uint16_t groupSum =
                hasRcData ? ComplementSum(std::span<const std::uint8_t>(t->rc.data() + begin, end - begin))
                          : 0;
            PutLe16(t->rc.data() + end, groupSum);
            first = csIndex + 1;
        }
    }
}

void CAreaInfo::AppendChipDdf(unsigned chip, std::vector<std::uint8_t>& out) const {
    const ChipTables* t = Chip(chip);
    // Appends only each field's current-length bytes, in table order. An absent chip adds nothing.
    for (std::size_t i = 0; t && i < kDdfFieldCount; ++i)
        out.insert(out.end(), t->ddf[i].data.begin(), t->ddf[i].data.begin() + t->ddf[i].curLen);
}

int CAreaInfo::BuildAreaData(AreaBuffers& out) const {
    // On kBufferNotEnough, out keeps whatever was appended before the limit was exceeded.
    out = {};
    AppendChipDdf(0, out.ddf);
    AppendChipDdf(1, out.ddf);
    if (out.ddf.size() > kDdfAreaLimit)
        return kBufferNotEnough;
    // The RC area exists only when chip 0's HasRcData setting is nonzero, and then it holds both
    // chips' blocks.
    if (GetSetting(kSetHasRcData, 0) != 0) {
        for (unsigned chip = 0; chip < 2; ++chip)
            if (const ChipTables* t = Chip(chip))
                out.rc.insert(out.rc.end(), t->rc.begin(), t->rc.end());
        if (out.rc.size() > kRcAreaLimit)
            return kBufferNotEnough;
    }
    const std::size_t asicSize = PackAreaSize(m_packages.size());
    out.asic.reserve(asicSize);
    const PackHeader& h = m_header;
    // The package area is laid out as the header bytes, then each package in order, and the
    // checksum last.
    out.asic.insert(out.asic.end(), h.bytes.begin(), h.bytes.end());
    for (const auto& p : m_packages)
        out.asic.insert(out.asic.end(), p.begin(), p.end());
    out.asic.insert(out.asic.end(), h.checkSum.begin(), h.checkSum.end());
    return kOk;
}

std::vector<std::string> CAreaInfo::DumpDdf() const {
    std::vector<std::string> pages;
    for (unsigned chip = 0; chip < 2; ++chip) {
        const ChipTables* t = Chip(chip);
        if (!t)
            continue;
        const std::string tag = chip == 0 ? "DDF" : "DDF2";
        std::string text = "==== " + tag + " ====\n\n";
        for (std::size_t i = 0; i < kDdfFieldCount; ++i) {
            AppendFieldDump(text, kDdfFields[i].name, t->ddf[i].data.data(), t->ddf[i].curLen);
            // A new page starts after fields 40 and 80, under a "continue" heading.
            if (i == 40 || i == 80) {
                pages.push_back(std::move(text));
                text = "==== " + tag + " (continue) ====\n\n";
            }
        }
        pages.push_back(std::move(text));
    }
    // RC pages are added only when chip 0's HasRcData setting is nonzero.
    if (GetSetting(kSetHasRcData, 0) != 0) {
        for (unsigned chip = 0; chip < 2; ++chip) {
            const ChipTables* t = Chip(chip);
            if (!t)
                continue;
            std::string text = chip == 0 ? "==== RC Data Area ====\n\n" : "==== RC Data Area 2 ====\n\n";
            for (std::size_t i = 0; i < kRcFieldCount; ++i)
                AppendFieldDump(text, kRcFields[i].name, t->rc.data() + RcOffset(i), kRcFields[i].len);
            pages.push_back(std::move(text));
        }
    }
    return pages;
}

} // namespace lathom
