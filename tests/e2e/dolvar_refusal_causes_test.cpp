// A console refusal names its real cause, read as the user gets it: a program folder
// whose only MCU driver has a name the program does not take, a session line too long
// or of too many words, a system-in-package IC whose slave file holds another IC, and
// the console codes asked for in a process an outside program drove before.
#include "ConsoleSession.h"
#include "DolvarProcess.h"
#include "ProgramFolder.h"
#include "WriterChain.h"

#include "tests/support/command_lines.h"
#include "tests/support/sip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr const char* kDriverFailed = "ERR_0030: Find or Load Driver Failed !";

class DolvarRefusalCauses : public WriterChain {
protected:
    // What the writer holds: its stores and descriptions.
    std::string Stores() {
        std::istringstream state(Control("state"));
        std::string held;
        for (std::string line; std::getline(state, line);)
            if (line.starts_with("store ") || line.find("ddf ") != std::string::npos)
                held += line + "\n";
        return held;
    }
};

// A driver named DriverMCU_0_0.DRV is no driver the newest-driver rule takes: Tessaro
// refuses to load, and every command, one-shot or in a session, says why.
TEST_F(DolvarRefusalCauses, ADriverTheProgramCannotTakeIsNamed) {
    const fs::path folder = platform::TempFolder() / "program";
    const std::vector<fs::path> left = LinkProgramFolder(folder, "DriverMCU_");
    ASSERT_EQ(left.size(), 1u);
    fs::copy_file(left.front(), folder / "DriverMCU_0_0.DRV");
    for (const std::vector<std::string>& args :
         {SampleDownloadArgs(), std::vector<std::string>{"-P"}, std::vector<std::string>{"-V"}}) {
        DolvarProcess process(args, {}, folder / "dolvar");
        const DolvarRun run = process.Finish();
        EXPECT_EQ(run.status, 1) << args.front() << ":\n" << run.out << run.err;
        EXPECT_NE(run.out.find(kDriverFailed), std::string::npos) << args.front() << ":\n"
                                                                  << run.out << run.err;
    }
    DolvarProcess session({"-CON"}, {}, folder / "dolvar", "V\nQ\n");
    const DolvarRun run = session.Finish();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(kDriverFailed), std::string::npos) << run.out << run.err;
}

// A session line is at most 255 characters and 49 words: a longer one is refused with
// its reason, and nothing of it runs (an erase here would empty the chip); a line of
// 255 characters still runs.
TEST_F(DolvarRefusalCauses, ASessionLineTooLongOrOfTooManyWordsIsRefusedWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_EQ(RunDolvar({"-P"}).status, 0);
    const std::string chip = Control("chip writer=1 area=0");
    ConsoleSession session;
    ASSERT_TRUE(session.Started()) << session.Output();

    const std::string tooLong = "E" + std::string(255, ' ');
    const std::string saidLong = session.Line(tooLong);
    EXPECT_NE(saidLong.find("The line is longer than 255 characters"), std::string::npos) << saidLong;
    EXPECT_EQ(saidLong.find("Erasing"), std::string::npos) << saidLong;

    std::string manyWords = "E";
    for (int i = 0; i < 49; ++i)
        manyWords += " /W1";
    ASSERT_LE(manyWords.size(), 255u);
    const std::string saidMany = session.Line(manyWords);
    EXPECT_NE(saidMany.find("The line has more than 49 words"), std::string::npos) << saidMany;
    EXPECT_EQ(saidMany.find("Erasing"), std::string::npos) << saidMany;
    EXPECT_EQ(Control("chip writer=1 area=0"), chip) << "a refused line reached the chip";

    const std::string fits = "V" + std::string(254, ' ');
    EXPECT_NE(session.Line(fits).find("Complete and ok"), std::string::npos) << session.Output();
}

