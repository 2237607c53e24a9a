// The writer firmware tables: identifiers, files in the firmware folder, and the
// update decision; and the device database asking them through the application.
#include "app_fixture.h"

#include "tessaro/core/AppDevDbHost.h"
#include "tessaro/core/FWManage.h"
#include "tests/support/named_case.h"

#include <functional>
#include <ostream>

namespace tessaro::test {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

namespace fs = std::filesystem;

// What one call gave: its result, the value it handed back through a reference,
// and the file name of a path it named.
struct Outcome {
    // The plain return value, or the value itself for calls that only return one.
    DWORD result = 0;
    // Whatever the call wrote through its reference argument. The helpers seed that argument with
    // 0xDEAD or 0xEE, so a value left unchanged shows up in the result.
    DWORD out = 0;
    std::string file;
    // The defaulted comparison lets EXPECT_EQ compare all three fields at once.
    bool operator==(const Outcome&) const = default;
};

// Prints the fields in hex, so a failing case reads the way the table is written.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << std::hex << "{result 0x" << o.result << ", out 0x" << o.out << ", file \"" << o.file << "\"}";
}

struct FWCase {
    const char* name;
    // Each file gets an end-of-file record as its content.
    std::vector<std::string> files;   // made in the firmware folder beforehand
    // Folders named like firmware files check that only regular files count.
    std::vector<std::string> folders; // likewise, as folders
    // The fixture copies this into the static CFWManage::m_GetMaxVer before the call runs.
    int maxVer = 0;                   // the newest-file mode
    std::function<Outcome(const fs::path& dir)> call;
    Outcome expected;
};

// In NFWNeedsTheRowsPrefix the result is 0, yet nfw still comes back as the input 0x0302, not
// 0xDEAD. The prefix match ignores case: "kestranetrimldo_" maps 0x0302 to 0xE502 just as the
// mixed-case prefix does.
Outcome NFW(DWORD ofw, std::string_view prefix) {
    DWORD nfw = 0xDEAD;
    const int r = CFWManage::GetNFWFromOFW(ofw, nfw, prefix);
    return {static_cast<DWORD>(r), nfw, {}};
}

// An identifier missing from the table returns 0 and leaves ofw at its seed 0xDEAD.
Outcome OFW(DWORD nfw) {
    DWORD ofw = 0xDEAD;
    const int r = CFWManage::GetOFWFromNFW(ofw, nfw);
    return {static_cast<DWORD>(r), ofw, {}};
}

// Wraps a call that only returns a value, leaving out and file empty.
Outcome Value(DWORD value) {
    return {value, 0, {}};
}

// The file name part, checked to lie directly in the firmware folder.
std::string FileIn(const fs::path& dir, const fs::path& path) {
    // A path that lies outside dir becomes a marker string that can never equal an expected file
    // name.
    return path.parent_path() == dir ? path.filename().string() : "<elsewhere: " + path.string() + ">";
}

// GetFullPath returns the path itself, so result is fixed at 0. The minor it picked goes into out,
// and the file name into file.
Outcome FullPath(const fs::path& dir, WORD nfw, int newest) {
    BYTE ver = 0xEE;
    const fs::path path = CFWManage::GetFullPath(dir, nfw, newest, ver);
    return {0, ver, FileIn(dir, path)};
}

// CheckFWFile's verdict goes into result and the minor it reported into out.
Outcome FileCheck(const fs::path& dir, WORD nfw, int customized) {
    BYTE ver = 0xEE;
    const int r = CFWManage::CheckFWFile(dir, nfw, customized, ver);
    return {static_cast<DWORD>(r), ver, {}};
}

