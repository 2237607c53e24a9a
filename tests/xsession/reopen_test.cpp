// "This file has been opened already. Do you want to open it again?" is an
// OK/Cancel question: Cancel keeps the program from opening and downloading
// the file again, OK goes on.
#include "tests/support/xsession.h"

#include <filesystem>

namespace {

using xsession::XSession;
using xsession::XWindow;

class ReopenTest : public XSession {
protected:
    // File > Open and Download (Ctrl+L) of `file`, up to the reopen question.
    XWindow AskToReopen(const std::filesystem::path& file) {
        Focus(MainWindow());
        Key("ctrl+l");
        const XWindow chooser = WaitForWindow("Open");
        Type(file.string());
        m_beforeQuestion = GrabScreen();
        Key("Return");
        WaitForWindowGone(chooser.title);
        return WaitForWindow("Warning");
    }
    QImage m_beforeQuestion;
};

TEST_F(ReopenTest, ReopeningTheOpenFileCanBeDeclined) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    const auto sample = CopySample("QZ20M8.MTP");
    OpenProgrammingFile(sample);

    const XWindow question = AskToReopen(sample);
    WaitUntilPainted(question, "xsession-reopen-question", m_beforeQuestion);
    Sim("trace-clear");
    Key("Escape");
    WaitForWindowGone("Warning");

    // Declined: the next command finds the program idle, with no package question
    // asked and nothing sent to the writer.
    AskToReopen(sample);
    for (const XWindow& w : Windows()) {
        EXPECT_NE(w.title, "Select IC Connection Method");
    }
    EXPECT_EQ(Sim("trace").find("WRITE ok"), std::string::npos);
    Key("Return");
    WaitForWindow("Select IC Connection Method");
    Key("Return");
    EXPECT_TRUE(WaitForTrace("WRITE ok")) << "the accepted reopen never downloaded";
    ExpectQuillonAlive();
}

} // namespace
