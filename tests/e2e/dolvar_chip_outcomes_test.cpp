// Outcomes a production script relies on, through dolvar against the simulator
// daemon, each read where it lands: an upload whose saving is stopped midway (the
// process killed, or its write refused) leaves the file it was to replace whole;
// an IC that must be locked after programming is locked on the chip by Program;
// the download's automatic sequence of a flash IC ends with the lock on the chip;
// and what a completed Read brought into the writer is never programmed.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "tests/support/named_case.h"
#include "tests/support/record_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr const char* kNoHeldDownload =
    "The writer holds no complete download of the file ! Please download it again.";

class DolvarChipOutcomes : public WriterChain {
protected:
    std::string State() { return Control("state"); }
    bool ChipLocked() { return State().find("chip locked=1") != std::string::npos; }
    std::vector<BYTE> ChipArea(int area) {
        return ParseHexText(Control("chip writer=1 area=" + std::to_string(area)));
    }
};

// ---- a save stopped midway -----------------------------------------------------

// How the saving process is stopped when the new file grows past a size limit: the
// kernel's signal ends it, or, with the signal ignored, its write fails.
enum class Stop { Killed, WriteFails };

struct StoppedSave {
    const char* name;
    Stop stop;
};
using quillon_test::PrintTo;

class DolvarStoppedSave : public DolvarChipOutcomes, public ::testing::WithParamInterface<StoppedSave> {
protected:
    // dolvar started with a limit on the size of every file it writes, as a full
    // disk would stop it; this process's own limit and signal disposition are put
    // back as soon as the child has them.
    DolvarRun RunLimited(std::vector<std::string> args, rlim_t fileSize, Stop stop) {
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        limited.rlim_cur = fileSize;
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = stop == Stop::WriteFails ? SIG_IGN : SIG_DFL;
        ::sigaction(SIGXFSZ, &ignore, &old);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        DolvarProcess process(std::move(args));
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::sigaction(SIGXFSZ, &old, nullptr);
        return process.Finish();
    }
};

// The voice IC's upload (its whole code area, 512 KiB) is far larger than the limit,
// the old file and everything else dolvar writes on the way (the driver it decodes)
// smaller: a save that writes in place has already cut the old file when it is stopped.
TEST_P(DolvarStoppedSave, UploadLeavesTheFileItWasToReplaceWhole) {
    std::string code(4096, '\0');
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<char>(i * 7 + 1);
    const fs::path image = platform::TempFolder() / "QZ64V1.V61";
    std::ofstream(image, std::ios::binary) << code;
    const DolvarRun download = RunDolvar({"-D", "/F" + image.string(), "/MQZ64V1", "/K8DIP"});
    ASSERT_EQ(download.status, 0) << download.out;

    const fs::path folder = platform::TempFolder() / "stopped";
    fs::create_directories(folder);
    const fs::path target = folder / "kept.V61";
    std::string old;
    for (int i = 0; i < 1000; ++i)
        old += "the programme of yesterday " + std::to_string(i) + "\n";
    constexpr rlim_t kLimit = 64 * 1024;
    ASSERT_LT(old.size(), kLimit);
    std::ofstream(target, std::ios::binary) << old;

    // The command log grows with every exchange; a folder in its place keeps the
    // run from logging, so that the save is the one file to reach the limit.
    const fs::path log = platform::LocalAppDataFolder() / "Orvane" / "Quillon" / "UsbCmdLog.TXT";
    fs::remove(log);
    fs::create_directories(log);
    const DolvarRun run = RunLimited({"-U", "/F" + target.string()}, kLimit, GetParam().stop);
    fs::remove(log);
    if (GetParam().stop == Stop::Killed) {
        EXPECT_EQ(run.signal, SIGXFSZ) << run.status << ":\n" << run.out;
        // It was stopped in the save: the new file's first part lies beside the old one.
        std::uintmax_t part = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != target)
                part = std::max(part, entry.file_size());
        EXPECT_EQ(part, kLimit) << "the run was stopped before it saved";
    } else {
        EXPECT_NE(run.status, 0) << "a save that could not be written was reported as done:\n" << run.out;
    }
    const std::string after = SlurpFile(target);
    EXPECT_TRUE(after == old) << "the old file is not whole: " << after.size() << " bytes of " << old.size();

    // Without the limit the same upload replaces it, with the writer's image.
    const DolvarRun again = RunDolvar({"-U", "/F" + target.string()});
    ASSERT_EQ(again.status, 0) << again.out;
    const std::string saved = SlurpFile(target);
    EXPECT_GT(saved.size(), kLimit);
    EXPECT_EQ(saved.substr(0, code.size()), code);
    if (GetParam().stop == Stop::WriteFails) {
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path(), target) << "a failed save left a file behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, DolvarStoppedSave,
                         ::testing::Values(StoppedSave{"killed", Stop::Killed},
                                           StoppedSave{"write_fails", Stop::WriteFails}),
                         quillon_test::kByName);

