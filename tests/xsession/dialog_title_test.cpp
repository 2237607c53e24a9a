// A dialog's title as the window manager shows it: whole, as it is when the
// dialog is given all the room it could want.
#include "tests/support/xsession.h"

#include <QImage>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

// Where the controls sit (the dialogs' layout files): the main window's Smart
// button; in Smart Programming, the operation "User Specified Data", the arrow
// that chooses it, its row among the chosen and the Setting that row enables; in
// the editor, the Select of the first entry's expression (its default).
constexpr int kSmartX = 226, kSmartY = 177;
constexpr int kAvailableX = 60, kUserDataRowY = 151, kArrowX = 236, kAddY = 139;
constexpr int kChosenX = 320, kChosenFirstRowY = 95;
constexpr int kSettingX = 350, kSettingY = 401;
constexpr int kSelectX = 172, kSelectY = 279;

class DialogTitleTest : public XSession {
protected:
    // Clicks (x, y) until a window titled `title` comes: a button that the click
    // before enabled takes clicks only once the dialog has drawn it enabled.
    XWindow ClickForWindow(const XWindow& window, int x, int y, const std::string& title) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            Click(window, x, y);
            if (const auto shown = WaitFor([&](const XWindow& w) { return w.title == title; }, 2s)) {
                return *shown;
            }
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "no window titled \"" << title << "\" came";
        return {};
    }

    // The columns of the title bar that hold the title's letters (the widest run
    // of columns with white in them, letters a few pixels apart joining), with
    // everything above and below them: two pictures of a whole title are equal.
    static QImage TitleLetters(const QImage& bar) {
        constexpr int kJoin = 8;
        const auto white = [&](int x) {
            for (int y = 0; y < bar.height(); ++y) {
                const QRgb p = bar.pixel(x, y);
                if (qRed(p) >= 0xF0 && qGreen(p) >= 0xF0 && qBlue(p) >= 0xF0) {
                    return true;
                }
            }
            return false;
        };
        int best = -1, bestEnd = -1, start = -1, last = -1;
        for (int x = 0; x < bar.width(); ++x) {
            if (!white(x)) {
                continue;
            }
            if (start < 0 || x - last > kJoin) {
                start = x;
            }
            last = x;
            if (last - start > bestEnd - best) {
                best = start;
                bestEnd = last;
            }
        }
        return best < 0 ? QImage() : bar.copy(best, 0, bestEnd - best + 1, bar.height());
    }

    // The title bar once the manager has drawn it for the window's present size.
    QImage SteadyTitleBar(const XWindow& window) {
        QImage now = GrabTitleBar(window);
        QImage before;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while ((now.isNull() || now != before) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            before = now;
            now = GrabTitleBar(window);
        }
        return now;
    }
};

TEST_F(DialogTitleTest, ExpressionSelectShowsItsWholeTitle) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the window never polled the writer";
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Click(MainWindow(), kSmartX, kSmartY);
    const XWindow smart = WaitForWindow("Smart Programming Setting");
    WaitUntilPainted(smart, "xsession-title-smart");
    Click(smart, kAvailableX, kUserDataRowY);
    Click(smart, kArrowX, kAddY);
    Click(smart, kChosenX, kChosenFirstRowY);
    const XWindow editor = ClickForWindow(smart, kSettingX, kSettingY, "User Specified Data");
    WaitUntilPainted(editor, "xsession-title-user-data");
    const XWindow dialog = ClickForWindow(editor, kSelectX, kSelectY, "Expression Select");
    WaitUntilPainted(dialog, "xsession-title-expression-select");
    Focus(dialog);

    const QImage shown = SteadyTitleBar(dialog);
    ASSERT_FALSE(shown.isNull()) << "the dialog has no title bar";
    SaveShot(shown, "xsession-title-expression-select-bar");
    Resize(dialog, 3 * dialog.width, dialog.height);
    const std::optional<XWindow> wide =
        WaitFor([&](const XWindow& w) { return w.id == dialog.id && w.width > 2 * dialog.width; });
    ASSERT_TRUE(wide.has_value()) << "the dialog could not be widened";
    Focus(*wide);
    const QImage roomy = SteadyTitleBar(*wide);
    const QImage whole = TitleLetters(roomy);
    const QImage seen = TitleLetters(shown);
    ASSERT_FALSE(whole.isNull()) << "no title letters in the widened dialog's bar";
    EXPECT_TRUE(seen == whole) << "the title is cut: " << seen.width() << " pixels of letters where "
                               << whole.width() << " are whole";
    ExpectQuillonAlive();
}

} // namespace
