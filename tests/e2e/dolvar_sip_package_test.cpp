// The system-in-package QZ88S1 through dolvar against the simulator daemon, on the
// default writer with the shipped driver data: the shipped QZ88S1 file is downloaded
// with each package the IC offers, and the one choice serves both chips: the slave's
// package area reaches the writer naming that package, with a valid checksum. The
// chip is then programmed and verified, and holds what the writer was given.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace e2e;

struct PackageCase {
    const char* name;
    const char* package; // as the console's /K gives it
    unsigned offset;     // of that package in the slave's package area
};

class DolvarSipPackage : public WriterChain, public ::testing::WithParamInterface<PackageCase> {
protected:
    // The length of a store of the writer, 0 when it holds none of that kind.
    std::size_t StoreLength(int kind) {
        std::smatch m;
        const std::string state = Control("state");
        const std::regex line("store kind=" + std::to_string(kind) + " length=(\\d+)");
        return std::regex_search(state, m, line) ? std::stoul(m[1]) : 0;
    }
    std::vector<BYTE> Store(int kind) {
        const std::size_t length = StoreLength(kind);
        if (length == 0)
            return {};
        return ParseHexText(Control("store writer=1 kind=" + std::to_string(kind) +
                                    " offset=0 length=" + std::to_string(length)));
    }
};

TEST_P(DolvarSipPackage, TheChosenPackageServesMasterAndSlave) {
    const std::string file = (platform::ProgramFolder() / "samples" / "QZ88S1.MTP").string();
    const DolvarRun download = RunDolvar({"-D", "/F" + file, std::string("/K") + GetParam().package});
    ASSERT_EQ(download.status, 0) << download.out << download.err;
    EXPECT_EQ(download.out.find("Package not defined for Slave IC!"), std::string::npos) << download.out;

    // The slave's package area: the selected package's offset at bytes 3 and 4, and
    // its last two bytes the two's complement of the byte sum before them.
    const std::vector<BYTE> slavePackage = Store(writer::DATA_TYPE_ASIC_DATA);
    ASSERT_GT(slavePackage.size(), 16u) << Control("state");
    EXPECT_EQ(slavePackage[3] | (slavePackage[4] << 8), GetParam().offset);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < slavePackage.size(); ++i)
        sum += slavePackage[i];
    const unsigned check =
        slavePackage[slavePackage.size() - 2] | (slavePackage[slavePackage.size() - 1] << 8);
    EXPECT_EQ((sum + check) & 0xFFFF, 0u) << "the slave's package area fails its checksum";
    // The slave's description and programme went with it, and the master's package area.
    for (int kind : {writer::DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B, writer::DATA_TYPE_FILE_STAGE_B,
                     writer::DATA_TYPE_ASIC_DATA_B, writer::DATA_TYPE_FILE})
        EXPECT_NE(StoreLength(kind), 0u) << "kind " << kind << "\n" << Control("state");

    const DolvarRun program = RunDolvar({"-P"});
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const DolvarRun verify = RunDolvar({"-V"});
    ASSERT_EQ(verify.status, 0) << verify.out << verify.err;
    // The chip holds the master's code as the writer's programme gives it.
    const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0 offset=0 length=64"));
    const std::vector<BYTE> rom = ParseHexText(Control("store writer=1 kind=0 offset=0 length=64"));
    ASSERT_EQ(chip.size(), 64u);
    EXPECT_EQ(chip, rom);
    EXPECT_NE(chip, std::vector<BYTE>(64, 0)) << "nothing was programmed";
}

INSTANTIATE_TEST_SUITE_P(Packages, DolvarSipPackage,
                         ::testing::Values(PackageCase{"Socket", "14DIP", 0x10},
                                           PackageCase{"InCircuit", "ICP-6", 0x110}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
