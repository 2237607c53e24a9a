// Every test program links this, so that its cases pass run directly as a whole, one
// after another in one process, as they do when CTest runs each in a process of its own:
// - each case gets a private temporary folder of its own: the process's folder
//   (platform::TempFolder()) goes with everything in it when the case ends, and the
//   next case's first use makes a fresh one, under the TMPDIR of that moment;
// - run outside CTest, each case gets a home, XDG folders and a folder of writer
//   marks of its own there, and the environment it found back when it ends, so that
//   no case or run meets what an earlier one left and none reads or writes its
//   user's settings, logs or marks;
// - QUILLON_BIN_DIR, which CTest sets, names the program folder when it is not set.
#include "tests/support/test_program.h"

#include "platform/paths.h"
#include "tests/support/saved_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace quillon_test {

namespace {

// Only CTest's own set-up says that CTest started the program: the product's
// settings (QUILLON_WRITER_MARKS, HOME, the XDG folders) may be the user's.
const bool g_outsideCTest = std::getenv(kCTestFolders) == nullptr;

class CaseFoldersListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!g_outsideCTest)
            return;
        m_environment = std::make_unique<SavedEnvironment>();
        UseUserFolders(platform::TempFolder() / "user");
        ::setenv("QUILLON_WRITER_MARKS", (platform::TempFolder() / "writer-marks").c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        m_environment.reset();
        std::error_code ec;
        std::filesystem::remove_all(platform::TempFolder(), ec);
    }

    std::unique_ptr<SavedEnvironment> m_environment;
};

const bool g_testProgramSetUp = [] {
    ::setenv("QUILLON_BIN_DIR", platform::ProgramFolder().c_str(), 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseFoldersListener);
    return true;
}();

} // namespace

void UseUserFolders(const std::filesystem::path& user) {
    namespace fs = std::filesystem;
    const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_CACHE_HOME", "cache"},
                                                           {"XDG_STATE_HOME", "state"},
                                                           {"XDG_RUNTIME_DIR", "run"}};
    for (const auto& [variable, name] : folders) {
        fs::create_directories(user / name);
        ::setenv(variable, (user / name).c_str(), 1);
    }
    fs::permissions(user / "run", fs::perms::owner_all, fs::perm_options::replace);
}

} // namespace quillon_test
