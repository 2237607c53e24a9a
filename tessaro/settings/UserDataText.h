// The command-line text form of the user-specified-data settings ("/u"):
//   [program=|data=]entry[,entry[,entry]]
// with the fields of an entry separated by "-": pack, offset (hexadecimal), length,
// check-empty, source, then the source's own fields (preload: path; expression:
// kind, start value; SUM: area, unit, start, end). A field written in double quotes
// is one field whatever it holds, so a path may contain "-" and "," and a count-down
// kind "N-k" reaches its parser whole. The settings are checked as the editor checks
// them before anything is kept.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/Operation.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

struct _stBODYINFO;

namespace userdata {

// What the checks and the records need of the IC and the main window.
struct UserDataContext {
    const _stBODYINFO* ic = nullptr;
    WORD wBLSize = 0; // program addresses the boot loader takes at the top
    bool bPartialEnabled = false;
    DWORD dwPartialStart = 0;
    DWORD dwPartialEnd = 0;
    std::function<BYTE(BYTE romType)> GetROMIndex; // empty: the ROM type itself
    std::function<std::string(const std::string& path)> FileNotFoundText;
};

// Rebuilds `sp` from the text: 1, or 0 with the faults in `messages` (the editor's
// texts) and `sp` cleared.
int SaveOperation(const std::string& text, _SPECIAL_DATA& sp, const UserDataContext& ctx,
                  std::string& messages);

// Working values (32 bits each) to the entry's stored form of `width` bytes each.
std::vector<BYTE> LocalDataToRealData(std::span<const DWORD> values, std::size_t width);
// Stored values of `width` bytes each back to 32-bit working values.
std::vector<DWORD> RealDataToLocalData(std::span<const BYTE> stored, std::size_t width);

// Data offsets, group length and header sum of settings whose records and stored
// data are in place.
void FinishSettings(_SPECIAL_DATA& sp);

} // namespace userdata
