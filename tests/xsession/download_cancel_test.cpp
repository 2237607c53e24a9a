// Cancels that end in the download's package question, after the sample was downloaded
// (the writer holds it, sealed): File > Download, Setting > Download Setting > Select IC
// Package, Convert To DIP and Lock Upload, Setting > LCM > Simple (its own dialog
// answered OK) and Setting > Buzzer.
// The package question left with Escape or Cancel sends nothing to the writer, leaves
// no mark of a download asked for (another process's `dolvar -P /W1` programs the chip
// from what the writer holds), keeps the window's chip buttons working, and leaves the
// menu showing what the writer holds. A pick of a stand-in IC in the IC box makes that
// IC the window's: the file is marked changed, and once downloaded the chip is
// programmed as that IC.
#include "tests/xsession/cases.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;
using xsession_cases::kPackageTitle;

constexpr const char* kComplete = "Complete and ok";

// A menu the server shows (see the read-only folder case: a menu shown after a modal
// dialog may come as a plain window named after the program).
bool IsMenu(const XWindow& w) {
    return w.type.find("MENU") != std::string::npos || (w.type == "NORMAL" && w.title == "quillon");
}

enum class Road { Download, SelectIcPackage, ConvertToDip, LockUpload, LcmSimple, BuzzerMute };
enum class Leave { Escape, CancelButton, CloseBox };

struct CancelCase {
    const char* name;
    Road road;
    Leave leave;
};
void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name;
}

class CancelledDownload : public xsession_cases::UserSession {
protected:
    // dolvar as another process on the same writer: its exit status (-1 when it did not
    // end by itself) and output. A run that failed while it shared the writer with the
    // window's poll is made again, as a production script does.
    std::pair<int, std::string> OtherHostProgram() {
        const char* bin = std::getenv("QUILLON_BIN_DIR");
        const std::vector<std::string> argv{(fs::path(bin != nullptr ? bin : ".") / "dolvar").string(), "-P",
                                            "/W1"};
        std::pair<int, std::string> result{-1, ""};
        for (int attempt = 0; attempt < 4; ++attempt) {
            const long shared = quillon_test::SharedExchanges(Sim("state"));
            const quillon_test::ChildRun run = quillon_test::ChildProcess::Capture(
                argv, {.env = {"PINDLE_SIM=" + SimSocket()}, .in = "/dev/null", .err = "/dev/null"},
                xsession::kPatience);
            result = {run.finished ? run.end.Code() : -1, run.out};
            if (result.first == 0 || quillon_test::SharedExchanges(Sim("state")) == shared)
                break;
        }
        return result;
    }

