#include "platform/atomic_file.h"

#include "isolated_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public quillon_test::IsolatedEnv {
protected:
    void SetUp() override {
        IsolatedEnv::SetUp();
        fs::create_directories(Dir());
    }
    fs::path Dir() const { return Root() / "atomic"; }
};

// The file that replaces a destination gets the mode of any new file (the umask
// applies); a failed fill returns its own result and leaves nothing behind.
TEST_F(AtomicFileTest, ReplaceFileModeAndFailure) {
    const fs::path dst = Dir() / "dst.cfg";
    const mode_t old = ::umask(027);
    const int result = platform::ReplaceFileAtomically(dst.c_str(), 99, [](const char*) { return 0; });
    ::umask(old);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(fs::status(dst).permissions(), fs::perms(0640));

    WriteFile(dst, "k");
    EXPECT_EQ(platform::ReplaceFileAtomically(dst.c_str(), 99, [](const char*) { return 4; }), 4);
    EXPECT_EQ(
        platform::ReplaceFileAtomically((Dir() / "no/dir/x").c_str(), 99, [](const char*) { return 0; }), 99);
    EXPECT_EQ(ReadFile(dst), "k");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), {}), 1) << "no temporary file stays behind";
}

// Replacing with data: the content arrives whole, and an existing file keeps its
// mode when asked to (a settings file the user restricted stays restricted).
TEST_F(AtomicFileTest, ReplacesWithDataKeepingTheModeWhenAsked) {
    const fs::path dst = Dir() / "settings.ini";
    WriteFile(dst, "old");
    fs::permissions(dst, fs::perms(0600));
    ASSERT_TRUE(platform::ReplaceFileAtomically(dst, "new text", /*keepMode=*/true));
    EXPECT_EQ(ReadFile(dst), "new text");
    EXPECT_EQ(fs::status(dst).permissions(), fs::perms(0600));

    const mode_t old = ::umask(022);
    ASSERT_TRUE(platform::ReplaceFileAtomically(dst, ""));
    ::umask(old);
    EXPECT_EQ(ReadFile(dst), "");
    EXPECT_EQ(fs::status(dst).permissions(), fs::perms(0644));
    EXPECT_FALSE(platform::ReplaceFileAtomically(Dir() / "missing" / "x.ini", "data"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), {}), 1) << "no temporary file stays behind";
}

} // namespace
