// The user-specified-data block's pieces: the header and records as bytes, and the
// per-socket forms of the gang writer.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/Operation.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace smart {

std::array<BYTE, 16> HeaderBytes(const _SPECIAL_DATA& sp);
std::array<BYTE, 16> RecordBytes(const _SP_RECORD& record);
_SP_RECORD RecordFrom(std::span<const BYTE, 16> bytes);

// The record as socket s of the gang writer receives it, its sum recomputed.
_SP_RECORD ParseExpr(std::size_t s, const _SP_RECORD& in);
// Copies values s, s + 4, s + 8, ... (width bytes each) into out until it is full.
std::size_t GetGroupData(std::span<const BYTE> values, std::size_t s, std::size_t width, std::span<BYTE> out);

} // namespace smart
