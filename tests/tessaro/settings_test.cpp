// Registry values, the recent-file list and its menu, temporary files and the
// choice of a programming file.
#include "app_fixture.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/support/child_process.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaro::test {
namespace {

namespace reg = platform::registry;

using SettingsTest = AppTest;

// Reads the file byte for byte in binary mode, so two snapshots compare equal only if nothing in
// the file changed.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SettingsTest, RegistryValuesSurviveARun) {
    // Loaded first, because the exit test below shows that ExitInstance stores nothing unless the
    // values were read.
    app().LoadRegistryParam();
    // The aggregate order is total, OK, fail, as the checks after the reload show with 7, 5 and 2.
    app().m_stPC = {7, 5, 2};
    app().m_strRecentIC = "QZ12A4";
    app().m_byPrevFileType = 7;
    app().m_sCurLang = "Deutsch.lang";
    // Each add puts its path first, so adding d, c, b, a leaves a first and d last.
    for (const char* path : {"/w/d.otp", "/w/c.otp", "/w/b.otp", "/w/a.otp"}) {
        app().AddRecentFile(path);
    }
    app().ExitInstance();

    CTessaroApp next;
    // Loading replaces this preset with the stored value, empty here, instead of keeping what was
    // already in memory.
    next.m_strLastMcuName = "stale";
    next.LoadRegistryParam();
    EXPECT_EQ(next.m_stPC.nOK, 5);
    EXPECT_EQ(next.m_stPC.nFail, 2);
    EXPECT_EQ(next.m_stPC.nTotal, 7);
    EXPECT_EQ(next.m_strRecentIC, "QZ12A4");
    EXPECT_EQ(next.m_byPrevFileType, 7);
    EXPECT_EQ(next.m_sCurLang, "Deutsch.lang");
    EXPECT_EQ(next.m_aryMRUList, (std::vector<std::string>{"/w/a.otp", "/w/b.otp", "/w/c.otp", "/w/d.otp"}));
    EXPECT_EQ(next.m_strLastMcuName, "");
    // The counter is stored as decimal text.
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "OKCount"), "5");
    EXPECT_EQ(reg::GetString("Tessaro\\Recent File List", "File1"), "/w/a.otp");
}

TEST_F(SettingsTest, ReadsAtMostFourRecentFilesAndSkipsEmptyOnes) {
    // File1 to File5 get /f1, an empty string, /f3, /f4 and /f5.
    for (int i = 1; i <= 5; ++i) {
        reg::SetString("Tessaro\\Recent File List", "File" + std::to_string(i),
                       i == 2 ? "" : "/f" + std::to_string(i));
    }
    // Only File1 to File4 are read and the empty File2 is skipped. /f5 never appears, so three
    // paths remain.
    app().LoadRegistryParam();
    EXPECT_EQ(app().m_aryMRUList, (std::vector<std::string>{"/f1", "/f3", "/f4"}));

    // With File2 filled, the same four slots now give four paths.
    reg::SetString("Tessaro\\Recent File List", "File2", "/f2");
    CTessaroApp next;
    next.LoadRegistryParam();
    EXPECT_EQ(next.m_aryMRUList, (std::vector<std::string>{"/f1", "/f2", "/f3", "/f4"}));
}

TEST_F(SettingsTest, MissingValuesKeepTheDefaults) {
    // An empty stored value is treated as absent, so the zero default stays.
    reg::SetString("Tessaro\\Parameter", "OKCount", "");
    app().m_stPC = {0, 0, 0};
    app().LoadRegistryParam();
    EXPECT_EQ(app().m_stPC.nOK, 0);
    EXPECT_EQ(app().m_stPC.nTotal, 0);
    EXPECT_EQ(app().m_byPrevFileType, 0);
    EXPECT_EQ(app().m_sCurLang, "");
    EXPECT_TRUE(app().m_aryMRUList.empty());
}

TEST_F(SettingsTest, ExitWritesNothingUnlessTheValuesWereRead) {
    reg::SetString("Tessaro\\Parameter", "OKCount", "41");
    reg::SetString("Tessaro\\Recent File List", "File1", "/keep.otp");
    // A snapshot of the whole user key file, compared byte for byte after the exit.
    const std::string before = ReadAll(reg::UserKeyFile());

    // A console run that never sent its first command, or a start that failed early.
    app().m_stPC = {};
    // Without a LoadRegistryParam the zeroed counters are not written, so the stored 41 and
    // /keep.otp survive.
    app().ExitInstance();
    EXPECT_EQ(ReadAll(reg::UserKeyFile()), before);
    EXPECT_FALSE(app().RegistryLoaded());
}

