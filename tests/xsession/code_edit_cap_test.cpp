// Code Edit caps the code words of a 14-bit IC at 3FFF by what the user types into
// a word's high byte, as the hex editor's rule has it: QZ20M8's words are 14 bits
// wide, and the sample's first word (5D40) already lies above that. Its low byte
// takes what is typed (00: 5D00); typed into the next word's high byte, 00 makes a
// word the IC can hold. Both go to the writer with the next download.
#include "tests/support/xsession.h"
#include "tests/xsession/cases.h"

#include <QImage>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using xsession::XWindow;

class CodeEditCapTest : public xsession_cases::UserSession {
protected:
    // Whether `done` holds within the session's patience; the editor paints on its own clock.
    static bool Eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // The first row of code words, as the dialog shows it.
    QImage FirstRow(const XWindow& editor) { return Grab(editor).copy(kFirstRow); }

    // The columns of each run of columns that hold a word's digits, split where none
    // lies for a few columns: one run per word.
    static std::vector<std::pair<int, int>> InkRuns(const QImage& row) {
        std::vector<std::pair<int, int>> runs;
        int blank = kGap;
        for (int x = 0; x < row.width(); ++x) {
            bool ink = false;
            for (int y = 0; y < row.height() && !ink; ++y) {
                // The words' digits are blue; the address before them is red.
                const QRgb p = row.pixel(x, y);
                ink = qBlue(p) > qRed(p) + 80 && qBlue(p) > qGreen(p) + 80;
            }
            if (ink && blank >= kGap)
                runs.emplace_back(x, x);
            if (ink)
                runs.back().second = x;
            blank = ink ? 0 : blank + 1;
        }
        return runs;
    }
    // The caret is a nibble drawn on black; the digits are blue and the address red.
    static bool HasCaret(const QImage& row) {
        for (int y = 0; y < row.height(); ++y)
            for (int x = 0; x < row.width(); ++x)
                if (const QRgb p = row.pixel(x, y); qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60)
                    return true;
        return false;
    }
    static bool SameColumns(const QImage& a, const QImage& b, std::pair<int, int> run) {
        return a.copy(run.first, 0, run.second - run.first + 1, a.height()) ==
               b.copy(run.first, 0, run.second - run.first + 1, b.height());
    }

    static constexpr QRect kFirstRow{0, 45, 680, 15};
    static constexpr QPoint kFirstDigit{52, 53}; // of word 0000
    static constexpr QPoint kOk{572, 397};
    static constexpr int kGap = 6; // wider than the space inside a hex digit, narrower than between words
};

TEST_F(CodeEditCapTest, TheLowByteOfAWordAboveTheCapTakesWhatIsTyped) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));

    const std::optional<XWindow> editor = OpenCodeEdit();
    ASSERT_TRUE(editor.has_value()) << "Code Edit never opened";
    WaitUntilPainted(*editor, "xsession-code-edit-cap-before");
    Focus(*editor);
    Click(*editor, kFirstDigit.x(), kFirstDigit.y()); // the keyboard goes to the words, at word 0000
    Key("Down");                                      // the caret, which blinks, leaves the first row
    const QImage before = FirstRow(*editor);

    Key("Up Right Right"); // word 0000, its low byte
    Type("00");            // 5D00: the word stays above 3FFF, as it was
    Type("00");            // word 0001, its high byte: 007A
    Key("Down");
    const std::vector<std::pair<int, int>> runs = InkRuns(before);
    ASSERT_EQ(runs.size(), 8u) << "the first row does not show eight words";
    // The row is read once it shows the typed word and no caret.
    QImage after;
    const bool shown = Eventually([&] {
        after = FirstRow(*editor);
        return !HasCaret(after) && !SameColumns(before, after, runs[1]);
    });
    SaveShot(before, "xsession-code-edit-cap-row-before");
    SaveShot(after, "xsession-code-edit-cap-row-after");
    ASSERT_TRUE(shown) << "word 0001 never showed what was typed";
    EXPECT_FALSE(SameColumns(before, after, runs[0])) << "word 0000 refused its low byte";

    // OK takes the edit into the window; the download sends it.
    Click(*editor, kOk.x(), kOk.y());
    WaitForWindowGone("Code Edit");
    // The window asks for a download of the changed image.
    const XWindow notice = WaitForWindow("Warning");
    Focus(notice);
    Key("Return");
    WaitForWindowGone("Warning");
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitForState("ddf ic=QZ20M8")) << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    EXPECT_EQ(Sim("store writer=1 kind=0 offset=0 length=4"), "00 5D 7A 00\n");
    ExpectQuillonAlive();
}

} // namespace
