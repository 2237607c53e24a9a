/*
 * Builds the 128-byte segment map from LCD RAM. Start copies the raw bytes in, then ConvertType9
 * or ConvertType12 picks each COM line's bit for each segment and writes it through SetSegment,
 * overwriting only the bytes the rows cover. Both converters depend only on the header and the
 * bytes read. Any RAM index past those bytes counts as an unlit segment.
 */
#include "caddis/lcd/LcdConvert.h"

#include <algorithm>

namespace caddis::lcd {

namespace {

// At most 128 RAM bytes are copied; a shorter read leaves the rest of the map zero.
Map Start(std::span<const BYTE> ram) {
    Map map{};
    std::copy_n(ram.begin(), std::min(ram.size(), kMapSize), map.begin());
    return map;
}

// Segment s of row r is bit s % 8 of byte r * 8 + s / 8, so segment 13 of row 2 is bit 5 of byte
// 17.
void SetSegment(Map& map, std::size_t row, int segment, bool on) {
    BYTE& b = map[row * kRowSize + static_cast<std::size_t>(segment / 8)];
    const BYTE bit = static_cast<BYTE>(1 << (segment % 8));
    b = on ? static_cast<BYTE>(b | bit) : static_cast<BYTE>(b & ~bit);
}

} // namespace

Map ConvertType9(std::span<const BYTE, kHeaderSize> header, std::span<const BYTE> ram) {
    Map map = Start(ram);
    const int mode = Mode(header);
    const bool oneByte = mode == 2 || mode == 3;
    // A row has room for 64 segments, and only the bytes read may be looked at.
    const int segments = std::min(SegmentCount(header), kMaxSegments);
    // In two-byte modes the COM 8-15 block starts after the full SegmentCount bytes, not after the
    // clamped count. With 40 segments, COM 10 of segment 5 is bit 2 of byte (10 / 8) * 40 + 5 =
    // 45.
    auto bit = [&](int segment, int com) {
        const std::size_t at = oneByte ? static_cast<std::size_t>(segment)
                                       : static_cast<std::size_t>((com / 8) * SegmentCount(header) + segment);
        return at < ram.size() && ((ram[at] >> (com % 8)) & 1) != 0;
    };
    // Two-byte mode with 16 COM lines fills 16 rows. With 8 COM lines it fills 8 rows starting at
    // COM 8, so row r holds COM 8 + r. Otherwise it fills 8 rows starting at COM 0.
    int firstCom = 0, rows = 8;
    if (!oneByte && ComCount(header) == 16)
        rows = 16;
    else if (!oneByte && ComCount(header) == 8)
        firstCom = 8;
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < segments; ++s)
            SetSegment(map, static_cast<std::size_t>(r), s, bit(s, firstCom + r));
    return map;
}

Map ConvertType12(std::span<const BYTE, kHeaderSize> header, std::span<const BYTE> ram) {
    Map map = Start(ram);
    const bool mode5 = Mode(header) == 5;
    const int segments = mode5 ? 16 : 11;
    const int bytesPerSegment = mode5 ? 3 : 2;
    // Capped by the header's count, by the mode's COM bits and by the 16 rows of the map, so mode
    // 5 with 20 COM lines still fills only 16 rows.
    const int coms = std::min({ComCount(header), mode5 ? 20 : 16, static_cast<int>(kMapSize / kRowSize)});
    for (int r = 0; r < coms; ++r)
        for (int s = 0; s < segments; ++s) {
            // Example in mode 5: segment 3, COM 10 is bit 10 % 8 = 2 of byte 3 * 3 + 10 / 8 = 10.
            const auto at = static_cast<std::size_t>(s * bytesPerSegment + r / 8);
            SetSegment(map, static_cast<std::size_t>(r), s,
                       at < ram.size() && ((ram[at] >> (r % 8)) & 1) != 0);
        }
    return map;
}

} // namespace caddis::lcd
