// The DSP hex file the engineering switches import into the voice area: one 32-bit
// hexadecimal word a line, stored two words (8 bytes) at a time.
#pragma once

#include "platform/wintypes.h"

#include <istream>
#include <optional>
#include <span>
#include <vector>

namespace mainui::dsphex {

// The file's words in order; blank lines are skipped. Nothing when a line holds
// anything but one word of 1 to 8 hexadecimal digits (with or without "0x").
std::optional<std::vector<DWORD>> ReadWords(std::istream& in);

// Stores the words pair by pair into `rom` (each word big- or little-endian); false
// when a pair did not fit and the rest was skipped.
bool StoreWords(std::span<const DWORD> words, bool bigEndian, std::span<BYTE> rom);

} // namespace mainui::dsphex
