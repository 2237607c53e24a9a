// A writer that freezes in the middle of an operation (its simulator stopped with
// SIGSTOP): the operation ends with its failure text after one transport time
// limit rather than one per retry, nothing reports success, and the caller's
// window keeps being served while the operation waits. The transport runs with
// its default time limit, as a user's would. A hang here is caught by the test's
// own time limit (CMakeLists), far below what a retry per request would take.
#include "WriterChain.h"

#include "platform/winmsg.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;

class FrozenWriter : public WriterChain {
protected:
    void SetUp() override {
        ::unsetenv("PINDLE_TIMEOUT_MS");
        WriterChain::SetUp();
    }
    // The operation layer's texts go to a window that runs `act` once, when programming
    // has begun; `done` says whether it did.
    HWND OnceProgrammingBegins(std::function<bool()> act, bool& done) {
        HWND window = CreateWindowHandle(
            [act = std::move(act), &done](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (msg == WM_FUN_MESSAGE && wParam == FUN_MSG_TEXT && !done &&
                    std::string(reinterpret_cast<const char*>(lParam)) == "Programming ......")
                    done = act();
                return 1;
            });
        if (window != nullptr) {
            m_info.bIsShowMsg = 1;
            m_setMsgWnd(window);
        }
        return window;
    }
    // A Program of the demo IC whose exchanges break off once programming has begun: the
    // layer gives it up, and the writer goes on running it.
    void GiveUpAProgram() {
        ASSERT_NO_FATAL_FAILURE(ConnectOperationLayer());
        ASSERT_NO_FATAL_FAILURE(PrepareDemoIc());
        ASSERT_EQ(m_funOperate(kFunDownload, kDownloadAll, 0, 0, 0, 0), 0);
        ASSERT_EQ(m_funOperate(kFunDownload, kAsicData, 0, 0, 0, 0), 0);
        bool broken = false;
        HWND window = OnceProgrammingBegins(
            [this] { return !Control("fault writer=1 kind=usb-fail call=any count=forever").empty(); },
            broken);
        ASSERT_NE(window, nullptr);
        EXPECT_NE(m_funOperate(kFunWrite, 0xFF, 0, 0, 0, 0), 0) << "a broken exchange reported as success";
        m_setMsgWnd(nullptr);
        DestroyWindow(window);
        ASSERT_TRUE(broken);
        Control("clear writer=1");
    }
};

TEST_F(FrozenWriter, OperationFailsPromptlyAndTheWindowKeepsBeingServed) {
    ASSERT_NO_FATAL_FAILURE(ConnectOperationLayer());
    ASSERT_NO_FATAL_FAILURE(PrepareDemoIc());
    ASSERT_EQ(m_funOperate(kFunDownload, kDownloadAll, 0, 0, 0, 0), 0);
    ASSERT_EQ(m_funOperate(kFunDownload, kAsicData, 0, 0, 0, 0), 0);

    // The window freezes the writer once programming has begun, and starts a timer
    // that can only fire while the operation still waits.
    std::vector<std::string> texts;
    bool frozen = false, timerDuringWait = false, operating = true;
    const pid_t sim = m_sim.Pid();
    HWND window = CreateWindowHandle([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_TIMER) {
            timerDuringWait = timerDuringWait || (frozen && operating);
            return 0;
        }
        if (msg != WM_FUN_MESSAGE || wParam != FUN_MSG_TEXT)
            return 0;
        texts.emplace_back(reinterpret_cast<const char*>(lParam));
        if (!frozen && texts.back() == "Programming ......") {
            frozen = ::kill(sim, SIGSTOP) == 0;
            SetTimer(hwnd, 1, 10);
        }
        return 1;
    });
    ASSERT_NE(window, nullptr);
    m_info.bIsShowMsg = 1;
    m_setMsgWnd(window);

    const int result = m_funOperate(kFunWrite, 0xFF, 0, 0, 0, 0);
    operating = false;
    ASSERT_TRUE(frozen);
    EXPECT_NE(result, 0) << "a frozen writer reported as success";
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("Timeout") != std::string::npos;
    })) << "no failure text";
    EXPECT_TRUE(timerDuringWait) << "the window was not served while the operation waited";

    // The next operation on the same writer fails as well, without waiting again.
    EXPECT_NE(m_funOperate(kFunVerify, 0xFF, 0, 0, 0, 0), 0);
    m_setMsgWnd(nullptr);
    DestroyWindow(window);
}

