// Caddis and FennickIap in an outside host without Qt that calls them from
// threads of its own, as a development environment does: boxes from three new
// threads in turn (the host's main thread never among them), then from two threads
// at once. Each box comes on the display painted, with its text, holds its caller
// until a key answers it, and every call returns; Qt never complains of a thread.
#include "tests/xsession/host_boxes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xsession_cases::Contents;

class HostThreadsTest : public xsession_cases::HostBoxTest {
protected:
    static fs::path Bin() { return std::getenv("QUILLON_BIN_DIR"); }

    // How often `part` is in `text`.
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Waits (bounded) until `file` holds `part` `times` times.
    static bool WaitForCount(const fs::path& file, const std::string& part, int times) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (Count(Contents(file), part) < times) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    void AnswerEachInTurn(quillon_test::ChildProcess& host, const fs::path& log,
                          const std::vector<std::vector<std::string>>& steps, const std::string& shotName);
    std::vector<std::string> HostEnvWithoutDevices() const;
};

struct Call {
    const char* title;
    const char* text;
    const char* returned;
};

const std::map<std::string, Call> kCalls = {
    {"speed", {"Caddis", "Internal Error(USB) : SetConnectionSpeed", "speed returned\n"}},
    {"type",
     {"FennickIap", "No Fennick adapter found!\nPlease plug in the adapter and try again.",
      "type returned\n"}},
    {"ids", {"FennickIap", "The adapter is not in fennick.ini!", "ids returned\n"}},
};

// Each box that `steps` raises (a step's calls in either order: whichever thread
// asked first) comes painted with the text of one of its step's calls while no
// call has returned but those whose boxes were answered, and once answered by a
// key exactly one more call returns: a call that returned without its own box,
// its box shown by another call, is caught whichever it was. Then the host ends
// with 0, no box's text having gone to standard error, and Qt says nothing of threads.
void HostThreadsTest::AnswerEachInTurn(quillon_test::ChildProcess& host, const fs::path& log,
                                       const std::vector<std::vector<std::string>>& steps,
                                       const std::string& shotName) {
    int answered = 0;
    int n = 0;
    for (const std::vector<std::string>& step : steps)
        for (std::size_t box = 0; box < step.size(); ++box) {
            const auto window = WaitFor([&](const xsession::XWindow& w) {
                for (const std::string& call : step)
                    if (w.title == kCalls.at(call).title)
                        return true;
                return false;
            });
            ASSERT_TRUE(window.has_value()) << "no box of the " << step.front() << " step:\n"
                                            << Contents(log);
            WaitUntilPainted(*window, shotName + "-" + std::to_string(++n));
            // Its caller, and every other whose box is still to come, waits.
            EXPECT_EQ(Count(Contents(log), " returned\n"), answered) << Contents(log);
            const std::string text = MessageBoxText(*window);
            EXPECT_TRUE(
                std::ranges::any_of(step, [&](const std::string& c) { return kCalls.at(c).text == text; }))
                << "an unexpected box: " << window->title << " \"" << text << "\"";
            Focus(*window);
            Key("Return");
            ++answered;
            ASSERT_TRUE(WaitForCount(log, " returned\n", answered)) << "no call returned:\n" << Contents(log);
            EXPECT_EQ(Count(Contents(log), " returned\n"), answered) << Contents(log);
            // The next box of the same title is not this one on its way out. A box
            // shown next by a fresh application of the libraries' thread may take the
            // same window number at once: then it is a new box, looked at as such.
            const xsession::WindowId answeredBox = window->id;
            const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < grace &&
                   std::ranges::any_of(Windows(),
                                       [&](const xsession::XWindow& w) { return w.id == answeredBox; }))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    // Each call of each step returned once.
    for (const auto& [name, call] : kCalls) {
        int asked = 0;
        for (const std::vector<std::string>& step : steps)
            asked += static_cast<int>(std::ranges::count(step, name));
        EXPECT_EQ(Count(Contents(log), call.returned), asked) << name;
    }
    const std::optional<quillon_test::ChildEnd> end = host.Wait(xsession::kPatience);
    ASSERT_TRUE(end.has_value()) << "the host did not end:\n" << Contents(log);
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe() << "\n" << Contents(log);
    const std::string all = Contents(log);
    for (const auto& [name, call] : kCalls)
        EXPECT_EQ(all.find(std::string(call.title) + ": " + call.text), std::string::npos) << all;
    EXPECT_EQ(all.find("thread"), std::string::npos) << all;
}

