// Starting the maker's outside programs (the firmware updater of the gang writer)
// and waiting for them to end. The program always gets an argument vector and is
// never run through a shell, so a path holding blanks or quotes stays one argument.
// Tests replace the launcher: no real program is started then.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mainui {

// The firmware updater of the type-5 writer, in the program folder.
inline constexpr std::string_view kFirmwareUpdaterName = "Dunmarrow";

struct OutsideProcess {
    bool started = false;
    std::string error;          // why it could not start (the system's text)
    std::function<void()> wait; // blocks until the program has ended; set when started
};

using OutsideProgramLauncher =
    std::function<OutsideProcess(const std::string& program, const std::vector<std::string>& args)>;

// Installs a launcher (empty: the platform's); returns the previous one.
OutsideProgramLauncher SetOutsideProgramLauncher(OutsideProgramLauncher launcher);
// Starts `program` with `args` as its argv[1..] through the installed launcher.
OutsideProcess StartOutsideProgram(const std::string& program, const std::vector<std::string>& args);

} // namespace mainui
