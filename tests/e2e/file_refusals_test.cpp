// A programming file that cannot be read, named on each road (dolvar one-shot and in a
// session, an outside host's operations 1, 4 and 5, command mode's Open): the refusal
// names what is wrong with the path (missing, no permission, no regular file, a file
// where a folder should be), never an encoding problem or a damaged file, and nothing
// later programs the file that was loaded before: the chip, read on the simulator,
// stays as it was. A host's text whose field is wrong is refused by the field and what
// it held, and op 5 leaves in its lengths what it copied.
#include "AsOrdinaryUser.h"
#include "AskedDownload.h"
#include "CmdModeProcess.h"
#include "SampleFile.h"
#include "StepHost.h"

#include "platform/registry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_refusals {
namespace {

using namespace e2e;

// What stands where the user's file should be.
struct Unreadable {
    const char* name;
    // Makes it in `folder`; the path the user names.
    fs::path (*make)(const fs::path& folder);
    // The refusal's start; the whole path follows it (the file name alone for a missing
    // file, as the missing-file message has always named it).
    const char* says;
    const char* reason; // the system's words after the path, or ""
    bool ordinaryUser;  // met only by a user whom permission bits stop
};
void PrintTo(const Unreadable& u, std::ostream* out) {
    *out << u.name;
}

std::string Refusal(const Unreadable& u, const fs::path& named) {
    if (std::string(u.name).starts_with("missing"))
        return std::string(u.says) + named.filename().string();
    return std::string(u.says) + " " + named.string() +
           (*u.reason != '\0' ? std::string(" (") + u.reason + ")" : "");
}

const Unreadable kMissing{"missing", [](const fs::path& folder) { return folder / "NOPE.MTP"; },
                          "ERR_0003: Failed to find ", "", false};
// A name of no programming file's kind is still refused as missing first.
const Unreadable kMissingOfNoKind{"missing_of_no_kind",
                                  [](const fs::path& folder) { return folder / "NOPE"; },
                                  "ERR_0003: Failed to find ", "", false};
const Unreadable kNoPermission{"no_permission",
                               [](const fs::path& folder) {
                                   const fs::path file = folder / "PRIVATE.MTP";
                                   fs::copy_file(SamplePath(), file);
                                   ::chmod(file.c_str(), 0);
                                   return file;
                               },
                               "ERR_0047: No permission to read the file:", "", true};
const Unreadable kFolder{"folder",
                         [](const fs::path& folder) {
                             fs::create_directory(folder / "FOLDER.MTP");
                             return folder / "FOLDER.MTP";
                         },
                         "ERR_0048: Not a file to read (a folder, a device or a pipe):", "", false};
const Unreadable kFifo{"fifo",
                       [](const fs::path& folder) {
                           const fs::path fifo = folder / "PIPE.MTP";
                           EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
                           return fifo;
                       },
                       "ERR_0048: Not a file to read (a folder, a device or a pipe):", "", false};
const Unreadable kThroughAFile{"through_a_file",
                               [](const fs::path& folder) {
                                   fs::copy_file(SamplePath(), folder / "A.MTP");
                                   return folder / "A.MTP" / "B.MTP";
                               },
                               "ERR_0049: The file cannot be read:", "Not a directory", false};

bool Has(const std::string& said, const std::string& part) {
    return said.find(part) != std::string::npos;
}

// ---- the console and the host, against the writer that holds the sample -------------

class FileRefusal : public AskedDownload, public ::testing::WithParamInterface<Unreadable> {
protected:
    void SetUp() override {
        AskedDownload::SetUp();
        if (HasFatalFailure())
            return;
        if (GetParam().ordinaryUser && AsOrdinaryUser::Possible())
            m_user.emplace(m_socket);
        m_named = GetParam().make(platform::TempFolder());
    }
    // dolvar, or a program that runs it as the ordinary user the case needs.
    fs::path Dolvar() {
        const fs::path dolvar = platform::ProgramFolder() / "dolvar";
        return m_user ? m_user->Wrap(dolvar, platform::TempFolder() / "dolvar-as-user") : dolvar;
    }
    // The host program, in a program folder of the case's own, run as the case's user.
    std::unique_ptr<StepHost> Host() {
        const fs::path folder = platform::TempFolder() / "host";
        if (!m_user)
            return std::make_unique<StepHost>(folder, WINAPP_STEPS);
        fs::create_directories(folder);
        fs::copy_file(WINAPP_STEPS, folder / "winapp_steps.real");
        return std::make_unique<StepHost>(
            folder, m_user->Wrap(folder / "winapp_steps.real", platform::TempFolder() / "steps-as-user"));
    }
    std::string Says() const { return Refusal(GetParam(), m_named); }
    bool ChipBlank() {
        const std::vector<BYTE> code = ParseHexText(Control("chip writer=1 area=0"));
        return !code.empty() && std::all_of(code.begin(), code.end(), [](BYTE b) { return b == 0xFF; });
    }