    // The sample (returned in `sample`) opened in a new window and downloaded; the
    // window polls the writer again.
    void StartAndDownloadSample(fs::path& sample) {
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        sample = CopySample("QZ20M8.MTP");
        OpenProgrammingFile(sample);
        ASSERT_NO_FATAL_FAILURE(DownloadAndAwaitPoll());
    }
    void DownloadAndAwaitPoll() {
        ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }
    // The package question answered OK, until its download has ended.
    void AnswerPackageQuestion(const XWindow& question) {
        Focus(question);
        Key("Return");
        WaitForWindowGone(kPackageTitle);
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }
    // Until the window polls its writer again, no download frame went out.
    void ExpectNothingDownloadedUntilThePoll() {
        const std::optional<std::string> trace = TraceUntilWindowPolls();
        ASSERT_TRUE(trace.has_value()) << "the window never polled its writer again";
        EXPECT_EQ(trace->find("> [8] 01 "), std::string::npos) << "the cancel downloaded:\n" << *trace;
    }
    std::string ChipDiffersFromSample(const fs::path& sample) {
        return xsession_cases::ChipDiffersFromFile(Sim("chip writer=1 area=0"), Sim("chip writer=1 area=2"),
                                                   sample, "QZ20M8", CaseFolder() / "ic-data");
    }
    // Another process programs from what the writer holds, and the chip is the file's.
    void ExpectOtherHostProgramsTheFile(const fs::path& sample) {
        const std::size_t before = Connections();
        const auto [status, out] = OtherHostProgram();
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(kComplete), std::string::npos) << out;
        EXPECT_EQ(ChipDiffersFromSample(sample), "");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the window never polled its writer again";
        m_connectedAgain = Connections() != before;
    }
    // How often the window said that it connected its writer.
    std::size_t Connections() { return MessageLinesWith("Connected to writer"); }
    // A poll of the window's that met the other host's run lost it the writer for a
    // moment: connected again, the window refuses Program until it has downloaded again.
    bool m_connectedAgain = false;

    // The Setting menu opened by a click on the menu bar (no entry highlighted), `keys`
    // pressed in it, and the submenu they open: its picture, the menus left open.
    QImage SettingSubmenu(const std::string& keys, const std::string& shot) {
        Focus(MainWindow());
        Click(MainWindow(), 140, 8);
        const auto setting = WaitFor(IsMenu);
        EXPECT_TRUE(setting.has_value()) << "the Setting menu did not open";
        if (!setting)
            return {};
        Key(keys);
        const auto sub = WaitFor([&](const XWindow& w) { return IsMenu(w) && w.id != setting->id; });
        EXPECT_TRUE(sub.has_value()) << "the submenu did not open";
        if (!sub)
            return {};
        WaitUntilPainted(*sub, shot);
        return Grab(*sub);
    }
    static const char* SubmenuKeys(Road road) {
        switch (road) {
        case Road::SelectIcPackage:
        case Road::ConvertToDip:
        case Road::LockUpload:
            return "Down Right"; // Download Setting
        case Road::LcmSimple:
            return "Down Down Down Down Down Right"; // LCM
        case Road::BuzzerMute:
            return "Down Down Down Right"; // Buzzer
        case Road::Download:
            break;
        }
        return "";
    }
    void CloseMenus() {
        Key("Escape Escape Escape");
        ASSERT_TRUE(xsession_cases::WaitUntil([&] {
            for (const XWindow& w : Windows())
                if (IsMenu(w))
                    return false;
            return true;
        })) << "a menu stayed open";
    }
    // The road's change asked for, up to its package question, which it returns.
    XWindow AskThroughRoad(Road road, const std::string& shot) {
        if (road == Road::Download)
            return PressForWindow("ctrl+d", kPackageTitle);
        SettingSubmenu(SubmenuKeys(road), shot);
        switch (road) {
        case Road::SelectIcPackage:
            Key("Return"); // its first entry
            break;
        case Road::ConvertToDip:
            Key("Down Return");
            break;
        case Road::LockUpload:
            Key("Down Down Return");
            break;
        case Road::LcmSimple: {
            Key("Down Return"); // Simple
            const XWindow lcm = WaitForWindow("Simple LCM Setting");
            Focus(lcm);
            Key("Return");
            WaitForWindowGone("Simple LCM Setting");
            break;
        }
        case Road::BuzzerMute:
            Key("Down Down Return"); // Mute, the third entry
            break;
        case Road::Download:
            break;
        }
        return WaitForWindow(kPackageTitle);
    }
    void LeavePackageQuestion(const XWindow& dialog, Leave leave) {
        if (leave == Leave::Escape) {
            Focus(dialog);
            Key("Escape");
        } else if (leave == Leave::CloseBox) {
            xsession::RequestClose(DisplayName(), dialog.id); // as the title bar's close box does
        } else {
            // Its two buttons are centred at its bottom, 80 by 28, 20 pixels from the middle
            // when narrow and 50 when it shows a picture.
            const int gap = dialog.width > 300 ? 50 : 20;
            Click(dialog, dialog.width / 2 + gap + 40, dialog.height - 28 - 50 + 14);
        }
        WaitForWindowGone(kPackageTitle);
    }
    // The IC box opened and its entry after the file's IC picked: the first IC that stands in.
    void PickFirstStandIn() {
        std::vector<xclient::WindowId> before;
        for (const XWindow& w : Windows())
            before.push_back(w.id);
        Focus(MainWindow());
        Click(MainWindow(), 156, 246);
        const auto list = WaitFor(
            [&](const XWindow& w) { return std::find(before.begin(), before.end(), w.id) == before.end(); });
        ASSERT_TRUE(list.has_value()) << "the IC box did not open";
        Key("Down Return");
        ASSERT_TRUE(xsession_cases::WaitUntil([&] {
            for (const XWindow& w : Windows())
                if (w.id == list->id)
                    return false;
            return true;
        })) << "the IC box's list did not close";
    }
    // Program from the window: the click reaches the writer (a greyed button would not).
    // The window takes it only while it shows its writer connected, which a busy machine
    // delays: a click that reached nothing is made again, as a user makes it. A second
    // click while the first one's run goes is refused. A window that connected its
    // writer again meanwhile downloads first, as its refusal asks.
    void ProgramFromWindow() {
        if (m_connectedAgain) {
            ASSERT_NO_FATAL_FAILURE(DownloadAndAwaitPoll());
            m_connectedAgain = false;
        }
        Sim("trace-clear");
        bool reached = false;
        const auto deadline = std::chrono::steady_clock::now() + 2 * xsession::kPatience;
        while (!reached && !HasFailure() && std::chrono::steady_clock::now() < deadline) {
            Focus(MainWindow());
            Click(MainWindow(), 226, 69);
            reached = WaitForTrace("> [8] 05 ", std::chrono::seconds(10));
        }
        ASSERT_TRUE(reached) << "Program never reached the writer:\n" << Sim("trace last=20");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    }
};

