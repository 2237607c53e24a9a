// The writer's display (LCD) data, data kind 33: the parts a download sends by
// sub-data type and the header part that names the data's version, as the host
// writes them and as a writer hands them back.
#pragma once

#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "platform/wintypes.h"
#include "writer/protocol/SecurityCode.h"

#include <array>
#include <span>

namespace writer::lcd {

inline constexpr BYTE kSubHeader = 1;
inline constexpr BYTE kSubCode = 2;
inline constexpr BYTE kSubOption = 3;
inline constexpr BYTE kSubSecurity = kLcdSubSecurity;

// Header: its own length (34), the 24-bit version, zeros, and the 16-bit two's
// complement of the byte sum of bytes 0..31.
inline constexpr std::size_t kHeaderSize = 34;
inline constexpr std::size_t kHeaderVersion = 2;
inline constexpr std::size_t kHeaderSummed = 32;

constexpr std::array<BYTE, kHeaderSize> HeaderBlock(DWORD version) {
    std::array<BYTE, kHeaderSize> b{};
    quillon::PutLe16(&b[0], static_cast<WORD>(kHeaderSize));
    quillon::PutLe24(&b[kHeaderVersion], version);
    const auto check = static_cast<WORD>(bytesum::Complement(std::span<const BYTE>(b.data(), kHeaderSummed)));
    quillon::PutLe16(&b[kHeaderSummed], check);
    return b;
}

} // namespace writer::lcd