    std::optional<AsOrdinaryUser> m_user;
    fs::path m_named;
};

using ConsoleFileRefusal = FileRefusal;

// One-shot: the download is refused with the path's fault, and every later process
// refuses to program what the writer held before.
TEST_P(ConsoleFileRefusal, OneShotNamesTheFaultAndLaterProcessesRefuse) {
    ASSERT_NO_FATAL_FAILURE(Download(SamplePath()));
    DolvarProcess process({"-D", "/F" + m_named.string(), "/K8DIP"}, {}, Dolvar());
    const DolvarRun refused = process.Finish();
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_TRUE(Has(refused.out, Says())) << refused.out;
    EXPECT_FALSE(Has(refused.out, "identify characters")) << refused.out;
    EXPECT_FALSE(Has(refused.out, kDownloadedText)) << refused.out;
    ExpectLaterProcessesRefuse(1);
}

// In a session the same, and the checksum of a file, which needs no writer, names it too.
TEST_P(ConsoleFileRefusal, ASessionNamesTheFaultAndRefusesTheEarlierFile) {
    ConsoleSession session(Dolvar());
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(Has(session.Line("D /F" + SamplePath() + " /K8DIP"), kDownloadedText));
    const std::string refused = session.Line("D /F" + m_named.string() + " /K8DIP");
    EXPECT_TRUE(Has(refused, Says())) << refused;
    EXPECT_FALSE(Has(refused, kDownloadedText)) << refused;
    const std::string checksum = session.Line("C /F" + m_named.string());
    EXPECT_TRUE(Has(checksum, Says())) << checksum;
    EXPECT_FALSE(Has(checksum, "ROM Checksum")) << checksum;
    for (const char* line : {"P", "V"})
        ExpectRefused(session.Line(line), line);
    EXPECT_TRUE(ChipBlank()) << Control("state");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConsoleFileRefusal,
                         ::testing::Values(kNoPermission, kFolder, kFifo, kThroughAFile),
                         [](const auto& kind) { return std::string(kind.param.name); });

using HostFileRefusal = FileRefusal;

// Ops 1, 4 and 5 name the path's fault; the host's stand-alone sequence then refuses
// the file loaded before, and op 5 says it copied nothing.
TEST_P(HostFileRefusal, EachOperationNamesTheFaultAndNothingRunsOnTheEarlierFile) {
    const std::unique_ptr<StepHost> host = Host();
    ASSERT_TRUE(Has(host->Op("1 0 0 0 0 " + SamplePath()), "OP1 1"));
    ASSERT_TRUE(Has(host->Op("2"), "OP2 1"));
    const std::string opened = host->Op("1 0 0 0 0 " + m_named.string());
    EXPECT_TRUE(Has(opened, "OP1 0")) << opened;
    EXPECT_TRUE(Has(opened, "REPLY 201 1")) << opened;
    EXPECT_TRUE(Has(opened, "TEXT " + Says())) << opened;
    EXPECT_FALSE(Has(opened, "identify characters")) << opened;

    const std::string sequence = host->Op("3 12 0");
    EXPECT_TRUE(Has(sequence, "OP3 0")) << sequence;
    EXPECT_FALSE(Has(sequence, kProgrammedText)) << sequence;
    EXPECT_TRUE(ChipBlank()) << Control("state");

    const std::string allInOne = host->Op("4 12 0 0 " + m_named.string());
    EXPECT_TRUE(Has(allInOne, "OP4 0")) << allInOne;
    EXPECT_TRUE(Has(allInOne, "TEXT " + Says())) << allInOne;
    EXPECT_TRUE(ChipBlank()) << Control("state");

    const std::string data = host->Op("5 " + m_named.string());
    EXPECT_TRUE(Has(data, "OP5 0")) << data;
    EXPECT_TRUE(Has(data, "TEXT " + Says())) << data;
    EXPECT_TRUE(Has(data, "LENGTHS " + std::to_string(8 << 20) + " 0 0 0")) << data;
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostFileRefusal,
                         ::testing::Values(kMissing, kMissingOfNoKind, kNoPermission, kFolder, kFifo,
                                           kThroughAFile),
                         [](const auto& kind) { return std::string(kind.param.name); });

// ---- the host's texts and lengths ------------------------------------------------------

class HostTexts : public AskedDownload {
protected:
    bool ChipBlank() {
        const std::vector<BYTE> code = ParseHexText(Control("chip writer=1 area=0"));
        return !code.empty() && std::all_of(code.begin(), code.end(), [](BYTE b) { return b == 0xFF; });
    }
};

// Each field refusal names the field and what the host wrote (or that it wrote none),
// and nothing runs: the earlier file stays loaded and the chip blank.
TEST_F(HostTexts, AFieldRefusalNamesTheFieldAndWhatItHeld) {
    StepHost host(platform::TempFolder() / "host", WINAPP_STEPS);
    ASSERT_TRUE(Has(host.Op("1 0 0 0 0 " + SamplePath()), "OP1 1"));
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    const struct {
        std::string line;
        std::string says;
    } rows[] = {
        {"1 0x1000 256 9 0 " + FileB(), "its field \"kind\" must be 2 (data) or 3 (voice), not 9 !"},
        {"1 0x1000 256 zz 0 " + FileB(), "its field \"kind\" is not a number: \"zz\" !"},
        {"1 0 0 0 0x1h " + FileB(), "its field \"mask\" is not a number: \"0x1h\" !"},
        {"1 0 4294967296 0 0 " + FileB(), "its field \"size\" is too large: \"4294967296\" !"},
        {"1 0 256 2 0 " + FileB(),
         "give both fields \"address\" and \"size\", or neither, not only \"size\" !"},
        {"3 12", "its field \"kinds to skip\" is missing !"},
        {"3 -4 0", "its field \"operations\" is not a number: \"-4\" !"},
        {"4 12 0", "its field \"prompt\" is missing !"},
        {"4 12 0 4294967297 " + SamplePath(), "its field \"prompt\" is too large: \"4294967297\" !"},
        {"4 12 0 0x100000001 " + SamplePath(), "its field \"prompt\" is too large: \"0x100000001\" !"},
    };
    for (const auto& r : rows) {
        const std::string said = host.Op(r.line);
        EXPECT_TRUE(Has(said, "TEXT The operation's text is invalid: ")) << r.line << "\n" << said;
        EXPECT_TRUE(Has(said, r.says)) << r.line << "\n" << said;
        EXPECT_TRUE(Has(said, "OP" + r.line.substr(0, 1) + " 0\n")) << r.line << "\n" << said;
        EXPECT_TRUE(ChipBlank()) << r.line << "\n" << Control("state");
    }
    // The refused texts of op 1 opened nothing: the host still holds the sample, which
    // its next download sends (op 4's refused text asked for one) and its sequence
    // programs.
    ASSERT_TRUE(Has(host.Op("2"), "OP2 1"));
    const std::string sequence = host.Op("3 12 0");
    EXPECT_TRUE(Has(sequence, "OP3 1")) << sequence;
    EXPECT_TRUE(ChipHolds(FileCode(SamplePath())));
}

// A host's refusal comes in the language the user chose, its fill-ins as the host
// wrote them; the refused text changes nothing.
TEST_F(HostTexts, AFieldRefusalComesInTheChosenLanguage) {
    ASSERT_TRUE(platform::registry::SetString("Tessaro\\Lang", "language", "Polski.lang"));
    StepHost host(platform::TempFolder() / "host", WINAPP_STEPS);
    ASSERT_TRUE(Has(host.Op("1 0 0 0 0 " + SamplePath()), "OP1 1"));
    const struct {
        std::string line;
        std::string says;
    } rows[] = {
        {"1 0x1000 256 9 0 " + FileB(), "TEXT Tekst operacji jest nieprawidłowy: jego pole \"kind\" musi "
                                        "mieć wartość 2 (dane) lub 3 (głos), a "
                                        "nie 9 !"},
        {"1 0x1000 256 zz 0 " + FileB(),
         "TEXT Tekst operacji jest nieprawidłowy: jego pole \"kind\" nie jest liczbą: \"zz\" !"},
        {"3 12", "TEXT Tekst operacji jest nieprawidłowy: brak jego pola \"kinds to skip\" !"},
        // The sample's data area, into a buffer of one byte.
        {"1 0x1000 1 2 0 " + SamplePath(),
         "TEXT Bufor na dane jest za mały: jego pole \"size\" ma wartość 1, a obszar Data pliku zawiera "},
    };
    for (const auto& r : rows) {
        const std::string said = host.Op(r.line);
        EXPECT_TRUE(Has(said, r.says)) << r.line << "\n" << said;
        EXPECT_TRUE(Has(said, "OP" + r.line.substr(0, 1) + " 0\n")) << r.line << "\n" << said;
        EXPECT_TRUE(ChipBlank()) << r.line << "\n" << Control("state");
    }
}

// Op 5 leaves the ROM length at the host's capacity, as the interface has it, and each
// block length at what it copied: the device description and the 150-byte file
// information, nothing for an IC without an RC area. A ROM buffer a byte too small
// copies nothing and says so in every block length.
TEST_F(HostTexts, FileDataLeavesInEachLengthWhatItCopied) {
    StepHost host(platform::TempFolder() / "host", WINAPP_STEPS);
    const std::string good = host.Op("5 " + SamplePath());
    ASSERT_TRUE(Has(good, "OP5 1")) << good;
    unsigned rom = 0, ddf = 0, info = 0, rc = 0;
    const std::size_t at = good.find("LENGTHS ");
    ASSERT_NE(at, std::string::npos) << good;
    ASSERT_EQ(std::sscanf(good.c_str() + at, "LENGTHS %u %u %u %u", &rom, &ddf, &info, &rc), 4) << good;
    EXPECT_EQ(rom, 8u << 20);
    EXPECT_GT(ddf, 0u);
    EXPECT_LT(ddf, 4096u);
    EXPECT_EQ(info, 150u);
    EXPECT_EQ(rc, 0u);

    // The image's size, as the refusal of a one-byte buffer tells it.
    const std::string tiny = host.Op("5 rom=1 " + SamplePath());
    std::size_t image = 0;
    const std::size_t holds = tiny.find("the image holds ");
    ASSERT_NE(holds, std::string::npos) << tiny;
    image = std::stoul(tiny.substr(holds + 16));
    ASSERT_GT(image, 1u) << tiny;
    const std::string small = host.Op("5 rom=" + std::to_string(image - 1) + " " + SamplePath());
    EXPECT_TRUE(Has(small, "OP5 0")) << small;
    EXPECT_TRUE(Has(small, "the image holds " + std::to_string(image) + " bytes")) << small;
    EXPECT_TRUE(Has(small, "LENGTHS " + std::to_string(image - 1) + " 0 0 0")) << small;
    const std::string exact = host.Op("5 rom=" + std::to_string(image) + " " + SamplePath());
    EXPECT_TRUE(Has(exact, "OP5 1")) << exact;
    EXPECT_TRUE(Has(exact, "LENGTHS " + std::to_string(image) + " " + std::to_string(ddf) + " 150 0"))
        << exact;
}

// ---- command mode's Open in the main window -----------------------------------------

class CmdModeFileRefusal : public CmdModeProcess, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(CmdModeFileRefusal, OpenNamesTheFaultAndProgramRefusesTheEarlierFile) {
    OpenAndDownload();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path named = GetParam().make(platform::TempFolder());
    m_received.clear();
    EXPECT_EQ(Send(CMDMODE_OPEN, named.string()), 0u) << Texts();
    EXPECT_TRUE(Said(Refusal(GetParam(), named))) << Texts();
    EXPECT_FALSE(Said("identify characters")) << Texts();
    EXPECT_NE(Send(CMDMODE_PROGRAM), 1u) << Texts();
    EXPECT_FALSE(Said("Complete and ok")) << Texts();
    EXPECT_TRUE(ChipBlank()) << Control("state");
}

INSTANTIATE_TEST_SUITE_P(Kinds, CmdModeFileRefusal, ::testing::Values(kFolder, kFifo, kThroughAFile),
                         [](const auto& kind) { return std::string(kind.param.name); });

// A temporary folder the user may not write in is passed over for the system's own:
// the drivers decoded there are found, not refused as missing, and the download and
// Program reach the chip.
class UnwritableTempFolder : public AskedDownload {};

TEST_F(UnwritableTempFolder, IsPassedOverForTheSystemsOwn) {
    if (!AsOrdinaryUser::Possible())
        GTEST_SKIP() << "permission bits stop only an ordinary user, and this case cannot become one";
    const AsOrdinaryUser user(m_socket);
    const fs::path dolvar =
        user.Wrap(platform::ProgramFolder() / "dolvar", platform::TempFolder() / "dolvar-as-user");
    const fs::path locked = platform::TempFolder() / "ordinary-user" / "tmp"; // the user's TMPDIR
    ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"-D", "/F" + SamplePath(), "/K8DIP"}, std::vector<std::string>{"-P"}}) {
        DolvarProcess process(step, {}, dolvar);
        const DolvarRun run = process.Finish();
        EXPECT_EQ(run.status, 0) << step.front() << "\n" << run.out << run.err;
        EXPECT_FALSE(Has(run.out + run.err, "ERR_0030")) << run.out << run.err;
    }
    EXPECT_TRUE(ChipHolds(FileCode(SamplePath())));
}

} // namespace
} // namespace file_refusals
