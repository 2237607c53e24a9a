/*
 * Tests the platform path helpers inside an IsolatedEnv whose HOME, XDG folders and TMPDIR lie in
 * a fresh folder, so expected paths are built from Root(). The cases cover the program and module
 * folders, the XDG data folder, the process's private temporary folder, and removal of that folder
 * at exit or by a later sweep. They also cover finding and globbing names without case, sorted
 * listings, claiming files in the shared temporary folder, and moving user-changed files out of a
 * read-only program folder. Forked children report their folders through a pipe, so the test can
 * check them after the children end.
 */
#include "platform/paths.h"

#include "isolated_env.h"
#include "tests/support/child_process.h"
#include "tests/support/read_only_folder.h"

#include <gmock/gmock.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quillon_test::IsolatedEnv;
using ::testing::ElementsAre;

// Its address lies in the test program itself, letting ModuleFolder be asked about this binary
// instead of the platform library.
void InThisProgram() {}

class PathsTest : public IsolatedEnv {
protected:
    void Touch(const fs::path& file) { WriteFile(file, ""); }

    // Keeps only file names, in the order given, so a result compares against a plain list
    // whatever folder it came from.
    static std::vector<std::string> Names(const std::vector<fs::path>& paths) {
        std::vector<std::string> names;
        for (const auto& p : paths)
            names.push_back(p.filename().string());
        return names;
    }
};

TEST_F(PathsTest, ProgramFolderIsWherePlatformLibraryLies) {
    const fs::path folder = platform::ProgramFolder();
    EXPECT_TRUE(fs::exists(folder / "libplatform.so")) << folder;
    // Only when the environment names the binary folder is it compared; otherwise finding
    // libplatform.so there is the whole check.
    if (const char* bin = std::getenv("QUILLON_BIN_DIR")) {
        EXPECT_TRUE(fs::equivalent(folder, bin));
    }
    // The test program itself lies elsewhere.
    EXPECT_TRUE(fs::equivalent(platform::ModuleFolder(reinterpret_cast<const void*>(&InThisProgram)),
                               fs::read_symlink("/proc/self/exe").parent_path()));
}

// XDG_DATA_HOME first points at Root()/data; once it is unset, the folder falls back to
// .local/share under HOME and is created on the way.
TEST_F(PathsTest, LocalAppDataFollowsXdgAndIsCreated) {
    EXPECT_EQ(platform::LocalAppDataFolder(), Root() / "data");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::LocalAppDataFolder(), Root() / "home" / ".local" / "share");
    EXPECT_TRUE(fs::is_directory(Root() / "home" / ".local" / "share"));
}

TEST_F(PathsTest, TemporaryFilesLiveInOnePrivateFolder) {
    const fs::path folder = platform::TempFolder();
    ASSERT_FALSE(folder.empty());
    // A second call gives the same folder, not a new one.
    EXPECT_EQ(folder, platform::TempFolder());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner may read, write or enter it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    EXPECT_EQ(platform::GetTempIniPath("~SIP_COM"), folder / "~SIP_COM.ini");
    // Naming a file does not create it; the next two lines show that names with a separator or a
    // parent reference yield an empty path.
    EXPECT_FALSE(fs::exists(folder / "~SIP_COM.ini")); // a named file is only named
    EXPECT_TRUE(platform::GetTempIniPath("../escape").empty());
    EXPECT_TRUE(platform::GetTempIniPath("a/b").empty());

    // An unnamed one is created, exclusively, as the very file handed out.
    const fs::path a = platform::GetTempIniPath("");
    const fs::path b = platform::GetTempIniPath("");
    // Each unnamed request creates a distinct file.
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
        EXPECT_EQ(p.parent_path(), folder);
        EXPECT_TRUE(p.filename().string().starts_with("~TEMPINI")) << p;
        EXPECT_EQ(p.extension(), ".ini");
        EXPECT_TRUE(fs::is_regular_file(p));
    }
    const fs::path unique = platform::CreateUniqueTempFile("DRV");
    EXPECT_TRUE(unique.filename().string().starts_with("DRV"));
    EXPECT_TRUE(fs::is_regular_file(unique));
    EXPECT_TRUE(platform::CreateUniqueTempFile("../x").empty());

    for (const auto& p : {a, b, unique}) {
        EXPECT_TRUE(platform::RemoveTempFile(p));
        EXPECT_FALSE(fs::exists(p));
    }
    // Removing a file that is already gone still reports success.
    EXPECT_TRUE(platform::RemoveTempFile(a)); // already gone
    EXPECT_TRUE(fs::is_empty(folder));        // nothing left behind
}

