// Sums through dolvar against the writer simulator, wrong in their high byte only:
// the checksum a writer reports for a transfer, and the sum a stored ROM image
// carries in its last word. Either is refused as a whole 16-bit value; a host that
// looked at the low byte alone would take the data as delivered.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace e2e;

constexpr const char* kChecksumError = "Data Checksum Error";
constexpr const char* kNotUploaded = "ERR_0027: The data in the writer is invalid ! Please re-download file.";

class DolvarChecksum : public WriterChain {
protected:
    // The ROM kind the writer holds and its length, from its state.
    std::pair<int, long> RomStore() {
        const std::string state = Control("state");
        std::smatch m;
        const std::regex line("store kind=(0|1|24|25) length=(\\d+)");
        if (!std::regex_search(state, m, line))
            return {-1, 0};
        return {std::stoi(m[1]), std::stol(m[2])};
    }
};

// The transfer's sum reported wrong by 0x100: a download and an upload both end with
// the checksum error, and the upload writes no file.
TEST_F(DolvarChecksum, ATransferSumWrongInItsHighByteIsRefused) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const fs::path target = platform::TempFolder() / "up.MTP";
    const struct {
        const char* name;
        std::vector<std::string> args;
    } rows[] = {
        {"upload", {"-U", "/F" + target.string()}},
        {"download", SampleDownloadArgs()},
    };
    for (const auto& r : rows) {
        Control("fault writer=1 kind=wrong-sum delta=0x100 count=forever");
        const DolvarRun run = RunDolvar(r.args);
        Control("clear writer=1");
        EXPECT_EQ(run.status, 1) << r.name << ":\n" << run.out;
        EXPECT_NE(run.out.find(kChecksumError), std::string::npos) << r.name << ":\n" << run.out;
        EXPECT_EQ(run.out.find("Complete and ok"), std::string::npos) << r.name << ":\n" << run.out;
    }
    EXPECT_FALSE(fs::exists(target));
}

// The stored image's sum word off by 0x100: the upload is refused as the writer's data
// being invalid, and no file is written.
TEST_F(DolvarChecksum, AnImageWhoseSumIsWrongInItsHighByteIsNotUploaded) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const auto [kind, length] = RomStore();
    ASSERT_GE(kind, 0) << Control("state");
    ASSERT_GT(length, 2);
    std::vector<BYTE> rom = ParseHexText(Control("store writer=1 kind=" + std::to_string(kind) +
                                                 " offset=0 length=" + std::to_string(length)));
    ASSERT_EQ(static_cast<long>(rom.size()), length);
    rom.back() = static_cast<BYTE>(rom.back() + 1); // the sum word's high byte
    std::string hex;
    for (BYTE b : rom) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    Control("load writer=1 kind=" + std::to_string(kind) + " hex=" + hex);

    const fs::path target = platform::TempFolder() / "image.MTP";
    const DolvarRun run = RunDolvar({"-U", "/F" + target.string()});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(kNotUploaded), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(target));
}

} // namespace
