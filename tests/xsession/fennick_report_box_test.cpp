// FennickIap in an outside host that has no Qt application, on a display, with its
// reports shown (ShowMsg(1)): each report comes in a box on the display with the
// text fennick.ini gives it, and each box holds the host until it is answered.
#include "tests/support/fennick_images.h"
#include "tests/xsession/host_boxes.h"

#include "platform/profile.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xsession_cases::Contents;

class FennickReportBoxTest : public xsession_cases::HostBoxTest {
protected:
    // fennick-sim on a socket of the case, with `adapter` keys when given.
    std::string StartSim(const std::string& adapter = {}) {
        const std::string socket = (CaseFolder() / "fennick.sock").string();
        const fs::path log = CaseFolder() / "fennick-sim.log";
        std::vector<std::string> argv = {(Bin() / "fennick-sim").string(), "--socket", socket};
        if (!adapter.empty())
            argv.insert(argv.end(), {"--adapter", adapter});
        m_sim = Start(argv, {}, log);
        EXPECT_GT(m_sim.Pid(), 0);
        EXPECT_TRUE(WaitForText(log, socket)) << Contents(log);
        return socket;
    }
    std::string SimCtl(const std::string& socket, const std::vector<std::string>& request) {
        std::vector<std::string> argv = {(Bin() / "fennick-simctl").string(), "--socket", socket};
        argv.insert(argv.end(), request.begin(), request.end());
        const quillon_test::ChildRun run =
            quillon_test::ChildProcess::Capture(argv, {.errToOut = true}, xsession::kPatience);
        EXPECT_TRUE(run.end.ExitedWith(0)) << run.end.Describe() << "\n" << run.out;
        return run.out;
    }
    static fs::path Bin() { return std::getenv("QUILLON_BIN_DIR"); }
    // The host's standard output and error.
    fs::path HostLog() const { return CaseFolder() / "host.log"; }

    quillon_test::ChildProcess m_sim;
};

TEST_F(FennickReportBoxTest, AHostWithoutQtSeesEachReportInABox) {
    const std::string socket = StartSim();
    SimCtl(socket, {"unplug", "adapter=1"});

    quillon_test::ChildProcess host =
        Start({FENNICK_REPORT_HOST, (Bin() / "libfennickiap.so").string(), "type", "update2", "9999", "3A51",
               (CaseFolder() / "fw.hex").string()},
              HostEnv({"QT_QPA_PLATFORM=wayland;xcb", "PINDLE_SIM=" + socket}), HostLog());
    AnswerEachBox(host, HostLog(),
                  {{"GetFennickType 0 kind 0", "FennickIap",
                    "No Fennick adapter found!\nPlease plug in the adapter and try again."},
                   {"UpdateFW2 11", "FennickIap", "The adapter is not in fennick.ini!"}},
                  "xsession-fennick-report");
}

// A model type fennick.ini names but no update procedure knows: the update names the
// type in a box and answers 1, and the adapter goes on running its application.
TEST_F(FennickReportBoxTest, AModelWithoutAnUpdateProcedureIsNamedAndLeftAlone) {
    const fs::path bin = CaseFolder() / "bin";
    fs::create_directories(bin);
    for (const char* lib : {"libfennickiap.so", "libcaddis.so", "fennick.ini"})
        fs::copy_file(Bin() / lib, bin / lib);
    for (const char* lib : {"libqzcommon.so", "libplatform.so", "libpindle.so"})
        fs::create_symlink(Bin() / lib, bin / lib);
    ASSERT_TRUE(WritePrivateProfileString("FN_ID", "3", "1,3A51,8040", bin / "fennick.ini"));
    const fs::path image = CaseFolder() / "fw.hex";
    fennicktest::WriteText(image, fennicktest::HexLine(0, 0x2800, {1, 2, 3, 4}) + fennicktest::kEof);
    const std::string socket = StartSim("pid=0x8040 type=1");

    quillon_test::ChildProcess host =
        Start({FENNICK_REPORT_HOST, (bin / "libfennickiap.so").string(), "update2", "8040", "3A51",
               image.string(), "update", image.string()},
              HostEnv({"QT_QPA_PLATFORM", "PINDLE_SIM=" + socket}), HostLog());
    AnswerEachBox(host, HostLog(),
                  {{"UpdateFW2 1: \n", "FennickIap", "Type:3"}, {"UpdateFW 1: \n", "FennickIap", "Type:3"}},
                  "xsession-fennick-type");
    const std::string state = SimCtl(socket, {"state"});
    EXPECT_NE(state.find("pid=0x8040 mode=application"), std::string::npos) << state;
    EXPECT_EQ(state.find("boot "), std::string::npos) << "the adapter was touched:\n" << state;
}

} // namespace