TEST_F(PathsTest, TemporaryFolderGoesAtExitOfItsOwnerOnly) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The owner creates its folder first, so the forked child inherits a process where it already
    // exists and must still get its own.
    quillon_test::ChildProcess owner = quillon_test::ChildProcess::Run([&] {
        // The owner makes its folder and forks a child that makes its own and exits normally.
        const std::string parentFolder = platform::TempFolder().string();
        quillon_test::ChildProcess child = quillon_test::ChildProcess::Run([&] {
            const std::string childFolder = platform::TempFolder().string();
            // The exit code is 3 if the child was handed the parent's folder.
            std::exit(childFolder == parentFolder ? 3 : 0);
            return 0;
        });
        const auto end = child.Wait(std::chrono::seconds(30));
        // The parent's folder must survive the child's normal exit, since only the owner's exit
        // may remove it.
        const bool ok = end && end->ExitedWith(0) && fs::is_directory(parentFolder);
        const std::string line = parentFolder + "\n";
        // The path goes through the pipe before the owner exits; _Exit on a failed write skips
        // exit handlers.
        if (::write(pipeFds[1], line.data(), line.size()) < 0)
            std::_Exit(2);
        std::exit(ok ? 0 : 1);
        return 0;
    });
    ASSERT_GT(owner.Pid(), 0);
    ::close(pipeFds[1]);
    std::string folder;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        folder += c;
    ::close(pipeFds[0]);
    const auto end = owner.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value()) << "the owner never ended";
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.starts_with((Root() / "tmp").string())) << folder; // TMPDIR is honoured
    // Once the owner has exited, its folder is gone.
    EXPECT_FALSE(fs::exists(folder));
}

// A process killed by a signal leaves its temporary folder; the next start of any
// process of this user removes it, and only what is certainly stale.
TEST_F(PathsTest, StaleTemporaryFoldersOfDeadProcessesAreRemoved) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // SIGKILL runs no exit handlers, so the victim's folder stays behind for the sweep to find.
    quillon_test::ChildProcess victim = quillon_test::ChildProcess::Run([&] {
        const std::string line = platform::TempFolder().string() + "\n";
        if (::write(pipeFds[1], line.data(), line.size()) < 0)
            std::_Exit(2);
        ::raise(SIGKILL);
        return 0;
    });
    ASSERT_GT(victim.Pid(), 0);
    ::close(pipeFds[1]);
    std::string killed;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        killed += c;
    ::close(pipeFds[0]);
    ASSERT_TRUE(victim.Wait(std::chrono::seconds(30)));
    ASSERT_TRUE(fs::is_directory(killed)) << killed;
    EXPECT_TRUE(
        fs::path(killed).filename().string().starts_with("quillon-" + std::to_string(victim.Pid()) + "-"));
    // A file inside shows that the sweep removes a folder with its contents.
    WriteFile(fs::path(killed) / "~SIP_COM.ini", "decoded");

    const fs::path tmp = Root() / "tmp";
    const fs::path live = platform::TempFolder(); // this process's own
    const std::string self = std::to_string(::getpid());
    // It carries this live process's pid but not the rest of its own folder's name, so it counts
    // as stale.
    const fs::path reused = tmp / ("quillon-" + self + "-1-abcdef"); // this pid, another start time
    const std::vector<fs::path> kept = {
        tmp / "quillon-Ab12Cd",                    // a name that says nothing of its maker
        tmp / ("quillon-" + self + "-1-toolong1"), // not a name the library makes
        tmp / "other-12-34-abcdef",
    };
    fs::create_directories(reused);
    for (const auto& k : kept)
        fs::create_directories(k);
    // A plain file whose name matches the pattern is not a folder and is left alone.
    const fs::path file = tmp / "quillon-1-2-abcdef"; // not a folder
    WriteFile(file, "x");
    // A link named for the dead victim is left, and so is the folder it points to.
    const fs::path link = tmp / ("quillon-" + std::to_string(victim.Pid()) + "-5-linked");
    fs::create_directory_symlink(Root() / "home", link);

    // Exactly two folders go, killed and reused; the live folder, the kept ones, the file and the
    // link are not counted.
    EXPECT_EQ(platform::RemoveStaleTempFolders(), 2);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_TRUE(fs::is_directory(live)); // its maker runs
    for (const auto& k : kept)
        EXPECT_TRUE(fs::is_directory(k)) << k;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(Root() / "home"));
}

