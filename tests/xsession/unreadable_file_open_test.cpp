// A programming file that cannot be read, chosen in the window from File > Open as a
// user chooses it: a pipe in the file's place is refused in one box that names what is
// wrong with the path (never an encoding problem), and the window keeps the file it
// showed, while the writer is sent nothing.
#include "tests/xsession/cases.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;

using UnreadableFileOpen = xsession_cases::UserSession;

TEST_F(UnreadableFileOpen, APipeIsNamedAndTheWindowKeepsItsFile) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const fs::path sample = CopySample("QZ20M8.MTP");
    WaitForWindowGone(TypeIntoOpenChooser(sample).title);
    ASSERT_NE(WaitForWindow("QZ20M8.MTP").id, 0u) << "the sample did not open";
    const std::string title = MainTitle();
    const std::string stores = Stores();

    const fs::path pipe = CaseFolder() / "PIPE.MTP";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    WaitForWindowGone(TypeIntoOpenChooser(pipe).title);
    const XWindow box = WaitForWindow("Error");
    ASSERT_NE(box.id, 0u) << "the pipe was not refused";
    EXPECT_EQ(MessageBoxText(box),
              "ERR_0048: Not a file to read (a folder, a device or a pipe): " + pipe.string());
    Focus(box);
    Key("Return");
    WaitForWindowGone("Error");
    EXPECT_FALSE(Shown("Error")) << "a second box followed";
    EXPECT_EQ(MainTitle(), title);
    EXPECT_EQ(Stores(), stores);
    ExpectQuillonAlive();
}

} // namespace
