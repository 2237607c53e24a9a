// What every test program links (tests/support/test_program.cpp): its cases pass run
// directly as a whole, one after another in one process, as they do when CTest runs
// each in a process of its own with folders of its own.
#pragma once

#include <filesystem>

namespace quillon_test {

// Whether the program was started without the folders CTest gives each case (run
// directly by a developer): no QUILLON_WRITER_MARKS at its start.
bool RunOutsideCTest();

// This process and the programs it starts from now on live as a user whose home and
// XDG folders are under `user`, made as needed (the runtime folder private, as the
// XDG rules ask).
void UseUserFolders(const std::filesystem::path& user);

} // namespace quillon_test
