// Code Edit after a download, as a user meets it: the shipped QZ20M8 sample sets
// none of its partial-lock bits, so the chip will lock none of its code, and Code
// Edit shows the same code words after the download as before it, never a view of
// words hidden as locked.
#include "tests/support/xsession.h"
#include "tests/xsession/cases.h"

#include <QImage>

#include <chrono>
#include <optional>
#include <string>

namespace {

using xsession::XWindow;

class CodeEditDownloadTest : public xsession_cases::UserSession {
protected:
    // Tool > Code Edit, the code rows below the first as the dialog shows them, then
    // Cancel. The first row keeps the caret, which blinks.
    QImage CodeRows(const std::string& shot) {
        const std::optional<XWindow> editor = OpenCodeEdit();
        if (!editor) {
            SaveShot(GrabScreen(), shot + "-no-editor");
            ADD_FAILURE() << "Code Edit never opened";
            return {};
        }
        WaitUntilPainted(*editor, shot);
        const QImage rows = Grab(*editor).copy(kRows);
        SaveShot(rows, shot + "-rows");
        Focus(*editor);
        Key("Escape");
        WaitForWindowGone("Code Edit");
        return rows;
    }

    // The share of pixel rows of the words' columns that hold ink: a row of hex
    // digits inks most of the text line's height, a row of dashes one or two lines.
    static double InkedRowShare(const QImage& rows) {
        int inked = 0;
        for (int y = 0; y < rows.height(); ++y) {
            for (int x = kWordsLeft; x < rows.width(); ++x) {
                if (qGray(rows.pixel(x, y)) < 96) {
                    ++inked;
                    break;
                }
            }
        }
        return rows.height() == 0 ? 0.0 : static_cast<double>(inked) / rows.height();
    }

    // Rows 2 to 12 of the code view in the 640x420 dialog (its layout file); the
    // words start right of the address column.
    static constexpr QRect kRows{0, 72, 420, 176};
    static constexpr int kWordsLeft = 48;
};

TEST_F(CodeEditDownloadTest, TheSamplesCodeStaysShownAfterTheDownload) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const QImage before = CodeRows("xsession-code-edit-before-download");
    EXPECT_GT(InkedRowShare(before), 0.4) << "the code words are not shown before the download";

    Sim("trace-clear");
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitForState("store kind=5 ")) << "the download never reached the writer:\n" << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";

    const QImage after = CodeRows("xsession-code-edit-after-download");
    EXPECT_GT(InkedRowShare(after), 0.4) << "the code words are hidden after the download";
    EXPECT_TRUE(after == before) << "Code Edit shows other words after the download";
}

} // namespace
