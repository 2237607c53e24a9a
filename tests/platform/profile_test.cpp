/*
 * Tests for INI profile functions that mimic the Windows profile calls: reading strings and
 * integers, listing sections and their lines, and writing, replacing or deleting keys and
 * sections. Each test builds its files under the isolated folder from IsolatedEnv, usually with
 * the Ini helper. The tests then check the parsing rules, the line-end handling and the refusal of
 * FIFOs and folders. They also cover the read cache, which a ProfileReadBatch scope pins and which
 * notices edits by size, time stamp and inode, and that writes keep the file's layout and leave no
 * temporary files. Further tests check that grouped edits are all-or-nothing and that threads and
 * separate processes writing one file lose nothing.
 */
#include "platform/profile.h"

#include "isolated_env.h"
#include "tests/support/child_process.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using quillon_test::IsolatedEnv;
using ::testing::ElementsAre;

// Fixture whose only addition is the Ini helper; the isolated folder and WriteFile and ReadFile
// come from IsolatedEnv.
class ProfileTest : public IsolatedEnv {
protected:
    // Writes `text` to Root()/name and returns the path; calls with the default name overwrite the
    // same test.ini, which is the one name the folder listing in the permissions test expects
    // besides the fixture's folders.
    std::filesystem::path Ini(std::string_view text, std::string_view name = "test.ini") {
        const auto file = Root() / name;
        WriteFile(file, text);
        return file;
    }
};

// A file written the way the system's files are: CRLF line ends, comments,
// quotes, blanks, duplicates and a line without '='.
constexpr std::string_view kSample = "; leading comment\r\n"
                                     "orphan=before any section\r\n"
                                     "[General]\r\n"
                                     "  Name  =  Quillon Writer  \r\n"
                                     "Quoted=\"  keep blanks  \"\r\n"
                                     "Single='x'\r\n"
                                     "Unpaired=\"abc\r\n"
                                     "OneQuote=\"\r\n"
                                     "Equation=a=b=c\r\n"
                                     "; Hidden=comment\r\n"
                                     "  ;Indented=comment\r\n"
                                     "Dup=first\r\n"
                                     "DUP=second\r\n"
                                     "Empty=\r\n"
                                     "NoEquals\r\n"
                                     "Hex=0x1F\r\n"
                                     "Number=  -42xyz\r\n"
                                     "Plus=+17\r\n"
                                     "Letters=abc\r\n"
                                     "Big=4294967295\r\n"
                                     "\r\n"
                                     "[ Spaced Section ]\r\n"
                                     "k=v\r\n"
                                     "[general]\r\n"
                                     "Dup=from duplicate section\r\n"
                                     "OnlyInSecond=hidden\r\n"
                                     "[Last]\r\n"
                                     "tail=no line end";

