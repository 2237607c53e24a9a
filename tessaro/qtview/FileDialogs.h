// Qt's file and folder choosers behind the application's open, save and folder
// dialog seams, for as long as a window of the program runs.
#pragma once

#include "tessaro/core/AppServices.h"

class CTessaroApp;

namespace qtview {

// Installs the choosers on construction and gives the previous handlers back on
// destruction; tests that script the seams install their own instead.
class ScopedFileDialogs {
public:
    explicit ScopedFileDialogs(const CTessaroApp& app);
    ~ScopedFileDialogs();
    ScopedFileDialogs(const ScopedFileDialogs&) = delete;
    ScopedFileDialogs& operator=(const ScopedFileDialogs&) = delete;

private:
    tessaro::OpenFileDialogHandler m_open;
    tessaro::SaveFileDialogHandler m_save;
    tessaro::FolderDialogHandler m_folder;
};

} // namespace qtview
