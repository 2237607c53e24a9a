// The window-less smart-programming object's file handling: an operation set read
// back from the writer saved as an operation file with its preload files, and the
// "/u" user-data parameter of the command line read into the settings.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/settings/SpcFile.h"
#include "tessaro/settings/UserDataText.h"

#include <span>
#include <string>

class CSmartProgramming;

namespace smart {

// Reads the uploaded blocks into the set, writes the preload values of the user
// data beside `spcPath` (its name up to the last "." and "_", then k.BIN/k.TXT) and
// saves the operation file there. 1 when there is nothing to save or all was
// written; 0 when a preload file or the operation file could not be written.
int SaveAutoCommandSpecialDataAsSPC(CSmartProgramming& smart, spc::SpcFileHost& host,
                                    const std::string& spcPath, std::span<const BYTE> autoCommand,
                                    std::span<const BYTE> userData, int showResult);

// The text after "/u" in a command line, up to the next blank outside double quotes.
std::string UserDataParameter(const std::string& commandLine);
// What the line holds after that text (blanks trimmed); empty when nothing follows.
std::string TextAfterUserData(const std::string& commandLine);

// Clears `sp` and fills it from the "/u" text of the command line; the parser's
// result (1, or 0 with its messages written to standard output).
int CMDParseAndCheckSpecialData(int unused, const std::string& commandLine, _SPECIAL_DATA& sp,
                                const userdata::UserDataContext& ctx);

} // namespace smart
