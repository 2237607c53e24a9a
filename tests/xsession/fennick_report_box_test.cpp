// FennickIap in an outside host that has no Qt application, on a display, with its
// reports shown (ShowMsg(1)): against fennick-sim with its adapter unplugged, the
// question which adapter is there and an update of ids the model table does not name
// each report in a box on the display, with the text fennick.ini gives the report;
// each box holds the host until it is answered.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

class FennickReportBoxTest : public XSession {
protected:
    // A process of the case, ending with it, its standard output and error in `out`;
    // `env` changes ours.
    static quillon_test::ChildProcess Start(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& env, const fs::path& out) {
        return quillon_test::ChildProcess::Start(argv, {.env = env, .out = out, .errToOut = true});
    }
    // Waits (bounded) until `file` holds `part`.
    static bool WaitForText(const fs::path& file, const std::string& part) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (xsession_cases::Contents(file).find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // The host's standard output and error.
    fs::path HostLog() const { return CaseFolder() / "host.log"; }
};

TEST_F(FennickReportBoxTest, AHostWithoutQtSeesEachReportInABox) {
    const fs::path bin = std::getenv("QUILLON_BIN_DIR");
    const std::string socket = (CaseFolder() / "fennick.sock").string();
    const fs::path simLog = CaseFolder() / "fennick-sim.log";
    quillon_test::ChildProcess sim = Start({(bin / "fennick-sim").string(), "--socket", socket}, {}, simLog);
    ASSERT_GT(sim.Pid(), 0);
    ASSERT_TRUE(WaitForText(simLog, socket)) << xsession_cases::Contents(simLog);
    const quillon_test::ChildRun unplug = quillon_test::ChildProcess::Capture(
        {(bin / "fennick-simctl").string(), "--socket", socket, "unplug", "adapter=1"}, {.errToOut = true},
        xsession::kPatience);
    ASSERT_TRUE(unplug.end.ExitedWith(0)) << unplug.end.Describe() << "\n" << unplug.out;

    quillon_test::ChildProcess host = Start(
        {FENNICK_REPORT_HOST, (bin / "libfennickiap.so").string(), (CaseFolder() / "fw.hex").string()},
        {"DISPLAY=" + DisplayName(), "QT_QPA_PLATFORM=xcb", "PINDLE_SIM=" + socket,
         "HOME=" + (CaseFolder() / "home").string(), "XDG_CONFIG_HOME=" + (CaseFolder() / "config").string(),
         "XDG_DATA_HOME=" + (CaseFolder() / "data").string(),
         "XDG_RUNTIME_DIR=" + (CaseFolder() / "run").string()},
        HostLog());
    ASSERT_GT(host.Pid(), 0);

    const struct {
        const char* answered; // what the host prints once the box is answered
        const char* text;     // the box's text: fennick.ini's English text of the report
    } reports[] = {
        {"GetFennickType 0 kind 0", "No Fennick adapter found!\nPlease plug in the adapter and try again."},
        {"UpdateFW2 11", "The adapter is not in fennick.ini!"},
    };
    xclient::WindowId answeredBox = 0;
    for (const auto& r : reports) {
        const auto box =
            WaitFor([&](const XWindow& w) { return w.title == "FennickIap" && w.id != answeredBox; });
        ASSERT_TRUE(box.has_value()) << "no box for \"" << r.text << "\":\n"
                                     << xsession_cases::Contents(HostLog());
        WaitUntilPainted(*box, std::string("xsession-fennick-report-") +
                                   (r.answered[0] == 'G' ? "type" : "update"));
        // The host waits for the answer.
        EXPECT_EQ(xsession_cases::Contents(HostLog()).find(r.answered), std::string::npos);
        EXPECT_EQ(MessageBoxText(*box), r.text);
        Focus(*box);
        Key("Return");
        ASSERT_TRUE(WaitForText(HostLog(), r.answered)) << xsession_cases::Contents(HostLog());
    }
    const std::optional<quillon_test::ChildEnd> end = host.Wait(xsession::kPatience);
    ASSERT_TRUE(end.has_value()) << "the host did not end:\n" << xsession_cases::Contents(HostLog());
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe() << "\n" << xsession_cases::Contents(HostLog());
    // Nothing went to standard error in the boxes' place.
    EXPECT_EQ(xsession_cases::Contents(HostLog()).find("FennickIap:"), std::string::npos)
        << xsession_cases::Contents(HostLog());
}

} // namespace
