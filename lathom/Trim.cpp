// Trim records built from the trim table against the caller's option words.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"
#include "lathom/TrimRecords.h"

#include <array>
#include <cstring>
#include <memory>

namespace lathom {

using namespace layout;

int CLathomApp::GetTrimData(const WORD* optionWords, ULONG byteCount, BYTE** out, ULONG* outLen) const {
    // Both outputs are cleared before any work, so on a return of 0 the caller sees a null block
    // and length 0. An empty record list still returns 1 with a null block.
    if (!out || !outLen)
        return 0;
    *out = nullptr;
    *outLen = 0;
    std::vector<std::uint8_t> records;
    if (!m_storeValid || !lathom::GetTrimData(m_area, optionWords, byteCount, records))
        return 0;
    if (records.empty())
        return 1;
    // The block comes from new[] and is released to the caller, who then owns it and must free it
    // with delete[].
    auto block = std::make_unique<BYTE[]>(records.size());
    std::memcpy(block.get(), records.data(), records.size());
    *out = block.release();
    *outLen = static_cast<ULONG>(records.size());
    return 1;
}

int CLathomApp::NeedtoTrim(int trimKind, const WORD* optionWords, ULONG byteCount, int* needed) const {
    // Returns 1 only when needed is non-null and the lookup succeeds; needed then holds 0 or 1.
    return needed && lathom::NeedtoTrim(m_area, trimKind, optionWords, byteCount, *needed) ? 1 : 0;
}

} // namespace lathom
