// The transport's check of the tests: a writer exchange on a thread that a GUI
// event loop serves ends the program with its mark, while the same exchange on a
// worker (a thread no GUI loop serves) goes through.
#include "PranvelFixture.h"

#include "platform/winmsg.h"

#include <cstdlib>
#include <string>
#include <thread>

using namespace pranvel;
using namespace pranvel::test;

namespace {

// While it lives, the calling thread is served by a GUI loop, as a window's thread is.
struct GuiLoopHere {
    GuiLoopHere() {
        platform::SetWakeHook([] {});
    }
    ~GuiLoopHere() { platform::SetWakeHook({}); }
    GuiLoopHere(const GuiLoopHere&) = delete;
    GuiLoopHere& operator=(const GuiLoopHere&) = delete;
};

class GuiThreadCheck : public ConnectedTest {
protected:
    void SetUp() override {
        // The check reads its switch once, in the process that runs the exchange: a
        // death test runs in a fresh process of its own, which inherits it from here.
        ::setenv("QUILLON_CHECK_GUI_EXCHANGES", "1", 1);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ConnectedTest::SetUp();
    }
};

TEST_F(GuiThreadCheck, AnExchangeOnAGuiLoopsThreadEndsTheProgramWithTheMark) {
    const std::string mark = std::string(kGuiThreadExchangeMark) + ": QZ_[A-Za-z]+ on a window's GUI thread";
    EXPECT_DEATH(
        {
            GuiLoopHere gui;
            BYTE status = 0;
            link.GetWriterStatus(&status);
        },
        mark);
    EXPECT_DEATH(
        {
            GuiLoopHere gui;
            link.ConnectToWriter();
        },
        std::string(kGuiThreadExchangeMark) + ": QZ_FindHidFirstDevice");
}

TEST_F(GuiThreadCheck, TheSameExchangeOnAWorkerGoesThrough) {
    GuiLoopHere gui; // the window's thread, which hands the exchange to a worker
    int result = -1;
    std::thread worker([&] {
        BYTE status = 0;
        result = link.GetWriterStatus(&status);
    });
    worker.join();
    EXPECT_EQ(result, kOk);
    EXPECT_FALSE(rec.Calls().empty()) << "the exchange never reached the transport";
}

TEST_F(GuiThreadCheck, AThreadIsAGuiLoopsOnlyWhileItsLoopServesIt) {
    EXPECT_FALSE(platform::IsGuiLoopThread());
    {
        GuiLoopHere gui;
        EXPECT_TRUE(platform::IsGuiLoopThread());
        bool other = true;
        std::thread([&] { other = platform::IsGuiLoopThread(); }).join();
        EXPECT_FALSE(other) << "another thread of the process counted as the GUI loop's";
    }
    EXPECT_FALSE(platform::IsGuiLoopThread());
}

} // namespace
