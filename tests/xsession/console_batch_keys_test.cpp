// The command-mode console (the real `sollum`, started from the main window) while a
// batch runs: what is typed meanwhile waits, as keys wait in a message queue, and
// is taken once the batch has ended, so a line typed then runs after the batch,
// whole. The batch runs until Escape ends it: the keys typed before the Escape
// reached the console while the batch ran. What ran is read from the log the typed
// SaveLog writes.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

class ConsoleBatchKeysTest : public XSession {
protected:
    // The console, started from the main window.
    XWindow OpenConsole() {
        Focus(MainWindow());
        Key("ctrl+shift+z");
        return WaitForWindow(" - Wendle");
    }
    // A batch that runs until Escape ends it, after `before`.
    fs::path EndlessBatch(const std::string& name, const std::vector<std::string>& before) {
        const fs::path file = CaseFolder() / name;
        std::ofstream out(file, std::ios::binary);
        for (const std::string& line : before)
            out << line << "\r\n";
        out << "DECL [n]\r\nREPEAT\r\nSET [n] = [n] + 1\r\nNEXT\r\n";
        return file;
    }
    // The log the typed SaveLog wrote, once it is there.
    std::string LogOnceWritten(const fs::path& log) {
        EXPECT_TRUE(xsession_cases::WaitUntil([&] { return fs::exists(log); }))
            << "the line typed during the batch never ran";
        return xsession_cases::Contents(log);
    }
};

TEST_F(ConsoleBatchKeysTest, ALineTypedWhileABatchRunsRunsAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path batch = EndlessBatch("endless.txt", {});
    const fs::path log = CaseFolder() / "typed.log";
    Focus(console);
    Type("Run " + batch.string());
    Key("Return");
    // Typed while the batch runs.
    Type("ResetTimer 1");
    Key("Return");
    Type("SaveLog " + log.string());
    Key("Return");
    Key("Escape");
    const std::string saved = LogOnceWritten(log);
    EXPECT_NE(saved.find(">ResetTimer 1\nCommand Success !\n>SaveLog " + log.string()), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("Invalid Command !"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

// A key resumes a batch paused at WAIT; what is typed right after it, while the rest
// of the batch runs, loses none of its characters.
TEST_F(ConsoleBatchKeysTest, KeysTypedAfterAWaitResumesAreKept) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow console = OpenConsole();
    const fs::path batch = EndlessBatch("paused.txt", {"PRINT \"paused\"", "WAIT"});
    const fs::path log = CaseFolder() / "resumed.log";
    Focus(console);
    Type("Run " + batch.string());
    Key("Return");
    Type("k"); // resumes the batch
    Type("SaveLog " + log.string());
    Key("Return");
    Key("Escape");
    const std::string saved = LogOnceWritten(log);
    EXPECT_NE(saved.find("paused\nk\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(">SaveLog " + log.string()), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Invalid Command !"), std::string::npos) << saved;
    ExpectQuillonAlive();
}

} // namespace
