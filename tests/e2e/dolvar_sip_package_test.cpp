// The system-in-package QZ88S1 through dolvar against the simulator daemon, on the
// default writer with the shipped driver data, from a QZ88S1 file whose master code
// differs from its slave's: the file is downloaded with each package the IC offers,
// and the one choice serves both chips: the slave's package area reaches the writer
// naming that package, with a valid checksum. The master chip is then programmed
// with the file's code and the slave chip with the slave's, and each chip operation
// acts on both chips as the slave's operation set says.
#include "DolvarProcess.h"
#include "SealBytes.h"
#include "WriterChain.h"

#include "tests/support/sip_file.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

namespace {

using namespace e2e;

class DolvarSip : public WriterChain {
protected:
    // The length of a store of the writer, 0 when it holds none of that kind.
    std::size_t StoreLength(int kind) {
        std::smatch m;
        const std::string state = Control("state");
        const std::regex line("store kind=" + std::to_string(kind) + " length=(\\d+)");
        return std::regex_search(state, m, line) ? std::stoul(m[1]) : 0;
    }
    std::vector<BYTE> Store(int kind, std::size_t length = 0) {
        length = length ? length : StoreLength(kind);
        if (length == 0)
            return {};
        return ParseHexText(Control("store writer=1 kind=" + std::to_string(kind) +
                                    " offset=0 length=" + std::to_string(length)));
    }
    // A chip's whole code area, as the writer's socket holds it.
    std::vector<BYTE> CodeArea(const char* die) {
        return ParseHexText(Control(std::string("chip writer=1 area=0 die=") + die));
    }
    // The QZ88S1 file whose master code differs from its slave's, downloaded for `package`.
    void DownloadSipFile(const std::string& package) {
        const fs::path file = platform::TempFolder() / "QZ88S1.MTP";
        const auto sip = quillon_test::WriteSipFile(platform::ProgramFolder(), file);
        ASSERT_TRUE(sip.has_value());
        m_masterCode.assign(sip->masterCode.begin(), sip->masterCode.end());
        const auto slave = quillon_test::SlaveCode(platform::ProgramFolder());
        m_slaveCode.assign(slave.begin(), slave.end());
        ASSERT_EQ(m_slaveCode.size(), 0x1000u);
        ASSERT_NE(std::vector<BYTE>(m_masterCode.begin(), m_masterCode.begin() + 0x1000), m_slaveCode);
        const DolvarRun download = RunDolvar({"-D", "/F" + file.string(), "/K" + package});
        ASSERT_EQ(download.status, 0) << download.out << download.err;
        EXPECT_EQ(download.out.find("Package not defined for Slave IC!"), std::string::npos) << download.out;
    }
    // The same file's download under the simulator fault `fault`; it must fail.
    DolvarRun DownloadSipFileUnder(const std::string& fault) {
        Control("fault writer=1 " + fault);
        const fs::path file = platform::TempFolder() / "QZ88S1.MTP";
        EXPECT_TRUE(quillon_test::WriteSipFile(platform::ProgramFolder(), file).has_value());
        DolvarRun download = RunDolvar({"-D", "/F" + file.string(), "/K14DIP"});
        EXPECT_EQ(download.status, 1) << download.out;
        return download;
    }
    std::vector<BYTE> m_masterCode, m_slaveCode;

public:
    // Bytes put into a chip's code area from its 16th byte on, as a chip may hold them.
    void PutCode(const char* die, const std::string& hex) {
        Control(std::string("chip writer=1 area=0 die=") + die + " offset=16 hex=" + hex);
    }
};

struct PackageCase {
    const char* name;
    const char* package; // as the console's /K gives it
    unsigned offset;     // of that package in the slave's package area
};

void PrintTo(const PackageCase& c, std::ostream* os) {
    *os << c.name;
}

class DolvarSipPackage : public DolvarSip, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(DolvarSipPackage, TheChosenPackageServesMasterAndSlave) {
    ASSERT_NO_FATAL_FAILURE(DownloadSipFile(GetParam().package));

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
    // Each chip's programme as the host sent it: the master's code as kind 0, the
    // slave's as its stage-B file, each with its description, and the master's
    // package area.
    EXPECT_EQ(Store(writer::DATA_TYPE_FILE, m_masterCode.size()), m_masterCode);
    EXPECT_EQ(Store(writer::DATA_TYPE_FILE_STAGE_B, m_slaveCode.size()), m_slaveCode);
    for (int kind : {writer::DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B, writer::DATA_TYPE_ASIC_DATA_B})
        EXPECT_NE(StoreLength(kind), 0u) << "kind " << kind << "\n" << Control("state");

