#include "tessaro/settings/RfidConfig.h"

#include "cfgcodec/DecodedIni.h"
#include "common/DriverText.h"
#include "common/HexDigit.h"
#include "platform/nocase.h"
#include "platform/profile.h"
#include "tessaro/resources/StringIds.h"

#include <algorithm>
#include <system_error>

namespace {

// Each configuration value was read through a buffer of 4000 characters.
constexpr std::size_t kValueChars = 4000;

// A name outside `kOptionKeys` gets index 5, the key count, so unknown options sort after every
// known one.
std::size_t KeyIndex(std::string_view name) {
    const auto it = std::find(rfid::kOptionKeys.begin(), rfid::kOptionKeys.end(), name);
    return static_cast<std::size_t>(it - rfid::kOptionKeys.begin());
}

// The leading hexadecimal number of `text` (an optional "0x"), as the ID code file
// gives it; false when it does not fit 64 bits. No digits read as 0.
bool ParseHex64(std::string_view text, std::uint64_t& value) {
    std::string t = drivertext::Trim(text);
    std::string_view s = t;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    value = 0;
    for (const char c : s) {
        const int d = quillon::HexDigitValue(c);
        if (d == quillon::kNotADigit)
            break;
        // Checked before the shift: a value already using its top nibble would lose bits. For
        // example, "1" followed by sixteen zeros fails on the seventeenth digit, while any run of
        // leading zeros never does.
        if (value >> 60)
            return false;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    return true;
}

bool FitsBits(std::uint64_t value, unsigned bits) {
    // A width of 64 or more takes every value and avoids a shift by 64 bits. For example, 0x1FF in
    // 8 bits gives 0x1FF >> 8 = 1, which does not fit.
    return bits >= 64 || (value >> bits) == 0;
}

} // namespace

bool _RFID_OPT::IsModal() const {
    return strOptName == rfid::kModal;
}

unsigned _RFID_OPT::ValueBits() const {
    return IsModal() ? 8u : wSubOptNum;
}

void RfidOptMap::Insert(std::unique_ptr<_RFID_OPT> opt) {
    const std::size_t key = KeyIndex(opt->strOptName);
    // A replacement keeps the old option's place in the order.
    for (auto& item : m_items)
        if (item->strOptName == opt->strOptName) {
            item = std::move(opt);
            return;
        }
    // The new option goes before the first one with a later key, so equal keys keep their arrival
    // order.
    const auto pos = std::find_if(m_items.begin(), m_items.end(),
                                  [&](const auto& item) { return KeyIndex(item->strOptName) > key; });
    m_items.insert(pos, std::move(opt));
}

_RFID_OPT* RfidOptMap::Find(std::string_view name) const {
    for (const auto& item : m_items)
        if (item->strOptName == name)
            return item.get();
    return nullptr;
}

std::unique_ptr<_RFID_IC_INFO> _RFID_IC_INFO::Clone() const {
    auto copy = std::make_unique<_RFID_IC_INFO>();
    copy->strBodyName = strBodyName;
    copy->wChkSum = wChkSum;
    for (const auto& opt : mOptMap)
        copy->mOptMap.Insert(std::make_unique<_RFID_OPT>(*opt));
    return copy;
}

namespace rfid {

std::size_t PackedBits(const _RFID_IC_INFO& ic) {
    // The Modal option is left out because it travels as its own byte, and fixed options count
    // alongside open ones. For example, a 16-bit checksum plus fields of 8, 16, 8 and 24 bits
    // gives 72 + 16 = 88 bits, which is 11 bytes, and 12 bytes with Modal.
    std::size_t bits = ic.wChkSum;
    for (const auto& opt : ic.mOptMap)
        if (!opt->IsModal())
            bits += opt->wSubOptNum;
    return bits;
}

std::size_t BlockBytes(const _RFID_IC_INFO& ic) {
    return (PackedBits(ic) + 7) / 8 + (ic.mOptMap.Find(kModal) ? 1 : 0);
}

void ClearSingleBodyOptionValue(_RFID_IC_INFO& ic) {
    for (const auto& opt : ic.mOptMap)
        if (opt->bOpen)
            opt->dw64UserValue = 0;
}

int ParseOptInCFG(std::string_view name, std::string_view line, RfidOptMap& opts) {
    std::string rest = drivertext::Trim(line);
    // An empty line leaves the option out of the IC and is not an error.
    if (rest.empty())
        return 1;
    auto opt = std::make_unique<_RFID_OPT>();
    opt->strOptName = std::string(name);
    // Tokens come in this order: open flag, kind, number, text, then a mask and name pair for each
    // choice.
    opt->bOpen = drivertext::String2Data(drivertext::GetToken(rest, ",")) != 0;
    const std::string kind = drivertext::ToUpper(drivertext::GetToken(rest, ","));
    // The kind is found anywhere in the upper-cased token.
    if (kind.find("OPT_SEL") != std::string::npos)
        opt->byValueMode = OPT_SEL;
    else if (kind.find("TYPE_IN") != std::string::npos)
        opt->byValueMode = TYPE_IN;
    else
        return 0;
    // A width of 0 or above 64 bits would make the field's shifts undefined, and a
    // choice count is an allocation size: both are refused, not trusted.
    const std::uint32_t number = drivertext::String2Data(drivertext::GetToken(rest, ","));
    if (opt->byValueMode == TYPE_IN ? (number == 0 || number > kMaxFieldBits) : number > kMaxChoices)
        return 0;
    opt->wSubOptNum = static_cast<WORD>(number);
    opt->strOptText = drivertext::GetToken(rest, ",");
    if (opt->byValueMode == OPT_SEL) {
        opt->pstSubOpt.resize(number);
        for (auto& choice : opt->pstSubOpt) {
            choice.dwMask = drivertext::String2Data(drivertext::GetToken(rest, ","));
            choice.strSubOptName = drivertext::GetToken(rest, ",");
        }
    }
    opts.Insert(std::move(opt));
    return 1;
}

int ParseRfidCFG(const std::filesystem::path& decoded, const KnowsIC& knows, RfidMap& map) {
    auto info = std::make_unique<_RFID_IC_INFO>();
    info->strBodyName = drivertext::ReadDriverValue("BODY", "Name", decoded, kValueChars);
    // An empty `knows` refuses every IC.
    int ok = !info->strBodyName.empty() && knows && knows(info->strBodyName);
    // Every key is parsed even after a failure; the result is only 0 or 1.
    for (const std::string_view key : kOptionKeys)
        if (!ParseOptInCFG(key, drivertext::ReadDriverValue("OPTION", key, decoded, kValueChars),
                           info->mOptMap))
            ok = 0;
    const std::uint32_t chk =
        drivertext::String2Data(drivertext::ReadDriverValue("CODECHK", "CHKSUM", decoded, kValueChars));
    if (chk > kMaxChecksumBits)
        ok = 0;
    // The width is clamped so `BlockBytes` stays defined; a width that is too large has already
    // failed.
    info->wChkSum = static_cast<WORD>(std::min<std::uint32_t>(chk, kMaxChecksumBits));
    // The block is sent from a buffer of 100 bytes: a layout that cannot fit is refused here.
    if (BlockBytes(*info) > kMaxBlockBytes)
        ok = 0;
    if (!ok)
        return 0;
    // When the name is already present, the earlier file's entry stays and this one is dropped,
    // still with a result of 1.
    map.try_emplace(info->strBodyName, std::move(info));
    return 1;
}

LoadResult ParseIDCodeFile(const std::filesystem::path& idcFile, RfidMap& map) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(idcFile, ec))
        return {0, IDS_NO_IDC};
    cfgcodec::DecodedIni ini(idcFile, {}, kTempPrefix);
    if (!ini.Ok())
        return {0, IDS_BAD_IDC};
    const LoadResult failed{0, IDS_BAD_IDC};
    for (auto& [name, ic] : map)
        for (const auto& opt : ic->mOptMap) {
            const std::string text =
                drivertext::ReadDriverValue(name, opt->strOptName, ini.Path(), kValueChars);
            // An open option must have no value in the file, and a fixed one must have one. An
            // open option's empty text then parses as 0.
            if (opt->bOpen ? !text.empty() : text.empty())
                return failed;
            std::uint64_t value = 0;
            // Fixed values are read whole (options reach 64 bits) and must fit their field.
            if (!ParseHex64(text, value) || !FitsBits(value, opt->ValueBits()))
                return failed;
            // For a listed option, `ValueBits` is its choice count.
            opt->dw64UserValue = value;
        }
    return {1, 0};
}

LoadResult LoadRfidCFG(const std::filesystem::path& programFolder, const KnowsIC& knows, RfidMap& map) {
    const std::filesystem::path folder = programFolder / kFolderName;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be read leaves `files` empty. An error during the listing stops it with
    // the files found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (platform::EqualNoCase(ext, ".CFG") && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    if (files.empty())
        return {0, IDS_NO_RFID_CFG};
    // Name order: which of two files naming one IC wins must not depend on the file system.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        cfgcodec::DecodedIni ini(file, {}, kTempPrefix);
        const int ok = ini.Ok() && ParseRfidCFG(ini.Path(), knows, map);
        // The ICs parsed before the failing file stay in `map`.
        if (!ok)
            return {0, IDS_BAD_RFID_CFG};
    }
    return ParseIDCodeFile(folder / kIdCodeFileName, map);
}

} // namespace rfid
