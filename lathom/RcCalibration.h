// The arithmetic of the RC calibration data that CLathomApp computes from the
// option words once the programming file is loaded (BuildRCData, BuildLIRCData,
// BuildMIRCData): reference counts and tolerances, in 64-bit steps.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

namespace lathom {

// A reference count and the timer the writer counts it in.
struct RcCount {
    std::uint64_t count = 0;
    std::uint16_t timer = 0;
};

// Reference count of an oscillator of frequency x measured against reference f, for
// the writer type; t is the description's timer value. The fast writers (those that
// count against the reference clock) count in a fixed window and need no timer;
// `timed` is false for an oscillator whose count goes out without a timer. Returns
// 1, 19 for a reference of 0 Hz, or 18 when the description's values need a timer or
// count the writer cannot hold.
int ComputeReferenceCount(ULONG writerType, std::uint32_t x, std::uint32_t t, std::uint32_t f, RcCount& out,
                          bool timed = true);

// ceil(tolerance * count / divisor); false when the product passes 64 bits.
bool ScaleTolerance(std::uint32_t tolerance, std::uint64_t count, std::uint32_t divisor, std::uint64_t& out);

} // namespace lathom