// Each case is read with the default "<def>", so an expected "<def>" means the lookup found no
// value, while "" means a present but empty value.
TEST_F(ProfileTest, ReadsStringsWithWindowsSemantics) {
    const auto file = Ini(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } const cases[] = {
        {"General", "Name", "Quillon Writer"},      // keys and values trimmed
        {"GENERAL", "name", "Quillon Writer"},      // no case in names
        {"  General ", " Name ", "Quillon Writer"}, // names asked for are trimmed too
        {"General", "Quoted", "  keep blanks  "},   // one pair of quotes stripped
        {"General", "Single", "x"},                 // single quotes too
        {"General", "Unpaired", "\"abc"},           // an unpaired quote stays
        {"General", "OneQuote", "\""},              // a lone quote is no pair
        {"General", "Equation", "a=b=c"},           // the key ends at the first '='
        {"General", "; Hidden", "<def>"},           // comments are no keys
        {"General", ";Indented", "<def>"},
        {"General", "Dup", "first"},          // first duplicate key wins
        {"General", "OnlyInSecond", "<def>"}, // first duplicate section wins
        {"General", "Empty", ""},             // present but empty: not the default
        {"General", "NoEquals", "<def>"},     // a line without '=' has no value
        {"General", "Missing", "<def>"},
        {"Spaced Section", "k", "v"},
        {"Nowhere", "k", "<def>"},
        {"Last", "tail", "no line end"},
        {"", "orphan", "<def>"}, // lines before any section are unreachable
    };
    // The streamed section and key label a failing case, since one loop checks them all.
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<def>", file), c.expected)
            << "[" << c.section << "] " << c.key;
    // A file that does not exist is no error; the default comes back.
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "<def>", Root() / "missing.ini"), "<def>");
    // The file starts with a UTF-8 byte-order mark, and the expectation shows it is skipped so
    // that "[S]" is still read as the first section header.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "<def>", Ini("\xEF\xBB\xBF[S]\nk=v", "bom.ini")), "v");
    // The default comes back as given, quotes and leading blanks included, but
    // without trailing blanks, as Windows cuts them.
    EXPECT_EQ(GetPrivateProfileString("General", "Missing", " \"d\"  ", file), " \"d\"");
    // Eight bytes are room enough; the trimmed default "ab" fits, so the result shows only the
    // trailing-blank cut, not a buffer cut.
    char buffer[8];
    // The buffer form returns the number of characters copied without the terminator: "ab   "
    // loses its three trailing blanks, leaving 2.
    EXPECT_EQ(GetPrivateProfileString("General", "Missing", "ab   ", buffer, sizeof buffer, file), 2u);
    EXPECT_STREQ(buffer, "ab");
}

// Checks the form that copies into a caller's buffer: at most size-1 characters are copied, a
// terminator always follows, and the count returned excludes it.
TEST_F(ProfileTest, BufferFormCutsAndTerminates) {
    const auto file = Ini("[S]\nLong=" + std::string(3000, 'a') + "\nShort=abc\nEmpty=\n");
    // Prefilled with 'x' so that a missing terminator would show up as stray x's in the strings
    // compared below.
    std::vector<char> buffer(2000, 'x');
    // A 3000-character value in a 2000-byte buffer yields 1999 characters plus the terminator.
    EXPECT_EQ(GetPrivateProfileString("S", "Long", "", buffer.data(), 2000, file), 1999u);
    EXPECT_EQ(std::string(buffer.data()), std::string(1999, 'a'));

    EXPECT_EQ(GetPrivateProfileString("S", "Short", "", buffer.data(), 2000, file), 3u);
    EXPECT_STREQ(buffer.data(), "abc");
    // With size 3 only "ab" fits before the terminator, so the count is 2.
    EXPECT_EQ(GetPrivateProfileString("S", "Short", "", buffer.data(), 3, file), 2u);
    EXPECT_STREQ(buffer.data(), "ab");
    // The default is cut by the same buffer.
    const std::string longDefault(2500, 'd');
    // The 2500-character default is cut to 1999 exactly like a stored value.
    EXPECT_EQ(GetPrivateProfileString("S", "None", longDefault, buffer.data(), 2000, file), 1999u);
    EXPECT_EQ(std::string(buffer.data()), longDefault.substr(0, 1999));
    // A zero-size buffer returns 0 and leaves no room even for a terminator, so its contents are
    // not checked here.
    EXPECT_EQ(GetPrivateProfileString("S", "Short", "", buffer.data(), 0, file), 0u);
    // A present but empty value empties the buffer.
    EXPECT_EQ(GetPrivateProfileString("S", "Empty", "def", buffer.data(), 2000, file), 0u);
    EXPECT_STREQ(buffer.data(), "");
}

