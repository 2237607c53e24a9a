/*
 * Packs an RFID IC's ID fields and its family checksum into the ID data block and reads them back.
 * IdFields gathers the fields the IC configures in the fixed order of kIdFields, each cut to its
 * width. OptionToData hands those values and widths to CalCheckSum, adds the checksum as one more
 * field, lays all bits out most significant first, exchanges each byte's nibbles and appends the
 * Modal byte. DataToOption walks the same order back, undoing the exchange byte by byte, and never
 * reads the checksum bits.
 */
#include "tessaro/settings/RfidIdBlock.h"

#include "platform/nocase.h"
#include "tessaro/core/CRC16.h"

#include <array>

namespace rfid {

namespace {

// The order here is the order of the fields in the bit string; a name the IC does not configure is
// skipped, so the later fields move forward.
inline constexpr std::array<std::string_view, 4> kIdFields = {"AgentID", "CustomerID", "CategoryID",
                                                              "ProductID"};

BYTE SwapNibbles(BYTE b) {
    // Example: 0x3A becomes 0xA3, and a second call gives 0x3A back, which lets DataToOption undo
    // the encoding with the same function.
    return static_cast<BYTE>((b << 4) | (b >> 4));
}

// Fields of the bit string, first to last.
struct Field {
    std::uint64_t value = 0;
    unsigned bits = 0;
    _RFID_OPT* opt = nullptr;
};

std::vector<Field> IdFields(const _RFID_IC_INFO& ic) {
    std::vector<Field> fields;
    for (const std::string_view name : kIdFields)
        if (_RFID_OPT* opt = ic.mOptMap.Find(name))
            fields.push_back({opt->dw64UserValue & MakeMask(opt->wSubOptNum), opt->wSubOptNum, opt});
    return fields;
}

} // namespace

std::uint64_t MakeMask(unsigned n) {
    // Shifting a 64-bit one by 64 is undefined in C++, so widths of 64 and above return all ones
    // directly; n of 0 gives 0.
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

WORD CalCRC16(std::uint64_t value, unsigned bits, WORD crc) {
    return CRC16Bits(value, bits, crc);
}

DWORD Cal5H1Chksum(std::span<const std::uint64_t> values) {
    if (values.size() != 4)
        return 0xFFFFFFFF;
    WORD crc = 0;
    crc = CalCRC16(values[0], 8, crc);
    crc = CalCRC16(values[1], 8, crc);
    crc = CalCRC16(values[2], 8, crc);
    // The first three fields always enter as 8 bits and the fourth as 56, whatever widths the
    // options have.
    crc = CalCRC16(values[3], 56, crc);
    return crc;
}

DWORD Cal5H2Chksum(std::span<const std::uint64_t> values) {
    if (values.size() != 2)
        return 0xFFFFFFFF;
    const std::uint64_t a = values[0];
    const std::uint64_t b = values[1];
    // Example: a=0x123, b=0x45678 gives 0x34 + 0x12 + 0x56 + 0x78 = 0x114, returned as 0x14.
    const std::uint64_t sum =
        (((a & 0xF) << 4) | ((b >> 16) & 0xF)) + ((a >> 4) & 0xFF) + ((b >> 8) & 0xFF) + (b & 0xFF);
    return static_cast<DWORD>(sum & 0xFF);
}

DWORD Cal5H7Chksum(std::span<const std::uint64_t> values, std::span<const unsigned> widths) {
    if (values.size() != 2 || widths.size() != 2)
        return 0xFFFFFFFF;
    // Unlike 5H1, each field enters with its own configured width, chained from a start of 0.
    WORD crc = CalCRC16(values[0], widths[0], 0);
    return CalCRC16(values[1], widths[1], crc);
}

DWORD CalCheckSum(std::string_view icName, std::span<const std::uint64_t> values,
                  std::span<const unsigned> widths) {
    if (platform::EqualNoCase(icName, "QZ5H1"))
        return Cal5H1Chksum(values);
    if (platform::EqualNoCase(icName, "QZ5H2"))
        return Cal5H2Chksum(values);
    if (platform::EqualNoCase(icName, "QZ5H7"))
        return Cal5H7Chksum(values, widths);
    return 0;
}

std::vector<BYTE> OptionToData(const _RFID_IC_INFO& ic) {
    std::vector<Field> fields = IdFields(ic);
    std::vector<std::uint64_t> values;
    std::vector<unsigned> widths;
    for (const Field& f : fields) {
        values.push_back(f.value);
        widths.push_back(f.bits);
    }
    const DWORD chk = CalCheckSum(ic.strBodyName, values, widths);
    // This field has no option, so IdFields in DataToOption never reads it back.
    fields.push_back({chk & MakeMask(ic.wChkSum), ic.wChkSum, nullptr});

    // One continuous bit string, most significant bit first: the same bytes the
    // 64-bit groups give, the last group cut to the bytes that hold its bits.
    std::vector<BYTE> block((PackedBits(ic) + 7) / 8, 0);
    std::size_t pos = 0;
    // pos counts bits over the whole block: bit pos goes to byte pos/8 under mask 0x80>>(pos%8);
    // e.g. pos 10 sets 0x20 of byte 1.
    for (const Field& f : fields)
        for (unsigned i = f.bits; i-- > 0; ++pos)
            if ((f.value >> i) & 1u)
                block[pos / 8] |= static_cast<BYTE>(0x80u >> (pos % 8));
    // The exchange comes after all bits are placed, so a field that crosses a byte boundary is
    // split before its bytes are swapped.
    for (BYTE& b : block)
        b = SwapNibbles(b);
    // The Modal byte is neither packed nor swapped, and it is added only when the IC has that
    // option.
    if (const _RFID_OPT* modal = ic.mOptMap.Find(kModal))
        block.push_back(static_cast<BYTE>(modal->dw64UserValue & 0xFF));
    return block;
}

bool DataToOption(_RFID_IC_INFO& ic, std::span<const BYTE> block) {
    const std::size_t packedBytes = (PackedBits(ic) + 7) / 8;
    // The size check comes before any write, so a short block leaves every value as it was.
    if (block.size() < BlockBytes(ic))
        return false;
    std::size_t pos = 0;
    for (const Field& f : IdFields(ic)) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < f.bits; ++i, ++pos)
            value = (value << 1) | ((SwapNibbles(block[pos / 8]) >> (7 - pos % 8)) & 1u);
        f.opt->dw64UserValue = value;
    }
    // The Modal byte follows the packed bytes, where the encoder put it.
    if (_RFID_OPT* modal = ic.mOptMap.Find(kModal))
        modal->dw64UserValue = block[packedBytes];
    return true;
}

} // namespace rfid
