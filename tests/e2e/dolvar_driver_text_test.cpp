// A driver whose description of the IC contradicts itself, through dolvar: the run
// fails before anything reaches the writer, and says which IC and what in the
// driver, not only that the driver could not be loaded.
#include "DolvarProcess.h"
#include "ProgramFolder.h"
#include "WriterChain.h"

#include "cfgcodec/CfgCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace e2e;

class DolvarDriverText : public WriterChain {
protected:
    // A program folder of the case's own whose MCU driver is the shipped one with
    // `from` replaced by `to`: links to the shipped files (a program finds its folder
    // from where it is loaded) and the changed driver under the shipped one's name.
    fs::path ProgramWithDriverLine(const std::string& from, const std::string& to) {
        const fs::path folder = platform::TempFolder() / "program";
        const std::vector<fs::path> left = LinkProgramFolder(folder, "DriverMCU_");
        EXPECT_EQ(left.size(), 1u);
        if (left.empty())
            return folder;
        const fs::path shipped = left.front();
        const fs::path text = platform::TempFolder() / "driver.txt";
        EXPECT_EQ(DecodeCfg(shipped, text), CFG_OK);
        std::string driver;
        {
            std::ifstream in(text, std::ios::binary);
            driver.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::size_t at = driver.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            driver.replace(at, from.size(), to);
        std::ofstream(text, std::ios::binary | std::ios::trunc) << driver;
        EXPECT_EQ(EncodeCfg(text, folder / shipped.filename()), CFG_OK);
        return folder;
    }
};

// QZ20M8's code memory holds pages 0 to 15 of 256 words; a partial-lock group that
// reaches page 16 is named with the IC and the page, beside the console's own text.
TEST_F(DolvarDriverText, ALockPagePastTheCodeMemoryIsNamed) {
    const fs::path program = ProgramWithDriverLine("QZ20M8=0.3{0-3},0.4{4-7},0.5{8-11},0.6{12-15}",
                                                   "QZ20M8=0.3{0-3},0.4{4-7},0.5{8-11},0.6{12-16}");
    ASSERT_FALSE(HasFailure());
    DolvarProcess process({"-D", "/F" + SamplePath(), "/K8DIP"}, {}, program / "dolvar");
    const DolvarRun run = process.Finish();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("ERR_0030: Find or Load Driver Failed !"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Lathom_ERR_0005: Part of Partial Lock in INI is incorrect(Body: QZ20M8): page 16 "
                           "lies past the code memory (pages of 256 words: 0 ~ 15)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Control("state").find("ddf ic="), std::string::npos) << Control("state");
}

} // namespace
