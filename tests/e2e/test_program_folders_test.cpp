// A test program that a developer runs directly, from a shell whose own settings name
// a folder of writer marks (as a production machine's do), leaves the developer's
// home, XDG folders and marks as it found them: whatever the product's settings say,
// only CTest's own set-up tells the program that its cases have folders of their own.
#include "platform/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/test_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every file and folder under `root`: a file's content, a folder as "<folder>".
std::map<std::string, std::string> Contents(const fs::path& root) {
    std::map<std::string, std::string> all;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            all[name] = "<folder>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all[name] = text.str();
    }
    return all;
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A case of this same program that downloads the shipped sample with dolvar and
// programs it: it writes settings (the IC last used, the recent files), the USB
// command log and the writer's marks.
constexpr const char* kWritingCase = "DolvarWriterStatus.AnotherCommandDoneIsNotThisOnesEnd";

TEST(TestProgramRunDirectly, LeavesTheUsersFoldersAsTheyWere) {
    const fs::path user = platform::TempFolder() / "developer";
    const fs::path config = user / "config", data = user / "data", marks = user / "marks";
    // The developer's own settings, log and marks, as an earlier session left them.
    Write(config / "Orvane" / "Quillon" / "registry.ini", "[Settings]\nLastIC=QZ12S5\n");
    Write(data / "Orvane" / "Quillon" / "UsbCmdLog.TXT", "an earlier session's line\r\n");
    Write(marks / "kept", "a mark of the developer's writer\n");
    for (const char* folder : {"home", "cache", "state", "run"})
        fs::create_directories(user / folder);
    fs::permissions(user / "run", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path tmp = platform::TempFolder() / "tmp";
    fs::create_directories(tmp);
    const auto before = Contents(user);

    quillon_test::ChildOptions options;
    options.env = {"HOME=" + (user / "home").string(),
                   "XDG_CONFIG_HOME=" + config.string(),
                   "XDG_DATA_HOME=" + data.string(),
                   "XDG_CACHE_HOME=" + (user / "cache").string(),
                   "XDG_STATE_HOME=" + (user / "state").string(),
                   "XDG_RUNTIME_DIR=" + (user / "run").string(),
                   "QUILLON_WRITER_MARKS=" + marks.string(),
                   "TMPDIR=" + tmp.string(),
                   quillon_test::kCTestFolders,
                   "PINDLE_SIM"};
    options.errToOut = true;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const quillon_test::ChildRun run = quillon_test::ChildProcess::Capture(
        {self, std::string("--gtest_filter=") + kWritingCase}, options, std::chrono::seconds(50));

    ASSERT_TRUE(run.finished) << run.out;
    EXPECT_TRUE(run.end.ExitedWith(0)) << run.end.Describe() << "\n" << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
    const auto after = Contents(user);
    for (const auto& [name, content] : after) {
        const auto was = before.find(name);
        EXPECT_TRUE(was != before.end() && was->second == content)
            << name << (was == before.end() ? " was made" : " was changed") << " in the developer's folders";
    }
    for (const auto& [name, content] : before)
        EXPECT_TRUE(after.contains(name)) << name << " was removed from the developer's folders";
}

} // namespace
