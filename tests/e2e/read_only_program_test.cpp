// An installed program folder that its user cannot write: the main window starts
// from a read-only copy of the program folder, a setting changed in it outlives
// the run in the user's own folder, and the next start shows it again; the
// program folder is never written.
#include "WriterChain.h"

#include "platform/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/read_only_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace e2e;

struct WindowRun {
    int status = -1;
    std::string out;
};

class ReadOnlyProgramFolder : public WriterChain {
protected:
    void SetUp() override {
        m_program = platform::TempFolder() / "installed";
        fs::copy(platform::ProgramFolder(), m_program, fs::copy_options::recursive);
        fs::copy_file(SETTINGS_HANDS, m_program / "settings-hands");
        m_shipped = Slurp(m_program / "Config.ini");
        // Before any thread exists: the read-only mount needs a single-threaded process.
        const std::string why = quillon_test::MakeFolderReadOnly(m_program);
        if (!why.empty())
            GTEST_SKIP() << "no read-only folder here: " << why;
        WriterChain::SetUp();
        if (HasFatalFailure())
            return;
        Control("set writer=1 pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208");
    }

    void TearDown() override {
        WriterChain::TearDown();
        quillon_test::MakeFolderWritable(m_program);
    }

    static std::string Slurp(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The main window from the read-only folder, offscreen, worked by the hands.
    WindowRun Start(const char* action) {
        const std::string hands = (m_program / "settings-hands").string();
        const fs::path out = platform::TempFolder() / "hands.out";
        quillon_test::ChildProcess child = quillon_test::ChildProcess::Start(
            {hands, action}, {.env = {"QT_QPA_PLATFORM=offscreen"}, .out = out});
        WindowRun r;
        // A bound for a window that never closes; the hands give up before it.
        const auto end = child.Wait(std::chrono::seconds(90));
        if (!end)
            return r;
        r.status = end->Code();
        r.out = Slurp(out);
        return r;
    }

    fs::path m_program;
    std::string m_shipped;
};

TEST_F(ReadOnlyProgramFolder, AChangedSettingIsShownAgainAtTheNextStart) {
    ASSERT_NE(m_shipped.find("Buzzer_Sound"), std::string::npos) << "the shipped settings name a level";
    const WindowRun first = Start("mute");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, "ticked: Mute\n");

    const fs::path own = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Orvane" / "Quillon" / "Config.ini";
    ASSERT_TRUE(fs::exists(own));
    EXPECT_EQ(GetPrivateProfileString("Setting", "Buzzer_Sound", "", own.string()), "1");

    const WindowRun second = Start("look");
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.out, "ticked: Mute\n");
    EXPECT_EQ(Slurp(m_program / "Config.ini"), m_shipped) << "the program folder is never written";
}

} // namespace