class PackageCancel : public CancelledDownload, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PackageCancel, TheWriterKeepsItsDownloadAndTheMenuWhatItHolds) {
    const CancelCase& c = GetParam();
    fs::path sample;
    ASSERT_NO_FATAL_FAILURE(StartAndDownloadSample(sample));

    const std::string shot = std::string("xsession-package-cancel-") + c.name;
    QImage menuBefore;
    if (c.road != Road::Download) {
        menuBefore = SettingSubmenu(SubmenuKeys(c.road), shot + "-before");
        ASSERT_NO_FATAL_FAILURE(CloseMenus());
    }
    Sim("trace-clear");
    const XWindow package = AskThroughRoad(c.road, shot + "-asked");
    ASSERT_NE(package.id, 0u) << "the package question never came";
    LeavePackageQuestion(package, c.leave);

    // Nothing went to the writer: the window went back to its poll with no download frame.
    ASSERT_NO_FATAL_FAILURE(ExpectNothingDownloadedUntilThePoll());

    // The menu shows what it showed before: the writer's setting.
    if (c.road != Road::Download) {
        const QImage menuAfter = SettingSubmenu(SubmenuKeys(c.road), shot + "-after");
        ASSERT_NO_FATAL_FAILURE(CloseMenus());
        EXPECT_FALSE(menuBefore.isNull());
        EXPECT_EQ(menuAfter, menuBefore) << "the cancelled change shows in the menu";
    }

    // No mark of a download asked for: another process programs from what the writer holds.
    ExpectOtherHostProgramsTheFile(sample);
    // The window's chip buttons still work.
    ASSERT_NO_FATAL_FAILURE(ProgramFromWindow());

    // The same change answered OK does change the menu: what was compared shows it.
    if (c.road != Road::Download && c.road != Road::SelectIcPackage && c.road != Road::ConvertToDip) {
        const XWindow again = AskThroughRoad(c.road, shot + "-again");
        ASSERT_NE(again.id, 0u);
        ASSERT_NO_FATAL_FAILURE(AnswerPackageQuestion(again));
        const QImage changed = SettingSubmenu(SubmenuKeys(c.road), shot + "-changed");
        ASSERT_NO_FATAL_FAILURE(CloseMenus());
        EXPECT_NE(changed, menuBefore) << "the menu's picture does not show the setting";
    }
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PackageCancel,
    ::testing::Values(CancelCase{"DownloadEscape", Road::Download, Leave::Escape},
                      CancelCase{"DownloadCancelButton", Road::Download, Leave::CancelButton},
                      CancelCase{"SelectIcPackageEscape", Road::SelectIcPackage, Leave::Escape},
                      CancelCase{"ConvertToDipCancelButton", Road::ConvertToDip, Leave::CancelButton},
                      CancelCase{"LockUploadEscape", Road::LockUpload, Leave::Escape},
                      CancelCase{"LcmSimpleEscape", Road::LcmSimple, Leave::Escape},
                      CancelCase{"BuzzerMuteCancelButton", Road::BuzzerMute, Leave::CancelButton},
                      CancelCase{"DownloadCloseBox", Road::Download, Leave::CloseBox},
                      CancelCase{"LockUploadCloseBox", Road::LockUpload, Leave::CloseBox},
                      CancelCase{"BuzzerMuteCloseBox", Road::BuzzerMute, Leave::CloseBox}),
    [](const auto& row) { return std::string(row.param.name); });

// A setting taken with its package question answered is what the writer holds: a later
// download left at its package question keeps it, in the menu as in the next download.
class AnsweredChange : public CancelledDownload, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(AnsweredChange, OutlivesALaterCancelledDownload) {
    const CancelCase& c = GetParam();
    fs::path sample;
    ASSERT_NO_FATAL_FAILURE(StartAndDownloadSample(sample));

