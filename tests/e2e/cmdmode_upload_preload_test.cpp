// An upload whose operation set takes user data from a preload file, saved as a
// programming file: the preload files the saved file names lie beside it and hold
// the values, after the program that wrote them has ended and its temporary folder
// is gone; programs started afterwards open the saved file, and take the kept file
// as a preload file of their own.
#include "CmdModeProcess.h"
#include "DolvarProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The operation file a programming file carries: the text of its comment record of
// class 19 (type, 16-bit length of the payload and its checksum byte, 0, the class,
// the text), which begins with the version and the IC's name; nothing without one.
std::optional<std::string> CarriedOperationFile(const std::string& file) {
    const std::size_t at = file.find("V1.02QZ20M8");
    if (at == std::string::npos || at < 5 || static_cast<unsigned char>(file[at - 1]) != 19)
        return std::nullopt;
    const std::size_t length = static_cast<unsigned char>(file[at - 4]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(file[at - 3])) << 8;
    if (length < 3 || at + length - 3 > file.size())
        return std::nullopt;
    return file.substr(at, length - 3);
}

// Whether an operation file's closing 16-bit sum makes the sum of the rest come out 0.
bool SumChecksOut(const std::string& spc) {
    if (spc.size() < 2)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < spc.size(); ++i)
        sum += static_cast<unsigned char>(spc[i]);
    sum += static_cast<unsigned char>(spc[spc.size() - 2]) | static_cast<unsigned char>(spc.back()) << 8;
    return (sum & 0xFFFF) == 0;
}

class UploadPreload : public CmdModeProcess {
protected:
    // What the writer keeps of the user data: its stored block.
    std::string UserData() { return Control("store writer=1 kind=6"); }
    // Ends the main window's process at once; its temporary folder stays until the
    // next program's start finds it abandoned and removes it.
    void EndMainWindow() {
        m_app.Stop();
        m_main = nullptr;
    }
    // dolvar while no main window polls the writer beside it.
    DolvarRun RunAlone(std::vector<std::string> args) {
        EndMainWindow();
        return RunDolvar(std::move(args));
    }
    // The poll waited for is the new window's: the trace still holds the last one's.
    void StartAndWaitForPoll() {
        Control("trace-clear");
        StartMainWindow();
        if (!HasFatalFailure())
            WaitForWriterPoll();
    }
};

TEST_F(UploadPreload, TheSavedFileKeepsItsPreloadFilesBesideIt) {
    // The sample downloaded so that the writer lets it be uploaded, and a stand-alone
    // programme that takes three values from a preload file.
    const DolvarRun download = RunAlone(SampleDownloadArgs());
    ASSERT_EQ(download.status, 0) << download.out;
    const fs::path folder = platform::TempFolder() / "job";
    fs::create_directories(folder);
    std::ofstream(folder / "values.txt") << "11h\n22h\n33h\n";
    const DolvarRun set = RunAlone({"-S", "/U0-100H-4-1-0-\"" + (folder / "values.txt").string() + "\""});
    ASSERT_EQ(set.status, 0) << set.out;
    const std::string stored = UserData();
    ASSERT_NE(stored.find("11 00 00 00 22 00 00 00 33 00 00 00"), std::string::npos) << stored;

    ASSERT_NO_FATAL_FAILURE(StartAndWaitForPoll());
    const fs::path saved = folder / "up.MTP";
    ASSERT_EQ(Send(CMDMODE_UPLOAD, saved.string()), 1u) << Texts();
    ASSERT_TRUE(fs::is_regular_file(saved));
    EndMainWindow(); // the program that saved it has ended

    // The file names its preload files beside it, and they hold the values.
    const fs::path text = folder / "up_0.TXT";
    const fs::path binary = folder / "up_0.BIN";
    const std::optional<std::string> operations = CarriedOperationFile(Contents(saved));
    ASSERT_TRUE(operations.has_value()) << "the file carries no operation file";
    EXPECT_TRUE(SumChecksOut(*operations)) << "the operation file it carries is not whole";
    EXPECT_NE(operations->find(text.string() + '\0'), std::string::npos) << "the file names no kept file";
    EXPECT_EQ(Contents(text), "00000011h\r\n00000022h\r\n00000033h\r\n");
    EXPECT_EQ(Contents(binary), std::string("\x11\0\0\0\x22\0\0\0\x33\0\0\0", 12));

    // The program started afterwards opens the saved file.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForPoll());
    EXPECT_EQ(Send(CMDMODE_OPEN, saved.string()), 1u) << Texts();

    // The kept text file is a preload file of its own.
    Control("load writer=1 kind=6 hex=00");
    const DolvarRun again = RunAlone({"-S", "/U0-100H-4-1-0-\"" + text.string() + "\""});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(UserData(), stored);
}

} // namespace
