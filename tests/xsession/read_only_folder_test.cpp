// An installed program folder that its user cannot write, on a real X server: the
// launcher starts from a read-only copy of the program folder, the user opens
// Setting > Buzzer, picks Mute and leaves through File > Exit, and
// the next start shows Mute ticked again. The setting lives in the user's own
// folder; the program folder is never written. The menu is judged by what the
// X server shows of it.
#include "tests/support/read_only_folder.h"
#include "tests/support/xsession.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A menu the server shows: Qt marks it a drop-down or pop-up menu, but a menu shown
// after a modal dialog has closed may come as a plain window named after the program.
bool IsMenu(const XWindow& w) {
    return w.type.find("MENU") != std::string::npos || (w.type == "NORMAL" && w.title == "quillon");
}

class ReadOnlyFolderWindow : public XSession {
protected:
    void SetUp() override {
        XSession::SetUp();
        if (HasFatalFailure())
            return;
        const char* bin = std::getenv("QUILLON_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_bin = bin;
        m_program = CaseFolder() / "installed" / "bin";
        fs::create_directories(m_program.parent_path());
        fs::copy(m_bin, m_program, fs::copy_options::recursive);
        m_shipped = Slurp(m_program / "Config.ini");
        m_sample = CopySample("QZ20M8.MTP");
        // The test program has one thread here, as the read-only mount needs.
        const std::string why = quillon_test::MakeFolderReadOnly(m_program);
        if (!why.empty())
            GTEST_SKIP() << "no read-only folder here: " << why;
        m_readOnly = true;
        ASSERT_FALSE(std::ofstream(m_program / "probe").is_open()) << "the program folder is still writable";
    }

    void TearDown() override {
        if (m_readOnly)
            quillon_test::MakeFolderWritable(m_program);
        XSession::TearDown();
    }

    // The launcher of the read-only folder, as the user's menu starts it, with the
    // sample opened once the writer is connected: the Buzzer menu serves a writer
    // that has something to program.
    void StartInstalled(const std::string& shot) {
        Sim("trace-clear");
        ::setenv("QUILLON_BIN_DIR", m_program.c_str(), 1);
        StartQuillon();
        ::setenv("QUILLON_BIN_DIR", m_bin.c_str(), 1);
        ASSERT_FALSE(HasFatalFailure());
        WaitUntilPainted(MainWindow(), shot);
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        OpenProgrammingFile(m_sample);
    }

    // Whether a process still runs the read-only folder's launcher.
    bool InstalledRuns() const {
        const fs::path quillon = m_program / "quillon";
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr)
            return false;
        bool found = false;
        while (const dirent* entry = ::readdir(proc)) {
            std::error_code ec;
            // An ended process waiting to be reaped has no program any more.
            const fs::path exe = fs::read_symlink(fs::path("/proc") / entry->d_name / "exe", ec);
            if (!ec && exe == quillon) {
                found = true;
                break;
            }
        }
        ::closedir(proc);
        return found;
    }

    // Setting > Buzzer opened (a click on the menu bar, then keys): its picture, with
    // the menus still open.
    QImage BuzzerMenu(const std::string& shot) {
        // A click on the menu bar's "Setting" opens it with no entry highlighted.
        Click(MainWindow(), 140, 8);
        const auto setting = WaitFor(IsMenu, xsession::kPatience);
        EXPECT_TRUE(setting.has_value()) << "the Setting menu did not open";
        if (!setting) {
            SaveShot(GrabScreen(), shot + "-no-menu");
            return {};
        }
        Key("Down Down Down Right");
        const auto buzzer =
            WaitFor([&](const XWindow& w) { return IsMenu(w) && w.id != setting->id; }, xsession::kPatience);
        EXPECT_TRUE(buzzer.has_value()) << "the Buzzer menu did not open";
        if (!buzzer)
            return {};
        WaitUntilPainted(*buzzer, shot);
        const QImage picture = Grab(*buzzer);
        return picture;
    }

    void CloseMenus() {
        Key("Escape Escape Escape");
        WaitUntilNoMenu();
    }

    void WaitUntilNoMenu() {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            bool menu = false;
            for (const XWindow& w : Windows())
                menu = menu || IsMenu(w);
            if (!menu)
                return;
            ::usleep(50 * 1000);
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "a menu stayed open";
    }

    fs::path m_bin, m_program, m_sample;
    std::string m_shipped;
    bool m_readOnly = false;
};

TEST_F(ReadOnlyFolderWindow, AChangedSettingIsShownAgainAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(StartInstalled("xsession-read-only-started"));
    const QImage shipped = BuzzerMenu("xsession-read-only-buzzer-shipped");
    // Mute is the third entry; the first is the one highlighted.
    Sim("trace-clear");
    Key("Down Down Return");
    // The level goes to the writer with the IC's data: a download, which asks the
    // type-3 writer's package first.
    const XWindow package = WaitForWindow("Select IC Connection Method");
    Focus(package);
    Key("Return");
    WaitForWindowGone("Select IC Connection Method");
    ASSERT_TRUE(WaitForTrace("> [8] 01 06")) << "the new level never reached the writer";
    // The window polls its writer again once the download has ended.
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    WaitUntilNoMenu();
    const QImage muted = BuzzerMenu("xsession-read-only-buzzer-muted");
    CloseMenus();
    ASSERT_FALSE(shipped.isNull());
    ASSERT_FALSE(muted.isNull());
    EXPECT_NE(shipped, muted) << "picking Mute changed nothing the menu shows";

    // File > Exit: the last entry of the File menu.
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key("Up Return");
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = !InstalledRuns();
        if (!ended)
            ::usleep(50 * 1000);
    }
    ASSERT_TRUE(ended) << "File > Exit did not end the program:\n" << QuillonLog();

    const fs::path own = CaseFolder() / "config" / "Orvane" / "Quillon" / "Config.ini";
    EXPECT_NE(Slurp(own).find("Buzzer_Sound=1"), std::string::npos) << own << ":\n" << Slurp(own);
    EXPECT_EQ(Slurp(m_program / "Config.ini"), m_shipped) << "the program folder is never written";

    ASSERT_NO_FATAL_FAILURE(StartInstalled("xsession-read-only-restarted"));
    const QImage again = BuzzerMenu("xsession-read-only-buzzer-again");
    CloseMenus();
    EXPECT_EQ(again, muted) << "the next start does not show Mute ticked";
}

} // namespace
