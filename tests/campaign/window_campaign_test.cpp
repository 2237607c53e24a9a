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
#include "tests/campaign/Model.h"
#include "tests/campaign/Promises.h"
#include "tests/campaign/Seed.h"
#include "tests/campaign/Texts.h"
#include "tests/support/xsession.h"

#include "common/CmdModeCodes.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace campaign;
using std::chrono::milliseconds;
using std::chrono::seconds;
using xsession::XWindow;

constexpr const char* kSmartTitle = "Smart Programming Setting";
constexpr const char* kPackageTitle = "Select IC Connection Method";

// Where the buttons sit in the 980x831 main window and the smart-programming dialog
// (their layout files).
struct Point {
    int x, y;
};
constexpr Point kBlankCheck{89, 69}, kProgram{226, 69}, kVerify{364, 69}, kSmart{226, 177};
constexpr Point kSetWriter{505, 327}, kAuto{605, 327}, kQuit{605, 383}, kResetAll{505, 383};
constexpr Point kMoveRight{237, 139};
// The rows of the dialog's "Available" list for QZ20M8 (Erase, Blank Check, Program,
// Verify, User Specified Data, Lock) that make the IC's sequence: Erase, Program
// (which brings its Verify along) and Lock. Lock comes after Program: alone it asks
// whether to lock a chip that nothing programs.
constexpr Point kSequence[] = {{60, 96}, {60, 124}, {60, 166}};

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
            // The package question of a download is no answer to it: its default is taken.
            const bool package = w.title.find(kPackageTitle) != std::string::npos;
            if (!package) {
                told.push_back("(box) " + w.title);
                SaveShot(Grab(w), "campaign-window-box-" + std::to_string(GetParam()) + "-" +
                                      std::to_string(told.size()));
            }
            Focus(w);
            Key(package ? "Return" : "Escape");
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

    // Whether a process button is enabled, as the user sees it: its label drawn in
    // the text's dark colour, not greyed. Read before the click that would start it.
    bool ButtonEnabled(Point p) {
        const QImage shot = Grab(MainWindow());
        int dark = 0;
        for (int y = p.y - 9; y <= p.y + 9; ++y)
            for (int x = p.x - 45; x <= p.x + 45; ++x)
                if (shot.valid(x, y) && qGray(shot.pixel(x, y)) < 80)
                    ++dark;
        return dark >= 8;
    }

    // The button that starts an operation in the main window; none for a menu key
    // (Download) or the smart-programming dialog (Auto).
    static std::optional<Point> ButtonOf(Op op) {
        switch (op) {
        case Op::BlankCheck:
            return kBlankCheck;
        case Op::Program:
            return kProgram;
        case Op::Verify:
            return kVerify;
        default:
            return std::nullopt;
        }
    }

    // A click on a button, a pixel or two beside the last click's place: the pointer
    // must move for the click to be made (xdotool waits for the move it asks for).
    void Press(const XWindow& window, Point p) {
        m_nudge = m_nudge == 0 ? 2 : 0;
        Click(window, p.x + m_nudge, p.y);
    }

    // Quit, once the dialog has enabled it again: a run frees the writer before it
    // gives the dialog back.
    void QuitSmartDialog(const XWindow& smart) {
        const auto shown = [&] {
            const auto windows = Windows();
            return std::any_of(windows.begin(), windows.end(), [](const XWindow& w) {
                return w.title.find(kSmartTitle) != std::string::npos;
            });
        };
        const auto deadline = std::chrono::steady_clock::now() + seconds(30);
        while (shown() && std::chrono::steady_clock::now() < deadline) {
            Press(smart, kQuit);
            std::this_thread::sleep_for(milliseconds(500));
            // Quit asks whether to keep the chosen operations: No.
            for (const XWindow& w : Windows())
                if (w.type == "DIALOG" && w.title.find(kSmartTitle) == std::string::npos &&
                    w.id != MainWindow().id) {
                    Focus(w);
                    Key("Tab space");
                }
        }
        if (shown())
            SaveShot(GrabScreen(), "campaign-window-smart-stays");
        EXPECT_FALSE(shown()) << "the smart-programming dialog would not quit";
    }

    // Starts the step's operation as a user does; the smart-programming dialog for
    // Auto. `arm` runs just before the click that starts it: the fault is for the
    // operation, not for what leads to it (Auto's Set Writer), and so are the texts.
    std::optional<XWindow> Act(const Step& step, const std::function<void()>& arm) {
        const auto click = [&](const XWindow& w, Point p) {
            arm();
            Press(w, p);
        };
        switch (step.op) {
        case Op::Download:
            Focus(MainWindow());
            arm();
            Key("ctrl+d");
            return std::nullopt;
        case Op::BlankCheck:
            click(MainWindow(), kBlankCheck);
            return std::nullopt;
        case Op::Program:
            click(MainWindow(), kProgram);
            return std::nullopt;
        case Op::Verify:
            click(MainWindow(), kVerify);
            return std::nullopt;
        default:
            break;
        }
        // Auto: the dialog sends the IC's sequence (Set Writer), then runs it; Auto is
        // offered once the writer has taken the sequence.
        Press(MainWindow(), kSmart);
        const XWindow smart = WaitForWindow(kSmartTitle);
        WaitUntilPainted(smart, "campaign-window-smart");
        // The IC's sequence, chosen as a user does: every step cleared, then Erase,
        // Program, Verify and Lock moved to the selected list.
        Press(smart, kResetAll);
        for (const Point& row : kSequence) {
            Press(smart, row);
            Press(smart, kMoveRight);
        }
        SaveShot(Grab(smart), "campaign-window-smart-sequence");
        Press(smart, kSetWriter);
        WaitForTrace("> [8] 01 05", seconds(20));
        WaitForTrace("< [8] 00 ", seconds(5)); // its last acknowledgement
        std::this_thread::sleep_for(milliseconds(500));
        click(smart, kAuto);
        for (int i = 0; i < 10 && !WaitForTrace("> [8] 0E", seconds(1)); ++i)
            Press(smart, kAuto);
        return smart;
    }

    struct Said {
        std::vector<std::string> texts;
        bool started = false; // the window took the click (a grey button does not)
        bool ended = false;   // a text ended it
    };

    // What the window said of one operation: every line until the operation is over
    // (the writer's texts end it with its success or its failure). An operation the
    // window does not start (its button grey) says nothing at all.
    Said AwaitEnd(const std::optional<XWindow>& smart) {
        Said said;
        std::vector<std::string> told;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < start + kOperationLimit && !HasFatalFailure()) {
            AnswerBoxes(told, smart);
            const std::vector<std::string> texts = Texts();
            said.started = said.started || !texts.empty() || !told.empty();
            said.ended = !told.empty() || std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
                return t.rfind("Complete", 0) == 0 || !TellingLines(t, "").empty();
            });
            // A notice ("Writer will use 5.0V ...") may come before the end: the main
            // window is done once it polls the writer again; the smart-programming
            // dialog's run ends with its last text.
            if (said.ended && !smart)
                said.ended = WaitUntilWindowPollsWriter(seconds(5));
            if (said.ended || (!said.started && std::chrono::steady_clock::now() > start + seconds(5)))
                break;
            std::this_thread::sleep_for(milliseconds(100));
        }
        // What the window says right after the end (a second line of an error).
        std::this_thread::sleep_for(milliseconds(1000));
        AnswerBoxes(told, smart);
        said.texts = TakeTexts();
        said.texts.insert(said.texts.end(), told.begin(), told.end());
        return said;
    }

    int m_nudge = 0;
    std::thread m_console;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// The window's operations, the first a download; faults of the writer or a frozen
