// ShowSmartBurn as an outside host sees it: the real library loaded from a fixture
// program folder by a host without Qt, which accepts the dialog with its OK button.
#include "host_process_fixture.h"

namespace tessaro::test {
namespace {

class SmartHostProcess : public HostProcessTest {
protected:
    SmartHostProcess() : HostProcessTest(SMART_HOST) {}
};

// The outside host's calls in each setting, and what each call answered: OK on the
// dialog keeps the files set (SHOW 1); without a display, or without Tessaro's
// window module, the dialog cannot open, so the call loads the file as the
// window-less object does and answers Cancel (SHOW 2), and the host lives on.
struct SmartHostCase {
    const char* name;
    const char* extra;     // after the job's path: "no-display" for a host without any display
    bool withoutTheWindow; // the window's module removed from the program folder
    const char* found;     // whether the dialog was found
    const char* shown;     // its answer
};

class SmartHostCases : public SmartHostProcess, public ::testing::WithParamInterface<SmartHostCase> {};

TEST_P(SmartHostCases, AnswerAsTheHostCanShowTheDialog) {
    const SmartHostCase& c = GetParam();
    const auto folder = Folder();
    if (c.withoutTheWindow)
        std::filesystem::remove(folder / std::filesystem::path(TESSARO_WINDOW_MODULE).filename());
    const auto job = m_sandbox->Root() / "job.spc";
    const std::vector<std::string> expected = {
        "LOAD 1", "CREATE 1", "SAVE 1", "OTHER-SET 1", c.found, c.shown, "OUTPUT op=12 same=1",
    };
    EXPECT_EQ(Run(folder, "'" + job.string() + "'" + c.extra), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SmartHostCases,
    ::testing::Values(SmartHostCase{"OkOnTheDialog", "", false, "FOUND 1", "SHOW 1"},
                      SmartHostCase{"WithoutADisplay", " no-display", false, "FOUND 0", "SHOW 2"},
                      SmartHostCase{"WithoutTheWindowsModule", "", true, "FOUND 0", "SHOW 2"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace tessaro::test
