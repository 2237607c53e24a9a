// The main window's message list selects its newest line only: the lines the
// user picked before, and the lines that came since, are no longer selected once
// another line comes. What is selected is what Ctrl+C copies from the list.
#include "tests/support/xsession.h"

#include <string>
#include <vector>

namespace {

using xsession::XSession;

class MessageListSelection : public XSession {};

TEST_F(MessageListSelection, OnlyTheNewestLineIsSelected) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    // Every line selected by the user (a click into the list, Ctrl+A); the list
    // keeps the keyboard through the download's package question.
    const std::vector<std::string> before = MessageLines();
    ASSERT_FALSE(before.empty());

    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Focus(MainWindow());
    const std::string copied = Copy("ctrl+c");
    const std::vector<std::string> after = MessageLines();
    ASSERT_GT(after.size(), before.size()) << "the download added no line";
    EXPECT_EQ(copied, after.back()) << "the selected lines of the list";
    ExpectQuillonAlive();
}

} // namespace