// Integers are read as a leading number after the value is trimmed and unquoted; text after the
// digits is ignored, and arithmetic is unsigned 32-bit.
TEST_F(ProfileTest, ReadsIntegers) {
    const auto file = Ini(kSample);
    // A second file for the prefix and overflow cases, so kSample's section stays the same for the
    // other tests.
    const auto numbers = Ini("[N]\n"
                             "Hex=0x10\n"
                             "HexDigits=0xfF\n"
                             "UpperX=0X10\n"
                             "Octal=0o17\n"
                             "Binary=0b101\n"
                             "LeadingZero=010\n"
                             "NegativeHex=-0x10\n"
                             "Commented=12 ; twelve\n"
                             "Wraps=4294967297\n"
                             "NegativeWraps=-4294967297\n"
                             "Quoted=\"7\"\n"
                             "QuotedEmpty=\"\"\n",
                             "numbers.ini");
    // Each case names its own file, so one table covers both test.ini and numbers.ini.
    struct Case {
        std::filesystem::path file;
        const char* section;
        const char* key;
        // The default 99 in the loop sets apart "no number" (0, as for Letters) from "no value"
        // (99, as for Empty or QuotedEmpty).
        UINT expected;
    } const cases[] = {
        {file, "General", "Number", static_cast<UINT>(-42)}, // leading integer, sign kept, rest ignored
        {file, "General", "Plus", 17u},
        {file, "General", "Hex", 0x1Fu},  // a "0x" prefix reads hexadecimal, as on Windows
        {file, "General", "Letters", 0u}, // no digits
        {file, "General", "Empty", 99u},  // an empty value reads as the default
        {file, "General", "Missing", 99u},
        {file, "General", "Big", 4294967295u},
        {numbers, "N", "Hex", 16u},
        {numbers, "N", "HexDigits", 255u},
        {numbers, "N", "UpperX", 0u}, // only the lower-case prefixes choose a base
        {numbers, "N", "Octal", 15u},
        {numbers, "N", "Binary", 5u},
        {numbers, "N", "LeadingZero", 10u}, // no C-style octal
        {numbers, "N", "NegativeHex", static_cast<UINT>(-16)},
        {numbers, "N", "Commented", 12u}, // a trailing comment is text after the digits
        {numbers, "N", "Wraps", 1u},      // 32-bit arithmetic
        {numbers, "N", "NegativeWraps", 4294967295u},
        {numbers, "N", "Quoted", 7u},       // the quotes go first
        {numbers, "N", "QuotedEmpty", 99u}, // nothing left: the default
    };
    // The key alone labels a failure; keys are unique across the two files' cases.
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, 99, c.file), c.expected) << c.key;
    // The default -1 comes back as the unsigned 4294967295 when the file is missing.
    EXPECT_EQ(GetPrivateProfileInt("General", "Number", -1, Root() / "missing.ini"), static_cast<UINT>(-1));
}

// Section names are listed once each, trimmed, in file order. The later "[general]" adds no name,
// and lines before the first header belong to no section.
TEST_F(ProfileTest, ListsSectionsAndTheirLines) {
    const auto file = Ini(kSample);
    EXPECT_THAT(GetPrivateProfileSectionNames(file), ElementsAre("General", "Spaced Section", "Last"));
    // Section lookup ignores case and blanks: "spaced section" finds "[ Spaced Section ]".
    EXPECT_THAT(GetPrivateProfileSection("spaced section", file), ElementsAre("k=v"));
    const auto general = GetPrivateProfileSection("General", file);
    // The 15 lines of [General] are Name through Big, skipping the two comment lines and the blank
    // line. The lines of the later duplicate [general] are not added.
    ASSERT_EQ(general.size(), 15u);
    // Listed lines are rebuilt as key=value with the blanks around '=' and at the ends trimmed.
    EXPECT_EQ(general[0], "Name=Quillon Writer");
    EXPECT_EQ(general[1], "Quoted=\"  keep blanks  \""); // the section keeps quotes
    EXPECT_EQ(general[6], "Dup=first");
    EXPECT_EQ(general[7], "DUP=second");
    // A line without '=' is still listed as it stands, though no key lookup finds it.
    EXPECT_EQ(general[9], "NoEquals");
    EXPECT_TRUE(GetPrivateProfileSection("Nowhere", file).empty());
    EXPECT_TRUE(GetPrivateProfileSectionNames(Root() / "missing.ini").empty());
}

