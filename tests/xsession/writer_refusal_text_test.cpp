// A writer that no longer holds the download the window made (as one that lost
// its store): Program is refused before it reaches the chip, and the message
// list says why in the language the user chose, never the English key of a
// language the program has a text for.
#include "tests/support/named_case.h"
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using xsession::XWindow;

struct RefusalCase {
    const char* name;
    const char* languageKeys; // from the main window; empty keeps English
    const char* text;         // the refusal's line in the message list
};
using quillon_test::PrintTo;

class WriterRefusalText : public xsession_cases::UserSession,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WriterRefusalText, ProgramOnALostDownloadSaysWhyInTheUsersLanguage) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    if (*GetParam().languageKeys != '\0') {
        Focus(MainWindow());
        Key(GetParam().languageKeys);
    }

    // The writer says it holds none of the file's data any more.
    Sim("romflag writer=1 value=0");
    Sim("trace-clear");
    Click(MainWindow(), 226, 69); // Program
    std::string list;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    do {
        list = MessageText();
        if (list.find(GetParam().text) != std::string::npos)
            break;
        std::this_thread::sleep_for(300ms);
    } while (std::chrono::steady_clock::now() < deadline && !HasFailure());
    EXPECT_NE(list.find(GetParam().text), std::string::npos) << list;
    // Refused before the writer was told to program: of all the frames from the
    // click until the window is back to its idle poll, none is a Program.
    const std::optional<std::string> trace = TraceUntilWindowPolls();
    ASSERT_TRUE(trace.has_value()) << "Program never ended";
    EXPECT_EQ(trace->find("> [8] 05 "), std::string::npos) << *trace;
    const std::string state = Sim("state");
    EXPECT_EQ(xsession_cases::ChipAreaBlank(state, 0), true) << state;
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WriterRefusalText,
    ::testing::Values(
        RefusalCase{"English", "",
                    "The writer holds no complete download of the file ! Please download it again."},
        RefusalCase{"Polski", "alt+l Down Return",
                    "Programator nie ma w pamięci całego wysłanego pliku ! Wyślij go ponownie."}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
