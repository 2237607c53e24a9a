// Trim records built from the trim table against the caller's option words, and
// the RC trim sections, which this converter does not read yet.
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
    if (!out || !outLen)
        return 0;
    *out = nullptr;
    *outLen = 0;
    std::vector<std::uint8_t> records;
    if (!m_storeValid || !lathom::GetTrimData(m_area, optionWords, byteCount, records))
        return 0;
    if (records.empty())
        return 1;
    auto block = std::make_unique<BYTE[]>(records.size());
    std::memcpy(block.get(), records.data(), records.size());
    *out = block.release();
    *outLen = static_cast<ULONG>(records.size());
    return 1;
}

int CLathomApp::NeedtoTrim(int trimKind, const WORD* optionWords, ULONG byteCount, int* needed) const {
    return needed && lathom::NeedtoTrim(m_area, trimKind, optionWords, byteCount, *needed) ? 1 : 0;
}

int CLathomApp::ParseTrimSections(const std::string& icName, const std::filesystem::path& ini,
                                  std::uint32_t /*optionAddr*/, std::uint32_t /*optionSize*/, unsigned chip) {
    // RC trimming is not read by this converter yet. A description that asks for it
    // is refused rather than converted without its calibration data.
    for (std::string_view section : {chip == 0 ? "Trim_RC" : "Trim_RC2", "Trim_Temperature", "Trim_MIRC"})
        if (!Trim(ReadDriverValue(section, icName, ini)).empty())
            return kBadTrimRc;
    return kOk;
}

} // namespace lathom
