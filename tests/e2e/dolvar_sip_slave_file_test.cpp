// The system-in-package QZ88S1 through dolvar, from a program folder whose slave
// file (SIP/QZ88S1S.MTP) is missing or damaged: the download is refused before the
// writer gets anything, and the console names the slave file and what is wrong
// with it, not a driver that could not be loaded. The IC that never came does not
// take the place of the one whose switches the user's registry keeps.
#include "DolvarProcess.h"
#include "ProgramFolder.h"
#include "WriterChain.h"

#include "platform/registry.h"
#include "tests/support/sip_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace e2e;

struct SlaveFileCase {
    const char* name;
    bool present;       // the file is there, one byte of it changed
    const char* reason; // what the console says of it
};

void PrintTo(const SlaveFileCase& c, std::ostream* os) {
    *os << c.name;
}

class DolvarSipSlaveFile : public WriterChain, public ::testing::WithParamInterface<SlaveFileCase> {};

TEST_P(DolvarSipSlaveFile, TheRefusalNamesTheSlaveFileAndWhatIsWrong) {
    const fs::path folder = platform::TempFolder() / "program";
    LinkProgramFolder(folder, "SIP");
    const fs::path shipped = platform::ProgramFolder() / "SIP";
    fs::create_directories(folder / "SIP");
    fs::create_symlink(shipped / "SIP.drv", folder / "SIP" / "SIP.drv");
    const fs::path slave = folder / "SIP" / "QZ88S1S.MTP";
    if (GetParam().present) {
        std::string bytes = quillon_test::ReadWhole(shipped / "QZ88S1S.MTP");
        ASSERT_GT(bytes.size(), 64u);
        bytes[bytes.size() / 2] ^= 0x5A; // a byte of the code: its record's sum no longer holds
        std::ofstream(slave, std::ios::binary) << bytes;
    }
    namespace reg = platform::registry;
    constexpr const char* kParameter = "Tessaro\\Parameter";
    ASSERT_TRUE(reg::SetString(kParameter, "LastIC", "QZ20M8"));
    ASSERT_TRUE(reg::SetString(kParameter, "SWMode", "1"));
    const fs::path file = platform::TempFolder() / "QZ88S1.MTP";
    ASSERT_TRUE(quillon_test::WriteSipFile(platform::ProgramFolder(), file).has_value());

    DolvarProcess process({"-D", "/F" + file.string(), "/K" + std::string(quillon_test::kSipPackage)}, {},
                          folder / "dolvar");
    const DolvarRun download = process.Finish();
    EXPECT_EQ(download.status, 1) << download.out;
    EXPECT_NE(download.out.find(std::string(GetParam().reason) + " " + slave.string()), std::string::npos)
        << download.out << download.err;
    EXPECT_EQ(download.out.find("ERR_0030"), std::string::npos) << download.out;
    EXPECT_NE(Control("state").find("ddf none"), std::string::npos) << "the writer took a download";
    EXPECT_EQ(reg::GetString(kParameter, "LastIC"), "QZ20M8");
    EXPECT_EQ(reg::GetString(kParameter, "SWMode"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    SlaveFiles, DolvarSipSlaveFile,
    ::testing::Values(SlaveFileCase{"Missing", false, "ERR_0044: The slave IC's file is missing:"},
                      SlaveFileCase{"Damaged", true, "ERR_0045: The slave IC's file is damaged:"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
