// A download that the console refuses by its own checks (a missing file, no package or
// one the IC lacks, two files, a file of no programming kind, a damaged file) is a
// download asked for all the same: two writers hold A and B whole, B's download to
// writer 1 is refused, and Program, Verify and Blank Check of writer 1 are refused in
// that session and in every later process, its chip left as it was, while writer 2's
// Program still reaches its chip.
#include "AskedDownload.h"

#include "tests/support/damaged_record_files.h"

#include <fstream>
#include <functional>

namespace download_refused {
namespace {

using namespace e2e;

struct Refusal {
    const char* name;
    // The download's parameters after "-D", before "/W1".
    std::function<std::vector<std::string>(const std::string& fileB)> parameters;
    const char* says;
};
void PrintTo(const Refusal& r, std::ostream* out) {
    *out << r.name;
}

fs::path WriteTempFile(const std::string& name, const std::string& bytes) {
    const fs::path path = platform::TempFolder() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<Refusal> Refusals() {
    return {
        {"missing_file",
         [](const std::string&) {
             return std::vector<std::string>{"/F" + (platform::TempFolder() / "NOPE.MTP").string(), "/K8DIP"};
         },
         "ERR_0003: Failed to find NOPE.MTP"},
        {"no_package", [](const std::string& b) { return std::vector<std::string>{"/F" + b}; },
         "No specify IC Package!"},
        {"package_the_ic_lacks",
         [](const std::string& b) {
             return std::vector<std::string>{"/F" + b, "/K8SOPX"};
         },
         "invalid package !"},
        {"two_files",
         [](const std::string& b) {
             return std::vector<std::string>{"/F" + b, SamplePath(), "/K8DIP"};
         },
         "Not supported multi-section yet !"},
        {"no_programming_file",
         [](const std::string&) {
             return std::vector<std::string>{"/F" + WriteTempFile("readme.txt", "notes\n").string(),
                                             "/K8DIP"};
         },
         "Invalid File Type !"},
        {"damaged_file",
         [](const std::string&) {
             const quillon_test::DamagedFile damaged =
                 quillon_test::DamagedFilesFrom(SlurpFile(SamplePath())).front();
             return std::vector<std::string>{"/F" + WriteTempFile("DAMAGED.MTP", damaged.bytes).string(),
                                             "/K8DIP"};
         },
         quillon_test::kInvalidFileFormat},
    };
}

class RefusedDownload : public TwoWriters, public ::testing::WithParamInterface<Refusal> {
protected:
    std::vector<std::string> Parameters() { return GetParam().parameters(FileB()); }
    static std::string Joined(const std::vector<std::string>& words) {
        std::string line;
        for (const std::string& w : words)
            line += " " + w;
        return line;
    }
};

TEST_P(RefusedDownload, LaterProcessesRefuseItsWriterAndServeTheOther) {
    ASSERT_NO_FATAL_FAILURE(Download(SamplePath(), "/W1"));
    ASSERT_NO_FATAL_FAILURE(Download(FileB(), "/W2"));
    const std::string chip = ChipOf(1);

    std::vector<std::string> args{"-D"};
    for (const std::string& p : Parameters())
        args.push_back(p);
    args.push_back("/W1");
    const DolvarRun refused = RunDolvar(args);
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find(GetParam().says), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find(kDownloadedText), std::string::npos) << refused.out;

    ExpectLaterProcessesRefuse(1, "/W1");
    EXPECT_EQ(ChipOf(1), chip);
    ExpectProgramReachesTheChip(2, "/W2");
}

TEST_P(RefusedDownload, TheSessionRefusesItsWriterAndServesTheOther) {
    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP /W1").find(kDownloadedText), std::string::npos);
    ASSERT_NE(session.Line("D /F" + FileB() + " /K8DIP /W2").find(kDownloadedText), std::string::npos);
    const std::string chip = ChipOf(1);

    const std::string refused = session.Line("D" + Joined(Parameters()) + " /W1");
    EXPECT_NE(refused.find(GetParam().says), std::string::npos) << refused;
    EXPECT_EQ(refused.find(kDownloadedText), std::string::npos) << refused;
    for (const char* line : {"P /W1", "V /W1", "B /W1"})
        ExpectRefused(session.Line(line), line);
    EXPECT_EQ(ChipOf(1), chip);

    EXPECT_NE(session.Line("P /W2").find(kProgrammedText), std::string::npos);
    ExpectChipHoldsItsImage(2);
    ExpectLaterProcessesRefuse(1, "/W1");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedDownload, ::testing::ValuesIn(Refusals()),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace download_refused
