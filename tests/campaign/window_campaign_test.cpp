// The fault campaign in the real window, smaller: `quillon` on a private X display
// against its writer-sim, a seed's programming file opened from the keyboard, then
// Download, Blank Check, Program, Verify and Auto clicked in a seeded order, each
// with a fault of the writer's (or the simulator frozen) drawn for it. This test is
// the command-mode console (a window titled "Quillon - Wendle"): the main window
// sends it every line of its output list, which is how a reported success is read.
// After each "Complete" the simulated chip and the writer's stores are held against
// the file, as in the console campaign; every failure must carry a text.
#include "platform/winmsg.h"
#include "tests/campaign/Golden.h"
#include "tests/campaign/Promises.h"
#include "tests/campaign/Seed.h"
#include "tests/campaign/Texts.h"
#include "tests/support/xsession.h"

#include "common/CmdModeCodes.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace campaign;
using xsession::XWindow;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kSmartTitle = "Smart Programming Setting";
constexpr const char* kPackageTitle = "Select IC Connection Method";

// Where the buttons sit in the 980x831 main window and the smart-programming dialog
// (their layout files).
struct Point {
    int x, y;
};
constexpr Point kBlankCheck{89, 69}, kProgram{226, 69}, kVerify{364, 69}, kSmart{226, 177};
constexpr Point kSetWriter{505, 327}, kAuto{605, 327}, kQuit{605, 383};

// Bounds an operation's wait: the host's own limits (transport, status loop) end
// it well before.
constexpr seconds kOperationLimit{45};

class WindowCampaign : public xsession::XSession, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    void TearDown() override {
        m_stop = true;
        if (m_console.joinable())
            m_console.join();
        XSession::TearDown();
    }

    // The console window on a thread of its own, which serves the main window's
    // texts as they come.
    void StartConsole() {
        // Windows are found through the session's runtime folder, where quillon looks.
        ::setenv("XDG_RUNTIME_DIR", (CaseFolder() / "run").c_str(), 1);
        std::atomic<bool> ready = false;
        m_console = std::thread([this, &ready] {
            const std::string title = std::string("Quillon") + std::string(kCommandModeTitleSuffix);
            HWND window = CreateWindowHandle(
                [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                    if (msg == WM_COPYDATA) {
                        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                        if (cds->lpData != nullptr && cds->dwData != CMDMODE_CLOSE) {
                            std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
                            std::lock_guard lock(m_mutex);
                            m_texts.push_back(text.c_str());
                        }
                    }
                    return 1;
                },
                {}, title);
            ready = true;
            while (!m_stop)
                WaitAndPumpMessages(50);
            DestroyWindow(window);
        });
        while (!ready)
            std::this_thread::sleep_for(milliseconds(10));
    }

    std::vector<std::string> TakeTexts() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_texts, {});
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

    // A question a fault may raise (a box the console does not take): its title is
    // what the user was told, and Escape answers it.
    void AnswerBoxes(std::vector<std::string>& told, const std::optional<XWindow>& smart) {
        for (const XWindow& w : Windows()) {
            if (w.id == MainWindow().id || (smart && w.id == smart->id) || w.type != "DIALOG")
                continue;
            told.push_back("(box) " + w.title);
            Focus(w);
            Key(w.title.find(kPackageTitle) != std::string::npos ? "Return" : "Escape");
            WaitForWindowGone(w.title, seconds(10));
        }
    }

    // The simulator frozen once the operation has made the fault's frames.
    void FreezeWhenDue(campaign::Sim& writer, const Fault& fault, long start) {
        if (fault.kind != FaultKind::FreezeSim)
            return;
        const auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (writer.Frames() - start < fault.frame && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        writer.Freeze();
        std::this_thread::sleep_for(milliseconds(fault.holdMs));
        writer.Thaw();
    }

    // Starts the step's operation as a user does; the smart-programming dialog for Auto.
    std::optional<XWindow> Act(const Step& step) {
        switch (step.op) {
        case Op::Download:
            Focus(MainWindow());
            Key("ctrl+d");
            return std::nullopt;
        case Op::BlankCheck:
            Click(MainWindow(), kBlankCheck.x, kBlankCheck.y);
            return std::nullopt;
        case Op::Program:
            Click(MainWindow(), kProgram.x, kProgram.y);
            return std::nullopt;
        case Op::Verify:
            Click(MainWindow(), kVerify.x, kVerify.y);
            return std::nullopt;
        default:
            break;
        }
        // Auto: the dialog sends the IC's sequence (Set Writer), then runs it.
        Click(MainWindow(), kSmart.x, kSmart.y);
        const XWindow smart = WaitForWindow(kSmartTitle);
        WaitUntilPainted(smart, "campaign-window-smart");
        Click(smart, kSetWriter.x, kSetWriter.y);
        WaitForTrace("> [8] 01 05", seconds(20));
        const auto deadline = std::chrono::steady_clock::now() + seconds(20);
        do {
            Click(smart, kAuto.x, kAuto.y);
        } while (!WaitForTrace("> [8] 0E", seconds(1)) && std::chrono::steady_clock::now() < deadline);
        return smart;
    }

    // What the window said of one operation: its lines, once one ends it, and the
    // window back at its idle poll of the writer.
    std::vector<std::string> AwaitEnd(const std::optional<XWindow>& smart, bool& ended) {
        std::vector<std::string> told;
        const auto deadline = std::chrono::steady_clock::now() + kOperationLimit;
        ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline && !HasFatalFailure()) {
            AnswerBoxes(told, smart);
            const std::vector<std::string> texts = Texts();
            const bool said = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
                return t.rfind("Complete", 0) == 0 || !TellingLines(t, "").empty();
            });
            ended = said && WaitUntilWindowPollsWriter(seconds(5));
            if (!ended)
                std::this_thread::sleep_for(milliseconds(100));
        }
        if (!ended) // nothing said: the window is idle again, or never came back
            ended = WaitUntilWindowPollsWriter(seconds(5));
        std::vector<std::string> texts = TakeTexts();
        texts.insert(texts.end(), told.begin(), told.end());
        return texts;
    }

    std::thread m_console;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// The window's operations, the first a download; faults of the writer or a frozen
