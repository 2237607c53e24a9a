// Cross-check of the Intel HEX export and reader against an independent
// implementation (srec_cat from the srecord package), when it is installed.
#include "common/HexRecord.h"

#include "records_test_util.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

using records_test::Bytes;

// Looks for an executable srec_cat in three fixed directories, in order, and returns the first
// path found; the empty string it returns otherwise makes SetUp skip the suite.
std::string FindSrecCat() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/srec_cat";
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    }
    return {};
}

// Runs the program with its output sent to /dev/null and returns its exit code, or -1 when Wait
// gives no end within 60 seconds.
int RunProgram(const std::vector<std::string>& args) {
    quillon_test::ChildProcess child = quillon_test::ChildProcess::Start(args, {.out = "/dev/null"});
    const auto end = child.Wait(std::chrono::seconds(60));
    return end ? end->Code() : -1;
}

class HexSrecCat : public records_test::TempDirTest {
protected:
    void SetUp() override {
        m_srecCat = FindSrecCat();
        // The skip comes before TempDirTest::SetUp, so a skipped test never makes its temporary
        // folder.
        if (m_srecCat.empty())
            GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
        TempDirTest::SetUp();
    }
    std::string m_srecCat;
};

TEST_F(HexSrecCat, OurExportDenotesTheImage) {
    const Bytes image = records_test::RandomBytes(1 << 20, 21);
    std::FILE* f = std::fopen(Path("ours.hex").c_str(), "w");
    // The whole 1 MiB (1 << 20 = 1048576 bytes) goes in one WriteDataRecord call from address 0,
    // so srec_cat sees every record this writer splits it into.
    ASSERT_TRUE(CHexRecord::WriteDataRecord(f, 0, image.data(), static_cast<DWORD>(image.size())));
    ASSERT_TRUE(CHexRecord::WriteEndRecord(f));
    ASSERT_EQ(std::fclose(f), 0);

    ASSERT_EQ(RunProgram({m_srecCat, Path("ours.hex").string(), "-intel", "-o", Path("theirs.bin").string(),
                          "-binary"}),
              0);
    const std::string bin = records_test::ReadText(Path("theirs.bin"));
    EXPECT_TRUE(bin == std::string(image.begin(), image.end()));
}

TEST_F(HexSrecCat, TheirExportReadsToTheImage) {
    const Bytes image = records_test::RandomBytes(1 << 20, 22);
    records_test::WriteFile(Path("image.bin"), std::string(image.begin(), image.end()));
    ASSERT_EQ(RunProgram({m_srecCat, Path("image.bin").string(), "-binary", "-o", Path("theirs.hex").string(),
                          "-intel"}),
              0);

    // The buffer starts zeroed and is as large as the image, so any byte the reader misses or
    // misplaces makes the comparison fail.
    Bytes back(image.size(), 0);
    DWORD highest = 0;
    ASSERT_TRUE(ReadHexFile(Path("theirs.hex").c_str(), back.data(), static_cast<DWORD>(back.size()), highest,
                            0, 0xFFFFFFFF));
    // The expectation is one past the last address: 1048576 for bytes 0 to 0xFFFFF.
    EXPECT_EQ(highest, image.size());
    EXPECT_TRUE(back == image);
}

} // namespace
