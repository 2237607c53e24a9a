// Trim records built from the trim table against the caller's option words.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

#include <array>
#include <cstring>
#include <memory>

namespace lathom {

using namespace layout;

int CLathomApp::GetTrimData(const WORD* optionWords, ULONG byteCount, BYTE** out, ULONG* outLen) const {
    if (!out || !outLen)
        return 0;
    *out = nullptr;
    *outLen = 0;
    if (!m_storeValid)
        return 0;
    const std::uint32_t base = m_area.GetSetting(kSetOptionChipAddr, 0);
    std::array<std::uint8_t, kTrimBufferSize> buf{};
    std::size_t pos = 0;
    auto put = [&](std::uint32_t v, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            buf[pos++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    for (const TrimEntry& e : m_area.Trims()) {
        if (2u * e.wordIndex >= byteCount || !optionWords)
            return 0;
        if ((optionWords[e.wordIndex] & e.mask) != e.value)
            continue;
        const std::size_t start = pos;
        if (start + 2 >= kTrimBufferSize)
            return 0;
        buf[pos++] = e.kind;
        ++pos; // length, below
        int addresses = 0;
        for (const std::string& t : SplitComma(e.addresses)) {
            if (pos + 3 >= kTrimBufferSize)
                return 0;
            put(String2Data(t) + base, 3);
            ++addresses;
        }
        if (addresses != 4)
            return 0;
        for (std::string pair : SplitComma(e.pairs)) {
            // A pair is "address.value"; one without the point is malformed.
            if (pair.find('.') == std::string::npos || pos >= kTrimBufferSize - 5)
                return 0;
            const std::uint32_t address = String2Data(GetToken(pair, "."));
            put(address + base, 3);
            put(String2Data(pair), 2);
        }
        for (const std::string& t : SplitComma(e.bytes)) {
            if (pos + 1 >= kTrimBufferSize)
                return 0;
            put(String2Data(t), 1);
        }
        const std::size_t length = pos - start + 2;
        // The writer walks the chain by the one-byte length: a longer record would
        // send it astray.
        if (length > 255 || start + length - 1 >= kTrimBufferSize)
            return 0;
        buf[start + 1] = static_cast<std::uint8_t>(length);
        std::uint32_t sum = 0;
        for (std::size_t i = start; i < start + length - 2; ++i)
            sum += buf[i];
        buf[start + length - 2] = static_cast<std::uint8_t>(sum);
        buf[start + length - 1] = static_cast<std::uint8_t>(sum >> 8);
        pos = start + length;
    }
    if (pos == 0)
        return 1;
    auto block = std::make_unique<BYTE[]>(pos);
    std::memcpy(block.get(), buf.data(), pos);
    *out = block.release();
    *outLen = static_cast<ULONG>(pos);
    return 1;
}

int CLathomApp::NeedtoTrim(int trimKind, const WORD* optionWords, ULONG byteCount, int* needed) const {
    if (!needed)
        return 0;
    *needed = 0;
    for (const TrimEntry& e : m_area.Trims()) {
        if (e.kind != static_cast<std::uint8_t>(trimKind))
            continue;
        if (2u * e.wordIndex >= byteCount || !optionWords)
            return 0;
        *needed = (optionWords[e.wordIndex] & e.mask) == e.value ? 1 : 0;
        return 1;
    }
    return 1;
}

} // namespace lathom