// Each of CR, LF and CRLF alone ends lines; the same eol.ini is rewritten for each ending, and all
// four reads must see the new content.
TEST_F(ProfileTest, EveryLineEndEndsALine) {
    for (const char* eol : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        std::string text;
        for (const char* line : {"[A]", "x=1", "y = two", "[B]", "z=3"})
            text += std::string(line) + eol;
        const auto file = Ini(text, "eol.ini");
        EXPECT_EQ(GetPrivateProfileInt("A", "x", 0, file), 1u);
        EXPECT_EQ(GetPrivateProfileString("A", "y", "", file), "two");
        EXPECT_EQ(GetPrivateProfileInt("B", "z", 0, file), 3u);
        EXPECT_THAT(GetPrivateProfileSectionNames(file), ElementsAre("A", "B"));
    }
}

TEST_F(ProfileTest, RefusesWhatIsNoRegularFileAtOnce) {
    // A FIFO would block an open for ever (and a writer with the folder lock held).
    const auto fifo = Root() / "fifo.ini";
    // A FIFO with no writer would make a plain blocking open for reading wait for ever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(Root() / "dir.ini");
    ::alarm(60); // a hang becomes a failure rather than a stuck run
    for (const auto& path : {fifo, Root() / "dir.ini"}) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_EQ(GetPrivateProfileString("S", "k", "def", path), "def");
        EXPECT_THAT(GetPrivateProfileSectionNames(path), testing::IsEmpty());
        // A write to either path is refused rather than replacing it.
        EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", path));
    }
    // Another writer in the same folder is not held up.
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", Root() / "beside.ini"));
    ::alarm(0);
    struct stat st {};
    // The FIFO is still a FIFO, so the refused write did not replace it with a regular file.
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A ProfileReadBatch scope makes each file be checked for change once; later reads in the scope
// use the cached version, except that this process's own writes update it.
TEST_F(ProfileTest, BatchChecksEachFileOnceAndSeesOwnWrites) {
    const auto file = Ini("[S]\nKey=old\n");
    {
        // The batch is active from here until the end of the enclosing block.
        const platform::ProfileReadBatch batch;
        EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "old");
        // Changed behind the cache's back: the batch keeps the version it checked.
        WriteFile(file, "[S]\nKey=outside\n");
        EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "old");
        // A write of this process is seen at once, also inside the batch.
        ASSERT_TRUE(WritePrivateProfileString("S", "Key", "mine", file));
        EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "mine");
        WriteFile(file, "[S]\nKey=edit\n");
        {
            // A nested batch neither re-checks the file nor ends the outer one.
            const platform::ProfileReadBatch inner;
            // The outside edit "edit" stays unseen because the outer batch already checked the
            // file.
            EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "mine");
        }
        // Leaving the inner scope still keeps the outer batch's version.
        EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "mine");
    }
    // The first read after the batch checks the file again.
    EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "edit");
}

// Without a batch, each read checks the file again; each step changes only one of size,
// whole-second time stamp, sub-second time stamp or inode, to show that each alone is noticed.
TEST_F(ProfileTest, SeesEditsMadeBehindTheCache) {
    const auto file = Ini("[S]\nKey=old\n");
    EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "old");
    // Rewritten in place at once (same inode, possibly the same time stamp): the size differs.
    WriteFile(file, "[S]\nKey=newer\n");
    // "newer" is one byte longer than "old", so the size alone differs.
    EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "newer");
    // Same size, time stamp moved on: the time stamp tells.
    WriteFile(file, "[S]\nKey=NEWER\n");
    const auto later = std::filesystem::last_write_time(file) + std::chrono::seconds(5);
    std::filesystem::last_write_time(file, later);
    EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "NEWER");
    // Same size, within the same second: only the sub-second part of the time stamp tells.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    WriteFile(file, "[S]\nKey=Newer\n");
    // Keeps the seconds of the earlier stamp and moves the nanoseconds one back, or to 1 when they
    // were 0, so the stamp differs from the earlier one only below the second; "Newer" is again
    // the same size.
    const timespec sameSecond = {before.st_mtim.tv_sec,
                                 before.st_mtim.tv_nsec == 0 ? 1 : before.st_mtim.tv_nsec - 1};
    const timespec times[2] = {sameSecond, sameSecond};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "Newer");
    // Replaced by another file (a new inode), and then removed.
    WriteFile(Root() / "other.ini", "[S]\nKey=renamed\n");
    // A rename over the path gives it a new inode, although the size is the same again ("renamed"
    // and "NEWER"/"Newer" differ in length, so this step alone does not isolate the inode).
    std::filesystem::rename(Root() / "other.ini", file);
    EXPECT_EQ(GetPrivateProfileString("S", "Key", "", file), "renamed");
    std::filesystem::remove(file);
    // After removal the default comes back, not a cached value.
    EXPECT_EQ(GetPrivateProfileString("S", "Key", "gone", file), "gone");
}