// simulator (the window itself is not killed here).
std::vector<Step> WindowPlan(const Job& job, std::mt19937_64& random, int steps) {
    static constexpr Op kOps[] = {Op::Download, Op::BlankCheck, Op::Program, Op::Program,
                                  Op::Verify,   Op::Verify,     Op::Auto,    Op::NewChip};
    std::vector<Step> plan;
    for (int i = 0; i < steps; ++i) {
        Step step{
            .op = i == 0 ? Op::Download
                         : kOps[std::uniform_int_distribution<std::size_t>(0, std::size(kOps) - 1)(random)]};
        do
            step.fault = RandomFault(job, step.op, random);
        while (step.fault.kind == FaultKind::KillDolvar || step.fault.kind == FaultKind::KillSim);
        if (step.op == Op::NewChip)
            step.fault = {};
        // The first download mostly goes through, so that the chip operations run.
        if (i == 0 && std::uniform_int_distribution<int>(0, 1)(random) == 0)
            step.fault = {};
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

    StartConsole();
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    campaign::Sim writer((CaseFolder() / "writer.sock").string(), {});
    writer.Attach();
    OpenProgrammingFile(file->path);
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    // The button reader held against the window: Program waits for a download.
    EXPECT_FALSE(ButtonEnabled(kProgram)) << "Program reads enabled before any download";
    // The golden data: the window's own clean download (its settings shape the
    // description), held against the file's bytes. What the window said of the open
    // and the connection is no word of the download's: under a window manager it can
    // still come once the key is pressed.
    WaitUntilWindowPollsWriter();
    TakeTexts();
    Act(Step{.op = Op::Download}, [] {});
    const Said clean = AwaitEnd(std::nullopt);
    ASSERT_TRUE(clean.ended) << ::testing::PrintToString(clean.texts);
    EXPECT_TRUE(ButtonEnabled(kProgram)) << "Program reads grey after a download";
    auto golden = GoldenOf(writer, *file);
    ASSERT_TRUE(std::holds_alternative<Expectation>(golden)) << std::get<GoldenFailure>(golden).why;
    Model model(Road::Window, job, std::get<Expectation>(golden).layout,
                std::get<Expectation>(golden).stores);
    model.Note(Step{.op = Op::Download}, 1, Verdict::OkAndRight);
    Promises promises(writer, job, std::get<Expectation>(std::move(golden)));

    SeedReport report{.seed = GetParam(), .road = Road::Window, .job = job.ic};
    const std::vector<Step> plan = WindowPlan(job, random, 5);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const Step& step = plan[i];
        StepRecord record{.index = static_cast<int>(i),
                          .op = step.op,
                          .command = OpName(step.op),
                          .fault = step.fault.Describe(),
                          .family = step.fault.family.empty() ? "none" : step.fault.family};
        if (step.op == Op::NewChip) {
            InsertBlankChip(writer, job);
            report.steps.push_back(record);
            continue;
        }
        record.mustSucceed = model.MustSucceed(step, writer, true);
        promises.Before(step);
        Sim("trace-clear");
        const std::optional<Point> button = ButtonOf(step.op);
        const bool enabled = !button || ButtonEnabled(*button);
        long start = 0;
        const std::optional<XWindow> smart = Act(step, [&] {
            TakeTexts();
            if (step.fault.kind == FaultKind::Writer)
                Sim(step.fault.request);
            start = writer.Frames();
        });
        FreezeWhenDue(writer, step.fault, start);
        const Said said = AwaitEnd(smart);
        const std::vector<std::string>& texts = said.texts;
        Sim("clear writer=1");
        Sim("plug writer=1");
        if (smart)
            QuitSmartDialog(*smart);
        const bool success = std::any_of(texts.begin(), texts.end(),
                                         [](const std::string& t) { return t.rfind("Complete", 0) == 0; });
        std::string told;
        for (const std::string& t : texts)
            if (!TellingLines(t, "").empty())
                told += (told.empty() ? "" : " | ") + t;
        if (!said.started && !enabled) {
            record.verdict = Verdict::Skipped; // a grey button: the window offered no such operation
            record.detail = "not started by the window: its button is grey";
        } else if (!said.started) {
            record.verdict = Verdict::FailureWithoutText;
            record.detail = "the window said nothing and ran nothing, its button enabled";
        } else if (!said.ended) {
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
        Demand(record);
        model.Note(step, 1, record.verdict);
        report.steps.push_back(record);
        ExpectQuillonAlive();
        if (HasFatalFailure())
            break;
    }
    std::cout << Describe(report);
    for (const StepRecord& s : report.steps)
        EXPECT_FALSE(IsFault(s.verdict)) << "step " << s.index << " " << VerdictName(s.verdict) << "\n"
                                         << Describe(report);
}

// Seeds 45 and 109 run every operation of the window, Auto among them, under faults
// and end clean on a sound program. Seed 640 verifies a blank chip while the writer
// names another command in its status: it fails at step 1 until that status is
// reported instead of being taken for success.
INSTANTIATE_TEST_SUITE_P(Campaign, WindowCampaign, ::testing::Values(640u, 45u, 109u),
                         [](const auto& p) { return "seed_" + std::to_string(p.param); });

} // namespace
