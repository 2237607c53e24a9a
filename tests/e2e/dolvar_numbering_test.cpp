// Writer numbers from WriterSetting.ini through dolvar, with two simulated writers:
// a number whose listed writer is not on line is refused with a text that names it,
// never handed to another writer, and an unlisted writer takes only the numbers no
// listed ID claims. Each case reads both chips.
#include "DolvarProcess.h"
#include "ProgramFolder.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace e2e;

class DolvarNumbering : public WriterChain {
protected:
    void SetUp() override {
        WriterChain::SetUp();
        if (HasFatalFailure())
            return;
        // Writer 1 of the simulator carries ID 0001, the one added here 0002.
        Control("add id=0.0.0.2");
        // WriterSetting.ini lies beside the program: a program folder of the case's own.
        m_program = platform::TempFolder() / "program";
        LinkProgramFolder(m_program);
    }
    void Settings(const std::string& text) { std::ofstream(m_program / "WriterSetting.ini") << text; }
    DolvarRun Run(std::vector<std::string> args) {
        DolvarProcess process(std::move(args), {}, m_program / "dolvar");
        return process.Finish();
    }
    // Whether simulated writer `n`'s chip holds programmed code.
    bool Programmed(int n) {
        const std::string bytes = Control("chip writer=" + std::to_string(n) + " area=0 offset=0 length=16");
        return bytes.find_first_not_of("F \n") != std::string::npos;
    }

    fs::path m_program;
};

// The sample downloaded to one writer and programmed by number; `refused` is the number
// that must be refused, with the ID it names.
TEST_F(DolvarNumbering, AListedWriterThatIsAbsentKeepsItsNumber) {
    const struct {
        const char* name;
        const char* settings;
        std::vector<int> unplugged; // simulated writers off the bus
        const char* number;         // the number programmed
        int programs;               // the simulated writer it must reach
        const char* refused;        // a number refused
        const char* names;          // what the refusal names
    } rows[] = {
        {"first listed unplugged",
         "[Setting]\ncount=2\nWriter1=0001\nWriter2=0002\n",
         {1},
         "/W2",
         2,
         "/W1",
         "Writer #1 (ID 0001"},
        {"listed ID on no writer",
         "[Setting]\ncount=1\nWriter1=9999\n",
         {},
         "/W3",
         2,
         "/W1",
         "Writer #1 (ID 9999"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Control("plug writer=1");
        Control("plug writer=2");
        for (int n : {1, 2})
            Control("chip writer=" + std::to_string(n) + " area=0 offset=0 hex=" + std::string(32, 'F'));
        for (int n : r.unplugged)
            Control("unplug writer=" + std::to_string(n));
        Settings(r.settings);

        const DolvarRun refused = Run({"-P", r.refused});
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_NE(refused.out.find(r.names), std::string::npos) << refused.out;
        EXPECT_FALSE(Programmed(1));
        EXPECT_FALSE(Programmed(2));

        std::vector<std::string> download = SampleDownloadArgs();
        download.push_back(r.number);
        const DolvarRun down = Run(download);
        ASSERT_EQ(down.status, 0) << down.out;
        const DolvarRun program = Run({"-P", r.number});
        EXPECT_EQ(program.status, 0) << program.out;
        EXPECT_TRUE(Programmed(r.programs)) << Control("state");
        EXPECT_FALSE(Programmed(3 - r.programs)) << Control("state");
    }
}

// The writer test names a listed writer that is not on line as every other command
// does, and sends the test to no writer; the number an unlisted writer took tests
// that writer.
TEST_F(DolvarNumbering, TheWriterTestOfAnAbsentListedWriterNamesIt) {
    Settings("[Setting]\ncount=1\nWriter1=9999\n");
    const auto tests = [this](const std::string& writer) {
        std::istringstream trace(Control("trace"));
        int frames = 0;
        for (std::string line; std::getline(trace, line);)
            frames += line.find(" " + writer + " ") != std::string::npos &&
                      line.find("CMD ok > [8] 13 ") != std::string::npos;
        return frames;
    };
    Control("trace-clear");
    const DolvarRun refused = Run({"-T", "/W1"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("Writer #1 (ID 9999 in WriterSetting.ini) is not on line !"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("Timeout"), std::string::npos) << refused.out;
    EXPECT_EQ(tests("w1") + tests("w2"), 0) << Control("trace");

    // Number 2 is the first writer found that no listed ID claims: simulated writer 1.
    Control("trace-clear");
    const DolvarRun tested = Run({"-T", "/W2"});
    EXPECT_EQ(tested.status, 0) << tested.out;
    EXPECT_EQ(tests("w1"), 2) << Control("trace"); // the test started, and ended with the key
    EXPECT_EQ(tests("w2"), 0) << Control("trace");
}

} // namespace