// The cases fall into three groups: the identifier tables, finding files in the folder, and the
// update decision. A minor of 0 is never chosen as the newest, so a folder holding only an _00
// file yields an empty name. In CheckAFolderOfTheFilesName the minor 0x13 still comes back
// although the answer is NO_FILE.
const FWCase kCases[] = {
    // Identifiers.
    {"NFWOfAStandardIdentifier", {}, {}, 0, [](auto&) { return NFW(0xE50A, "Kestrane_"); }, {1, 0xE50A}},
    {"NFWNeedsTheRowsPrefix", {}, {}, 0, [](auto&) { return NFW(0x0302, "Kestrane_"); }, {0, 0x0302}},
    {"NFWOfTheTrimLDOModel", {}, {}, 0, [](auto&) { return NFW(0x0302, "KestraneTrimLDO_"); }, {1, 0xE502}},
    {"NFWPrefixWithoutCase", {}, {}, 0, [](auto&) { return NFW(0x0302, "kestranetrimldo_"); }, {1, 0xE502}},
    {"OFWOfIdenticalNumbers", {}, {}, 0, [](auto&) { return OFW(0xE50A); }, {1, 0xE50A}},
    {"OFWOfARenamedFirmware", {}, {}, 0, [](auto&) { return OFW(0xE502); }, {1, 0x0302}},
    {"OFWUnknownLeavesItUnchanged", {}, {}, 0, [](auto&) { return OFW(0x1234); }, {0, 0xDEAD}},
    {"SecurityWithoutAnIC", {}, {}, 0, [](auto&) { return Value(CFWManage::GetSecurityFW(0)); }, {0xF501}},
    {"SecurityOfE50A", {}, {}, 0, [](auto&) { return Value(CFWManage::GetSecurityFW(0xE50A)); }, {0xF501}},
    {"SecurityOfF507", {}, {}, 0, [](auto&) { return Value(CFWManage::GetSecurityFW(0xF507)); }, {0xF50A}},
    {"SecurityOfAStandardWithoutOne",
     {},
     {},
     0,
     [](auto&) { return Value(CFWManage::GetSecurityFW(0xA118)); },
     {0}},
    {"SecurityThroughTheTrimLDOModel",
     {},
     {},
     0,
     [](auto&) { return Value(CFWManage::GetSecurityFW(0x0302)); },
     {0}},
    {"MinorOnlyInTheSecurityTable",
     {},
     {},
     0,
     [](auto&) { return Value(CFWManage::GetMinVer(0xF503)); },
     {0x0F}},
    {"MinorOfAnUnknownIdentifier", {}, {}, 0, [](auto&) { return Value(CFWManage::GetMinVer(0x1234)); }, {0}},
    {"StandardKestrane",
     {},
     {},
     0,
     [](auto&) { return Value(CFWManage::GetStandardFW("Kestrane_")); },
     {0x012D}},
    {"StandardTallow", {}, {}, 0, [](auto&) { return Value(CFWManage::GetStandardFW("Tallow_")); }, {0x0008}},
    {"NoStandardSecurityFirmware",
     {},
     {},
     0,
     [](auto&) { return Value(CFWManage::GetStandardFW("KestraneSC_")); },
     {0}},

    // Firmware files.
    {"PathWithTheTablesMinor",
     {},
     {},
     0,
     [](auto& d) { return FullPath(d, 0xE50A, 0); },
     {0, 0x13, "Kestrane_E50A_13.hex"}},
    {"PathWithoutMinor",
     {},
     {},
     0,
     [](auto& d) { return FullPath(d, 0x012D, 0); },
     {0, 0, "Kestrane_012D.hex"}},
    {"PathFoundWithoutCase",
     {"kestrane_e50a_13.HEX"},
     {},
     0,
     [](auto& d) { return FullPath(d, 0xE50A, 0); },
     {0, 0x13, "kestrane_e50a_13.HEX"}},
    {"NewestPicksTheHighestMinor",
     {"Kestrane_E50A_13.hex", "Kestrane_E50A_2B.hex", "Kestrane_E50B_7F.hex"},
     {},
     0,
     [](auto& d) { return FullPath(d, 0xE50A, 1); },
     {0, 0x2B, "Kestrane_E50A_2B.hex"}},
    {"NewestNeverPicksMinorZero",
     {"Kestrane_E50A_00.hex"},
     {},
     0,
     [](auto& d) { return FullPath(d, 0xE50A, 1); },
     {0, 0, ""}},
    {"NewestSkipsAFolder",
     {},
     {"Kestrane_E50A_2B.hex"},
     0,
     [](auto& d) { return FullPath(d, 0xE50A, 1); },
     {0, 0, ""}},
    {"CheckStandardOutsideItsRange",
     {"Kestrane_0200.hex"},
     {},
     0,
     [](auto& d) { return FileCheck(d, 0x0200, 0); },
     {NO_SUPPORT, 0}},
    {"CheckCustomisedOfHighNibbleA",
     {},
     {},
     0,
     [](auto& d) { return FileCheck(d, 0xA118, 1); },
     {NO_SUPPORT, 0}},
    {"CheckStandardPresent",
     {"Kestrane_012D.hex"},
     {},
     0,
     [](auto& d) { return FileCheck(d, 0x012D, 0); },
     {YES_FILE, 0}},
    {"CheckStandardMissing", {}, {}, 0, [](auto& d) { return FileCheck(d, 0x012D, 0); }, {NO_FILE, 0}},
    {"CheckCustomisedPresent",
     {"Kestrane_E50A_13.hex"},
     {},
     0,
     [](auto& d) { return FileCheck(d, 0xE50A, 1); },
     {YES_FILE, 0x13}},
    {"CheckCNibbleTakesTheNewest",
     {"Kestrane_C119_03.hex", "Kestrane_C119_04.hex"},
     {},
     0,
     [](auto& d) { return FileCheck(d, 0xC119, 1); },
     {YES_FILE, 0x04}},
    // An empty file name or a folder is no firmware file.
    {"CheckNewestFindingNothing",
     {"Kestrane_C119_00.hex"},
     {},
     0,
     [](auto& d) { return FileCheck(d, 0xC119, 1); },
     {NO_FILE, 0}},
    {"CheckNewestModeFindingNothing",
     {"Kestrane_E50A.hex"},
     {},
     1,
     [](auto& d) { return FileCheck(d, 0xE50A, 1); },
     {NO_FILE, 0}},
    {"CheckAFolderOfTheFilesName",
     {},
     {"Kestrane_E50A_13.hex"},
     0,
     [](auto& d) { return FileCheck(d, 0xE50A, 1); },
     {NO_FILE, 0x13}},

    // The update decision.
    {"UpdateToAnotherFirmware",
     {},
     {},
     0,
     [](auto& d) { return Value(CFWManage::CheckUpdate(d, 0x012D, 0, 0xE50A)); },
     {1}},
    {"UpdateReplacesANewerMinor",
     {},
     {},
     0,
     [](auto& d) { return Value(CFWManage::CheckUpdate(d, 0xE50A, 0x14, 0xE50A)); },
     {1}},
    {"NoUpdateAtTheTablesMinor",
     {},
     {},
     0,
     [](auto& d) { return Value(CFWManage::CheckUpdate(d, 0xE50A, 0x13, 0xE50A)); },
     {0}},
    {"CNibbleKeepsANewerMinor",
     {"Kestrane_C119_04.hex"},
     {},
     0,
     [](auto& d) { return Value(CFWManage::CheckUpdate(d, 0xC119, 0x05, 0xC119)); },
     {0}},
    {"CNibbleReplacesAnOlderMinor",
     {"Kestrane_C119_04.hex"},
     {},
     0,
     [](auto& d) { return Value(CFWManage::CheckUpdate(d, 0xC119, 0x03, 0xC119)); },
     {1}},
    {"NewestModeWantsTheNewestFile",
     {"Kestrane_E50A_13.hex", "Kestrane_E50A_2B.hex"},
     {},
     1,
     [](auto& d) { return Value(CFWManage::CheckUpdate(d, 0xE50A, 0x13, 0xE50A)); },
     {1}},
    {"NewestModeAtTheNewestFile",
     {"Kestrane_E50A_13.hex", "Kestrane_E50A_2B.hex"},
     {},
     1,
     [](auto& d) { return Value(CFWManage::CheckUpdate(d, 0xE50A, 0x2B, 0xE50A)); },
     {0}},
};

