// File > Export to HEX file (Ctrl+E) of a raw image for the voice OTP, whose code
// area (0x80000 bytes) reaches past its option address: the exported file gives
// every address one value, so an independent reader (srec_cat) takes it, and it
// denotes the window's code image and option area.
#include "tests/support/xsession.h"

#include "tests/support/child_process.h"
#include "tests/xsession/cases.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession_cases::Contents;

constexpr std::size_t kCodeBytes = 0x80000; // QZ64V1: 0x40000 code words
constexpr std::size_t kOptionBytes = 0x20;  // 0x10 option words
constexpr std::size_t kOptionAddress = 0x8000;

// srec_cat, run to its end; its exit status (-1 when it could not run).
int SrecCat(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> argv{"srec_cat"};
    argv.insert(argv.end(), args.begin(), args.end());
    quillon_test::ChildProcess child =
        quillon_test::ChildProcess::Start(argv, {.out = "/dev/null", .err = log});
    const auto end = child.Wait(std::chrono::seconds(60));
    return end ? end->Code() : -1;
}

class ExportHexTest : public XSession {};

TEST_F(ExportHexTest, AVoiceOtpImageExportsWithOneValueAtEveryAddress) {
    if (SrecCat({"-version"}, CaseFolder() / "srec_cat.version") != 0) {
        GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
    }
    // Code bytes past the option address: the file's bytes there are not zero.
    std::string image(kOptionAddress + 0x1000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 31 + (i >> 8) + 1) & 0xFF);
    }
    const fs::path raw = CaseFolder() / "tune.V61";
    std::ofstream(raw, std::ios::binary) << image;

    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    OpenProgrammingFile(raw);
    Focus(MainWindow());
    Key("ctrl+e");
    const fs::path hex = CaseFolder() / "tune.HEX";
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (!fs::exists(hex) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(fs::exists(hex)) << "nothing was exported";

    const fs::path bin = CaseFolder() / "tune.bin";
    const fs::path log = CaseFolder() / "srec_cat.log";
    ASSERT_EQ(SrecCat({hex.string(), "-intel", "-o", bin.string(), "-binary"}, log), 0) << Contents(log);
    const std::string read = Contents(bin);
    // The code image (the file, zeros to the end of the code area), then the option
    // area in a segment of its own after it.
    ASSERT_EQ(read.size(), kCodeBytes + kOptionBytes);
    std::string code = image;
    code.resize(kCodeBytes, '\0');
    EXPECT_TRUE(read.compare(0, kCodeBytes, code) == 0) << "the exported code is not the window's image";
    ExpectQuillonAlive();
}

} // namespace
