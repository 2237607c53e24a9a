// A user's file opened and downloaded, then File > Select IC and Process with the
// package question that follows cancelled (Escape, Cancel, the close box): the
// chosen IC stays selected with its empty image, nothing downloaded, and the window
// says so. Its title names the selection's own file in the temporary folder; Save
// and Export to HEX write there, never over the user's file or the user's HEX file,
// also when the IC chosen is the file's own. The temporary folder is shared: a
// same-named file of another session or user there is never written over.
#include "tests/xsession/cases.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;
using xsession_cases::Contents;
using xsession_cases::kPackageTitle;

enum class Dismiss { Escape, CancelButton, CloseBox };

struct CancelCase {
    const char* name;
    const char* ic;       // the IC chosen in "IC Select"
    const char* ext;      // the kind of file the selection makes for it
    bool warned;          // the IC comes with its "Warning!!!" first
    bool download;        // the file is downloaded first (its package is then remembered for its IC)
    Dismiss dismiss;      // how the package question is left
    bool foreign = false; // another session's file of the IC's name is in the temporary folder
};
void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr const char* kUserFile = "QZ20M8_PACKAGE8DIP.MTP"; // its name gives the package
constexpr const char* kUserHex = "QZ20M8_PACKAGE8DIP.HEX";

class IcSelectCancel : public xsession_cases::UserSession, public ::testing::WithParamInterface<CancelCase> {
protected:
    // The package question left as the case says; returns once it is gone.
    void LeavePackageQuestion(const XWindow& dialog, Dismiss dismiss) {
        switch (dismiss) {
        case Dismiss::Escape:
            Focus(dialog);
            Key("Escape");
            break;
        case Dismiss::CancelButton: {
            // The dialog centres its two buttons at its bottom, 20 pixels from the
            // middle when narrow and 50 when it shows a picture (80 by 28 each).
            const int gap = dialog.width > 300 ? 50 : 20;
            Click(dialog, dialog.width / 2 + gap + 40, dialog.height - 28 - 50 + 14);
            break;
        }
        case Dismiss::CloseBox:
            xsession::RequestClose(DisplayName(), dialog.id);
            break;
        }
        WaitForWindowGone(kPackageTitle);
    }
};

TEST_P(IcSelectCancel, TheWindowShowsTheChosenIcAndSaveNeverWritesTheUsersFile) {
    const CancelCase& c = GetParam();
    fs::create_directories(WorkFolder());
    const fs::path user = WorkFolder() / kUserFile;
    fs::copy_file(CopySample("QZ20M8.MTP"), user);
    const std::string userBytes = Contents(user);
    const fs::path userHex = WorkFolder() / kUserHex;
    const std::string hexBytes = ":00000001FF\n; the user's own export, kept\n";
    std::ofstream(userHex, std::ios::binary) << hexBytes;
    // Another session's files of the names the selection and its export would take.
    const fs::path foreign = TempFolder() / (std::string(c.ic) + c.ext);
    const fs::path foreignHex = TempFolder() / (std::string(c.ic) + "-1.HEX");
    const std::string foreignBytes = "another session's file of the same name\n";
    if (c.foreign) {
        fs::create_directories(TempFolder());
        std::ofstream(foreign, std::ios::binary) << foreignBytes;
        std::ofstream(foreignHex, std::ios::binary) << foreignBytes;
    }

    ASSERT_NO_FATAL_FAILURE(StartInWorkFolder());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenProgrammingFile(user);
    if (c.download) {
        // The download's package question: the package the file's name gives, 8DIP,
        // is the first row of the list.
        const XWindow download = PressForWindow("ctrl+d", kPackageTitle);
        Focus(download);
        Key("Tab Home"); // from the connection box to the package list
        Key("Return");
        WaitForWindowGone(kPackageTitle);
        EXPECT_FALSE(Shown("Error")) << "the download refused the package the file names";
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }

    ASSERT_NO_FATAL_FAILURE(ChooseIc(c.ic));
    if (c.warned) {
        const XWindow warning = WaitForWindow("Warning!!!");
        ASSERT_NE(warning.id, 0u);
        Focus(warning);
        Key("Return");
        WaitForWindowGone("Warning!!!");
    }
    const XWindow package = WaitForWindow(kPackageTitle);
    ASSERT_NE(package.id, 0u) << "the package question never came";
    ASSERT_NO_FATAL_FAILURE(LeavePackageQuestion(package, c.dismiss));

    // The window names what it holds now: the chosen IC's own file.
    const std::string stem = std::string(c.ic) + (c.foreign ? "-1" : "");
    const fs::path selection = TempFolder() / (stem + c.ext);
    EXPECT_TRUE(xsession_cases::WaitUntil([&] { return MainTitle().ends_with(selection.string()); }))
        << "the title after the cancel is \"" << MainTitle() << "\", not the chosen IC's file " << selection;
    EXPECT_EQ(MainTitle().find(kUserFile), std::string::npos);

    // File > Save writes the selection's file, whatever was there before.
    fs::remove(selection);
    Focus(MainWindow());
    Key("ctrl+s");
    ASSERT_TRUE(xsession_cases::WaitUntil([&] {
        return fs::exists(selection) || Contents(user) != userBytes;
    })) << "Save wrote nothing";
    EXPECT_TRUE(Contents(user) == userBytes) << "Save wrote over the user's file";
    EXPECT_TRUE(xsession_cases::FileAreas(Contents(selection), c.ic, CaseFolder() / "ic-data").has_value())
        << "the saved file is no programming file of " << c.ic;

    // File > Export to HEX file goes beside the selection's file, not over the user's export.
    const fs::path selectionHex = TempFolder() / (stem + (c.foreign ? "-1" : "") + ".HEX");
    ASSERT_NO_FATAL_FAILURE(ExportFromMenu(std::string("xsession-ic-select-cancel-menu-") + c.name));
    ASSERT_TRUE(xsession_cases::WaitUntil([&] {
        return fs::exists(selectionHex) || Contents(userHex) != hexBytes;
    })) << "Export wrote nothing; the window says:\n"
        << [&] {
               std::string said;
               for (const std::string& line : MessageLines())
                   said += line + "\n";
               return said;
           }();
    EXPECT_EQ(Contents(userHex), hexBytes) << "Export wrote over the user's HEX file";
    EXPECT_TRUE(Contents(user) == userBytes);
    if (c.foreign) {
        EXPECT_EQ(Contents(foreign), foreignBytes) << "the selection wrote over another session's file";
        EXPECT_EQ(Contents(foreignHex), foreignBytes) << "the export wrote over another session's file";
    }
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Cancels, IcSelectCancel,
    ::testing::Values(CancelCase{"OtherIcEscape", "QX31D7", ".OTP", true, true, Dismiss::Escape},
                      CancelCase{"OtherIcCancelButton", "QX31D7", ".OTP", true, true, Dismiss::CancelButton},
                      CancelCase{"OtherIcCloseBox", "QX31D7", ".OTP", true, true, Dismiss::CloseBox},
                      CancelCase{"SameIcEscape", "QZ20M8", ".MTP", false, false, Dismiss::Escape},
                      CancelCase{"SameIcBesideAnotherSessionsFile", "QZ20M8", ".MTP", false, false,
                                 Dismiss::Escape, true}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