// A writer frozen during a Program on the second of two writers, then running again:
// the transport refuses a writer that let a request run out of time until it is
// opened again, so the next operation opens the connection again, and acts on the
// same writer: the second writer's chip is programmed, the first one's left blank.
TEST_F(FrozenWriter, OnceTheWriterRunsAgainTheNextOperationActsOnTheSameWriter) {
    Control("add id=0.0.0.2");
    ASSERT_NO_FATAL_FAILURE(ConnectOperationLayer());
    ASSERT_EQ(m_funOperate(kFunSelectWriter, 0xFF, 2, 0, 0, 0), 0);
    ASSERT_NO_FATAL_FAILURE(PrepareDemoIc());
    ASSERT_EQ(m_funOperate(kFunDownload, kDownloadAll, 0, 0, 0, 0), 0);
    ASSERT_EQ(m_funOperate(kFunDownload, kAsicData, 0, 0, 0, 0), 0);

    bool frozen = false;
    const pid_t sim = m_sim.Pid();
    HWND window = OnceProgrammingBegins([sim] { return ::kill(sim, SIGSTOP) == 0; }, frozen);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(m_funOperate(kFunWrite, 0xFF, 0, 0, 0, 0), 0) << "a frozen writer reported as success";
    ASSERT_TRUE(frozen);
    ::kill(sim, SIGCONT);

    EXPECT_EQ(m_funOperate(kFunWrite, 0xFF, 0, 0, 0, 0), 0);
    m_setMsgWnd(nullptr);
    DestroyWindow(window);
    const std::vector<BYTE> second = ParseHexText(Control("chip writer=2 area=0"));
    ASSERT_GE(m_rom.size(), second.size());
    EXPECT_TRUE(std::equal(second.begin(), second.end(), m_rom.begin())) << "the second writer's chip";
    const std::vector<BYTE> first = ParseHexText(Control("chip writer=1 area=0"));
    EXPECT_EQ(first, std::vector<BYTE>(first.size(), 0xFF)) << "the first writer's chip";
}

// An operation whose exchange broke off (the writer refused a poll) leaves the writer
// running it, and a running writer refuses every other command. The next command of
// any kind waits it out first, as a new connection does: the device check that opens
// every chip operation, then a Program that writes the chip.
TEST_F(FrozenWriter, AnOperationWhoseExchangeBrokeOffIsWaitedOutBeforeTheNextCommand) {
    ASSERT_NO_FATAL_FAILURE(GiveUpAProgram());
    ASSERT_EQ(Control("state").find("running=0x00"), std::string::npos) << "the writer ended the command";

    EXPECT_EQ(m_funOperate(kFunCheckDevice, 0xFF, 0, 0, 0, 0), 0);
    // The chip taken out and a blank one put in: the next Program writes it.
    Control("chip writer=1 area=0 offset=0 hex=" + std::string(128, 'F'));
    EXPECT_EQ(m_funOperate(kFunWrite, 0xFF, 0, 0, 0, 0), 0);
    const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0 offset=0 length=64"));
    ASSERT_EQ(chip.size(), 64u);
    ASSERT_GE(m_rom.size(), chip.size());
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), m_rom.begin()));
}

// A download asked for stands at once, though the writer still runs a command given
// up on: a process stopped while it waits that command out leaves its start behind.
TEST_F(FrozenWriter, ADownloadAskedForAfterAGivenUpCommandStandsBeforeTheWait) {
    ASSERT_NO_FATAL_FAILURE(GiveUpAProgram());
    // The writer goes on with the command given up on, and does not end it for now.
    Control("fault writer=1 kind=stall count=forever");

    const char* folder = std::getenv("QUILLON_WRITER_MARKS");
    ASSERT_NE(folder, nullptr);
    const auto started = [&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().filename().string().starts_with("starting-"))
                return true;
        return false;
    };
    ASSERT_FALSE(started());
    Control("trace-clear");
    auto asked = std::async(std::launch::async, [this] {
        return m_funOperate(kFunDownload, writer::DATA_TYPE_DOWNLOAD_ASKED, writer::kWriterNotYetKnown, 0, 0,
                            0);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(started()) << "the download never stood";
    // It stood before any exchange: nothing waited on the writer first.
    const std::string seen = Control("trace");
    EXPECT_EQ(seen.find("> ["), std::string::npos) << "the download's start waited for the writer:\n" << seen;
    Control("clear writer=1");
    EXPECT_EQ(asked.get(), 0);
}

} // namespace
