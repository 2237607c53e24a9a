// What a command does where the window would ask someone. A command-mode or console
// command runs with nobody at the window: it takes the choice it has, or fails with
// a text that says what to set and where; a message box raised on a command-mode
// command's road, while the console is open, says its text there and answers itself.
#pragma once

#include "platform/msgbox.h"
#include "tessaro/core/AppServices.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mainui {

// A download that would ask for the package, when the file does not name one.
inline constexpr const char* kNoPackageChosen =
    "No IC package is chosen for this download, and nobody is asked in command mode ! Choose it in the "
    "main window with Setting > Download Setting > Select IC Package, then download again.";
// The file's name names a package (" PACKAGE <name>") that the IC does not come in.
inline constexpr const char* kFilePackageUnknown =
    "The package that the file's name names is not one of this IC's packages ! Rename the file, or "
    "choose the package in the main window with Setting > Download Setting > Select IC Package.";
// A download that would open the firmware update first.
inline constexpr const char* kFirmwareUpdateUnattended =
    "The writer's firmware must be updated for this IC, and nobody is asked without the window ! Update it "
    "in the main window with Tool > F/W Update, then download again.";

// A save on a command's road that would open the file chooser.
inline constexpr const char* kNoSaveNameUnattended =
    "A file name is needed to save, and nobody is asked in command mode ! Give it in the command: Save <file "
    "name> or Upload <file name>.";

// The package a download that nobody answers takes, as its position in the IC's
// package list (the names by position): the one the file's name names, compared
// without case. None when the file names none, or one the IC does not come in.
std::optional<std::size_t> UnattendedPackage(const std::vector<std::string>& packages,
                                             const std::string& fileNamed);

// While it lives, every message box of the process answers itself with its default
// button, and its text goes to `say` instead; the save chooser is cancelled with
// kNoSaveNameUnattended said: a command nobody watches never waits on either. Made
// and ended on the thread that answers the boxes (the GUI thread).
class UnattendedBoxes {
public:
    explicit UnattendedBoxes(std::function<void(const std::string& text)> say);
    ~UnattendedBoxes();
    UnattendedBoxes(const UnattendedBoxes&) = delete;
    UnattendedBoxes& operator=(const UnattendedBoxes&) = delete;

private:
    MessageBoxHandler m_previous;
    tessaro::SaveFileDialogHandler m_previousSave;
};

} // namespace mainui