    const std::string shot = std::string("xsession-answered-change-") + c.name;
    const QImage before = SettingSubmenu(SubmenuKeys(c.road), shot + "-before");
    ASSERT_NO_FATAL_FAILURE(CloseMenus());
    const XWindow asked = AskThroughRoad(c.road, shot + "-asked");
    ASSERT_NE(asked.id, 0u) << "the package question never came";
    ASSERT_NO_FATAL_FAILURE(AnswerPackageQuestion(asked));
    const QImage changed = SettingSubmenu(SubmenuKeys(c.road), shot + "-changed");
    ASSERT_NO_FATAL_FAILURE(CloseMenus());
    ASSERT_NE(changed, before) << "the menu's picture does not show the setting";

    LeavePackageQuestion(AskThroughRoad(Road::Download, shot + "-download"), c.leave);
    ASSERT_TRUE(TraceUntilWindowPolls().has_value()) << "the window never polled its writer again";
    const QImage after = SettingSubmenu(SubmenuKeys(c.road), shot + "-after");
    ASSERT_NO_FATAL_FAILURE(CloseMenus());
    EXPECT_EQ(after, changed) << "the cancelled download took back the setting the writer holds";

    // The next download keeps the setting the menu shows.
    ASSERT_NO_FATAL_FAILURE(DownloadAndAwaitPoll());
    const QImage downloaded = SettingSubmenu(SubmenuKeys(c.road), shot + "-downloaded");
    ASSERT_NO_FATAL_FAILURE(CloseMenus());
    EXPECT_EQ(downloaded, changed);
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AnsweredChange,
    ::testing::Values(CancelCase{"BuzzerMuteThenEscape", Road::BuzzerMute, Leave::Escape},
                      CancelCase{"LockUploadThenCancelButton", Road::LockUpload, Leave::CancelButton},
                      CancelCase{"LcmSimpleThenCloseBox", Road::LcmSimple, Leave::CloseBox}),
    [](const auto& row) { return std::string(row.param.name); });

// QZ20M9 stands in for QZ20M8 (same areas): picked in the IC box, it is the window's IC.
TEST_F(CancelledDownload, AStandInPickedInTheIcBoxIsTheIcTheChipIsProgrammedAs) {
    fs::path sample;
    ASSERT_NO_FATAL_FAILURE(StartAndDownloadSample(sample));

    // The IC box lists the file's IC, then the ICs that may stand in for it.
    ASSERT_NO_FATAL_FAILURE(PickFirstStandIn());

    // The image is the file's, now for another IC: changed, and not what the writer holds.
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return MainTitle().ends_with("QZ20M8.MTP*"); }))
        << "the title after the pick is \"" << MainTitle() << "\"";
    ASSERT_NO_FATAL_FAILURE(DownloadAndAwaitPoll());
    ASSERT_NO_FATAL_FAILURE(ProgramFromWindow());
    for (const std::string& line : MessageLines())
        EXPECT_EQ(line.find("Driver is mismatched"), std::string::npos) << line;
    EXPECT_EQ(ChipDiffersFromSample(sample), "");
    ExpectQuillonAlive();
}

} // namespace

namespace {

// A stand-in picked in the IC box and its download left at the package question: the
// writer keeps the file's download and its marks, so another process programs the chip
// as the file's IC; the window keeps the pick, changed and not downloaded.
TEST_F(CancelledDownload, AStandInPickWhoseDownloadIsCancelledLeavesTheWritersDownload) {
    fs::path sample;
    ASSERT_NO_FATAL_FAILURE(StartAndDownloadSample(sample));
    ASSERT_NO_FATAL_FAILURE(PickFirstStandIn());
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return MainTitle().ends_with("QZ20M8.MTP*"); }))
        << "the title after the pick is \"" << MainTitle() << "\"";

    Sim("trace-clear");
    LeavePackageQuestion(AskThroughRoad(Road::Download, "xsession-stand-in-cancel"), Leave::Escape);
    ASSERT_NO_FATAL_FAILURE(ExpectNothingDownloadedUntilThePoll());
    EXPECT_TRUE(MainTitle().ends_with("QZ20M8.MTP*")) << MainTitle();

    ExpectOtherHostProgramsTheFile(sample);
    ExpectQuillonAlive();
}

} // namespace
