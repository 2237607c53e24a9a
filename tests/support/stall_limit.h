// The longest a window may leave a command or a ping waiting before a test calls
// it a stall. Under the address sanitizer every allocation and every call carries
// its bookkeeping, several times slower and not the window's doing, so the limit
// there is wider; the release build holds the window to the user's 100 ms.
#pragma once

namespace quillon_test {

#if defined(QUILLON_SANITIZED)
inline constexpr long long kStallLimitMs = 300;
#else
inline constexpr long long kStallLimitMs = 100;
#endif

} // namespace quillon_test