// The newest-file mode is a static member that every case shares. Resetting it in TearDown keeps a
// mode-1 case from leaking into the next one.
class FWManageTable : public ::testing::TestWithParam<FWCase> {
protected:
    void SetUp() override { CFWManage::m_GetMaxVer = GetParam().maxVer; }
    void TearDown() override { CFWManage::m_GetMaxVer = 0; }
    // Each case gets a fresh sandbox, so files from one case never reach another.
    Sandbox m_sandbox;
};

TEST_P(FWManageTable, Answers) {
    const FWCase& c = GetParam();
    // The firmware folder is the sandbox program folder's WriterFW, and it is created even when
    // the case adds no files.
    const fs::path dir = m_sandbox.Program() / "WriterFW";
    fs::create_directories(dir);
    for (const auto& file : c.files)
        m_sandbox.Write(fs::path("prog/WriterFW") / file, ":00000001FF\n");
    for (const auto& folder : c.folders)
        fs::create_directories(dir / folder);
    // The whole outcome is compared at once, so a wrong output value fails even when the result is
    // right.
    EXPECT_EQ(c.call(dir), c.expected);
}

// Each instance is named after its case, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(Cases, FWManageTable, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The firmware a writer should run for an IC: the one choice the download check,
// the firmware status and the update dialog share.
TEST(WantedFirmware, ByModeAndTheIcsOwnFirmware) {
    struct Row {
        const char* name;
        DWORD icFw;
        bool security;
        DWORD nfw;
        int customized;
        bool trimLdo;
    };
    // The standard firmware is read from the table rather than written here; the cases above show
    // it as 0x012D.
    const DWORD standard = CFWManage::GetStandardFW("Kestrane_");
    for (const Row& row :
         {Row{"standard", 0, false, standard, 0, false}, Row{"customised", 0xA118, false, 0xE501, 1, false},
          Row{"LDO trim", 0x0302, false, 0xE502, 1, true},
          Row{"not in the table", 0x1234, false, 0x1234, 1, false},
          Row{"security without an IC", 0, true, 0xF501, 1, false},
          Row{"security of a customised IC", 0xE50A, true, 0xF501, 1, false}}) {
        // From the rows: with the security flag the answer is 0xF501 and customised, whether the
        // IC is 0 or 0xE50A. An unknown IC firmware such as 0x1234 passes through unchanged as
        // customised. Only the 0x0302 row maps to 0xE502 and sets trimLdo.
        const CFWManage::Wanted w = CFWManage::WantedFW(row.icFw, row.security);
        EXPECT_EQ(w.nfw, row.nfw) << row.name;
        EXPECT_EQ(w.customized, row.customized) << row.name;
        EXPECT_EQ(w.trimLdo, row.trimLdo) << row.name;
    }
}

// The device database asks the application for the firmware a customised number
// stands for; the application answers from the firmware table.
using AppFirmwareTableTest = AppTest;

TEST_F(AppFirmwareTableTest, DeviceDatabaseHostAnswersFromTheTable) {
    // The host goes through the application, so its answers must match CFWManage's own table.
    CAppDevDbHost host(app());
    struct Row {
        DWORD nfw;
        bool known;
        DWORD ofw;
    };
    for (const Row& row :
         {Row{0xE50A, true, 0xE50A}, Row{0xE502, true, 0x0302}, Row{0x1234, false, 0x5555}}) {
        // The seed 0x5555 shows that an unknown number returns false and leaves ofw untouched.
        DWORD ofw = 0x5555;
        EXPECT_EQ(host.GetOFWFromNFW(ofw, row.nfw), row.known) << std::hex << row.nfw;
        // For known numbers ofw holds the mapped firmware: 0xE502 gives 0x0302, and 0xE50A maps to
        // itself.
        EXPECT_EQ(ofw, row.ofw) << std::hex << row.nfw;
    }
}

} // namespace
} // namespace tessaro::test