// A system-in-package IC whose slave file holds another IC: the download says so on
// the console's output, naming the file, and sends nothing; the next Program, whose
// reading of the writer's IC meets the same slave file, names it again and adds no
// driver text that is not the reason.
TEST_F(DolvarRefusalCauses, ASlaveFileOfAnotherIcIsNamedOnceAsTheReason) {
    const fs::path sip = platform::TempFolder() / "QZ88S1.MTP";
    ASSERT_TRUE(quillon_test::WriteSipFile(platform::ProgramFolder(), sip).has_value());
    const std::vector<std::string> download = {"-D", "/F" + sip.string(),
                                               "/K" + std::string(quillon_test::kSipPackage)};
    ASSERT_EQ(RunDolvar(download).status, 0) << "the shipped slave file downloads";
    const std::string held = Stores();

    const fs::path folder = platform::TempFolder() / "program";
    LinkProgramFolder(folder, "SIP");
    fs::create_directories(folder / "SIP");
    fs::create_symlink(platform::ProgramFolder() / "SIP" / "SIP.drv", folder / "SIP" / "SIP.drv");
    const fs::path slave = folder / "SIP" / "QZ88S1S.MTP";
    fs::copy_file(SamplePath(), slave);
    const std::string reason =
        "This SIP file is not supported by the IC. The slave IC's file is for another IC: " + slave.string() +
        " (QZ20M8, not QZ88S1S)";

    DolvarProcess refused(download, {}, folder / "dolvar");
    const DolvarRun run = refused.Finish();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(reason), std::string::npos) << run.out << run.err;
    EXPECT_EQ(Stores(), held) << "the writer took a download";

    DolvarProcess program({"-P"}, {}, folder / "dolvar");
    const DolvarRun next = program.Finish();
    EXPECT_EQ(next.status, 1) << next.out;
    EXPECT_NE(next.out.find(reason), std::string::npos) << next.out;
    EXPECT_EQ(next.out.find("ERR_0029"), std::string::npos) << next.out;
    EXPECT_EQ(next.out.find("Complete and ok"), std::string::npos) << next.out;
}

// A path the user names that cannot be used is refused with the path and why, never
// blamed on the writer: an upload or a report into a folder that does not exist, and
// a file of a type the command does not take.
TEST_F(DolvarRefusalCauses, APathThatCannotBeUsedIsNamedWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::string tmp = platform::TempFolder().string();
    const std::string none = tmp + "/none";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{"-U", "/F" + none + "/up.MTP"},
         "Upload file \"" + none + "/up.MTP\" cannot be saved: its folder " + none + " does not exist !"},
        {{"-C", "/I", "/F" + none + "/report.txt"},
         "Save checksum report failed : " + none + "/report.txt (cannot be saved: its folder " + none +
             " does not exist)"},
        {{"-D", "/F" + tmp, "/K8DIP"},
         "Invalid File Type ! (\"" + tmp + "\" is no .OTP, .MTP, .PND or .V61 file)"},
        {{"-C", "/F" + tmp + "/a.TXT"},
         "Invalid or Not Supported File Type ! (\"" + tmp + "/a.TXT\" is no .OTP, .MTP or .PND file)"},
    };
    for (const auto& r : rows) {
        const DolvarRun run = RunDolvar(r.args);
        EXPECT_EQ(run.status, 1) << r.args.front() << ":\n" << run.out;
        EXPECT_NE(run.out.find(r.says), std::string::npos) << r.args.front() << ":\n" << run.out;
        EXPECT_EQ(run.out.find("maybe the upload function is closed"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists(none));
}

// In a process where an outside program used the host interface (caller type 3), the
// console's codes still speak to standard output: the package names are printed, not
// sent to the host's window, and the record takes the console's caller type.
TEST_F(DolvarRefusalCauses, ConsoleCodesAfterAnOutsideProgramSpeakToStandardOutput) {
    const fs::path folder = platform::TempFolder() / "host";
    LinkProgramFolder(folder);
    fs::copy_file(DOLVAR_HOST_CONSOLE, folder / "dolvar_host_console");
    quillon_test::ChildOptions options;
    options.folder = folder;
    options.errToOut = true;
    const quillon_test::CommandOutput out =
        quillon_test::RunProgram({(folder / "dolvar_host_console").string(), SamplePath()}, options);
    std::string all;
    for (const std::string& line : out.lines)
        all += line + "\n";
    ASSERT_TRUE(out.ExitedWith(0)) << all;
    const auto at = [&](const std::string& line) {
        return std::find(out.lines.begin(), out.lines.end(), line) - out.lines.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(out.lines.size());
    ASSERT_LT(at("OP1 1"), end) << all;
    ASSERT_LT(at("CALLER 3"), end) << "the host's operation set the outside program's caller type:\n" << all;
    const auto first = at("CONSOLE 15 1");
    ASSERT_LT(first, end) << all;
    EXPECT_LT(at("QZ20M8 supports the following package.."), first) << all;
    EXPECT_LT(at("8DIP"), first) << all;
    EXPECT_EQ(out.lines[static_cast<std::size_t>(first) + 1], "CALLER 2") << all;
    // After the first console code no text goes to the host's window.
    for (auto i = first; i < end; ++i)
        EXPECT_FALSE(out.lines[static_cast<std::size_t>(i)].starts_with("TEXT ")) << all;
    EXPECT_LT(at("CONSOLE 0 1"), end) << all;
    const auto unknown = at("CONSOLE 15 0");
    ASSERT_LT(unknown, end) << all;
    EXPECT_LT(at("ERR_0028: The specfied IC is invalid !"), unknown) << all;
}

} // namespace
