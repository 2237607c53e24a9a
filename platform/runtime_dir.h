// The per-user runtime folder where processes of one user meet (private to the
// platform library and to the libraries of this system that share state per user).
#pragma once

#include "platform/export.h"

#include <optional>
#include <string>

namespace platform::detail {

// `$XDG_RUNTIME_DIR/quillon`, else `$XDG_CACHE_HOME/quillon/run` (`~/.cache` when
// XDG_CACHE_HOME is unset), made with mode 0700 on
// first use. Nothing when it cannot be made or is not a real folder of this user
// that nobody else can enter (said once on standard error).
PLATFORM_API std::optional<std::string> RuntimeDir();

} // namespace platform::detail
