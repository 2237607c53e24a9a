// Read with "Auto Upload After Read", then Yes to saving what came: the save chooser
// proposes the open file's name with "-read" and its extension, and the file saved
// under that name opens again in the window with the chip's bytes; a name typed
// without an extension gets the file's own, as a desktop chooser adds it.
#include "tests/xsession/cases.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;
using xsession_cases::Contents;

class ReadSaveName : public xsession_cases::UserSession {
protected:
    static constexpr const char* kPattern = "read-back-marker-0123456789";

    // The sample opened as C.MTP with the upload lock lifted; the chip then holds
    // bytes of its own, which a Read brings back and offers to save: Yes, and the
    // save chooser (`chooser`) is shown. Returns the opened file; a step that fails
    // ends the case.
    fs::path ReadUntilTheChooser() {
        const fs::path file = CaseFolder() / "C.MTP";
        fs::copy_file(CopySample("QZ20M8.MTP"), file);
        OpenProgrammingFile(file);
        UnlockUpload();
        if (HasFatalFailure())
            return file;
        std::string hex;
        for (const char c : std::string(kPattern)) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            hex += digits;
        }
        Sim("chip writer=1 area=0 offset=0 hex=" + hex);
        Sim("trace-clear");
        Click(MainWindow(), 364, 97); // Read (the layout file's place)
        const XWindow offer = WaitForWindow("Confirm");
        EXPECT_NE(offer.id, 0u) << "the Read offered no save";
        if (offer.id == 0)
            return file;
        Focus(offer);
        Key("Return"); // Yes
        chooser = WaitForWindow("Save File");
        Focus(chooser);
        return file;
    }

    XWindow chooser;
};

TEST_F(ReadSaveName, TheProposedNameOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const fs::path file = ReadUntilTheChooser();
    ASSERT_FALSE(HasFailure());
    const std::string pattern = kPattern;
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

// The file with the extension already there is the one the chooser asks about
// replacing, since it is the one written.
TEST_F(ReadSaveName, ANameWithoutExtensionGetsTheFilesOwn) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const fs::path saved = CaseFolder() / "mine.MTP";
    std::ofstream(saved, std::ios::binary) << "an older file of the user's";
    const fs::path file = ReadUntilTheChooser();
    ASSERT_FALSE(HasFailure());
    const fs::path typed = CaseFolder() / "mine";
    Key("ctrl+a");
    Type(typed.string());
    Key("Return");
    const auto question = [&]() -> std::optional<XWindow> {
        for (const XWindow& w : Windows())
            if (w.title == chooser.title && w.id != chooser.id)
                return w;
        return std::nullopt;
    };
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return question() || !ShownId(chooser.id); }));
    const std::optional<XWindow> replace = question();
    ASSERT_TRUE(replace.has_value()) << "the chooser did not ask before replacing " << saved;
    Focus(*replace);
    Key("alt+y");
    WaitForWindowGone("Save File");
    ASSERT_TRUE(WaitFor([&](const XWindow&) {
                    return Contents(saved).find(kPattern) != std::string::npos || fs::exists(typed);
                }).has_value())
        << "Yes saved nothing";
    EXPECT_FALSE(fs::exists(typed)) << "the file was saved without its extension";
    ASSERT_NE(Contents(saved).find(kPattern), std::string::npos)
        << "the saved file does not hold the chip's bytes";

    OpenProgrammingFile(file);
    OpenProgrammingFile(saved);
    EXPECT_FALSE(Shown("Error")) << "the saved file was refused";
    ExpectQuillonAlive();
}

} // namespace
