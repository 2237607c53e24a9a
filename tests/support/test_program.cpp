// What every test program links, so that it passes run directly as a whole, one case
// after another in one process, as it does when CTest runs each case in a process of
// its own:
// - each case gets a private temporary folder of its own: the process's folder
//   (platform::TempFolder()) goes with everything in it when a case ends, and the next
//   case's first use makes a fresh one, under the TMPDIR of that moment; no case meets
//   the sockets, files or folders an earlier case left there;
// - QUILLON_BIN_DIR, which CTest sets, names the program folder when it is not set.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

class CaseTempFolderListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ec;
        std::filesystem::remove_all(platform::TempFolder(), ec);
    }
};

const bool g_testProgramSetUp = [] {
    ::setenv("QUILLON_BIN_DIR", platform::ProgramFolder().c_str(), 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseTempFolderListener);
    return true;
}();

} // namespace
