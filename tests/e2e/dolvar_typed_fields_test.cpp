// Every number a person types on the console road, one-shot and in a -CON session,
// is a number of its base or the command is refused before anything reaches the
// writer: the text names the field and what was typed, the run fails, and the chip
// and the writer's image read back as they were. The forms a number may take (a
// trailing "h", a leading "0x", decimal) still reach the chip as the user meant them.
#include "ConsoleSession.h"
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr const char* kComplete = "Complete and ok";

struct Typo {
    std::vector<std::string> args; // the command and its parameters, one-shot
    std::string says;              // a line of the refusal
};

// The malformed fields: a word, a letter, a sign, hex digits without their mark, a
// value that is no hex, a printf field, trailing text and an empty field, in every
// place a chip command reads a number.
const std::vector<Typo>& ChipCommandTypos() {
    static const std::vector<Typo> rows = {
        {{"-E", "/EProgram=x-2FFh"}, "The start address \"x\" of Program is not a number !"},
        {{"-E", "/EProgram=zz-2FFh"}, "The start address \"zz\" of Program is not a number !"},
        {{"-P", "/PProgram=0-q"}, "The end address \"q\" of Program is not a number !"},
        {{"-V", "/VProgram=-4-2FFh"}, "Invalid range definition \"-4-2FFh\" of Program !"},
        {{"-B", "/BProgram=0-FFFFFFFF"}, "The end address \"FFFFFFFF\" of Program is not a number !"},
        {{"-P", "/PProgram=%n-2FFh"}, "The start address \"%n\" of Program is not a number !"},
        {{"-P", "/PProgram=0-2FFhx"}, "The end address \"2FFhx\" of Program is not a number !"},
        {{"-E", "/EProgram="}, "Invalid range definition \"\" of Program !"},
        {{"-L", "/LProgram=0h-q"}, "The end address \"q\" of Program is not a number !"},
        {{"-W", "/PProgram=zz:0123456789ABCDEFh"}, "The address \"zz\" of Program is not a number !"},
        {{"-W", "/PProgram=FFFFFFFF:1111111111111111h"},
         "The address \"FFFFFFFF\" of Program is not a number !"},
        {{"-W", "/PProgram=-4:4444444444444444h"}, "The address \"-4\" of Program is not a number !"},
        {{"-W", "/PData=q:77h"}, "The address \"q\" of Data is not a number !"},
        {{"-W", "/PProgram=5H:zz"}, "The value \"zz\" of Program must be hexadecimal"},
        {{"-W", "/PProgram=%n:0123456789ABCDEFh"}, "The address \"%n\" of Program is not a number !"},
        {{"-W", "/PProgram=100h:0123456789ABCDEFh", "junk"},
         "The value \"0123456789ABCDEFh junk\" of Program must be hexadecimal"},
        {{"-W", "/PProgram=:0123456789ABCDEFh"}, "The address of Program is missing !"},
        // Past 32 bits: the range names the fault, whatever the number's last digits.
        {{"-W", "/PData=100000000h:77h"}, "The specified range is invalid (it must between 0h ~ "},
        {{"-W", "/PProgram=0x100000000:0123456789ABCDEFh"},
         "The specified range is invalid (it must between 0h ~ "},
        {{"-W", "/PProgram=4294967300:0123456789ABCDEFh"},
         "The specified range is invalid (it must between 0h ~ "},
        {{"-S", "/U0-zz-2-1-1-0-20"}, "- The start address \"zz\" is not a number !"},
        {{"-S", "/U0-100H-2-1-1-0-q"}, "- The seed value \"q\" is not a number !"},
        {{"-S", "/U0-100H-2-1-2-5-0-0H-FFH"},
         "- The sum area \"5\" must be 0 (Program ROM) or 1 (Voice ROM)"},
        {{"-S", "/U0-100H-2-1-2-0-0-0H-"}, "- The end address of the sum is missing !"},
        {{"-S", "/U0--2-1-1-0-20"}, "- The start address is missing !"},
    };
    return rows;
}

// The download's own numbers: every one is read before anything is kept or sent.
const std::vector<Typo>& DownloadTypos() {
    static const std::vector<Typo> rows = {
        {{"/Bq"}, "The buzzer level \"q\" of /B is not a number !"},
        {{"/L-4"}, "The upload lock \"-4\" of /L is not a number !"},
        {{"/P%n"}, "The IC protection \"%n\" of /P is not a number !"},
        {{"/T1x"}, "The trim switch \"1x\" of /T is not a number !"},
        {{"/B"}, "The buzzer level of /B is missing !"},
    };
    return rows;
}

// "FF FF ...": `count` erased bytes as ChipBytes shows them.
std::string Erased(unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i)
        text += i ? " FF" : "FF";
    return text;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

class DolvarTypedFields : public WriterChain {
protected:
    // Everything a refused command must leave alone: every chip area byte by byte, the
    // writer's stores, its description and its ROM flag.
    std::string WriterAndChip() {
        std::string all;
        for (int area : {0, 1, 2})
            all += "chip " + std::to_string(area) + ": " +
                   Control("chip writer=1 area=" + std::to_string(area)) + "\n";
        all += "image: " + Control("store writer=1 kind=0") + "\n";
        std::istringstream state(Control("state"));
        for (std::string line; std::getline(state, line);) {
            if (line.starts_with("store ") || line.starts_with("chip ") || line.starts_with("ddf ") ||
                line.starts_with("lcd "))
                all += line + "\n";
            if (const std::size_t at = line.find("romflag="); at != std::string::npos)
                all += line.substr(at) + "\n";
        }
        return all;
    }
};

