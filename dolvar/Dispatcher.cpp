// Dolvar's dispatcher and console loop.
#include "dolvar/Dispatcher.h"

#include "common/ConsoleParams.h"
#include "platform/stop_signal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace dolvar {

namespace {

constexpr const char* kLoading = "Loading....................";
constexpr const char* kLineTooLong =
    "Error Command ! The line is longer than 255 characters: nothing was run.";
constexpr const char* kTooManyWords = "Error Command ! The line has more than 49 words: nothing was run.";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
std::string Trim(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && IsBlank(text[a])) {
        ++a;
    }
    while (b > a && IsBlank(text[b - 1])) {
        --b;
    }
    return std::string(text.substr(a, b - a));
}
// Each line is flushed at once, so a message is out before the next step, perhaps a long writer
// call, begins.
void Line(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace

// Only a name of exactly two characters can match. It is upper-cased and compared with the row's
// first two characters as they are stored, and the first matching row wins.
DWORD CommandCode(std::string_view name) {
    for (const consolecmd::Command& row : consolecmd::Commands()) {
        if (name.size() == 2 && consoleparams::Upper(name[0]) == row.name[0] &&
            consoleparams::Upper(name[1]) == row.name[1]) {
            return row.code;
        }
    }
    return kUnknownCommand;
}

// On an all-blank line, first is npos and the name loop does nothing. The character after each key
// position is upper-cased as well.
std::string UpperCaseKeys(std::string_view line) {
    std::string out(line);
    // The command name: the first two characters of the trimmed line.
    const std::size_t first = out.find_first_not_of(" \t\r\n");
    for (std::size_t i = first; i != std::string::npos && i < out.size() && i < first + 2; ++i) {
        out[i] = consoleparams::Upper(out[i]);
    }
    for (std::size_t at : consoleparams::KeyPositions(line)) {
        out[at + 1] = consoleparams::Upper(out[at + 1]);
    }
    return out;
}

// The IC name is the text after the first key whose letter is M, up to the next blank or tab. It
// is empty when no such key is present.
std::string IcNameOf(std::string_view line) {
    for (std::size_t at : consoleparams::KeyPositions(line)) {
        if (consoleparams::Upper(line[at + 1]) == 'M') {
            const std::string_view rest = line.substr(at + 2);
            const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
            return std::string(rest.substr(0, end));
        }
    }
    return {};
}

Dispatched DispatchCommand(const std::vector<std::string>& words, bool oneShot, const TessaroCalls& tessaro,
                           std::FILE* out) {
    // Each word is followed by one space, so the one-shot echo shows a trailing blank that Trim
    // then removes.
    std::string line;
    for (const std::string& word : words) {
        line += word;
        line += ' ';
    }
    line = UpperCaseKeys(line);
    if (oneShot) {
        Line(out, line.empty() ? std::string() : "Command: " + line);
    }
    line = Trim(line);
    const std::string icName = IcNameOf(line);
    const bool help = line.find("/?") != std::string::npos;
    if (line.empty()) {
        return {Outcome::Empty, 0};
    }
    if (help) {
        // Every "/?" is cut out so the command name is read from what remains, e.g. "-P/?" gives
        // name "-P".
        for (std::size_t at; (at = line.find("/?")) != std::string::npos;) {
            line.erase(at, 2);
        }
    }
    // Parameters are everything after the first two characters, leading blanks included.
    const std::string name = line.substr(0, std::min<std::size_t>(2, line.size()));
    const std::string parameters = line.substr(name.size());
    const DWORD code = CommandCode(name);
    // Help comes before the quit and unknown checks, so an unknown name with "/?" still reaches
    // PrintCommandHelp, with kUnknownCommand.
    if (help) {
        PrintCommandHelp(code, out);
        return {Outcome::Help, 0};
    }
    if (code == consolecmd::CONSOLE_QUIT) {
        return {Outcome::Quit, 0};
    }
    if (code == kUnknownCommand) {
        Line(out, "Error Command !");
        return {Outcome::Unknown, 0};
    }
    // Every command except CONSOLE_AUTO is preceded by a CONSOLE_INIT call carrying the IC name,
    // and that call's result is not checked.
    if (code != consolecmd::CONSOLE_AUTO) {
        Line(out, kLoading);
        tessaro.command(consolecmd::CONSOLE_INIT, "", icName.c_str());
    }
    std::fflush(out);
    const DWORD result = tessaro.command(code, parameters.c_str(), "");
    return {Outcome::Ran, result};
}

// A command that ran exits OK only on a nonzero result. Empty and Unknown give kExitUsage.
int ExitStatus(const Dispatched& d) {
    switch (d.outcome) {
    case Outcome::Ran:
        return d.result != 0 ? kExitOk : kExitFailed;
    case Outcome::Help:
    case Outcome::Quit:
        return kExitOk;
    default:
        return kExitUsage;
    }
}

// A download counts only when the first argument's first two characters name CONSOLE_DOWNLOAD and
// no argument holds "/?", since help runs nothing.
bool AsksForDownload(const std::vector<std::string>& args) {
    const bool help = std::any_of(args.begin(), args.end(),
                                  [](const std::string& a) { return a.find("/?") != std::string::npos; });
    return !args.empty() && !help && CommandCode(args.front().substr(0, 2)) == consolecmd::CONSOLE_DOWNLOAD;
}

int RunOneShot(const std::vector<std::string>& args, const TessaroCalls& tessaro, std::FILE* out) {
    const bool download = AsksForDownload(args);
    // A download is asked for before the connection's first exchange: a run killed in
    // it leaves no writer's image to be trusted.
    if (download) {
        tessaro.command(consolecmd::CONSOLE_DOWNLOAD_ASKED, "", "");
    }
    if (tessaro.connect() == 0) {
        Line(out, "Fail to connect writer!");
        // The earlier DOWNLOAD_ASKED call is matched by DOWNLOAD_UNREACHED when no connection is
        // made.
        if (download) {
            tessaro.command(consolecmd::CONSOLE_DOWNLOAD_UNREACHED, "", "");
        }
        return kExitFailed;
    }
    return ExitStatus(DispatchCommand(args, true, tessaro, out));
}

int RunConsole(const TessaroCalls& tessaro, std::FILE* in, std::FILE* out) {
    Line(out, kLoading);
    Line(out, "Enter Quillon DOS Command Console Mode OK!");
    if (tessaro.connect() == 0) {
        Line(out, "Fail to connect writer!");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return kExitFailed;
    }
    Line(out, "Please Enter Your Command...");
    // A stop asked for by SIGTERM or SIGINT ends the session, with the failure status,
    // after the command it met: the writer starts nothing more for this process, so a
    // further command could only fail without a word. The caller says why it ended.
    const auto stopped = [] { return platform::StopSignal() != 0; };
    for (;;) {
        // The stop is checked before each prompt and again after the read, since fgetc may block
        // for a long time.
        if (stopped()) {
            return kExitFailed;
        }
        std::fputc('-', out);
        std::fflush(out);
        std::string text;
        bool tooLong = false;
        int c = 0;
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
            if (text.size() < kMaxLine) {
                text += static_cast<char>(c);
            } else {
                tooLong = true; // the rest of the line is read and dropped, never run
            }
        }
        // End of input with nothing read ends the session as quit does. A last line without its
        // newline still runs first and then ends the session below.
        if (c == EOF && text.empty()) {
            std::fputc('\n', out);
            return kExitOk; // the end of the input ends the console as the quit command does
        }
        if (stopped()) {
            std::fputc('\n', out);
            return kExitFailed;
        }
        if (tooLong) {
            Line(out, kLineTooLong);
            continue;
        }
        std::vector<std::string> words;
        std::size_t pos = 0;
        for (;;) {
            // Words split on space, tab and CR, so a CR LF line end leaves no stray CR in the last
            // word.
            const std::size_t begin = text.find_first_not_of(" \t\r", pos);
            if (begin == std::string::npos) {
                break;
            }
            const std::size_t end = std::min(text.find_first_of(" \t\r", begin), text.size());
            words.push_back(text.substr(begin, end - begin));
            pos = end;
        }
        // A word dropped could be the writer number or a range: the line runs whole or not at all.
        if (words.size() > kMaxWords) {
            Line(out, kTooManyWords);
            continue;
        }
        if (!words.empty()) {
            // The leading '-' makes the command name '-' plus the first character, e.g. "d /x" is
            // read with name "-D".
            words.front() = std::string("-") + words.front();
        }
        // Only Quit ends the loop; Unknown, Help and Empty lines prompt again.
        if (DispatchCommand(words, false, tessaro, out).outcome == Outcome::Quit) {
            return kExitOk;
        }
        if (c == EOF) {
            return kExitOk;
        }
    }
}

} // namespace dolvar
