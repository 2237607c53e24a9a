// Caddis's string table: English, and Simplified Chinese for the texts that have
// a translation, chosen by the user-interface language of the process.
#pragma once

#include <string>

namespace caddis {

enum StringId {
    IDS_USB_WRITE_FAILED = 1,
    IDS_GET_VERSION_FAILED = 2,
    IDS_UNKNOWN_PLATFORM = 3,
    IDS_MUTEX_FAILED = 4,
    IDS_INVALID_ICE_TYPE = 5,
    IDS_ICE_TYPE_ERROR = 6,
    IDS_TARGET_POWERED = 7,
};

// True when LC_ALL, else LC_MESSAGES, else LANG (the first one set) begins "zh_CN".
bool ChineseUi();
// The text of `id` in the user-interface language; empty for an unknown id.
std::string LoadCaddisString(int id);
// The caption of Caddis's message boxes.
inline constexpr const char* kCaption = "Caddis";

} // namespace caddis
