// The main window's balloon tooltip, moved from one button to another while it
// shows: until the balloon is placed again for the new button (after its delay),
// it stays as it was drawn, never the new text cut by the old balloon's shape.
// Then it shows the new text in a balloon of its own.
#include "tests/support/child_process.h"
#include "tests/support/xsession.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

class BalloonMove : public XSession {
protected:
    // The pointer moved onto (x, y) of the main window, as a user's hand moves it.
    void Hover(int x, int y) {
        const quillon_test::ChildRun run = quillon_test::ChildProcess::Capture(
            {"xdotool", "mousemove", "--sync", std::to_string(MainWindow().x + x),
             std::to_string(MainWindow().y + y)},
            {.env = {"DISPLAY=" + DisplayName()}, .errToOut = true}, xsession::kPatience);
        ASSERT_TRUE(run.finished && run.end.ExitedWith(0)) << "xdotool mousemove: " << run.out;
    }
    std::optional<XWindow> Balloon() {
        return WaitFor([&](const XWindow& w) { return w.type == "TOOLTIP"; }, xsession::kPatience);
    }
    static std::optional<XWindow> Find(const std::vector<XWindow>& shown, xsession::WindowId id) {
        for (const XWindow& w : shown) {
            if (w.id == id)
                return w;
        }
        return std::nullopt;
    }
};

TEST_F(BalloonMove, TheOldBalloonKeepsItsPictureUntilTheNewOneIsPlaced) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    WaitUntilPainted(MainWindow(), "xsession-balloon-main");
    Focus(MainWindow());
    Hover(226, 69); // Program
    const std::optional<XWindow> first = Balloon();
    ASSERT_TRUE(first.has_value()) << "no balloon came for Program";
    WaitUntilPainted(*first, "xsession-balloon-program", {}, 2);
    const QImage program = Grab(*first);
    ASSERT_FALSE(program.isNull());

    Hover(364, 69); // Verify
    // Until the balloon is placed again (its place or size change), each look
    // shows Program's balloon as it was.
    int looks = 0;
    std::optional<XWindow> now;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        const QImage picture = Grab(*first);
        now = Find(Windows(), first->id);
        if (!now || now->x != first->x || now->y != first->y || now->width != first->width)
            break;
        if (!picture.isNull() && picture.size() == program.size()) {
            ++looks;
            if (picture != program) {
                SaveShot(picture, "xsession-balloon-between");
                ADD_FAILURE() << "the balloon changed before it was placed for Verify";
                break;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(looks, 0) << "the balloon was placed again before it could be seen";
    // Verify's balloon, placed at the pointer: another picture, painted all through.
    const std::optional<XWindow> second = Balloon();
    ASSERT_TRUE(second.has_value());
    WaitUntilPainted(*second, "xsession-balloon-verify", {}, 2);
    QImage verify;
    const auto placed = std::chrono::steady_clock::now() + xsession::kPatience;
    do {
        verify = Grab(*second);
        std::this_thread::sleep_for(50ms);
    } while (verify == program && std::chrono::steady_clock::now() < placed);
    EXPECT_NE(verify, program) << "Verify's balloon shows Program's picture";
    ExpectQuillonAlive();
}

} // namespace
