// The outside host's road, one operation at a time with the writer acted on between
// them: its stand-alone sequence (op 3) runs only on the download this host made of the
// file it holds, is refused with the window's texts otherwise, and a failed download
// (op 2 or the all-in-one op 4) leaves it refusing; a sequence that runs leaves the
// chip holding the file's code. A writer code met at the connection is no failure of the
// download, as on the console; one the download's own exchange meets is. Op 5 says
// what it copied, and a text that does not parse is refused by its field.
#include "ChangedSample.h"
#include "DolvarProcess.h"
#include "SampleFile.h"
#include "WriterChain.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace writer_seal_host {
namespace {

using namespace e2e;

constexpr const char* kNoDownload =
    "The writer holds no complete download of the file ! Please download it again.";
constexpr const char* kNotDownloaded =
    "The file shown is not the one downloaded to the writer ! Please download it.";

// The host program, in a program folder of the case's own beside the libraries it
// loads, fed one operation per line.
class Host {
public:
    explicit Host(const fs::path& folder) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        m_process = quillon_test::ChildProcess::Start(
            {"./winapp_steps"}, {.folder = folder, .fds = {{in[0], STDIN_FILENO}, {out[1], STDOUT_FILENO}}});
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Host() {
        // The end of its input ends the host; one that does not end is killed.
        if (m_in >= 0)
            ::close(m_in);
        if (!m_process.Wait(std::chrono::seconds(10)))
            m_process.Stop();
        if (m_out >= 0)
            ::close(m_out);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The lines the host printed for one operation, up to its "DONE".
    std::vector<std::string> Op(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return {"(no input taken)"};
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string one = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                if (one == "DONE")
                    return lines;
                lines.push_back(std::move(one));
                continue;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_out, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                m_pending.append(buffer, static_cast<std::size_t>(n));
            }
        }
        lines.push_back("(no end)");
        return lines;
    }

private:
    quillon_test::ChildProcess m_process;
    int m_in = -1, m_out = -1;
    std::string m_pending;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}
bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class WriterSealHost : public WriterChain {
protected:
    void SetUp() override {
        WriterChain::SetUp();
        if (HasFatalFailure())
            return;
        m_folder = platform::TempFolder() / "host";
        fs::create_directories(m_folder);
        for (const auto& entry : fs::directory_iterator(platform::ProgramFolder())) {
            std::error_code ec;
            if (entry.is_regular_file())
                fs::create_hard_link(entry.path(), m_folder / entry.path().filename(), ec);
            if (!entry.is_regular_file() || ec)
                fs::create_symlink(entry.path(), m_folder / entry.path().filename());
        }
        fs::copy_file(WINAPP_STEPS, m_folder / "winapp_steps");
        m_fileB = (platform::TempFolder() / "B.MTP").string();
        ASSERT_TRUE(WriteChangedSample(SamplePath(), m_fileB));
    }
    static std::string Open(const std::string& file) { return "1 0 0 0 0 " + file; }
    bool ChipBlank() {
        const std::vector<BYTE> code = ParseHexText(Control("chip writer=1 area=0 offset=0 length=256"));
        return !code.empty() && std::all_of(code.begin(), code.end(), [](BYTE b) { return b == 0xFF; });
    }
    // Op 3 with program and verify: refused with `why`, the chip untouched.
    void ExpectSequenceRefused(Host& host, const char* why) {
        const std::vector<std::string> lines = host.Op("3 12 0");
        EXPECT_TRUE(Has(lines, "OP3 0")) << Joined(lines);
        EXPECT_TRUE(Has(lines, "REPLY 201 3")) << Joined(lines);
        EXPECT_TRUE(Has(lines, why)) << Joined(lines);
        EXPECT_FALSE(Has(lines, "Complete and ok")) << Joined(lines);
        EXPECT_TRUE(ChipBlank()) << Control("state");
    }
    // Op 3 with program and verify runs, and the chip holds the code of `file`, the
    // file the host opened, as its bytes give it.
    void ExpectSequenceRuns(Host& host, const std::string& file) {
        const std::vector<std::string> lines = host.Op("3 12 0");
        EXPECT_TRUE(Has(lines, "OP3 1")) << Joined(lines);
        EXPECT_TRUE(ChipHolds(FileCode(file))) << file;
    }

    fs::path m_folder;
    std::string m_fileB;
};

// Op 1 opens another file after op 2 downloaded the first: op 3 is refused as the
// window's Program is, until op 2 downloads the file the host holds.
TEST_F(WriterSealHost, AnotherFileOpenedAfterTheDownloadIsNotRun) {
    Host host(m_folder);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    ASSERT_TRUE(Has(host.Op(Open(m_fileB)), "OP1 1"));
    ExpectSequenceRefused(host, kNotDownloaded);
    const std::vector<std::string> download = host.Op("2");
    ASSERT_TRUE(Has(download, "OP2 1")) << Joined(download);
    ExpectSequenceRuns(host, m_fileB);
}

