// A save that cannot be made says why, as a refused open does: Save As from command
// mode (516) to a folder, a FIFO, a folder that is not there, a path under a file, a
// system folder that takes no file, and a folder the user may not write; File > Save
// (Ctrl+S) and Export to HEX file (Ctrl+E) of a file whose folder has gone. Each
// answers failure with the cause after "save failed !", and leaves what was there as
// it was.
#include "tests/xsession/cmdmode_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoFolder = "ERR_0050: No such folder to save in";
constexpr const char* kNoPermission = "ERR_0051: No permission to write there";
constexpr const char* kNotAFile = "ERR_0052: Not a file to write (a folder, a device or a pipe)";
constexpr const char* kSystemFolder = "ERR_0054: The folder takes no new file";

struct SaveCase {
    const char* name;
    // Makes what lies at the destination in the case's folder; returns the path to save to.
    std::function<fs::path(const fs::path& folder)> make;
    const char* cause;
};
void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.name;
}

// Everything under `folder` (names and kinds), to see that a refused save left it so.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().string() + (it->is_directory() ? "/" : it->is_fifo() ? "|" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

class SaveCause : public cmdmode_console::CmdModeSession, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveCause, SaveAsFromCommandModeNamesTheCauseAndWritesNothing) {
    const SaveCase& c = GetParam();
    const fs::path place = CaseFolder() / "place";
    fs::create_directories(place);
    const fs::path target = c.make(place);
    if (target.empty())
        GTEST_SKIP() << "no such destination here";
    const std::vector<std::string> before = Listing(place);

    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_SAVE_AS, target.string()), 0u) << Texts();
    const std::string said = target.string() + " save failed ! " + c.cause;
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return Said(said); })) << "not said: " << said << "\n"
                                                                       << Texts();
    EXPECT_EQ(Listing(place), before) << "the refused save changed the folder";
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, SaveCause,
    ::testing::Values(
        SaveCase{"AFolder", [](const fs::path& f) { return f; }, kNotAFile},
        SaveCase{"AFifo",
                 [](const fs::path& f) {
                     const fs::path fifo = f / "pipe.MTP";
                     return ::mkfifo(fifo.c_str(), 0600) == 0 ? fifo : fs::path();
                 },
                 kNotAFile},
        SaveCase{"AMissingFolder", [](const fs::path& f) { return f / "none" / "x.MTP"; }, kNoFolder},
        SaveCase{"APathUnderAFile",
                 [](const fs::path& f) {
                     std::ofstream(f / "file.MTP") << "a file, not a folder";
                     return f / "file.MTP" / "x.MTP";
                 },
                 kNoFolder},
        SaveCase{"ASystemFolder", [](const fs::path&) { return fs::path("/proc/x.MTP"); }, kSystemFolder},
        SaveCase{"WithoutPermission",
                 [](const fs::path& f) {
                     // Permission bits do not stop root; the kernel's own folders do.
                     if (::geteuid() == 0)
                         return fs::path("/sys/x.MTP");
                     const fs::path locked = f / "locked";
                     fs::create_directories(locked);
                     fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
                     return locked / "x.MTP";
                 },
                 kNoPermission}),
    [](const auto& row) { return std::string(row.param.name); });

class SaveCauseWindow : public xsession_cases::UserSession {};

// The file's folder removed behind the window's back: Ctrl+S and Ctrl+E say that the
// folder is not there.
TEST_F(SaveCauseWindow, SaveAndExportOfAFileWhoseFolderWentSayWhy) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const fs::path folder = CaseFolder() / "gone";
    fs::create_directories(folder);
    const fs::path file = folder / "QZ20M8.MTP";
    fs::copy_file(CopySample("QZ20M8.MTP"), file);
    OpenProgrammingFile(file);
    fs::remove_all(folder);

    const auto said = [&](const std::string& line) {
        return xsession_cases::WaitUntil([&] {
            const std::vector<std::string> lines = MessageLines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    };
    Focus(MainWindow());
    Key("ctrl+s");
    const std::string saveLine = file.string() + " save failed ! " + kNoFolder;
    EXPECT_TRUE(said(saveLine)) << "the list never said: " << saveLine;
    Focus(MainWindow());
    Key("ctrl+e");
    const std::string exportLine = (folder / "QZ20M8.HEX").string() + " export failed ! " + kNoFolder;
    EXPECT_TRUE(said(exportLine)) << "the list never said: " << exportLine;
    EXPECT_FALSE(fs::exists(folder)) << "a save made the folder again";
    ExpectQuillonAlive();
}

} // namespace