TEST_F(DolvarTypedFields, EachTypoIsRefusedByNameAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(DownloadAndProgramSample());
    const std::string before = WriterAndChip();
    ASSERT_NE(before.find("store kind=0 "), std::string::npos) << before;
    for (const Typo& t : ChipCommandTypos()) {
        const DolvarRun run = RunDolvar(t.args);
        EXPECT_EQ(run.status, 1) << Joined(t.args) << ":\n" << run.out << run.err;
        EXPECT_NE(run.out.find(t.says), std::string::npos) << Joined(t.args) << ":\n" << run.out;
        EXPECT_EQ(run.out.find(kComplete), std::string::npos) << Joined(t.args) << ":\n" << run.out;
        EXPECT_EQ(WriterAndChip(), before) << Joined(t.args) << " changed the writer or the chip";
    }
}

TEST_F(DolvarTypedFields, EachTypoInASessionIsRefusedByNameAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(DownloadAndProgramSample());
    const std::string before = WriterAndChip();
    ConsoleSession session;
    ASSERT_TRUE(session.Started()) << session.Output();
    for (const Typo& t : ChipCommandTypos()) {
        // A session's line is the command without its dash.
        const std::string line = Joined(t.args).substr(1);
        const std::string said = session.Line(line);
        EXPECT_NE(said.find(t.says), std::string::npos) << line << ":\n" << said;
        EXPECT_EQ(said.find(kComplete), std::string::npos) << line << ":\n" << said;
        EXPECT_EQ(WriterAndChip(), before) << line << " changed the writer or the chip";
    }
    // The session goes on after its refusals: a good line still programs.
    EXPECT_NE(session.Line("V").find(kComplete), std::string::npos) << session.Output();
}

// A download refused for a typed number sends nothing: the writer keeps its image
// and the chip is untouched.
TEST_F(DolvarTypedFields, ADownloadWithATypoSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(DownloadAndProgramSample());
    const std::string before = WriterAndChip();
    for (const Typo& t : DownloadTypos()) {
        std::vector<std::string> args = SampleDownloadArgs();
        args.insert(args.end(), t.args.begin(), t.args.end());
        const DolvarRun run = RunDolvar(args);
        EXPECT_EQ(run.status, 1) << Joined(args) << ":\n" << run.out;
        EXPECT_NE(run.out.find(t.says), std::string::npos) << Joined(args) << ":\n" << run.out;
        EXPECT_EQ(WriterAndChip(), before) << Joined(args) << " changed the writer or the chip";
    }
    const DolvarRun checksum = RunDolvar({"-C", "/F" + SamplePath(), "/R2x"});
    EXPECT_EQ(checksum.status, 1) << checksum.out;
    EXPECT_NE(checksum.out.find("The range flag \"2x\" of /R is not a number !"), std::string::npos)
        << checksum.out;
    EXPECT_EQ(checksum.out.find("ROM Checksum"), std::string::npos) << checksum.out;
}

// The forms of a number the Parts allow reach the chip as meant: a range with "H"
// marks erases exactly its words, one with "0x" marks programs them back, a decimal
// one verifies them, and a write at an address in each form lands there.
TEST_F(DolvarTypedFields, EveryFormOfANumberReachesTheChipAsMeant) {
    ASSERT_NO_FATAL_FAILURE(DownloadAndProgramSample());
    const std::string programmed = ChipBytes(0x5FC, 0x608);
    ASSERT_EQ(programmed.find("FF FF FF FF"), std::string::npos) << "the chip is programmed around 300h-5FFh";

    const DolvarRun erase = RunDolvar({"-E", "/EProgram=300H-5FFH"});
    ASSERT_EQ(erase.status, 0) << erase.out;
    EXPECT_EQ(ChipBytes(0x5FC, 4), programmed.substr(0, 11)) << "the words before 300h";
    EXPECT_EQ(ChipBytes(0x600, 0x600), Erased(0x600)) << "words 300h-5FFh";
    EXPECT_EQ(ChipBytes(0xC00, 4), programmed.substr(programmed.size() - 11)) << "the words after 5FFh";

    const DolvarRun program = RunDolvar({"-P", "/PProgram=0x300-0x5FF"});
    ASSERT_EQ(program.status, 0) << program.out;
    EXPECT_EQ(ChipBytes(0x5FC, 0x608), programmed);
    const DolvarRun verify = RunDolvar({"-V", "/VProgram=768-1535"});
    EXPECT_EQ(verify.status, 0) << verify.out;
    EXPECT_NE(verify.out.find(kComplete), std::string::npos) << verify.out;

    const struct {
        const char* address;
        unsigned byte; // where word `address` lies in the chip's code
    } writes[] = {{"100h", 0x200}, {"0x108", 0x210}, {"272", 0x220}};
    for (const auto& w : writes) {
        const DolvarRun run = RunDolvar({"-W", std::string("/PProgram=") + w.address + ":0123456789ABCDEFh"});
        EXPECT_EQ(run.status, 0) << w.address << ":\n" << run.out;
        EXPECT_EQ(ChipBytes(w.byte, 8), "EF CD AB 89 67 45 23 01") << w.address;
    }
}

} // namespace
