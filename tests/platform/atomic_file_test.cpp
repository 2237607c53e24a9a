#include "platform/atomic_file.h"

#include "isolated_env.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// A failed replacement leaves its cause in errno, past the clean-up of the new file:
// the caller names it to the user.
TEST_F(AtomicFileTest, AFailureLeavesItsCauseInErrno) {
    const fs::path fifo = Dir() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(Dir() / "file", "k");
    const auto fill = [](const char*) { return 0; };
    const auto failingFill = [](const char* path) {
        errno = ENOSPC; // as a write to a full disk leaves it
        return ::access(path, F_OK) == 0 ? 7 : 0;
    };
    const struct {
        fs::path destination;
        std::function<int(const char*)> write;
        int error;
    } cases[] = {
        {Dir(), fill, EISDIR},
        {fifo, fill, EINVAL},
        {Dir() / "none" / "x", fill, ENOENT},
        {Dir() / "file" / "x", fill, ENOTDIR},
        {Dir() / "full", failingFill, ENOSPC},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_NE(platform::ReplaceFileAtomically(c.destination.c_str(), 99, c.write), 0) << c.destination;
        EXPECT_EQ(errno, c.error) << c.destination;
    }
    EXPECT_FALSE(fs::exists(Dir() / "full")) << "the failed fill left a file";
}

// Replacing with data: the content arrives whole, and an existing file keeps its
// mode (a file the user restricted stays restricted), whatever the umask.
TEST_F(AtomicFileTest, ReplacesWithDataKeepingTheMode) {
    const fs::path dst = Dir() / "settings.ini";
    WriteFile(dst, "old");
    fs::permissions(dst, fs::perms(0600));
    ASSERT_TRUE(platform::ReplaceFileAtomically(dst, "new text"));
    EXPECT_EQ(ReadFile(dst), "new text");
    EXPECT_EQ(fs::status(dst).permissions(), fs::perms(0600));

    const mode_t old = ::umask(022);
    ASSERT_TRUE(platform::ReplaceFileAtomically(dst, ""));
    ::umask(old);
    EXPECT_EQ(ReadFile(dst), "");
    EXPECT_EQ(fs::status(dst).permissions(), fs::perms(0600));
    EXPECT_FALSE(platform::ReplaceFileAtomically(Dir() / "missing" / "x.ini", "data"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), {}), 1) << "no temporary file stays behind";
}

// The replacement has its final mode before the fill writes a byte, so a file kept
// private never has a readable copy beside it, not even after a crash mid-save.
TEST_F(AtomicFileTest, NewFileHasItsFinalModeBeforeItIsFilled) {
    const struct {
        bool exists;
        mode_t targetMode;
        mode_t umask;
        mode_t expected; // while it is filled
        mode_t final;
    } cases[] = {
        {true, 0600, 022, 0600, 0600}, // a private settings file
        {true, 0640, 077, 0640, 0640}, // the target's mode, not the umask's
        {true, 0644, 002, 0644, 0644}, // nor the umask's extra bits
        {false, 0, 022, 0644, 0644},   // nothing to keep: as any new file
        {false, 0, 077, 0600, 0600},
        {true, 0400, 022, 0600, 0400}, // a read-only file: its owner fills it, then it is read-only again
    };
    for (const auto& c : cases) {
        const fs::path dst = Dir() / "mode.ini";
        fs::remove(dst);
        if (c.exists) {
            WriteFile(dst, "old");
            fs::permissions(dst, fs::perms(c.targetMode));
        }
        mode_t during = 0;
        const mode_t saved = ::umask(c.umask);
        const int result = platform::ReplaceFileAtomically(dst.c_str(), 99, [&](const char* path) {
            struct stat st {};
            ::stat(path, &st);
            during = st.st_mode & 07777;
            return ::access(path, W_OK) == 0 ? 0 : 5;
        });
        ::umask(saved);
        ASSERT_EQ(result, 0) << std::oct << c.targetMode;
        EXPECT_EQ(during, c.expected) << std::oct << c.targetMode << " umask " << c.umask;
        EXPECT_EQ(fs::status(dst).permissions(), fs::perms(c.final)) << std::oct << c.targetMode;
    }
}

// A save removes the new files that earlier saves of the same file left when their
// process died; those of a live process, of other files and of other names stay.
TEST_F(AtomicFileTest, SaveRemovesPartsOfDeadProcesses) {
    quillon_test::ChildProcess child = quillon_test::ChildProcess::Run([] { return 0; });
    ASSERT_GT(child.Pid(), 0);
    ASSERT_TRUE(child.Wait(std::chrono::seconds(30))); // its pid now names no process
    const std::string dead = std::to_string(child.Pid()), self = std::to_string(::getpid());
    const fs::path dst = Dir() / "reg.ini";
    const fs::path stale = Dir() / ("reg.ini." + dead + "-0-17.part");
    const std::vector<fs::path> kept = {
        Dir() / ("reg.ini." + self + "-3-9.part"),   // this process is alive
        Dir() / ("other.ini." + dead + "-0-1.part"), // another file's, for its own save
        Dir() / "reg.ini.x-0-1.part",                // not a name saves make
        Dir() / ("reg.ini." + dead + ".part"),
    };
    WriteFile(stale, "half");
    for (const auto& f : kept)
        WriteFile(f, "x");
    ASSERT_TRUE(platform::ReplaceFileAtomically(dst, "new"));
    EXPECT_FALSE(fs::exists(stale));
    for (const auto& f : kept)
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(ReadFile(dst), "new");
}

} // namespace
