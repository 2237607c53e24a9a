// Damaged programming files opened in the window from File > Open, as a user
// opens them: each is refused in one box with its text, and the window stays as it
// was (its title names no file) while the writer is sent nothing.
#include "tests/xsession/cases.h"

#include "tests/support/damaged_record_files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;

using DamagedFileOpen = xsession_cases::UserSession;

TEST_F(DamagedFileOpen, EachIsRefusedInOneBoxAndTheWindowStaysAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const std::string title = MainTitle();
    const std::string stores = Stores();
    const std::string sample = xsession_cases::Contents(CopySample("QZ20M8.MTP"));
    for (const auto& file : quillon_test::DamagedFilesFrom(sample)) {
        SCOPED_TRACE(file.name);
        const fs::path path = CaseFolder() / (file.name + ".MTP");
        std::ofstream(path, std::ios::binary) << file.bytes;
        WaitForWindowGone(TypeIntoOpenChooser(path).title);
        const XWindow box = WaitForWindow("Error");
        ASSERT_NE(box.id, 0u) << "the file was not refused";
        EXPECT_EQ(MessageBoxText(box), file.text);
        Focus(box);
        Key("Return");
        WaitForWindowGone("Error");
        EXPECT_FALSE(Shown("Error")) << "a second box followed";
        EXPECT_EQ(MainTitle(), title);
        EXPECT_EQ(Stores(), stores);
    }
    ExpectQuillonAlive();
}

} // namespace