TEST_F(SettingsTest, ValuesAreStoredWhenTheProcessEndsWithTheLibraryLoaded) {
    // The launcher never unloads the library and the console front end just ends.
    quillon_test::ChildProcess child = quillon_test::ChildProcess::Run([&] {
        app().LoadRegistryParam();
        app().m_stPC.nOK = 42;
        app().AddRecentFile("/end.otp");
        // What the loader's detach does for a library still loaded when the process ends.
        static CTessaroApp* ending = &app();
        std::atexit([] { ending->ExitInstance(); });
        // std::exit runs the atexit handlers, and with them ExitInstance, before the process ends.
        // The return after it is never reached.
        std::exit(0);
        return 0;
    });
    // Waits up to 30 seconds; an empty result means the child was still running.
    const auto end = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value()) << "the child never ended";
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe();
    // Read in the parent, these values can only come from the child's ExitInstance.
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "OKCount"), "42");
    EXPECT_EQ(reg::GetString("Tessaro\\Recent File List", "File1"), "/end.otp");

    // An unload before the end leaves nothing more to write.
    app().LoadRegistryParam();
    // The first exit after a load writes. The second finds nothing left to write, so the 7 set
    // between the two exits stays.
    app().ExitInstance();
    reg::SetString("Tessaro\\Parameter", "OKCount", "7");
    app().ExitInstance();
    EXPECT_EQ(reg::GetString("Tessaro\\Parameter", "OKCount"), "7");
}

TEST_F(SettingsTest, RemovedRecentFilesDoNotComeBack) {
    reg::SetString("Tessaro\\Recent File List", "File1", "/a");
    reg::SetString("Tessaro\\Recent File List", "File2", "/b");
    reg::SetString("Tessaro\\Recent File List", "File3", "/c");
    app().LoadRegistryParam();
    ASSERT_EQ(app().m_aryMRUList.size(), 3u);
    // Removes /b, the second entry, so the list keeps /a then /c.
    app().RemoveRecentFile(1);
    app().RemoveRecentFile(9); // out of range: nothing
    // The shortened list is what gets written, so the reload finds no stale File3.
    app().ExitInstance();

    CTessaroApp next;
    next.LoadRegistryParam();
    EXPECT_EQ(next.m_aryMRUList, (std::vector<std::string>{"/a", "/c"}));
}

TEST_F(SettingsTest, RecentFileListKeepsFourMostRecentFirst) {
    using List = std::vector<std::string>;
    const struct {
        List start;
        std::string add;
        List expected;
    } cases[] = {
        {{"/a", "/b", "/c"}, "/b", {"/b", "/a", "/c"}},             // re-adding the second moves it first
        {{"/a", "/b", "/c", "/d"}, "/e", {"/e", "/a", "/b", "/c"}}, // a fifth path drops the oldest
        {{"/a", "/B.otp"}, "/b.OTP", {"/b.OTP", "/a"}},             // compared without case
        {{"/a", "/b"}, "", {"/a", "/b"}},                           // empty path ignored
        {{}, "/x", {"/x"}},
    };
    for (const auto& c : cases) {
        // Each case starts from its own list. The last case leaves {"/x"} for the reads after the
        // loop.
        app().m_aryMRUList = c.start;
        app().AddRecentFile(c.add);
        EXPECT_EQ(app().m_aryMRUList, c.expected) << c.add;
    }
    EXPECT_EQ(app().GetRecentFile(0), "/x");
    // An index past the end gives an empty string.
    EXPECT_EQ(app().GetRecentFile(1), "");
}

// A File menu as the main window has it: the New popup, ten commands, a
// separator and Exit.
CMenuModel& BuildFileMenu(FakeWindow& window) {
    // The New popup sits at index 0, ten commands at 1 to 10, the separator at 11 and Exit at 12:
    // thirteen items.
    CMenuModel& file = window.Menu().InsertPopup(0, "&File");
    CMenuModel& fileNew = file.InsertPopup(0, "&New");
    fileNew.AppendCommand(ID_FILE_NEW_RFID, "RFID");
    fileNew.AppendCommand(ID_FILE_NEW_PTIMER, "P-Timer");
    for (UINT id = 100; id < 110; ++id) {
        file.AppendCommand(id, "cmd" + std::to_string(id));
    }
    // Inserting at the current count appends, placing the separator just before Exit.
    file.InsertSeparator(file.GetMenuItemCount());
    file.AppendCommand(57665, "E&xit");
    return file;
}

std::vector<std::string> Texts(const CMenuModel& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const auto* item = menu.GetItem(i);
        // Separators become "-" so that a position holding a separator can be checked by its text.
        out.push_back(item->separator ? "-" : item->text);
    }
    return out;
}