// ---- an IC that must be locked after programming ----------------------------------

TEST_F(DolvarChipOutcomes, ProgramLocksAnIcThatMustBeLockedAfterProgramming) {
    std::vector<std::uint8_t> code(0x200);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(i * 13 + 7);
    const fs::path file = platform::TempFolder() / "selflock.OTP";
    std::ofstream(file, std::ios::binary) << quillon_test::SelfLockingIcFile(code);
    Control(std::string("set writer=1 devtype=") + quillon_test::kSelfLockingDevtype);

    const DolvarRun download =
        RunDolvar({"-D", "/F" + file.string(), std::string("/K") + quillon_test::kSelfLockingPackage});
    ASSERT_EQ(download.status, 0) << download.out;
    ASSERT_FALSE(ChipLocked()) << State();
    const DolvarRun program = RunDolvar({"-P"});
    EXPECT_EQ(program.status, 0) << program.out;
    EXPECT_TRUE(ChipLocked()) << "Program left the IC unlocked:\n" << State();
    const std::vector<BYTE> chip = ChipArea(0);
    ASSERT_GE(chip.size(), code.size());
    EXPECT_EQ(std::vector<BYTE>(chip.begin(), chip.begin() + static_cast<std::ptrdiff_t>(code.size())), code);
}

// ---- the download's automatic sequence -------------------------------------------

// The sample's IC is a flash IC (its Erase comes first): the sequence the download
// gives the writer erases a locked chip, programs, verifies and ends with the lock.
TEST_F(DolvarChipOutcomes, AutoOfTheDownloadedSampleEndsWithTheChipLocked) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    Control("chip writer=1 area=0 offset=0 hex=00112233");
    Control("lock writer=1 value=1");
    const DolvarRun autoRun = RunDolvar({"-A"});
    ASSERT_EQ(autoRun.status, 0) << autoRun.out;
    const std::vector<BYTE> chip = ChipArea(0);
    ASSERT_GE(chip.size(), 4u);
    EXPECT_NE(std::vector<BYTE>(chip.begin(), chip.begin() + 4), (std::vector<BYTE>{0x00, 0x11, 0x22, 0x33}))
        << "the chip was not programmed";
    EXPECT_TRUE(ChipLocked()) << "the sequence ended without its lock:\n" << State();
}

// ---- what a Read brought in -------------------------------------------------------

// A Read that ends well replaces the downloaded programme in the writer with the
// chip's image: the writer then holds no programme, and every operation that would
// write or compare one is refused with a text. A second chip put in the socket keeps
// what it holds.
TEST_F(DolvarChipOutcomes, WhatACompletedReadBroughtInIsNotProgrammed) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const DolvarRun read = RunDolvar({"-R"});
    ASSERT_EQ(read.status, 0) << read.out;
    Control("chip writer=1 area=0 offset=0 hex=00112233");
    const std::vector<BYTE> second = ChipArea(0);
    for (const char* command : {"-P", "-A", "-V", "-B"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 1) << command << ":\n" << run.out;
        EXPECT_NE(run.out.find(kNoHeldDownload), std::string::npos) << command << ":\n" << run.out;
        EXPECT_EQ(ChipArea(0), second) << command << " acted on the image a Read brought in";
    }
}

} // namespace
