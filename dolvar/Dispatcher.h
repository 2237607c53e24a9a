// Dolvar's own part of a console command: the dispatcher that turns a line into
// Tessaro calls by the console-command table, the help texts and the console loop. Tessaro is
// reached only through TessaroCalls, so tests drive all of it with a double.
#pragma once

#include "common/ConsoleCommands.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dolvar {

using DWORD = std::uint32_t;

inline constexpr DWORD kUnknownCommand = 0xFFFF;
// A console line holds at most this many characters, and this many words count.
inline constexpr std::size_t kMaxLine = 255;
inline constexpr std::size_t kMaxWords = 49;

// Exit statuses: the Linux convention.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct TessaroCalls {
    std::function<DWORD(DWORD code, const char* parameters, const char* extra)> command;
    std::function<int()> connect;
};

// The code of a command name ("-P" -> 6), any case; kUnknownCommand when not in the table.
DWORD CommandCode(std::string_view name);

enum class Outcome { Ran, Help, Empty, Unknown, Quit };
struct Dispatched {
    Outcome outcome = Outcome::Empty;
    DWORD result = 0; // Tessaro's answer when a command ran
};

// The line with the command name and every parameter letter upper-cased and the
// values as typed (a path keeps its case).
std::string UpperCaseKeys(std::string_view line);
// The /M value up to the next blank ("" when none).
std::string IcNameOf(std::string_view line);

// Runs one line given as words (the program's arguments, or a console line's).
Dispatched DispatchCommand(const std::vector<std::string>& words, bool oneShot, const TessaroCalls& tessaro,
                           std::FILE* out);
// The exit status of a one-shot run's outcome.
int ExitStatus(const Dispatched& d);

// The help of a code (kUnknownCommand: the general help).
void PrintCommandHelp(DWORD code, std::FILE* out);

// The interactive console on `in`: 0 after the quit command or the end of the
// input, 1 when the writer cannot be connected or a stop signal ended the session.
int RunConsole(const TessaroCalls& tessaro, std::FILE* in, std::FILE* out);
// Whether the program's arguments ask for a download (its help does not).
bool AsksForDownload(const std::vector<std::string>& args);
// One command from the program's arguments: its exit status.
int RunOneShot(const std::vector<std::string>& args, const TessaroCalls& tessaro, std::FILE* out);

} // namespace dolvar
