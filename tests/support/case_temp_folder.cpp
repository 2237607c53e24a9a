// Every test program links this: each case of the program gets a private temporary
// folder of its own, as it does when CTest runs the case in a process of its own. The
// process's folder (platform::TempFolder()) goes with everything in it when a case
// ends, and the next case's first use makes a fresh one, under the TMPDIR of that
// moment. A whole program run directly thus never hands a case the sockets, files or
// folders an earlier case left there.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace {

class CaseTempFolderListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ec;
        std::filesystem::remove_all(platform::TempFolder(), ec);
    }
};

const bool g_caseTempFolderListener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseTempFolderListener);
    return true;
}();

} // namespace
