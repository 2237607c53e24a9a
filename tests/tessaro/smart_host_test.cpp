// ShowSmartBurn as an outside host sees it: the real library loaded from a fixture
// program folder by a host without Qt, which accepts the dialog with its OK button.
#include "host_process_fixture.h"

namespace tessaro::test {
namespace {

class SmartHostProcess : public HostProcessTest {
protected:
    SmartHostProcess() : HostProcessTest(SMART_HOST) {}
};

TEST_F(SmartHostProcess, OkOnTheDialogReturnsOneAndKeepsTheFilesSet) {
    const auto folder = Folder();
    const auto job = m_sandbox->Root() / "job.spc";
    const std::vector<std::string> expected = {
        "LOAD 1", "CREATE 1", "SAVE 1", "OTHER-SET 1", "FOUND 1", "SHOW 1", "OUTPUT op=12 same=1",
    };
    EXPECT_EQ(Run(folder, "'" + job.string() + "'"), expected);
}

// A host without any display: no Qt application can start, so the call loads the
// file as the window-less object does and answers Cancel, and the process lives on.
TEST_F(SmartHostProcess, WithoutADisplayTheFileIsLoadedAndCancelAnswered) {
    const auto folder = Folder();
    const auto job = m_sandbox->Root() / "job.spc";
    const std::vector<std::string> expected = {
        "LOAD 1", "CREATE 1", "SAVE 1", "OTHER-SET 1", "FOUND 0", "SHOW 2", "OUTPUT op=12 same=1",
    };
    EXPECT_EQ(Run(folder, "'" + job.string() + "' no-display"), expected);
}

// An installation without Tessaro's window: the dialog cannot open, so the call
// answers as a host without a display gets it, the file loaded and Cancel answered.
TEST_F(SmartHostProcess, WithoutTheWindowsModuleTheFileIsLoadedAndCancelAnswered) {
    const auto folder = Folder();
    std::filesystem::remove(folder / std::filesystem::path(TESSARO_WINDOW_MODULE).filename());
    const auto job = m_sandbox->Root() / "job.spc";
    const std::vector<std::string> expected = {
        "LOAD 1", "CREATE 1", "SAVE 1", "OTHER-SET 1", "FOUND 0", "SHOW 2", "OUTPUT op=12 same=1",
    };
    EXPECT_EQ(Run(folder, "'" + job.string() + "'"), expected);
}

} // namespace
} // namespace tessaro::test
