// Caddis in an outside host that has neither a Qt application nor a message-box
// handler, on a display: the ICE type it cannot use, a line of the configuration it
// cannot read, a target powered from elsewhere, the calls the FTDI cable has no
// meaning for, and a start-up that cannot find its data folder each come in a box
// on the display with its text, and each box holds the host until it is answered.
// A host that answers message boxes itself gets them instead.
#include "tests/xsession/host_boxes.h"

#include "cfgcodec/CfgCodec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using xsession_cases::Contents;

class CaddisBoxTest : public xsession_cases::HostBoxTest {
protected:
    static fs::path Bin() { return std::getenv("QUILLON_BIN_DIR"); }
    // A CFG-coded configuration file of the development environment holding `text`.
    fs::path Config(const std::string& name, const std::string& text) const {
        const fs::path plain = CaseFolder() / (name + ".txt");
        const fs::path coded = CaseFolder() / (name + ".cfg");
        std::ofstream(plain, std::ios::binary) << text;
        EXPECT_EQ(EncodeCfg(plain, coded), CFG_OK);
        return coded;
    }
};

TEST_F(CaddisBoxTest, EachBoxReachesTheHostsDisplay) {
    const fs::path high = Config("high", "[ICE_TYPE]\n20,255,255,255\n");
    const fs::path bad = Config("bad", "[ICE_TYPE]\nbad\n");
    // An adapter whose target has a supply of its own.
    const std::string socket = (CaseFolder() / "fennick.sock").string();
    const fs::path simLog = CaseFolder() / "fennick-sim.log";
    quillon_test::ChildProcess sim = Start(
        {(Bin() / "fennick-sim").string(), "--socket", socket, "--adapter", "board=1 ext=3.3"}, {}, simLog);
    ASSERT_GT(sim.Pid(), 0);
    ASSERT_TRUE(WaitForText(simLog, socket)) << Contents(simLog);

    const fs::path log = CaseFolder() / "host.log";
    quillon_test::ChildProcess host =
        Start({CADDIS_BOX_HOST, (Bin() / "libcaddis.so").string(), "ice", high.string(), "ice", bad.string(),
               "volt", "speed", "flash"},
              HostEnv({"QT_QPA_PLATFORM", "PINDLE_SIM=" + socket,
                       "EMULATOR_SIM=" + (CaseFolder() / "no-emulator.sock").string()}),
              log);
    AnswerEachBox(
        host, log,
        {{"GetICEType 20", "Caddis", "Internal error: GetICEType=14"},
         {"GetICEType 0", "Caddis", "Internal Error: Invaild [ICE_TYPE]"},
         {"OCDI_Exist 1 OCDI_GetVolt -1.0", "ERROR",
          "Cannot set power,because the user target is still on power.\nPlease remove the power first!"},
         {"SetConnectionSpeed", "Caddis", "Internal Error(USB) : SetConnectionSpeed"},
         {"VxD_FLASH_Download 0", "Caddis", "Internal Error(USB) : VxD_FLASH_Download"}},
        "xsession-caddis-box");

    // A host that answers message boxes itself is asked, and nothing is shown.
    const quillon_test::ChildRun asked = quillon_test::ChildProcess::Capture(
        {CADDIS_BOX_HOST, "--handler", (Bin() / "libcaddis.so").string(), "ice", high.string()},
        {.env = HostEnv({"QT_QPA_PLATFORM"}), .errToOut = true}, xsession::kPatience);
    EXPECT_TRUE(asked.end.ExitedWith(0)) << asked.end.Describe() << "\n" << asked.out;
    EXPECT_NE(asked.out.find("BOX Caddis|Internal error: GetICEType=14\nGetICEType 20\n"), std::string::npos)
        << asked.out;

    // A Caddis whose folder lacks QZCommon cannot find the data folder and refuses to load.
    const fs::path lonely = CaseFolder() / "lonely";
    fs::create_directories(lonely);
    fs::copy_file(Bin() / "libcaddis.so", lonely / "libcaddis.so");
    for (const char* lib : {"libplatform.so", "libpindle.so"})
        fs::create_symlink(Bin() / lib, lonely / lib);
    const fs::path refusedLog = CaseFolder() / "refused.log";
    quillon_test::ChildProcess refused = Start({CADDIS_BOX_HOST, (lonely / "libcaddis.so").string()},
                                               HostEnv({"QT_QPA_PLATFORM"}), refusedLog);
    AnswerEachBox(refused, refusedLog,
                  {{"load 0", "Caddis", "Failed to get directory of AppData(Caddis.dll)"}},
                  "xsession-caddis-refused");
}

} // namespace