TEST_F(PathsTest, FindsFilesWithoutCase) {
    const fs::path dir = Root() / "prog";
    fs::create_directories(dir / "WriterFW");
    for (const char* name : {"DriverMCU_1_2.DRV", "drivermcu_1_3.drv", "Config.ini", "config.INI",
                             "WriterFW/Kestrane_0126.HEX", "WriterFW/kestrane_0127.hex",
                             "WriterFW/KestraneTrimLDO_0001.HEX", "WriterFW/Kestrane_0128.HEX.bak", "noext"})
        Touch(dir / name);
    fs::create_directories(dir / "Languages.lang");

    EXPECT_EQ(platform::FindFileNoCase(dir, "config.INI"), dir / "config.INI"); // exact match wins
    EXPECT_EQ(platform::FindFileNoCase(dir, "Config.ini"), dir / "Config.ini");
    // Without an exact match, the first name in sorted order wins, and Config.ini sorts before
    // config.INI.
    EXPECT_EQ(platform::FindFileNoCase(dir, "CONFIG.INI"), dir / "Config.ini"); // else the first in order
    EXPECT_EQ(platform::FindFileNoCase(dir, "writerfw"), dir / "WriterFW");
    EXPECT_EQ(platform::FindFileNoCase(dir, "absent.ini"), std::nullopt);
    // A name that reaches outside the folder finds nothing, as does a folder that does not exist.
    EXPECT_EQ(platform::FindFileNoCase(dir, "../prog"), std::nullopt);
    EXPECT_EQ(platform::FindFileNoCase(Root() / "nowhere", "x"), std::nullopt);

    // A pattern may have one folder part, matched without case; * and ? match within a name, and
    // dirs selects folders instead of files. Results sort by lower-cased name, ties by exact
    // bytes, so Kestrane_ comes before KestraneTrim because '_' sorts below 't'. A match must
    // cover the whole name, which drops the .bak file, and *.* also matches noext.
    struct Case {
        const char* pattern;
        bool dirs;
        std::vector<std::string> expected;
    } const cases[] = {
        {"DriverMCU*.DRV", false, {"DriverMCU_1_2.DRV", "drivermcu_1_3.drv"}},
        {"drivermcu_1_?.drv", false, {"DriverMCU_1_2.DRV", "drivermcu_1_3.drv"}},
        {"writerfw/Kestrane_*.HEX", false, {"Kestrane_0126.HEX", "kestrane_0127.hex"}},
        {"WriterFW/kestrane*.hex",
         false,
         {"Kestrane_0126.HEX", "kestrane_0127.hex", "KestraneTrimLDO_0001.HEX"}},
        {"WriterFW/Kestrane_012?.HEX", false, {"Kestrane_0126.HEX", "kestrane_0127.hex"}},
        {"*.lang", false, {}},
        {"*.lang", true, {"Languages.lang"}},
        {"*.*", false, {"Config.ini", "config.INI", "DriverMCU_1_2.DRV", "drivermcu_1_3.drv", "noext"}},
        {"Nope/*.HEX", false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(platform::GlobNoCase(dir, c.pattern, c.dirs)), c.expected) << c.pattern;
}

TEST_F(PathsTest, ListsFoldersSorted) {
    const fs::path dir = Root() / "list";
    fs::create_directories(dir / "b_dir");
    for (const char* name : {"c", "A", "a", "B"})
        Touch(dir / name);
    // Files and folders mix in one order: case folded first, the upper-case form first on a tie.
    EXPECT_THAT(Names(platform::ListDirectory(dir)), ElementsAre("A", "a", "B", "b_dir", "c"));
    EXPECT_TRUE(platform::ListDirectory(Root() / "missing").empty());
}

// The system's temporary folder is the one every process shares, never the
// private one removed at exit.
TEST_F(PathsTest, SystemTemporaryFolderIsTheSharedOne) {
    EXPECT_EQ(platform::SystemTempFolder(), Root() / "tmp");
    EXPECT_NE(platform::SystemTempFolder(), platform::TempFolder());
    ::setenv("TMPDIR", (Root() / "missing").c_str(), 1);
    // A TMPDIR naming a missing folder is ignored in favour of /tmp.
    EXPECT_EQ(platform::SystemTempFolder(), fs::path("/tmp"));
}

// A file kept by name in the shared temporary folder is one this process made:
// another's file, or a link planted under the name, is left as it was.
TEST_F(PathsTest, ASharedTemporaryFileIsNeverAnotherProcesssFile) {
    const fs::path shared = platform::SystemTempFolder();
    ASSERT_EQ(shared, Root() / "tmp");
    // Another's file already holds this name, so the claim adds -1 before the extension.
    WriteFile(shared / "QZ20M8.MTP", "theirs");
    const fs::path target = Root() / "target";
    WriteFile(target, "linked");
    // A link planted under a name is passed over just like another's file.
    fs::create_symlink(target, shared / "QZ12S5.OTP");

    const fs::path first = platform::ClaimSharedTempFile("QZ20M8.MTP");
    EXPECT_EQ(first, shared / "QZ20M8-1.MTP");
    EXPECT_TRUE(fs::is_regular_file(first));
    // Only the file name counts, and a name this process has already claimed returns the same
    // file.
    EXPECT_EQ(platform::ClaimSharedTempFile("/elsewhere/QZ20M8.MTP"), first) << "this process's own is kept";
    EXPECT_EQ(platform::ClaimSharedTempFile("QZ12S5.OTP"), shared / "QZ12S5-1.OTP");
    EXPECT_EQ(platform::ClaimSharedTempFile("QX31D7.OTP"), shared / "QX31D7.OTP");
    // Claiming leaves the other process's file and the link's target unchanged.
    EXPECT_EQ(ReadFile(shared / "QZ20M8.MTP"), "theirs");
    EXPECT_EQ(ReadFile(target), "linked");

    // A file this process replaced by a save of its own stays its own; one that
    // another put in the place of its own does not.
    const fs::path saved = shared / "QX31D7.OTP.new";
    WriteFile(saved, "ours, saved");
    fs::rename(saved, shared / "QX31D7.OTP");
    // After a save renamed over its file, noting it again keeps it this process's own for the next
    // claim.
    platform::NoteSharedTempFile(shared / "QX31D7.OTP");
    EXPECT_EQ(platform::ClaimSharedTempFile("QX31D7.OTP"), shared / "QX31D7.OTP");
    WriteFile(Root() / "theirs", "another session's, made after ours went");
    // Another's file put in place of `first` is no longer this process's, so the claim moves on to
    // -2 and leaves it as it is.
    fs::rename(Root() / "theirs", first);
    EXPECT_EQ(platform::ClaimSharedTempFile("QZ20M8.MTP"), shared / "QZ20M8-2.MTP");
    EXPECT_EQ(ReadFile(first), "another session's, made after ours went");
}

// A file the user changes stays in the program folder while that can be written;
// in a read-only one it goes to the user's own folder, started from the shipped
// file and read from there on.
TEST_F(PathsTest, UserWritableFileMovesOutOfAReadOnlyProgramFolder) {
    const fs::path program = Root() / "program";
    fs::create_directories(program);
    WriteFile(program / "Config.ini", "[Setting]\nBuzzer_Sound=2\n");
    const fs::path config = Root() / "config" / "Orvane" / "Quillon";
    const fs::path data = Root() / "data" / "Orvane" / "Quillon";

    // While the program folder can be written, the file there is returned and no copy is made in
    // the user's folder.
    EXPECT_EQ(platform::UserWritableFile(program, "Config.ini", platform::UserFolder::Config, true),
              program / "Config.ini");
    EXPECT_FALSE(fs::exists(config / "Config.ini")) << "a writable folder keeps today's file";

    // An empty reason means the folder is now read-only; otherwise the test is skipped.
    const std::string why = quillon_test::MakeFolderReadOnly(program);
    if (!why.empty())
        GTEST_SKIP() << "no read-only folder here: " << why;
    ASSERT_FALSE(platform::FolderIsWritable(program));
    const struct {
        const char* name;
        platform::UserFolder kind;
        bool seed;
        fs::path expected;
        bool created;
    } rows[] = {
        {"Config.ini", platform::UserFolder::Config, true, config / "Config.ini", true},
        {"Untitle.OPN", platform::UserFolder::Data, false, data / "Untitle.OPN", false},
        {"Absent.ini", platform::UserFolder::Config, true, config / "Absent.ini", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(platform::UserWritableFile(program, r.name, r.kind, r.seed), r.expected) << r.name;
        EXPECT_EQ(fs::exists(r.expected), r.created) << r.name;
    }
    EXPECT_EQ(ReadFile(config / "Config.ini"), "[Setting]\nBuzzer_Sound=2\n");
    // The user's copy, once there, is what is read: never started again from the shipped one.
    WriteFile(config / "Config.ini", "[Setting]\nBuzzer_Sound=0\n");
    // The user's copy, once it exists, is returned as is and not overwritten from the shipped
    // file.
    EXPECT_EQ(platform::UserWritableFile(program, "Config.ini", platform::UserFolder::Config, true),
              config / "Config.ini");
    EXPECT_EQ(ReadFile(config / "Config.ini"), "[Setting]\nBuzzer_Sound=0\n");
    // Write permission is restored so that TearDown can remove the folder's entries.
    quillon_test::MakeFolderWritable(program);
}

} // namespace