// "sub/../sub/a.ini" names the same file as "sub/a.ini". A write through one spelling must be seen
// by a read through the other, which read and cached the file first.
TEST_F(ProfileTest, OneFileUnderTwoSpellingsStaysConsistent) {
    std::filesystem::create_directories(Root() / "sub");
    const auto file = Ini("[S]\nKey=1\n", "sub/a.ini");
    const auto other = Root() / "sub" / ".." / "sub" / "a.ini";
    EXPECT_EQ(GetPrivateProfileInt("S", "Key", 0, other), 1u);
    ASSERT_TRUE(WritePrivateProfileString("S", "Key", "2", file));
    EXPECT_EQ(GetPrivateProfileInt("S", "Key", 0, other), 2u);
}

// key and value are optional: a null value deletes the key and all its duplicates in the matching
// section, and a null key deletes every section of that name. In each case the rest of the file
// stays byte for byte.
TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
    struct Case {
        const char* name;
        const char* section;
        std::optional<std::string_view> key;
        std::optional<std::string_view> value;
        const char* before;
        const char* after;
    } const cases[] = {
        {"replace keeps key spelling, comments and order", "setting", "buzzer_sound", "1",
         "; top\n[Setting]\n; about the buzzer\nBuzzer_Sound = 3\nSecurity Mode=Off\n[Other]\nx=1\n",
         "; top\n[Setting]\n; about the buzzer\nBuzzer_Sound=1\nSecurity Mode=Off\n[Other]\nx=1\n"},
        {"new key goes after the section's last line", "Setting", "New", "v",
         "[Setting]\na=1\n\n[Other]\nx=1\n", "[Setting]\na=1\nNew=v\n\n[Other]\nx=1\n"},
        {"new section is appended", "Fresh", "k", "v", "[Setting]\na=1\n",
         "[Setting]\na=1\n\n[Fresh]\nk=v\n"},
        {"CRLF stays CRLF", "S", "b", "2", "[S]\r\na=1\r\n", "[S]\r\na=1\r\nb=2\r\n"},
        {"CR stays CR, one section", "S", "a", "2", "[S]\ra=1\rb=3\r", "[S]\ra=2\rb=3\r"},
        {"CR file gets CR sections", "T", "k", "v", "[S]\ra=1\r", "[S]\ra=1\r\r[T]\rk=v\r"},
        {"each line keeps its own end", "S", "c", "3", "[S]\r\na=1\nb=2\r", "[S]\r\na=1\nb=2\rc=3\r\n"},
        {"replaced line keeps its end", "S", "b", "9", "[S]\na=1\r\nb=2\r\n", "[S]\na=1\r\nb=9\r\n"},
        {"last line without an end gets the file's", "S", "b", "2", "[S]\r\na=1", "[S]\r\na=1\r\nb=2\r\n"},
        {"delete a key, all its duplicates in that section", "S", "a", std::nullopt,
         "[S]\na=1\n;c\nA=2\nb=3\n[T]\na=9\n", "[S]\n;c\nb=3\n[T]\na=9\n"},
        {"delete a section, duplicates too", "S", std::nullopt, std::nullopt,
         "; head\n[S]\na=1\n[T]\nb=2\n[s]\nc=3\n", "; head\n[T]\nb=2\n"},
        {"missing file is created", "S", "k", "v", nullptr, "[S]\nk=v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses write.ini, removed first, so each starts from its own `before` or from
        // no file when `before` is null.
        const auto file = Root() / "write.ini";
        std::filesystem::remove(file);
        if (c.before != nullptr)
            WriteFile(file, c.before);
        // Each expected file shows a rule. A replaced line keeps the file's key spelling and is
        // written without blanks around '='. A new key follows the section's last non-blank line.
        // A new section is appended after a blank line, and each line keeps its own ending.
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file));
        EXPECT_EQ(ReadFile(file), c.after);
    }
}