    const DolvarRun program = RunDolvar({"-P"});
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const DolvarRun verify = RunDolvar({"-V"});
    ASSERT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(CodeArea("master"), m_masterCode);
    EXPECT_EQ(CodeArea("slave"), m_slaveCode);
}

INSTANTIATE_TEST_SUITE_P(Packages, DolvarSipPackage,
                         ::testing::Values(PackageCase{"Socket", "14DIP", 0x10},
                                           PackageCase{"InCircuit", "ICP-6", 0x110}),
                         [](const auto& p) { return std::string(p.param.name); });

// A download for an IC without a slave leaves the writer knowing none: a whole-chip
// command then acts on the one chip the new IC has.
TEST_F(DolvarSip, ADownloadForAnIcWithoutASlaveForgetsTheSlave) {
    ASSERT_NO_FATAL_FAILURE(DownloadSipFile("14DIP"));
    const DolvarRun program = RunDolvar({"-P"});
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    EXPECT_EQ(Control("state").find("ddf die=slave"), std::string::npos) << Control("state");
    for (int kind = writer::DATA_TYPE_FILE_STAGE_B; kind <= writer::DATA_TYPE_AUTO_COMMAND_STAGE_B; ++kind)
        EXPECT_EQ(StoreLength(kind), 0u) << "kind " << kind;
    const DolvarRun erase = RunDolvar({"-E"});
    ASSERT_EQ(erase.status, 0) << erase.out << erase.err;
    const std::vector<BYTE> master = CodeArea("master");
    EXPECT_EQ(master, std::vector<BYTE>(master.size(), 0xFF));
    EXPECT_EQ(CodeArea("slave"), m_slaveCode);
}

// A download whose slave part broke off leaves the writer no package it can program:
// it refuses, and neither chip is touched.
TEST_F(DolvarSip, ASlaveDownloadThatBrokeOffProgramsNeitherChip) {
    DownloadSipFileUnder("kind=usb-fail call=write datakind=27");
    Control("clear writer=1");
    const std::vector<BYTE> master = CodeArea("master"), slave = CodeArea("slave");
    // The host that saw the download break off refuses first: the writer holds no seal.
    const DolvarRun refused = RunDolvar({"-P"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(
        refused.out.find("The writer holds no complete download of the file ! Please download it again."),
        std::string::npos)
        << refused.out;
    // Another machine, on a writer whose seal was forged: the writer itself refuses.
    RunAsAnotherHost();
    Control("load writer=1 kind=8 hex=" +
            HexText(WithTestSeal(ParseHexText(Control("store writer=1 kind=8")))));
    const DolvarRun program = RunDolvar({"-P"});
    EXPECT_EQ(program.status, 1) << program.out;
    EXPECT_NE(program.out.find("Writer User Data Error(please open the file and download)\n"),
              std::string::npos)
        << program.out;
    EXPECT_EQ(CodeArea("master"), master);
    EXPECT_EQ(CodeArea("slave"), slave);
}

// A download whose master part broke off ends there, on its failure: the slave's parts
// would end it with their "Complete and ok". The writer then knows no slave, so a Read,
// an Erase or a Lock of the package is refused rather than act on the master alone and
// call the package done.
TEST_F(DolvarSip, AMasterDownloadThatBrokeOffEndsThereAndWholeChipCommandsAreRefused) {
    const DolvarRun download = DownloadSipFileUnder("kind=usb-fail call=write datakind=0 block=2");
    EXPECT_EQ(download.out.find("Downloading Device Description"), std::string::npos) << download.out;
    // The last word is the failure's.
    std::istringstream lines(download.out);
    std::string line, lastLine;
    while (std::getline(lines, line))
        if (!line.empty())
            lastLine = line;
    EXPECT_EQ(lastLine, "USB communication failed") << download.out;
    for (int kind : {writer::DATA_TYPE_FILE_STAGE_B, writer::DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B})
        EXPECT_EQ(StoreLength(kind), 0u) << "kind " << kind << "\n" << Control("state");
    Control("clear writer=1");

    // Without the slave's description the writer would read, erase or lock the master
    // alone: each is refused, and neither chip changes.
    PutCode("master", "0102030405");
    PutCode("slave", "0102030405");
    const std::vector<BYTE> master = CodeArea("master"), slave = CodeArea("slave");
    for (const char* command : {"-R", "-E", "-L"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 1) << command << "\n" << run.out;
        EXPECT_NE(
            run.out.find("The writer holds no complete download of the file ! Please download it again.\n"),
            std::string::npos)
            << command << "\n"
            << run.out;
        EXPECT_EQ(CodeArea("master"), master) << command;
        EXPECT_EQ(CodeArea("slave"), slave) << command;
        EXPECT_NE(Control("state").find("chip locked=0"), std::string::npos) << command;
    }
    EXPECT_EQ(StoreLength(writer::DATA_TYPE_FILE_STAGE_B), 0u) << Control("state");
}

// What each chip operation does to the two chips of the package. The slave's
// operation set (its automatic command: Erase, Blank Check, Program, Verify, no
// Lock for QZ88S1's slave) names the steps the writer takes on it; a Read reads both.
enum class Code { Blank, File, Kept }; // a code area afterwards: erased, the chip's programme, as before
class DolvarSipOperation;
struct OperationCase {
    const char* name;
    bool programFirst;                               // the chips programmed before the step
    std::function<void(DolvarSipOperation&)> change; // what else the chips hold before it
    std::vector<const char*> command;                // the step
    const char* text;                                // the last line it prints
    Code master, slave;                              // the code areas afterwards
    bool masterLocked;                               // the chips' locks afterwards (the slave's stays open)
};

void PrintTo(const OperationCase& c, std::ostream* os) {
    *os << c.name;
}

class DolvarSipOperation : public DolvarSip, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(DolvarSipOperation, ActsOnBothChipsAsTheSlavesOperationSetSays) {
    const OperationCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(DownloadSipFile("14DIP"));
    if (c.programFirst) {
        const DolvarRun program = RunDolvar({"-P"});
        ASSERT_EQ(program.status, 0) << program.out << program.err;
    }
    if (c.change)
        c.change(*this);
    const std::vector<BYTE> masterBefore = CodeArea("master");
    const std::vector<BYTE> slaveBefore = CodeArea("slave");

    std::vector<std::string> args(c.command.begin(), c.command.end());
    const DolvarRun run = RunDolvar(args);
    EXPECT_EQ(run.status, std::string(c.text) == "Complete and ok" ? 0 : 1) << run.out;
    EXPECT_NE(run.out.find(std::string(c.text) + "\n"), std::string::npos) << run.out << run.err;
    const auto expected = [](Code code, const std::vector<BYTE>& file, const std::vector<BYTE>& before) {
        return code == Code::Blank  ? std::vector<BYTE>(before.size(), 0xFF)
               : code == Code::File ? file
                                    : before;
    };
    EXPECT_EQ(CodeArea("master"), expected(c.master, m_masterCode, masterBefore));
    EXPECT_EQ(CodeArea("slave"), expected(c.slave, m_slaveCode, slaveBefore));
    const std::string state = Control("state");
    EXPECT_NE(state.find(std::string("chip locked=") + (c.masterLocked ? "1" : "0")), std::string::npos)
        << state;
    EXPECT_NE(state.find("chip die=slave locked=0"), std::string::npos) << state;
    // A Read brings each chip in to its own programme's store.
    if (c.command.front() == std::string("-R")) {
        EXPECT_EQ(Store(writer::DATA_TYPE_FILE, masterBefore.size()), masterBefore);
        EXPECT_EQ(Store(writer::DATA_TYPE_FILE_STAGE_B, slaveBefore.size()), slaveBefore);
    }
}

const auto kSlaveByteChanged = [](DolvarSipOperation& t) { t.PutCode("slave", "00"); };
const auto kBothHoldOtherBytes = [](DolvarSipOperation& t) {
    t.PutCode("master", "0102030405");
    t.PutCode("slave", "0102030405");
};

INSTANTIATE_TEST_SUITE_P(
    Steps, DolvarSipOperation,
    ::testing::Values(
        OperationCase{"Program", false, nullptr, {"-P"}, "Complete and ok", Code::File, Code::File, false},
        OperationCase{"VerifyComparesTheSlave",
                      true,
                      kSlaveByteChanged,
                      {"-V"},
                      "Verify Error",
                      Code::Kept,
                      Code::Kept,
                      false},
        OperationCase{"BlankCheckChecksTheSlave",
                      false,
                      kSlaveByteChanged,
                      {"-B"},
                      "Chip is not Blank",
                      Code::Kept,
                      Code::Kept,
                      false},
        OperationCase{
            "EraseErasesBoth", true, nullptr, {"-E"}, "Complete and ok", Code::Blank, Code::Blank, false},
        OperationCase{"ReadReadsBoth",
                      true,
                      kSlaveByteChanged,
                      {"-R"},
                      "Complete and ok",
                      Code::Kept,
                      Code::Kept,
                      false},
        OperationCase{"AutoRunsEachChipsOwnSteps",
                      false,
                      kBothHoldOtherBytes,
                      {"-A"},
                      "Complete and ok",
                      Code::File,
                      Code::File,
                      true},
        OperationCase{"LockLocksTheMasterAlone",
                      true,
                      nullptr,
                      {"-L"},
                      "Complete and ok",
                      Code::Kept,
                      Code::Kept,
                      true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
