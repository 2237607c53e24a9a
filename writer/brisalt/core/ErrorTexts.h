// English texts of the writer's status codes, as sent to the caller (who
// translates them).
#pragma once

#include <string>

// The table entry for `code`, the host's own text of an operation refused for data
// the writer does not hold, or the "Unexpected Error" text for a code above 255 or
// without an entry. Text 56 keeps its "%04X" field for the caller to fill.
std::string WriterErrorText(unsigned code);

// The text of an operation refused because the writer holds no complete download
// (FUN_DATA_NOT_IN_WRITER).
inline constexpr const char* kNoDownloadText =
    "The writer holds no complete download of the file ! Please download it again.";

// The text of a download left unsealed because another download reached the same
// writer while it ran.
inline constexpr const char* kSealedMeanwhileText =
    "Another download reached the writer during this one ! Please download the file again.";

// The text of a download refused because another download to the same writer runs.
inline constexpr const char* kWriterTakenText =
    "Another download to this writer is running ! Please download the file again once it ends.";

// What a command that acts on a writer's image says while another process's download
// has not yet named the writer it goes to.
inline constexpr const char* kWaitingForStartText = "Waiting for another download to find its writer ......";

// The text of a command refused because the writer still reports its start-up state
// (253): the table's "Initial Writer ......" reads as progress, not as a failure.
inline constexpr const char* kStillStartingText = "Writer is under initialization, please try later !";

// The text of a USB failure (254) that came at once rather than after a time limit.
inline constexpr const char* kUsbFailedText = "USB communication failed";

// The text of a writer number refused because the writer WriterSetting.ini lists for it,
// by its ID, is not on line.
std::string AbsentWriterText(int writer, const std::string& id);
// The text of a writer number refused because this process downloaded to another
// writer, named by its ID, under that number.
std::string MovedWriterText(int writer, const std::string& id);

// Appends "@@@<address>@@@<area>" for the chip errors that name a place
// (0x21, 0x22, 0x23, 0x25); other texts are returned unchanged.
std::string WithFailingPlace(std::string text, const unsigned char (&status)[8]);

// What the console shows of a text: its message and, for an error code, the note the
// main window gives it without a package to name. The console has no IC to map a
// flash address to, so an address-form text shows its message alone.
std::string ConsoleText(const std::string& text);