TEST_F(ProfileTest, WriteIsSeenByTheNextReadAndLeavesNoTemporaryFiles) {
    // The file is set to 0640 next, so the check below shows that replacing the file keeps its
    // permissions.
    const auto file = Ini("[S]\nKey=1\n");
    ::chmod(file.c_str(), 0640);
    EXPECT_EQ(GetPrivateProfileInt("S", "Key", 0, file), 1u);
    ASSERT_TRUE(WritePrivateProfileString("S", "Key", "2", file));
    EXPECT_EQ(GetPrivateProfileInt("S", "Key", 0, file), 2u);
    // A null key deletes the whole [S] section, so the next read falls back to the default 7.
    ASSERT_TRUE(WritePrivateProfileString("S", std::nullopt, std::nullopt, file));
    EXPECT_EQ(GetPrivateProfileInt("S", "Key", 7, file), 7u);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // Collects every name in the isolated root; any temporary file left by the three writes would
    // show up here.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Root()))
        names.push_back(e.path().filename().string());
    // Only test.ini and the fixture's own folders may remain.
    EXPECT_THAT(names, testing::UnorderedElementsAre("test.ini", "home", "config", "data", "tmp"));
}

// Every refused write must leave the file as it was, checked afterwards by ReadFile.
TEST_F(ProfileTest, RefusesWritesThatWouldBreakTheFile) {
    const auto file = Ini("[S]\nk=v\n");
    // A line break in the value would split it into two lines.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "two\nlines", file));
    // The explicit length of 8 keeps the NUL byte inside the string_view.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", std::string_view("nul\0byte", 8), file));
    // A '=' in a key would move the key's end on reading.
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", file));
    // A key starting with ';' would read back as a comment.
    EXPECT_FALSE(WritePrivateProfileString("S", ";k", "v", file));
    // A line break in a section name would inject a header "[T]".
    EXPECT_FALSE(WritePrivateProfileString("S\n[T]", "k", "v", file));
    EXPECT_FALSE(WritePrivateProfileString("", "k", "v", file));
    // A write whose folder does not exist fails rather than creating the folder.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", Root() / "no-such-folder" / "x.ini"));
    EXPECT_EQ(ReadFile(file), "[S]\nk=v\n");
    // Deleting what is not there changes nothing and creates nothing.
    EXPECT_TRUE(WritePrivateProfileString("S", "absent", std::nullopt, file));
    // Deleting a section of a missing file succeeds and, as the next line checks, creates no file.
    EXPECT_TRUE(WritePrivateProfileString("T", std::nullopt, std::nullopt, Root() / "none.ini"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "none.ini"));
}

