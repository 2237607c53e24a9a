#pragma once
// Little-endian reads and writes of the byte layouts that go to files and to the writer.
// Every layout in this system is little-endian whatever the host is, so these are spelled
// out byte by byte rather than taken from the host's memory order.
#include <cstddef>
#include <cstdint>

namespace quillon {

inline constexpr std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline constexpr std::uint32_t Le24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}
inline constexpr std::uint32_t Le32(const std::uint8_t* p) {
    return Le24(p) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// A 16-bit field whose low and high bytes lie `gap` bytes apart: a value kept in the
// low bytes of two words of a record that gives each byte a word of its own.
inline constexpr std::uint16_t Le16Apart(const std::uint8_t* p, std::size_t gap) {
    return static_cast<std::uint16_t>(p[0] | (p[gap] << 8));
}
inline constexpr void PutLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline constexpr void PutLe24(std::uint8_t* p, std::uint32_t v) {
    PutLe16(p, v);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}
inline constexpr void PutLe32(std::uint8_t* p, std::uint32_t v) {
    PutLe24(p, v);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// A field of any width, as the description tables hold them: only the low four bytes
// carry a value; any bytes above them read as nothing and are written as zero.
inline constexpr std::uint32_t LeN(const std::uint8_t* p, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width && i < 4; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}
inline constexpr void PutLeN(std::uint8_t* p, std::size_t width, std::uint32_t v) {
    for (std::size_t i = 0; i < width; ++i)
        p[i] = i < 4 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0;
}

} // namespace quillon
