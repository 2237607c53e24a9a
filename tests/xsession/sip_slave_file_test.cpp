// File > Open of a QZ88S1 file (a system in package) while the program folder's
// slave file SIP/QZ88S1S.MTP is missing: the open is refused, and the box names
// the slave file and what is wrong with it, not a driver that failed to load.
#include "tests/xsession/cases.h"

#include <string>

namespace {

using xsession::XWindow;

class SipSlaveFile : public xsession_cases::PrivateFolderSession {};

TEST_F(SipSlaveFile, TheBoxNamesTheMissingSlaveFile) {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder({"SIP/QZ88S1S.MTP"}));
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    const std::filesystem::path file = CopySample("QZ88S1.MTP");
    ASSERT_NE(TypeIntoOpenChooser(file).id, 0u);
    const XWindow box = WaitForWindow("Error");
    ASSERT_NE(box.id, 0u) << "the open said nothing";
    const std::string text = MessageBoxText(box);
    EXPECT_EQ(text, "ERR_0044: The slave IC's file is missing: " +
                        (ProgramFolder() / "SIP" / "QZ88S1S.MTP").string());
    Focus(box);
    Key("Return");
    WaitForWindowGone("Error");
    EXPECT_FALSE(Shown("Error")) << "a second box followed";
    ExpectQuillonAlive();
}

} // namespace
