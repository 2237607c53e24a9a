// The "shell open" seam: how the main window and its tool dialogs start outside
// programs (Varrowe, the firmware updater, the console) and open documents (the
// user's guides). Results keep the shell's convention, because the messages that
// follow a failure are keyed on it: 32 and above is success, 31 means no program
// is associated with the document, anything else is an error code (2: the file
// does not exist). Programs always get an argument vector and never pass through
// a shell; tests replace the seam.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessaro {

inline constexpr int SHELL_RESULT_OK = 42; // any result of 32 and above is success
inline constexpr int SHELL_ERR_FILE_NOT_FOUND = 2;
inline constexpr int SHELL_ERR_ACCESS_DENIED = 5;
inline constexpr int SHELL_ERR_NO_ASSOCIATION = 31;

inline bool ShellSucceeded(int result) {
    return result >= 32;
}

struct ShellSeam {
    // Starts `program` with `args` as its argv[1..] and does not wait for it.
    std::function<int(const std::string& program, const std::vector<std::string>& args)> startProgram;
    // Opens a document with the desktop's handler.
    std::function<int(const std::string& document)> openDocument;
};

// Installs a seam (empty members: the real ones); returns the previous one.
ShellSeam SetShellSeam(ShellSeam seam);

int ShellStartProgram(const std::string& program, const std::vector<std::string>& args);
int ShellOpenDocument(const std::string& document);

// The real ones, used when no seam replaces them.
int StartProgramForReal(const std::string& program, const std::vector<std::string>& args);
int OpenDocumentForReal(const std::string& document);

// xdg-open's exit status as a shell result: 0 success, 3 (no tool for the type) 31,
// 2 (no such file) 2, any other status itself.
int ShellResultFromXdgOpenStatus(int status);

} // namespace tessaro