TEST_F(SettingsTest, RecentFilesAppearInTheFileMenu) {
    FakeWindow window;
    CMenuModel& file = BuildFileMenu(window);
    // AddRecentFile and RemoveRecentFile edit the menu of this window.
    app().m_pwndControl = &window;
    app().m_bHasRFID = 1;
    ASSERT_EQ(file.GetMenuItemCount(), 13);

    app().AddRecentFile("/a.otp");
    app().AddRecentFile("/b.otp");
    // Thirteen items plus the two paths and one more separator make sixteen. The paths sit between
    // the separator at 11 and a new one at 14, most recent first, each numbered with an
    // accelerator.
    auto texts = Texts(file);
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[11], "-");
    EXPECT_EQ(texts[12], "&1 /b.otp");
    EXPECT_EQ(texts[13], "&2 /a.otp");
    EXPECT_EQ(texts[14], "-");
    EXPECT_EQ(texts[15], "E&xit");
    EXPECT_EQ(file.GetItem(12)->command, ID_FILE_MRU_FIRST);

    // Re-adding an existing path only changes the order, so the item count stays sixteen.
    app().AddRecentFile("/a.otp"); // re-ordered in place
    EXPECT_EQ(Texts(file)[12], "&1 /a.otp");
    EXPECT_EQ(Texts(file)[13], "&2 /b.otp");
    EXPECT_EQ(file.GetMenuItemCount(), 16);

    // Removing both paths also takes the extra separator, leaving the original thirteen items.
    app().RemoveRecentFile(0);
    app().RemoveRecentFile(0);
    texts = Texts(file);
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[11], "-");
    EXPECT_EQ(texts[12], "E&xit");
}

TEST_F(SettingsTest, FileNewKeepsOnlyTheFamiliesTheDriverHas) {
    const struct {
        int rfid;
        int ptimer;
        std::vector<std::string> newItems; // empty: the New popup is gone
    } cases[] = {
        {1, 1, {"RFID", "P-Timer"}},
        {1, 0, {"RFID"}},
        {0, 1, {"P-Timer"}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh menu, since UpdateMenuFileNew edits the menu in place.
        FakeWindow window;
        CMenuModel& file = BuildFileMenu(window);
        app().m_pwndControl = &window;
        app().m_bHasRFID = c.rfid;
        app().m_bHasPTimer = c.ptimer;
        app().UpdateMenuFileNew();
        if (c.newItems.empty()) {
            // The New popup went away with both families, so thirteen items drop to twelve.
            EXPECT_EQ(file.GetMenuItemCount(), 12);
            EXPECT_EQ(file.GetSubMenu(0), nullptr);
        } else {
            ASSERT_NE(file.GetSubMenu(0), nullptr);
            EXPECT_EQ(Texts(*file.GetSubMenu(0)), c.newItems);
        }
    }
    // window was local to the loop and no longer exists, so the app must not keep pointing at it.
    app().m_pwndControl = nullptr;
}

TEST_F(SettingsTest, LanguageIndexIgnoresCase) {
    app().m_aryLang = {"English.lang", "Deutsch.lang"};
    // The match ignores case, and a name not in the list gives -1.
    EXPECT_EQ(app().GetLangIndex("deutsch.LANG"), 1);
    EXPECT_EQ(app().GetLangIndex("English.lang"), 0);
    EXPECT_EQ(app().GetLangIndex("Dansk.lang"), -1);
}

TEST_F(SettingsTest, TemporaryFilesLiveInAPrivateFolder) {
    const std::filesystem::path folder = platform::TempFolder();
    struct stat st {};
    // lstat reports a symlink as itself rather than following it, so the mode checked is the
    // folder's own, 0700.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A given name gets ".ini" appended and is placed in the private folder.
    EXPECT_EQ(std::filesystem::path(app().GetTempFilePath("~SIP_COM")), folder / "~SIP_COM.ini");
    // A name never leads out of the private folder.
    EXPECT_EQ(app().GetTempFilePath("../~SIP_COM"), "");
    EXPECT_EQ(app().GetTempFilePath(".."), "");

    const auto before = platform::ListDirectory(folder);
    // An empty name asks for a new unique name, so two calls give two different files.
    const std::string first = app().GetTempFilePath("");
    const std::string second = app().GetTempFilePath("");
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        EXPECT_EQ(std::filesystem::path(name).parent_path(), folder);
        EXPECT_TRUE(name.ends_with(".ini")) << name;
        EXPECT_TRUE(std::filesystem::path(name).filename().string().starts_with("~TEMPINI")) << name;
        // The file exists as soon as its name is handed out, so no later call can get the same
        // name.
        EXPECT_TRUE(std::filesystem::exists(name)) << name; // reserved exclusively
    }
    // Nothing but the two names was created: no placeholder is left behind.
    EXPECT_EQ(platform::ListDirectory(folder).size(), before.size() + 2);
    app().RemoveTempFile(first);
    app().RemoveTempFile(second);
    // Removing a file that was never made is accepted and changes nothing.
    app().RemoveTempFile((folder / "never-made.ini").string());
    EXPECT_EQ(platform::ListDirectory(folder).size(), before.size());
}

