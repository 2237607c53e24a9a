// The outside host's road, one operation at a time with the writer acted on between
// them: its stand-alone sequence (op 3) runs only on the download this host made of the
// file it holds, is refused with the window's texts otherwise, and a failed download
// (op 2 or the all-in-one op 4) leaves it refusing; a sequence that runs leaves the
// chip holding the file's code. A writer code met at the connection is no failure of the
// download, as on the console; one the download's own exchange meets is. Op 5 says
// what it copied, and a text that does not parse is refused by its field.
#include "AskedDownload.h"
#include "SampleFile.h"
#include "StepHost.h"

#include <algorithm>
#include <string>
#include <vector>

namespace writer_seal_host {
namespace {

using namespace e2e;

constexpr const char* kNotDownloaded =
    "The file shown is not the one downloaded to the writer ! Please download it.";

bool Has(const std::string& said, const std::string& part) {
    return said.find(part) != std::string::npos;
}

class WriterSealHost : public AskedDownload {
protected:
    // Where the host runs: a program folder of the case's own.
    static fs::path HostFolder() { return platform::TempFolder() / "host"; }
    static std::string Open(const std::string& file) { return "1 0 0 0 0 " + file; }
    bool ChipBlank() {
        const std::vector<BYTE> code = ParseHexText(Control("chip writer=1 area=0 offset=0 length=256"));
        return !code.empty() && std::all_of(code.begin(), code.end(), [](BYTE b) { return b == 0xFF; });
    }
    // Op 3 with program and verify: refused with `why`, the chip untouched.
    void ExpectSequenceRefused(StepHost& host, const char* why) {
        const std::string said = host.Op("3 12 0");
        EXPECT_TRUE(Has(said, "OP3 0")) << said;
        EXPECT_TRUE(Has(said, "REPLY 201 3")) << said;
        EXPECT_TRUE(Has(said, why)) << said;
        EXPECT_FALSE(Has(said, kProgrammedText)) << said;
        EXPECT_TRUE(ChipBlank()) << Control("state");
    }
    // Op 3 with program and verify runs, and the chip holds the code of `file`, the
    // file the host opened, as its bytes give it.
    void ExpectSequenceRuns(StepHost& host, const std::string& file) {
        const std::string said = host.Op("3 12 0");
        EXPECT_TRUE(Has(said, "OP3 1")) << said;
        EXPECT_TRUE(ChipHolds(FileCode(file))) << file;
    }
};

// Op 1 opens another file after op 2 downloaded the first: op 3 is refused as the
// window's Program is, until op 2 downloads the file the host holds.
TEST_F(WriterSealHost, AnotherFileOpenedAfterTheDownloadIsNotRun) {
    StepHost host(HostFolder(), WINAPP_STEPS);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    ASSERT_TRUE(Has(host.Op(Open(FileB())), "OP1 1"));
    ExpectSequenceRefused(host, kNotDownloaded);
    const std::string download = host.Op("2");
    ASSERT_TRUE(Has(download, "OP2 1")) << download;
    ExpectSequenceRuns(host, FileB());
}

// A download that never reached the writer leaves the earlier one unusable.
TEST_F(WriterSealHost, AFailedDownloadLeavesTheSequenceRefusing) {
    StepHost host(HostFolder(), WINAPP_STEPS);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    Control("unplug writer=1");
    const std::string failed = host.Op("2");
    Control("plug writer=1");
    EXPECT_TRUE(Has(failed, "OP2 0")) << failed;
    EXPECT_TRUE(Has(failed, "Unable to connect to writer")) << failed;
    ExpectSequenceRefused(host, kNoDownloadText);
}

// A writer code at the connection is the end of an earlier command: not printed, and
// the download stands, as the console has it. One met by the download's own exchange
// fails it, with its text, and leaves the sequence refused.
TEST_F(WriterSealHost, AWriterCodeFailsOnlyTheExchangeThatMeetsIt) {
    StepHost host(HostFolder(), WINAPP_STEPS);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    Control("fault writer=1 kind=code poll=status value=0x30 at=2");
    const std::string kept = host.Op("2");
    Control("clear writer=1");
    EXPECT_TRUE(Has(kept, "OP2 1")) << kept;
    EXPECT_FALSE(Has(kept, "Error")) << kept;
    ExpectSequenceRuns(host, SamplePath());

    Control("chip writer=1 area=0 offset=0 hex=" + std::string(512, 'F'));
    Control("fault writer=1 kind=code poll=op cmd=0x01 datakind=0 value=0x30 count=1");
    const std::string met = host.Op("2");
    Control("clear writer=1");
    EXPECT_TRUE(Has(met, "OP2 0")) << met;
    EXPECT_TRUE(Has(met, "REPLY 201 2")) << met;
    EXPECT_TRUE(Has(met, "30H")) << met;
    ExpectSequenceRefused(host, kNoDownloadText);
}

// Op 4 is a download asked for, whichever of its steps fails: one whose file it
// refuses leaves the earlier download of op 2 unusable, as a failed op 2 does. Op 3
// runs again once op 2 has downloaded the file the host holds.
TEST_F(WriterSealHost, AnAllInOneWhoseFileIsRefusedLeavesTheSequenceRefusing) {
    StepHost host(HostFolder(), WINAPP_STEPS);
    ASSERT_TRUE(Has(host.Op(Open(SamplePath())), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    const fs::path notes = HostFolder() / "notes.TXT";
    fs::copy_file(SamplePath(), notes);
    const std::string refused = host.Op("4 12 0 0 " + notes.string());
    EXPECT_TRUE(Has(refused, "OP4 0")) << refused;
    EXPECT_TRUE(Has(refused, "ERR_0004")) << refused;
    ExpectSequenceRefused(host, kNoDownloadText);
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    ExpectSequenceRuns(host, SamplePath());
}

// Op 5 leaves in each of the host's lengths what it copied there: nothing for an IC
// without an RC area. A text that does not parse is refused by the field it fails on,
// and runs nothing: the writer holds a whole download of the file the host holds, so
// an op 3 or op 4 taken with a missing field as 0 would program the chip.
TEST_F(WriterSealHost, HostTextsAndLengthsSayWhatHappened) {
    StepHost host(HostFolder(), WINAPP_STEPS);
    const std::string data = host.Op("5 " + SamplePath());
    EXPECT_TRUE(Has(data, "OP5 1")) << data;
    EXPECT_TRUE(Has(data, "RC 0")) << data;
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
        const std::string said = host.Op(r.line);
        EXPECT_TRUE(Has(said, r.field)) << r.line << "\n" << said;
        EXPECT_TRUE(Has(said, "is missing !") || Has(said, "is not a number:")) << r.line << "\n" << said;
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