std::vector<std::string> HostThreadsTest::HostEnvWithoutDevices() const {
    // Freed memory filled and given out again late: a toolkit object met after its
    // thread's data went (at the host's end) ends the host.
    return HostEnv({"QT_QPA_PLATFORM", "PINDLE_SIM=" + (CaseFolder() / "no-adapter.sock").string(),
                    "EMULATOR_SIM=" + (CaseFolder() / "no-emulator.sock").string(), "MALLOC_PERTURB_=165",
                    "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"});
}

TEST_F(HostThreadsTest, BoxesFromEveryThreadOfTheHostComeOneAfterTheOther) {
    const fs::path log = CaseFolder() / "host.log";
    quillon_test::ChildProcess host =
        Start({LIBRARY_THREADS_HOST, Bin().string(), "speed", "type", "ids", "speed+type"},
              HostEnvWithoutDevices(), log);
    ASSERT_GT(host.Pid(), 0);
    AnswerEachInTurn(host, log, {{"speed"}, {"type"}, {"ids"}, {"speed", "type"}}, "xsession-host-threads");
}

// Two threads in FennickIap's queries at once, over and over: the box of each
// report holds the call that made it, never the other thread's, however their
// exports interleave. (An update beside a query would refuse the query without a
// box: queries wait for no update.)
TEST_F(HostThreadsTest, EachOfTwoFennickCallsAtOnceIsHeldByItsOwnBox) {
    const fs::path log = CaseFolder() / "host.log";
    std::vector<std::string> argv = {LIBRARY_THREADS_HOST, Bin().string()};
    std::vector<std::vector<std::string>> steps;
    for (int i = 0; i < 4; ++i) {
        argv.push_back("type+type");
        steps.push_back({"type", "type"});
    }
    quillon_test::ChildProcess host = Start(argv, HostEnvWithoutDevices(), log);
    ASSERT_GT(host.Pid(), 0);
    AnswerEachInTurn(host, log, steps, "xsession-host-fennick-pairs");
}

// A host that builds its own Qt application after a library's box ran on the
// libraries' thread cannot get a window of ours: Qt serves one GUI thread per
// process. Its later box is not shown, yet its call returns, the box's text on
// standard error with one line that says why, and the host goes on.
TEST_F(HostThreadsTest, ABoxAfterTheHostBuiltItsOwnApplicationReturns) {
    const fs::path log = CaseFolder() / "host.log";
    quillon_test::ChildProcess host =
        Start({QT_AFTER_BOX_HOST, Bin().string()},
              HostEnv({"QT_QPA_PLATFORM", "PINDLE_SIM=" + (CaseFolder() / "no-adapter.sock").string(),
                       "EMULATOR_SIM=" + (CaseFolder() / "no-emulator.sock").string()}),
              log);
    ASSERT_GT(host.Pid(), 0);
    const Call& speed = kCalls.at("speed");
    const auto box = WaitFor([&](const xsession::XWindow& w) { return w.title == speed.title; });
    ASSERT_TRUE(box.has_value()) << "no box of the first call:\n" << Contents(log);
    WaitUntilPainted(*box, "xsession-host-qt-after-box");
    EXPECT_EQ(MessageBoxText(*box), speed.text);
    Focus(*box);
    Key("Return");
    // The child is given less than a case's minute: a call that never returns ends it.
    const std::optional<quillon_test::ChildEnd> end = host.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value()) << "the call made inside the host's application did not return:\n"
                                 << Contents(log);
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe() << "\n" << Contents(log);
    const std::string all = Contents(log);
    EXPECT_EQ(Count(all, speed.returned), 2) << all;
    EXPECT_EQ(Count(all, std::string(speed.title) + ": " + speed.text), 1) << all;
    EXPECT_EQ(Count(all, "the host built its own Qt application after a library window ran on the "
                         "library's thread"),
              1)
        << all;
    // Qt says of threads only what the host's own late application earned.
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);)
        if (line.find("thread") != std::string::npos) {
            EXPECT_TRUE(line == "WARNING: QApplication was not created in the main() thread." ||
                        line.find("the host built its own Qt application") != std::string::npos)
                << line;
        }
}

} // namespace