// A window with option files of its own (RFID, P-Timer) offers them first, the
// programming files it hands to the main window next, and any file last.
TEST_F(SettingsTest, OpenFileFilterPutsThePreviousTypeFirst) {
    // Each filter ends with '|', and the whole string closes with one more.
    const std::string otp = "OTP/MTP Files(*.otp;*.mtp)|*.otp;*.mtp|";
    const std::string btp = "BTP Files(*.btp)|*.btp|";
    const std::string pnd = "PND Files(*.pnd)|*.pnd|";
    const std::string v61 = "V61 Files(*.v61)|*.v61|";
    const std::string voc = "VOC Files(*.voc)|*.voc|";
    const std::string dat = "DAT Files(*.dat)|*.dat|";
    const std::string rop = "RFID Option Files (*.rop)|*.rop|";
    const std::string any = "All Files (*.*)|*.*|";
    // A previous type of 7 brings PND forward. A type of 4 brings DAT forward, but only with voice
    // ICs, where DAT exists. Other values keep the order. A window filter goes first and adds All
    // Files last.
    const struct {
        int voice;
        BYTE previous;
        std::string window;
        std::string expected;
    } cases[] = {
        {0, 0, "", otp + btp + pnd + v61 + "|"}, // four filters without voice ICs
        {0, 1, "", otp + btp + pnd + v61 + "|"},
        {0, 7, "", pnd + otp + btp + v61 + "|"},
        {0, 3, "", otp + btp + pnd + v61 + "|"}, // no VOC row to promote
        {1, 0, "", otp + btp + pnd + v61 + voc + dat + "|"},
        {1, 4, "", dat + otp + btp + pnd + v61 + voc + "|"},
        {0, 7, rop, rop + pnd + otp + btp + v61 + any + "|"},
        {1, 0, rop, rop + otp + btp + pnd + v61 + voc + dat + any + "|"},
    };
    for (const auto& c : cases) {
        app().m_bHasVoice = c.voice;
        app().m_byPrevFileType = c.previous;
        EXPECT_EQ(app().BuildOpenFileFilter(c.window), c.expected) << int(c.previous) << c.window;
    }
}

TEST_F(SettingsTest, OpenFileDialogTakesAnExistingFile) {
    const std::string existing = m_sandbox->Write("files/prog.pnd", "x").string();
    std::optional<std::string> answer = existing;
    OpenFileRequest seen;
    // The handler stands in for the dialog: it records the request and answers with answer. The
    // previous handler is kept so it can be restored at the end.
    auto previousDialog = SetOpenFileDialogHandler([&](const OpenFileRequest& request) {
        seen = request;
        return answer;
    });
    std::string path;
    // An existing .pnd file is accepted: 1 is returned, the path is copied and the previous type
    // becomes 7, the type that puts PND first in the filter table above.
    EXPECT_EQ(app().UserOpenFileDlg(path, 0), 1);
    EXPECT_EQ(path, existing);
    EXPECT_EQ(app().m_byPrevFileType, 7);
    EXPECT_EQ(seen.title, "Open File");
    EXPECT_TRUE(seen.filter.starts_with("OTP/MTP Files")); // the type chosen before this file

    answer = (m_sandbox->Root() / "files" / "gone.otp").string();
    // A chosen file that does not exist returns 0 and raises one error box that names only the
    // file name. The previous type stays 7.
    EXPECT_EQ(app().UserOpenFileDlg(path, 0), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "ERR_0003: Failed to find gone.otp");
    EXPECT_EQ(m_boxes[0].caption, "Error");
    EXPECT_EQ(app().m_byPrevFileType, 7);

    answer.reset(); // cancelled
    // A cancelled dialog returns 0.
    EXPECT_EQ(app().UserOpenFileDlg(path, 0), 0);

    // Restores the handler held before this test so that later tests see it.
    SetOpenFileDialogHandler(std::move(previousDialog));
}

} // namespace
} // namespace tessaro::test
