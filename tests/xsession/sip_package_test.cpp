// The system-in-package IC in the window, as a user meets it: a QZ88S1 file whose
// master code differs from its slave's opened, the package chosen in the package
// dialog's list from the keyboard, then Download, Program and Verify on the default
// writer. The one package serves master and slave: the slave's package area the
// writer took names it and holds its checksum, the master chip holds the file's code
// and the slave chip the slave's.
#include "tests/support/sip_file.h"
#include "tests/support/xsession.h"

#include <cstdlib>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using xsession::XSession;
using xsession::XWindow;

constexpr const char* kPackageDialog = "Select IC Connection Method";

struct SipCase {
    const char* name;
    const char* listKey; // the key that picks the package in the dialog's list
    unsigned offset;     // of that package in the slave's package area
};

class SipPackageTest : public XSession, public ::testing::WithParamInterface<SipCase> {
protected:
    // A chip's whole code area, as the writer's socket holds it.
    std::vector<std::uint8_t> CodeArea(const char* die) {
        std::istringstream bytes(Sim(std::string("chip writer=1 area=0 die=") + die));
        std::vector<std::uint8_t> out;
        for (std::string b; bytes >> b;)
            out.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
        return out;
    }

    std::vector<unsigned> Store(int kind) {
        std::smatch m;
        const std::string state = Sim("state");
        const std::regex line("store kind=" + std::to_string(kind) + " length=(\\d+)");
        if (!std::regex_search(state, m, line))
            return {};
        std::istringstream bytes(
            Sim("store writer=1 kind=" + std::to_string(kind) + " offset=0 length=" + m[1].str()));
        std::vector<unsigned> out;
        for (std::string b; bytes >> b;)
            out.push_back(static_cast<unsigned>(std::stoul(b, nullptr, 16)));
        return out;
    }

    // A process button of the main window (its layout file), clicked until the
    // writer's status block for its command ends well.
    void RunButton(const char* name, int x, int y, const char* finalStatus) {
        Sim("trace-clear");
        Click(MainWindow(), x, y);
        EXPECT_TRUE(WaitForTrace(finalStatus)) << name << " did not end well on the chip:\n"
                                               << Sim("trace last=20");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << name << " never ended";
        for (const XWindow& w : Windows()) {
            EXPECT_FALSE(w.id != MainWindow().id && w.type == "DIALOG")
                << name << " raised \"" << w.title << "\"";
        }
    }
};

TEST_P(SipPackageTest, TheChosenPackageReachesMasterAndSlave) {
    const char* bin = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const auto file = CaseFolder() / "QZ88S1.MTP";
    const auto sip = quillon_test::WriteSipFile(bin, file);
    ASSERT_TRUE(sip.has_value());
    const auto slaveCode = quillon_test::SlaveCode(bin);
    ASSERT_EQ(slaveCode.size(), 0x1000u);
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    OpenProgrammingFile(file);
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";

    // Download asks for the package: the user picks one in the list and takes OK.
    const XWindow dialog = PressForWindow("ctrl+d", kPackageDialog);
    Focus(dialog);
    Key(std::string("Tab ") + GetParam().listKey); // from the connection box to the package list
    Key("Return");
    WaitForWindowGone(kPackageDialog);
    EXPECT_TRUE(WaitForState("store kind=29 ")) << "the slave's automatic command never came:\n"
                                                << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    for (const XWindow& w : Windows()) {
        EXPECT_FALSE(w.id != MainWindow().id && w.type == "DIALOG")
            << "the download raised \"" << w.title << "\"";
    }

    const std::vector<unsigned> slave = Store(28);
    ASSERT_GT(slave.size(), 16u) << Sim("state");
    EXPECT_EQ(slave[3] | (slave[4] << 8), GetParam().offset);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < slave.size(); ++i)
        sum += slave[i];
    EXPECT_EQ((sum + (slave[slave.size() - 2] | (slave[slave.size() - 1] << 8))) & 0xFFFF, 0u)
        << "the slave's package area fails its checksum";

    ASSERT_NO_FATAL_FAILURE(RunButton("Program", 226, 69, "< [8] 00 05"));
    ASSERT_NO_FATAL_FAILURE(RunButton("Verify", 364, 69, "< [8] 00 07"));
    EXPECT_EQ(CodeArea("master"), sip->masterCode) << "the master chip holds another code";
    EXPECT_EQ(CodeArea("slave"), slaveCode) << "the slave chip holds another code";
}

INSTANTIATE_TEST_SUITE_P(Packages, SipPackageTest,
                         ::testing::Values(SipCase{"Socket", "Home", 0x10},
                                           SipCase{"InCircuit", "End", 0x110}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