// Several edits are one change of the file, in order; one edit that would break the
// file refuses them all. A temporary file is written the same way.
TEST_F(ProfileTest, EditsTogetherAreAllWrittenOrNone) {
    // The leading comment shows that a grouped write keeps lines it does not touch.
    const auto file = Ini("; kept\n[S]\nk=v\n");
    using platform::ProfileEdit;
    // The second edit's key holds '=', so neither edit may be applied.
    const std::vector<ProfileEdit> refused = {{.section = "S", .key = "k", .value = "w"},
                                              {.section = "S", .key = "bad=key", .value = "x"}};
    EXPECT_FALSE(platform::WritePrivateProfileStrings(refused, file));
    EXPECT_EQ(ReadFile(file), "; kept\n[S]\nk=v\n");
    // Applied in order: k becomes w, [T] with a=1 is appended, k is deleted again, and n=2 goes
    // after [S]'s last line. This leaves "[S]\nn=2\n" before the blank line and [T].
    const std::vector<ProfileEdit> edits = {{.section = "S", .key = "k", .value = "w"},
                                            {.section = "T", .key = "a", .value = "1"},
                                            {.section = "S", .key = "k", .value = std::nullopt},
                                            {.section = "S", .key = "n", .value = "2"}};
    EXPECT_TRUE(platform::WritePrivateProfileStrings(edits, file));
    EXPECT_EQ(ReadFile(file), "; kept\n[S]\nn=2\n\n[T]\na=1\n");
    // The path lies under the fixture's tmp folder, and a plain read gets the value back.
    const auto temporary = Root() / "tmp" / "~SIP_COM.ini";
    EXPECT_TRUE(platform::WriteTempProfileString("SIP_COMMON", "SLAVE", "1", temporary));
    EXPECT_EQ(GetPrivateProfileInt("SIP_COMMON", "SLAVE", 0, temporary), 1u);
}

// Four threads each read the 100 keys of one file and write their own section of a second file for
// 50 rounds.
TEST_F(ProfileTest, ReadsAndWritesFromManyThreads) {
    std::string text = "[S]\n";
    for (int k = 0; k < 100; ++k)
        text += "k" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    const auto file = Ini(text);
    const auto counter = Root() / "counter.ini";
    std::vector<std::thread> threads;
    // Atomic because all four threads count mismatches into it.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (int k = 0; k < 100; ++k)
                    if (GetPrivateProfileInt("S", "k" + std::to_string(k), -1, file) != static_cast<UINT>(k))
                        ++wrong;
                WritePrivateProfileString("T" + std::to_string(t), "round", std::to_string(round), counter);
                // Rounds 0, 10, 20, 30 and 40 drop the cache while other threads read and write,
                // so reads must also be right right after a flush.
                if (round % 10 == 0)
                    platform::FlushProfileCache();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each thread's last round is 49, so 49 must be the value that stuck for every section.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(GetPrivateProfileInt("T" + std::to_string(t), "round", -1, counter), 49u);
}

TEST_F(ProfileTest, WritersInSeveralProcessesLoseNoKeys) {
    // Every write reads the file and replaces it; two processes that read the same
    // version must not drop each other's keys (the console and the main window both
    // write the program's settings).
    const auto file = Ini("[S]\n", "shared.ini");
    // Four children each write 40 distinct keys, so no key is written twice.
    constexpr int kProcesses = 4;
    constexpr int kKeys = 40;
    std::vector<quillon_test::ChildProcess> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child runs the lambda and exits with its return value; the pid check below asserts
        // the start succeeded.
        children.push_back(quillon_test::ChildProcess::Run([&] {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k)
                ok = WritePrivateProfileString("S", "p" + std::to_string(p) + "k" + std::to_string(k), "1",
                                               file) &&
                     ok;
            return ok ? 0 : 1;
        }));
        ASSERT_GT(children.back().Pid(), 0);
    }
    for (quillon_test::ChildProcess& child : children) {
        // A child that has not ended within 60 seconds counts as a failure.
        const auto end = child.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(end.has_value()) << "a writer never ended";
        EXPECT_TRUE(end->ExitedWith(0)) << end->Describe();
    }
    // 4 × 40 = 160 lines must survive, one per distinct key.
    EXPECT_EQ(GetPrivateProfileSection("S", file).size(), std::size_t{kProcesses * kKeys});
}

} // namespace
