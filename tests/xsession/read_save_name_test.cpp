// Read with "Auto Upload After Read", then Yes to saving what came: the save chooser
// proposes the open file's name with "-read" and its extension, and the file saved
// under that name opens again in the window with the chip's bytes.
#include "tests/xsession/cases.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;
using xsession_cases::Contents;

class ReadSaveName : public xsession_cases::UserSession {};

TEST_F(ReadSaveName, TheProposedNameOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const fs::path file = CaseFolder() / "C.MTP";
    fs::copy_file(CopySample("QZ20M8.MTP"), file);
    OpenProgrammingFile(file);
    ASSERT_NO_FATAL_FAILURE(UnlockUpload());

    // The chip holds bytes of its own, which the read brings back.
    const std::string pattern = "read-back-marker-0123456789";
    std::string hex;
    for (const char c : pattern) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += digits;
    }
    Sim("chip writer=1 area=0 offset=0 hex=" + hex);
    Sim("trace-clear");
    Click(main, 364, 97); // Read (the layout file's place)
    const XWindow offer = WaitForWindow("Confirm");
    Focus(offer);
    Key("Return"); // Yes
    const XWindow chooser = WaitForWindow("Save File");
    Focus(chooser);
    EXPECT_EQ(Copy("ctrl+a ctrl+c"), "C-read.MTP");
    Focus(chooser);
    Key("Return"); // the proposed name, in the open file's folder
    WaitForWindowGone("Save File");
    const fs::path saved = CaseFolder() / "C-read.MTP";
    ASSERT_TRUE(WaitFor([&](const XWindow&) {
                    return Contents(saved).find(pattern) != std::string::npos;
                }).has_value())
        << "the saved file does not hold the chip's bytes";

    // Another file first, so that the window's title changes only when the saved one opens.
    OpenProgrammingFile(file);
    OpenProgrammingFile(saved);
    EXPECT_FALSE(Shown("Error")) << "the saved file was refused";
    WaitUntilPainted(MainWindow(), "xsession-read-save-name");
    ExpectQuillonAlive();
}

} // namespace
