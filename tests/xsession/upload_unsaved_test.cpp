// File > Upload while a user's file of another IC is open, the offer to save the
// uploaded data declined (No, Escape, or Yes and the save chooser cancelled): the
// window holds the upload as data of no file, and names it so. Save then asks for a
// name instead of writing the upload over the file that was open before, and
// Export to HEX does not write beside that file either.
#include "tests/xsession/cases.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;
using xsession_cases::Contents;

enum class Decline { No, Escape, CancelledChooser };

struct DeclineCase {
    const char* name;
    Decline decline;
};
void PrintTo(const DeclineCase& c, std::ostream* out) {
    *out << c.name;
}

class UploadUnsaved : public xsession_cases::UserSession,
                      public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(UploadUnsaved, SaveAsksForANameAndNeverWritesTheFileOpenBefore) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    // The writer holds a download of QZ20M8 that may be uploaded.
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_NO_FATAL_FAILURE(UnlockUpload());

    // The user's own file of another IC is what the window shows.
    const fs::path user = CaseFolder() / "mine.OTP";
    fs::copy_file(CopySample("QZ12S5.OTP"), user);
    const std::string userBytes = Contents(user);
    const fs::path userHex = CaseFolder() / "mine.HEX";
    const std::string hexBytes = ":00000001FF\n";
    std::ofstream(userHex, std::ios::binary) << hexBytes;
    OpenProgrammingFile(user);

    Focus(MainWindow());
    Key("ctrl+u");
    const XWindow offer = WaitForWindow("Confirm");
    ASSERT_NE(offer.id, 0u) << "the upload offered no save";
    Focus(offer);
    switch (GetParam().decline) {
    case Decline::No:
        Key("alt+n");
        break;
    case Decline::Escape:
        Key("Escape");
        break;
    case Decline::CancelledChooser: {
        Key("Return"); // Yes
        const XWindow chooser = WaitForWindow("Save File");
        ASSERT_NE(chooser.id, 0u);
        Focus(chooser);
        Key("Escape");
        WaitForWindowGone("Save File");
        break;
    }
    }
    WaitForWindowGone("Confirm");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the upload never ended";

    // The window holds the uploaded IC's data, unsaved, and no longer names the user's file.
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return MainTitle().ends_with("QZ20M8.MTP*"); }))
        << "the title after the upload is \"" << MainTitle() << "\"";
    EXPECT_EQ(MainTitle().find(user.string()), std::string::npos);

    // Save asks where to save; the chooser cancelled, nothing is written.
    Focus(MainWindow());
    Key("ctrl+s");
    std::optional<XWindow> chooser;
    ASSERT_TRUE(xsession_cases::WaitUntil([&] {
        chooser = std::nullopt;
        for (const XWindow& w : Windows())
            if (w.title == "Save File")
                chooser = w;
        return chooser.has_value() || Contents(user) != userBytes;
    })) << "Save did nothing";
    EXPECT_TRUE(Contents(user) == userBytes) << "Save wrote the upload over the file open before";
    ASSERT_TRUE(chooser.has_value()) << "Save of data without a file asked for no name";
    Focus(*chooser);
    Key("Escape");
    WaitForWindowGone("Save File");

    // Export to HEX likewise: it asks, and the user's export beside the file stays.
    ASSERT_NO_FATAL_FAILURE(ExportFromMenu(std::string("xsession-upload-unsaved-menu-") + GetParam().name));
    const XWindow exportChooser = WaitForWindow("Save File");
    ASSERT_NE(exportChooser.id, 0u) << "Export of data without a file asked for no name";
    Focus(exportChooser);
    Key("Escape");
    WaitForWindowGone("Save File");
    EXPECT_EQ(Contents(userHex), hexBytes) << "Export wrote beside the file open before";
    EXPECT_TRUE(Contents(user) == userBytes);
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Declines, UploadUnsaved,
                         ::testing::Values(DeclineCase{"No", Decline::No},
                                           DeclineCase{"Escape", Decline::Escape},
                                           DeclineCase{"CancelledChooser", Decline::CancelledChooser}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
