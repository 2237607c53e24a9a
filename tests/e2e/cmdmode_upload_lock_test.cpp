// A command-mode Upload of data that was downloaded with the upload lock is refused by
// the writer; the console is told that the lock is why and where it is lifted, and only
// then. The launcher's main window offscreen, this test as its console, writer-sim
// and dolvar as processes of their own.
#include "CmdModeProcess.h"
#include "DolvarProcess.h"
#include "SampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace cmdmode_upload_lock {
namespace {

using namespace e2e;

constexpr const char* kLockIsWhy =
    "The writer refuses to upload data that was downloaded with \"Lock Upload\" ticked ! Untick it in the "
    "main window (Setting > Download Setting > Lock Upload) and download the file again.";

enum class Downloader {
    Window,  // the window's own download: "Lock Upload" is ticked when the program starts
    Console, // dolvar's, without /L1: no lock
};

struct LockCase {
    const char* name;
    Downloader downloader;
    const char* fault;  // armed for the upload, or null
    const char* writer; // what the writer's refusal says, or null
    std::uint32_t result;
    bool lockIsWhy;
};
void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.name;
}

class CmdModeUploadLock : public CmdModeProcess, public ::testing::WithParamInterface<LockCase> {
protected:
    std::string Texts() const {
        std::string all;
        for (const auto& [code, text] : m_received) {
            all += "  " + text + "\n";
        }
        return all;
    }
};

TEST_P(CmdModeUploadLock, TheConsoleHearsWhetherTheLockIsWhy) {
    const LockCase& c = GetParam();
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    const std::string sample = SamplePath();
    ASSERT_EQ(Send(CMDMODE_OPEN, sample), 1u) << Texts();
    if (c.downloader == Downloader::Window) {
        ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    } else {
        const DolvarRun run = RunDolvarBesidePolls({"-D", "/F" + sample});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    if (c.fault != nullptr) {
        Control(std::string("fault writer=1 ") + c.fault);
    }
    const std::string target = (platform::TempFolder() / "uploaded.MTP").string();
    m_received.clear();
    EXPECT_EQ(Send(CMDMODE_UPLOAD, target), c.result) << Texts();
    Control("clear writer=1");
    EXPECT_EQ(Said(kLockIsWhy), c.lockIsWhy) << Texts();
    if (c.writer != nullptr) {
        EXPECT_TRUE(Said(c.writer)) << Texts();
    }
    if (c.result == 0) {
        EXPECT_FALSE(fs::exists(target)) << Texts();
    } else {
        // The file holds what the downloaded file holds, both read here: code, option and data.
        const auto uploaded = SampleAreasOf(target);
        const auto downloaded = SampleAreasOf(sample);
        ASSERT_TRUE(uploaded && downloaded) << Texts();
        EXPECT_EQ(uploaded->code, downloaded->code);
        EXPECT_EQ(uploaded->option, downloaded->option);
        EXPECT_EQ(uploaded->data, downloaded->data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmdModeUploadLock,
    ::testing::Values(LockCase{"locked", Downloader::Window, nullptr, "Upload to PC Error", 0, true},
                      LockCase{"locked_but_refused_for_another_reason", Downloader::Window,
                               "kind=code poll=op cmd=0x82 datakind=0 value=55 count=1",
                               "Writer System Data Error", 0, false},
                      LockCase{"not_locked", Downloader::Console, nullptr, nullptr, 1, false}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace cmdmode_upload_lock