// simulator (the window itself is not killed here).
std::vector<Step> WindowPlan(const Job& job, std::mt19937_64& random, int steps) {
    static constexpr Op kOps[] = {Op::Download, Op::BlankCheck, Op::Program, Op::Program,
                                  Op::Verify,   Op::Verify,     Op::Auto};
    std::vector<Step> plan;
    for (int i = 0; i < steps; ++i) {
        Step step{.op = i == 0 ? Op::Download
                               : kOps[std::uniform_int_distribution<std::size_t>(0, std::size(kOps) - 1)(random)]};
        do
            step.fault = RandomFault(job, step.op, random);
        while (step.fault.kind == FaultKind::KillDolvar || step.fault.kind == FaultKind::KillSim);
        plan.push_back(step);
    }
    return plan;
}

TEST_P(WindowCampaign, EverySuccessInTheWindowHoldsOnTheChip) {
    std::mt19937_64 random(GetParam());
    const Job& job = Jobs().front(); // the record-file IC the window's sample is of
    const fs::path folder = CaseFolder() / "seed";
    fs::create_directories(folder);
    const auto file = MakeProgrammingFile(job, folder, random);
    ASSERT_TRUE(file.has_value());
    campaign::Sim reference((CaseFolder() / "ref.sock").string(), job.writerKeys);
    std::string banner;
    ASSERT_TRUE(reference.Start(banner)) << banner;
    auto golden = MakeGolden(reference, job, *file);
    ASSERT_TRUE(std::holds_alternative<Expectation>(golden)) << std::get<GoldenFailure>(golden).why;

    StartConsole();
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    campaign::Sim writer((CaseFolder() / "writer.sock").string(), {});
    writer.Attach();
    Promises promises(writer, job, std::get<Expectation>(std::move(golden)));
    OpenProgrammingFile(file->path);
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";

    SeedReport report{.seed = GetParam(), .job = job.ic};
    const std::vector<Step> plan = WindowPlan(job, random, 5);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const Step& step = plan[i];
        StepRecord record{.index = static_cast<int>(i),
                          .op = step.op,
                          .command = OpName(step.op),
                          .fault = step.fault.Describe(),
                          .family = step.fault.family.empty() ? "none" : step.fault.family};
        promises.Before();
        TakeTexts();
        Sim("trace-clear");
        if (step.fault.kind == FaultKind::Writer)
            Sim(step.fault.request);
        const long start = writer.Frames();
        const std::optional<XWindow> smart = Act(step);
        FreezeWhenDue(writer, step.fault, start);
        bool ended = false;
        const std::vector<std::string> texts = AwaitEnd(smart, ended);
        Sim("clear writer=1");
        Sim("plug writer=1");
        if (smart) {
            Click(*smart, kQuit.x, kQuit.y);
            WaitForWindowGone(kSmartTitle);
        }
        const bool success = std::any_of(texts.begin(), texts.end(),
                                         [](const std::string& t) { return t.rfind("Complete", 0) == 0; });
        std::string told;
        for (const std::string& t : texts)
            if (!TellingLines(t, "").empty())
                told += (told.empty() ? "" : " | ") + t;
        if (!ended) {
            record.verdict = Verdict::Hang;
        } else if (!success) {
            record.verdict = told.empty() ? Verdict::FailureWithoutText : Verdict::FailureWithText;
            record.detail = told;
        } else if (auto broken = promises.After(step, record.index, folder)) {
            record.verdict = Verdict::FalseSuccess;
            record.promise = broken->promise;
            record.detail = broken->detail;
        } else {
            record.verdict = Verdict::OkAndRight;
        }
        report.steps.push_back(record);
        ExpectQuillonAlive();
        if (HasFatalFailure())
            break;
    }
    for (const StepRecord& s : report.steps)
        EXPECT_FALSE(IsFault(s.verdict)) << "step " << s.index << " " << VerdictName(s.verdict) << "\n"
                                         << Describe(report);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowCampaign, ::testing::Values(11u, 12u, 13u),
                         [](const auto& p) { return "seed_" + std::to_string(p.param); });

} // namespace