// A download that never reached the writer leaves the earlier one unusable.
TEST_F(WriterSealHost, AFailedDownloadLeavesTheSequenceRefusing) {
    Host host(m_folder);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    Control("unplug writer=1");
    const std::vector<std::string> failed = host.Op("2");
    Control("plug writer=1");
    EXPECT_TRUE(Has(failed, "OP2 0")) << Joined(failed);
    EXPECT_TRUE(Has(failed, "Unable to connect to writer")) << Joined(failed);
    ExpectSequenceRefused(host, kNoDownload);
}

// A writer code at the connection is the end of an earlier command: not printed, and
// the download stands, as the console has it. One met by the download's own exchange
// fails it, with its text, and leaves the sequence refused.
TEST_F(WriterSealHost, AWriterCodeFailsOnlyTheExchangeThatMeetsIt) {
    Host host(m_folder);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    Control("fault writer=1 kind=code poll=status value=0x30 at=2");
    const std::vector<std::string> kept = host.Op("2");
    Control("clear writer=1");
    EXPECT_TRUE(Has(kept, "OP2 1")) << Joined(kept);
    EXPECT_FALSE(Has(kept, "Error")) << Joined(kept);
    ExpectSequenceRuns(host, SamplePath());

    Control("chip writer=1 area=0 offset=0 hex=" + std::string(512, 'F'));
    Control("fault writer=1 kind=code poll=op cmd=0x01 datakind=0 value=0x30 count=1");
    const std::vector<std::string> met = host.Op("2");
    Control("clear writer=1");
    EXPECT_TRUE(Has(met, "OP2 0")) << Joined(met);
    EXPECT_TRUE(Has(met, "REPLY 201 2")) << Joined(met);
    EXPECT_TRUE(Has(met, "30H")) << Joined(met);
    ExpectSequenceRefused(host, kNoDownload);
}

// Op 4 is a download asked for, whichever of its steps fails: one whose file it
// refuses leaves the earlier download of op 2 unusable, as a failed op 2 does. Op 3
// runs again once op 2 has downloaded the file the host holds.
TEST_F(WriterSealHost, AnAllInOneWhoseFileIsRefusedLeavesTheSequenceRefusing) {
    Host host(m_folder);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    const fs::path notes = m_folder / "notes.TXT";
    fs::copy_file(SamplePath(), notes);
    const std::vector<std::string> refused = host.Op("4 12 0 0 " + notes.string());
    EXPECT_TRUE(Has(refused, "OP4 0")) << Joined(refused);
    EXPECT_TRUE(Has(refused, "ERR_0004")) << Joined(refused);
    ExpectSequenceRefused(host, kNoDownload);
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    ExpectSequenceRuns(host, SamplePath());
}

// Op 5 leaves in each of the host's lengths what it copied there: nothing for an IC
// without an RC area. A text that does not parse is refused by the field it fails on,
// and runs nothing: the writer holds a whole download of the file the host holds, so
// an op 3 or op 4 taken with a missing field as 0 would program the chip.
TEST_F(WriterSealHost, HostTextsAndLengthsSayWhatHappened) {
    Host host(m_folder);
    const std::vector<std::string> data = host.Op("5 " + SamplePath());
    EXPECT_TRUE(Has(data, "OP5 1")) << Joined(data);
    EXPECT_TRUE(Has(data, "RC 0")) << Joined(data);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    const struct {
        const char* line;
        const char* field;
    } rows[] = {
        {"1 0 zz 0 0 /nowhere.MTP", "\"size\""},
        {"3 x 0", "\"operations\""},
        {"3 12", "\"kinds to skip\""},
        {"4 12 0", "\"prompt\""},
    };
    for (const auto& r : rows) {
        const std::vector<std::string> lines = host.Op(r.line);
        EXPECT_TRUE(Has(lines, r.field)) << r.line << "\n" << Joined(lines);
        EXPECT_TRUE(Has(lines, "is missing or not a number")) << r.line << "\n" << Joined(lines);
        EXPECT_TRUE(ChipBlank()) << r.line << "\n" << Control("state");
    }
    // The all-in-one's text was refused, but a download was asked for all the same:
    // op 3 waits for one that ends sealed, and then runs on the file.
    ExpectSequenceRefused(host, "The writer holds no complete download of the file !");
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    ExpectSequenceRuns(host, SamplePath());
}

} // namespace
} // namespace writer_seal_host
