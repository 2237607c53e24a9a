// An outside program on the host interface alone, as a process of its own against the
// writer simulator: it opens the shipped sample, downloads it, programs the chip with
// the stand-alone sequence and takes the image, without ever making a console call.
#include "DolvarProcess.h"
#include "ProgramFolder.h"
#include "WriterChain.h"

#include "tests/support/command_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace e2e;

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

class WinAppHost : public WriterChain {
protected:
    // The program folder as links, with the host beside the libraries it loads.
    fs::path Folder() {
        const fs::path folder = platform::TempFolder() / "host";
        LinkProgramFolder(folder);
        fs::copy_file(WINAPP_HOST, folder / "winapp_host");
        return folder;
    }
    std::vector<std::string> Run(const fs::path& folder, const std::string& arguments) {
        const quillon_test::CommandOutput out =
            quillon_test::RunCommand("cd '" + folder.string() + "' && ./winapp_host " + arguments + " 2>&1");
        EXPECT_TRUE(out.ExitedWith(0)) << "host status " << out.status << "\n" << Joined(out.lines);
        return out.lines;
    }
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The host's first operation opens the file: the IC list is the library's to build.
// The programmed chip holds the code the host was handed, and a buffer a byte too
// small for the image is a failure that leaves the host's buffer as it was. Freeing
// the library gives back the buffers it kept in the host's record.
TEST_F(WinAppHost, OpensDownloadsProgramsAndHandsTheImageOver) {
    const fs::path folder = Folder();
    const fs::path image = platform::TempFolder() / "image.bin";
    const std::vector<std::string> lines = Run(folder, "'" + SamplePath() + "' '" + image.string() + "'");
    const std::string all = Joined(lines);
    EXPECT_TRUE(Has(lines, "OP1 1")) << all;
    EXPECT_TRUE(Has(lines, "REPLY 200 1")) << all;
    EXPECT_EQ(all.find("ERR_0004"), std::string::npos) << all;
    EXPECT_TRUE(Has(lines, "OP2 1")) << all;
    EXPECT_TRUE(Has(lines, "OP3 1")) << all;
    EXPECT_TRUE(Has(lines, "REPLY 200 5")) << all;

    std::ifstream in(image, std::ios::binary);
    const std::vector<BYTE> copied{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0"));
    ASSERT_FALSE(chip.empty());
    ASSERT_GE(copied.size(), chip.size()) << all;
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), copied.begin())) << "the chip is not the host's image";
    EXPECT_NE(std::count(chip.begin(), chip.end(), BYTE{0xFF}), static_cast<std::ptrdiff_t>(chip.size()))
        << "the chip was never programmed";

    EXPECT_TRUE(Has(lines, "OP5 0")) << all;
    EXPECT_TRUE(Has(lines, "REPLY 201 5")) << all;
    EXPECT_TRUE(Has(lines, "KEPT 1")) << all;
    EXPECT_TRUE(Has(lines, "RECORD 1 1")) << all;
}

} // namespace
