// What every test program links (tests/support/test_program.cpp): its cases pass run
// directly as a whole, one after another in one process, as they do when CTest runs
// each in a process of its own with folders of its own.
#pragma once

#include <filesystem>

namespace quillon_test {

// Set by CTest's set-up of every case (cmake/Quillon.cmake) and by nothing else: CTest
// gave the case its own home, XDG folders and writer marks.
inline constexpr const char* kCTestFolders = "QUILLON_TEST_FOLDERS";

// This process and the programs it starts from now on live as a user whose home and
// XDG folders are under `user`, made as needed (the runtime folder private, as the
// XDG rules ask).
void UseUserFolders(const std::filesystem::path& user);

} // namespace quillon_test
