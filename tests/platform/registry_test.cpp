/*
 * Tests for a registry-like store kept in INI files: where the user and machine files live, typed
 * values (string, DWORD, binary) round-tripping, and deleting values and whole keys. Other tests
 * check that batched changes cost one replacement of the file and unchanged values none, counted
 * through inotify rename events. The rest check that deletes in an unwritten key create nothing,
 * that the machine file is only read, and that writes from several threads are all kept. Reads
 * after writes go through the profile cache, so some tests flush it to read what the disk holds.
 */
#include "platform/registry.h"

#include "platform/profile.h"

#include "isolated_env.h"

#include <gmock/gmock.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <thread>

namespace {

namespace reg = platform::registry;
using quillon_test::IsolatedEnv;

class RegistryTest : public IsolatedEnv {};

TEST_F(RegistryTest, KeepsFilesUnderTheUsersConfigFolder) {
    // The expected paths lie under Root()/config, so the fixture's environment points the config
    // folder there.
    EXPECT_EQ(reg::UserKeyFile(), Root() / "config" / "Orvane" / "Quillon" / "registry.ini");
    EXPECT_EQ(reg::MachineKeyFile(), Root() / "config" / "Orvane" / "Quillon" / "machine.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(reg::UserKeyFile(), Root() / "home" / ".config" / "Orvane" / "Quillon" / "registry.ini");
}

TEST_F(RegistryTest, ValuesKeepTheirTypesAndContents) {
    // Holds blanks at both ends, '=', ';', brackets, a backslash, both quote kinds, LF, CR and a
    // tab: things the profile layer trims, strips or refuses. Yet the value must come back
    // unchanged.
    const std::string tricky = "  a=b; [c] \\x41 \"q\" 'r'\nline2\r\t ";
    // Includes 0x00 and 0x0A, which could not stand as raw bytes on an INI line.
    const std::array<BYTE, 5> bytes{0x00, 0x7F, 0x80, 0xFF, 0x0A};
    ASSERT_TRUE(reg::SetString("Tessaro\\Parameter", "RecentIC", "QT1234"));
    ASSERT_TRUE(reg::SetString("Tessaro\\Parameter", " odd=name; ", tricky));
    ASSERT_TRUE(reg::SetString("Tessaro\\Parameter", "EmptyText", ""));
    ASSERT_TRUE(reg::SetDword("Tessaro\\Parameter", "Count", 0xDEADBEEF));
    ASSERT_TRUE(reg::SetBinary("Tessaro\\Parameter", "Blob", bytes));
    // A binary value with no bytes is still a value: it reads back as an empty vector, not as
    // missing.
    ASSERT_TRUE(reg::SetBinary("Tessaro\\Parameter", "NoBytes", {}));
    // An empty key path addresses the root key.
    ASSERT_TRUE(reg::SetString("", "AtRoot", "root value"));

    platform::FlushProfileCache(); // what comes back is what the file holds
    // Key paths and value names match without regard to case.
    EXPECT_EQ(reg::GetString("tessaro\\PARAMETER", "recentic"), "QT1234");
    // Leading, trailing and doubled backslashes read the same key as "Tessaro\\Parameter".
    EXPECT_EQ(reg::GetString("\\Tessaro\\\\Parameter\\", "RecentIC"), "QT1234"); // spelling of the path
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", " odd=name; "), tricky);
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "EmptyText"), "");
    EXPECT_EQ(reg::GetDword("Tessaro\\Parameter", "Count"), 0xDEADBEEFu);
    EXPECT_THAT(*reg::GetBinary("Tessaro\\Parameter", "Blob"), testing::ElementsAreArray(bytes));
    EXPECT_TRUE(reg::GetBinary("Tessaro\\Parameter", "NoBytes")->empty());
    EXPECT_EQ(reg::GetString("", "AtRoot"), "root value");

    // A value of another type, or none at all, is no value of the type asked for.
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "Count"), std::nullopt);
    EXPECT_EQ(reg::GetDword("Tessaro\\Parameter", "RecentIC"), std::nullopt);
    EXPECT_EQ(reg::GetBinary("Tessaro\\Parameter", "Count"), std::nullopt);
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "Missing"), std::nullopt);
    EXPECT_EQ(reg::GetString("Tessaro\\Nowhere", "RecentIC"), std::nullopt);

    // Overwriting changes the type too.
    ASSERT_TRUE(reg::SetDword("Tessaro\\Parameter", "RecentIC", 7));
    EXPECT_EQ(reg::GetDword("Tessaro\\Parameter", "RecentIC"), 7u);
}

// DeleteKey ignores case and removes the key together with its subkeys, but not a sibling whose
// name merely starts with the same letters.
TEST_F(RegistryTest, DeletesValuesAndWholeKeys) {
    ASSERT_TRUE(reg::SetString("Tessaro\\Parameter", "A", "1"));
    ASSERT_TRUE(reg::SetString("Tessaro\\Parameter", "B", "2"));
    ASSERT_TRUE(reg::SetString("Tessaro\\Recent File List", "File1", "/x"));
    ASSERT_TRUE(reg::SetString("Tessaro", "Top", "t"));
    ASSERT_TRUE(reg::SetString("TessaroOther", "Keep", "k"));

    EXPECT_TRUE(reg::DeleteValue("Tessaro\\Parameter", "A"));
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "A"), std::nullopt);
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "B"), "2");

    EXPECT_TRUE(reg::DeleteKey("TESSARO"));
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "B"), std::nullopt);
    EXPECT_EQ(reg::GetString("Tessaro\\Recent File List", "File1"), std::nullopt);
    EXPECT_EQ(reg::GetString("Tessaro", "Top"), std::nullopt);
    EXPECT_EQ(reg::GetString("TessaroOther", "Keep"), "k"); // a sibling with a longer name stays
}

