// The GUI-thread carrier: a worker's dialog step runs on the GUI thread while the
// worker waits, whether the GUI thread is in its Qt event loop or in a wait of
// its own; and a Qt warning about threads ends the program when asked to.
#include "qtplatform/FatalQtWarnings.h"
#include "qtplatform/GuiThread.h"
#include "qtplatform/QtPlatformPump.h"

#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using qtplatform::OnGuiThread;

// What a dialog step reports: the thread it ran on and its answer.
struct Step {
    std::thread::id ranOn;
    int calls = 0;
};

std::function<int(int&)> RecordingHandler(Step& step) {
    return [&step](int& value) {
        step.ranOn = std::this_thread::get_id();
        ++step.calls;
        value += 1; // a reference argument comes back changed, as a dialog's state does
        return value * 10;
    };
}

TEST(GuiThread, WorkerStepRunsOnTheGuiThreadWhileItsLoopRuns) {
    qtplatform::QtPlatformPump pump;
    Step step;
    const auto handler = OnGuiThread(RecordingHandler(step));
    int value = 4, answer = 0;
    std::atomic<bool> done = false;
    QEventLoop loop;
    std::thread worker([&] {
        answer = handler(value);
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(step.ranOn, std::this_thread::get_id());
    EXPECT_EQ(step.calls, 1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(answer, 50);
}

TEST(GuiThread, GuiThreadWaitingForTheWorkerStillServesIt) {
    qtplatform::QtPlatformPump pump;
    Step step;
    const auto handler = OnGuiThread(RecordingHandler(step));
    int value = 1, answer = 0;
    std::atomic<bool> alive = true;
    std::thread worker([&] {
        answer = handler(value);
        alive = false;
    });
    // As a window joins its worker: platform waits only, no Qt event loop.
    while (alive) {
        WaitAndPumpMessages(50);
    }
    worker.join();
    EXPECT_EQ(step.ranOn, std::this_thread::get_id());
    EXPECT_EQ(answer, 20);
}

TEST(GuiThread, GuiThreadsOwnCallRunsAtOnce) {
    qtplatform::QtPlatformPump pump;
    Step step;
    int value = 0;
    EXPECT_EQ(OnGuiThread(RecordingHandler(step))(value), 10);
    EXPECT_EQ(step.ranOn, std::this_thread::get_id());
}

TEST(GuiThread, EmptySeamStaysEmpty) {
    EXPECT_FALSE(OnGuiThread(std::function<int(int&)>()));
}

TEST(GuiThread, WithoutAGuiLoopTheStepRunsOnTheCaller) {
    Step step;
    const auto handler = OnGuiThread(RecordingHandler(step));
    int value = 0;
    std::thread::id worker_id;
    std::thread worker([&] {
        worker_id = std::this_thread::get_id();
        handler(value);
    });
    worker.join();
    EXPECT_EQ(step.ranOn, worker_id);
}

TEST(GuiThread, TheInnerLoopsCarrierGivesWayToTheOuterOne) {
    qtplatform::QtPlatformPump outer;
    { qtplatform::QtPlatformPump inner; }
    Step step;
    const auto handler = OnGuiThread(RecordingHandler(step));
    int value = 0;
    std::atomic<bool> alive = true;
    std::thread worker([&] {
        handler(value);
        alive = false;
    });
    while (alive) {
        WaitAndPumpMessages(50);
    }
    worker.join();
    EXPECT_EQ(step.ranOn, std::this_thread::get_id());
}

struct WarningCase {
    const char* text;
    bool fatal;
};

TEST(FatalQtWarnings, ThreadWarningsAreRecognised) {
    const WarningCase cases[] = {
        {"QObject::setParent: Cannot set parent, new parent is in a different thread", true},
        {"QBasicTimer::start: QBasicTimer can only be used with threads started with QThread", true},
        {"QCoreApplication::sendEvent: Cannot filter events for objects in a different thread", true},
        {"QObject::startTimer: Timers cannot be started from another thread", true},
        {"QObject::QObject: Cannot create children for a parent that is in a different thread.", true},
        {"QWidget::repaint: Recursive repaint detected", true},
        {"Widgets must be created in the GUI thread: CSelectPackView", true},
        {"QFont::setPointSize: Point size <= 0 (0), must be greater than 0", false},
        {"", false},
    };
    for (const WarningCase& c : cases) {
        EXPECT_EQ(qtplatform::IsThreadWarning(c.text), c.fatal) << c.text;
    }
}

TEST(FatalQtWarningsDeathTest, ChildOfAnotherThreadsParentEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ::setenv("QUILLON_FATAL_QT_WARNINGS", "1", 1);
            qtplatform::InstallFatalQtWarnings();
            QObject parent;
            std::thread other([&parent] { QObject child(&parent); });
            other.join();
        },
        "QUILLON_FATAL_QT_WARNING: .*different thread");
}

// Without the switch a thread warning is printed as Qt prints it, and the program
// goes on to its own end.
TEST(FatalQtWarningsDeathTest, OtherWarningsPassAndTheSwitchIsOffByDefault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("QUILLON_FATAL_QT_WARNINGS");
            qtplatform::InstallFatalQtWarnings();
            qWarning("QObject::setParent: Cannot set parent, new parent is in a different thread");
            std::fprintf(stderr, "went on\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "Cannot set parent, new parent is in a different thread\n(.|\n)*went on");
}

} // namespace
