// The smart-programming exports as an outside host sees them: the real library
// loaded through the platform loader from a fixture program folder, in a process
// of its own.
#include "host_process_fixture.h"

#include <fstream>
#include <iterator>

namespace tessaro::test {
namespace {

class SmartBurnHostProcess : public HostProcessTest {
protected:
    SmartBurnHostProcess() : HostProcessTest(SMARTBURN_HOST) {}
};

TEST_F(SmartBurnHostProcess, DrivesTheExportsFromAProgramFolder) {
    const auto folder = Folder();
    const auto saved = m_sandbox->Root() / "job.spc";
    const auto broken = m_sandbox->Write("broken.spc", "V1.02 nothing more");
    const auto lines = Run(folder, "'" + saved.string() + "' '" + broken.string() + "'");
    const std::vector<std::string> expected = {
        "LOAD 1",
        "EXPORT SelectLang 1",
        "EXPORT CreateSmartBurn 1",
        "EXPORT InitalizeData 1",
        "EXPORT ShowSmartBurn 1",
        "EXPORT OutputSmartBurnData 1",
        "EXPORT ParseSmartBurnData 1",
        "EXPORT SaveConfig 1",
        "EXPORT DestroySmartBurn 1",
        "BEFORE output=0 parse=0 save=0 show=0",
        "CREATE-UNKNOWN 0",
        "CREATE 1",
        "CREATE-AGAIN 1",
        "OUTPUT 1 op=12",
        "PARSE 1 flags=12",
        "SAVE 1",
        "PARSE-PAST-END 0",
        "BOX Error|ERR_0010: Invalid SPC file format !",
        "SHOW-BROKEN 2",
        "CREATE-MEMORY 1",
        "OUTPUT-MEMORY-BLANK 1 op=0",
        "AFTER output=0 parse=0 save=0 show=0",
    };
    EXPECT_EQ(lines, expected);
    // The operation file the host saved: head, the Program and Verify block, the sum.
    std::ifstream in(saved, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(file.size(), 21u + 98u);
    EXPECT_EQ(file.substr(0, 11), std::string("V1.02QZ20M8"));
    EXPECT_EQ(static_cast<unsigned char>(file[21 + 2]), 0x0C);
}

} // namespace
} // namespace tessaro::test
