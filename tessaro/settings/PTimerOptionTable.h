// The programmable timer's options: its 20 rows built into the program (the
// driver files do not describe them) and the length of its option data.
#pragma once

#include "tessaro/settings/OptionTableModel.h"

namespace ptimer {

// The P-Timer chip; its whole configuration is the option data.
inline constexpr char kPTimerIcName[] = "QZ38T6";
inline constexpr DWORD kOptionRows = 20;
inline constexpr DWORD kOptionDataLen = 16;

// Builds the table into `table` (made ready for the 20 rows first). Always 1.
int LoadOptionConfig(OptionTableModel& table);

} // namespace ptimer