// How often the key's file is replaced while `change` runs (each save renames a new
// file over it).
template <class F> int ReplacementsOfTheKeyFile(F&& change) {
    // Non-blocking, so the read loop ends once the queued events are drained instead of waiting
    // for more.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_MOVED_TO fires when a file is renamed into the folder, which is how each save replaces
    // the key file.
    const int watch = ::inotify_add_watch(fd, reg::UserKeyFile().parent_path().c_str(), IN_MOVED_TO);
    EXPECT_GE(watch, 0);
    change();
    int replaced = 0;
    alignas(inotify_event) char buffer[4096];
    // Reads until no data is left; after `change()` returns, only its events are queued.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Only renames onto registry.ini count; events for other names in the folder are
            // ignored.
            replaced += event->len > 0 && std::string(event->name) == "registry.ini" ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    ::close(fd);
    return replaced;
}

// Values saved together are one change of the file, and values set to what they
// already are change nothing on disk.
TEST_F(RegistryTest, ABatchIsOneReplacementOfTheFileAndNoneWhenNothingChanges) {
    // Gives OKCount and File2 a prior value so that the batch replaces one and deletes the other.
    ASSERT_TRUE(reg::SetString("Tessaro\\Parameter", "OKCount", "1"));
    ASSERT_TRUE(reg::SetString("Tessaro\\Recent File List", "File2", "/old"));
    // Five changes across three keys, including a delete, committed together.
    const auto save = [](const char* ok) {
        reg::Batch batch;
        batch.SetString("Tessaro\\Parameter", "OKCount", ok)
            .SetDword("Tessaro\\Parameter", "Count", 7)
            .SetString("Tessaro\\Lang", "language", "english.lang")
            .SetString("Tessaro\\Recent File List", "File1", "/a")
            .DeleteValue("Tessaro\\Recent File List", "File2");
        EXPECT_TRUE(batch.Commit());
    };
    // All five changes land with exactly one replacement of the file.
    EXPECT_EQ(ReplacementsOfTheKeyFile([&] { save("2"); }), 1);
    // Drops cached contents so the reads below come from the file on disk.
    platform::FlushProfileCache();
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "OKCount"), "2");
    EXPECT_EQ(reg::GetDword("Tessaro\\Parameter", "Count"), 7u);
    EXPECT_EQ(reg::GetString("Tessaro\\Lang", "language"), "english.lang");
    EXPECT_EQ(reg::GetString("Tessaro\\Recent File List", "File1"), "/a");
    EXPECT_EQ(reg::GetString("Tessaro\\Recent File List", "File2"), std::nullopt);

    // Repeating the same batch changes nothing, so the file is not replaced.
    EXPECT_EQ(ReplacementsOfTheKeyFile([&] { save("2"); }), 0);
    // A single set to the current value also leaves the file alone.
    EXPECT_EQ(
        ReplacementsOfTheKeyFile([] { EXPECT_TRUE(reg::SetString("Tessaro\\Parameter", "OKCount", "2")); }),
        0);
    // A different value does replace the file, once.
    EXPECT_EQ(
        ReplacementsOfTheKeyFile([] { EXPECT_TRUE(reg::SetString("Tessaro\\Parameter", "OKCount", "3")); }),
        1);
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "OKCount"), "3");
}

// Deleting from a key that was never written creates no file and no folder.
TEST_F(RegistryTest, DeletingFromAnUnwrittenKeyCreatesNothing) {
    // Both the batch form and the single call must succeed and create nothing.
    EXPECT_TRUE(reg::Batch().DeleteValue("Tessaro\\Parameter", "A").Commit());
    EXPECT_TRUE(reg::DeleteValue("Tessaro\\Parameter", "A"));
    // Not even the config folder is created.
    EXPECT_FALSE(std::filesystem::exists(reg::UserKeyFile().parent_path()));
}

TEST_F(RegistryTest, ReadsTheMachineKeyWithoutWritingIt) {
    // No machine file exists yet, so nothing is found.
    EXPECT_EQ(reg::GetMachineString("Varrowe", "Dir"), std::nullopt);
    std::filesystem::create_directories(reg::MachineKeyFile().parent_path());
    // Written by hand with CRLF endings: one quoted value without a type and one with an "sz:"
    // prefix.
    WriteFile(reg::MachineKeyFile(), "[Varrowe]\r\nDir=\"/opt/varrowe\"\r\nTyped=sz:/typed\r\n");
    // The quotes are stripped and the untyped value is read as a string, matching without regard
    // to case.
    EXPECT_EQ(reg::GetMachineString("varrowe", "dir"), "/opt/varrowe"); // written by hand, untyped
    EXPECT_EQ(reg::GetMachineString("Varrowe", "Typed"), "/typed");
    ASSERT_TRUE(reg::SetString("Varrowe", "Dir", "/user"));
    // Setting the same path in the user key leaves the machine value as read from its own file.
    EXPECT_EQ(reg::GetMachineString("Varrowe", "Dir"), "/opt/varrowe");
}

// Four threads write 25 distinct DWORDs each into one key, and all 100 must be found afterwards.
TEST_F(RegistryTest, WritersOnManyThreadsLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (DWORD i = 0; i < 25; ++i)
                reg::SetDword("Threads", "T" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        for (DWORD i = 0; i < 25; ++i)
            EXPECT_EQ(reg::GetDword("Threads", "T" + std::to_string(t) + "_" + std::to_string(i)), i);
}

} // namespace
