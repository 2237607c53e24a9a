// Damaged programming files through dolvar's download, against the simulator
// daemon: each is refused with its text and a failing exit, and the writer keeps
// what an earlier download gave it, untouched.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "tests/support/damaged_record_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace e2e;

class DolvarDamagedFiles : public WriterChain {
protected:
    // What the writer holds and what its chip holds: the stores, the description it
    // took and the chip's areas, each with its length and sum.
    std::string Held() {
        std::istringstream state(Control("state"));
        std::string held;
        for (std::string line; std::getline(state, line);)
            if (line.starts_with("store ") || line.starts_with("chip ") || line.starts_with("ddf "))
                held += line + "\n";
        return held;
    }
};

TEST_F(DolvarDamagedFiles, AreRefusedAndTheWriterKeepsWhatItHeld) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::string before = Held();
    ASSERT_NE(before.find("store kind=0 "), std::string::npos) << before;

    const fs::path folder = platform::TempFolder() / "damaged";
    fs::create_directories(folder);
    for (const auto& file : quillon_test::DamagedFilesFrom(SlurpFile(SamplePath()))) {
        SCOPED_TRACE(file.name);
        const fs::path path = folder / (file.name + ".MTP");
        std::ofstream(path, std::ios::binary) << file.bytes;
        const DolvarRun run = RunDolvar({"-D", "/F" + path.string(), "/K8DIP"});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find(file.text + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Complete and"), std::string::npos) << run.out;
        EXPECT_EQ(Held(), before);
    }
}

} // namespace
