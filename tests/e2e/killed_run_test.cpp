// Runs of dolvar killed at any moment never strand the writer: SIGTERM (what a
// time limit sends) or Ctrl+C lets the run end what the writer is doing before it
// goes, and after SIGKILL, which nobody can catch, the next run's connection finds
// the writer inside the data phase or the operation the killed run left and ends
// it with the command set's own means. Either way the next download, program and
// verify succeed without an unplug. The simulator runs paced, as a full-speed bus
// moves reports, so a transfer lasts long enough to be met in its data phase.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

namespace {

using namespace e2e;

class KilledRun : public WriterChain {
public:
    std::string Sample() const { return (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string(); }
    std::string UploadTarget() const { return (platform::TempFolder() / "a.MTP").string(); }

protected:
    std::vector<std::string> SimArguments() const override { return {"--pace"}; }

    // How often the writer was restarted by the reset request.
    int Resets() {
        const std::string state = Control("state");
        const std::size_t at = state.find("resets=");
        return at == std::string::npos ? -1 : std::stoi(state.substr(at + 7));
    }

    // What the writer is left doing: the "exchange=... running=..." line of its state.
    std::string WriterActivity() {
        const std::string state = Control("state");
        const std::size_t at = state.find("exchange=");
        return at == std::string::npos ? state : state.substr(at, state.find('\n', at) - at);
    }

    // Polls the simulator until the writer shows `activity` (a part of its activity
    // line) while `run` still runs; false when the run ended first.
    bool WaitForActivity(DolvarProcess& run, const std::string& activity) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (WriterActivity().find(activity) != std::string::npos)
                return true;
            if (!run.Running())
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // The frames the writer has seen since it started.
    long Frames() {
        const std::string state = Control("state");
        const std::size_t at = state.find(" frames=");
        return at == std::string::npos ? -1 : std::stol(state.substr(at + 8));
    }

    // Holds the simulator once `run` has brought the writer `frames` frames past
    // `start`: the run then waits on a writer that does not answer and cannot end on
    // its own. False when the run ended first.
    bool HoldTheWriterAt(DolvarProcess& run, long start, long frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && run.Running()) {
            if (Frames() - start >= frames) {
                m_sim.Signal(SIGSTOP);
                return run.Running();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // The production script's check that the writer serves again: download, program, verify.
    void ExpectWriterServes(const std::string& after) {
        for (const std::vector<std::string>& step :
             std::vector<std::vector<std::string>>{{"-D", "/F" + Sample(), "/K8DIP"}, {"-P"}, {"-V"}}) {
            const DolvarRun run = RunDolvar(step);
            ASSERT_EQ(run.status, 0) << after << ", then " << step.front() << ":\n" << run.out << run.err;
        }
        EXPECT_NE(WriterActivity().find("exchange=idle running=0x00"), std::string::npos) << WriterActivity();
    }

    void SetUp() override {
        WriterChain::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(RunDolvar({"-D", "/F" + Sample(), "/K8DIP"}).status, 0);
    }
};

struct KillCase {
    const char* name;
    std::vector<std::string> (*args)(const KilledRun&);
    const char* activity; // what the writer shows when the kill comes
    // Texts a stopped run must not print: its later steps' (which a stop must not
    // start) and failures (a stop is no failure of the writer).
    std::vector<const char*> notAfterStop;
};

void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.name;
}

// Where each command is met: an upload or a download inside its data phase, a
// program run while the writer programs (made slow enough to be met).
std::vector<KillCase> KillCases() {
    return {
        {"upload_data_phase",
         [](const KilledRun& t) {
             return std::vector<std::string>{"-U", "/F" + t.UploadTarget()};
         },
         "exchange=data",
         {" saved", "Upload failed"}},
        {"download_data_phase",
         [](const KilledRun& t) {
             return std::vector<std::string>{"-D", "/F" + t.Sample(), "/K8DIP"};
         },
         "exchange=data",
         {"Complete and configure"}},
        {"program_running",
         [](const KilledRun&) { return std::vector<std::string>{"-P"}; },
         "running=0x05",
         {"Complete and ok"}},
    };
}

class KilledAt : public KilledRun, public ::testing::WithParamInterface<std::tuple<KillCase, int>> {};

TEST_P(KilledAt, TheNextRunsServeWithoutAnUnplug) {
    const auto& [c, signal] = GetParam();
    Control("set writer=1 step=0x10"); // a program run long enough to be met
    const int resets = Resets();
    DolvarProcess run(c.args(*this));
    ASSERT_TRUE(WaitForActivity(run, c.activity)) << "the run ended before the writer showed " << c.activity;
    run.Signal(signal);
    const DolvarRun ended = run.Finish();
    Control("set writer=1 step=0x100");
    if (signal == SIGKILL) {
        // Nobody could catch it: the writer is stranded where the run left it (unless
        // the last block went out between the look and the kill; the recovery below
        // must hold either way).
        if (WriterActivity().find(c.activity) == std::string::npos)
            std::cerr << "note: the run ended its exchange before the kill: " << WriterActivity() << "\n";
    } else {
        // The run ended what the writer was doing, started nothing more, and then
        // ended as the signal ends a program.
        EXPECT_EQ(ended.signal, signal) << ended.status << "\n" << ended.out << ended.err;
        EXPECT_NE(WriterActivity().find("exchange=idle running=0x00"), std::string::npos) << WriterActivity();
        EXPECT_NE(ended.err.find("stopped by signal"), std::string::npos) << ended.err;
        for (const char* text : c.notAfterStop) {
            EXPECT_EQ(ended.out.find(text), std::string::npos) << text << " in:\n" << ended.out;
        }
    }
    ExpectWriterServes(std::string(c.name) + " killed by signal " + std::to_string(signal));
    // A writer that takes commands is brought back by them: the reset request, which
    // restarts it, is for one that takes none.
    EXPECT_EQ(Resets(), resets);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledAt,
                         ::testing::Combine(::testing::ValuesIn(KillCases()),
                                            ::testing::Values(SIGTERM, SIGINT, SIGKILL)),
                         [](const auto& p) {
                             const int s = std::get<1>(p.param);
                             return std::string(std::get<0>(p.param).name) + (s == SIGTERM  ? "_term"
                                                                              : s == SIGINT ? "_int"
                                                                                            : "_kill");
                         });

// The production line's loop in small: kills at pseudo-random moments of uploads,
// programs and downloads (a fixed seed, so a failure repeats), each moment a frame
// of the command's run drawn from the first two thirds of the frames a whole run of
// it takes. The twenty kills run in shards of five, each against its own writer, so
// that no case runs long.
class KilledRunShard : public KilledRun, public ::testing::WithParamInterface<int> {};

TEST_P(KilledRunShard, KillsAtRandomMomentsNeverStrandTheWriter) {
    constexpr int kKills = 20, kKillsEach = 5;
    const std::vector<std::vector<std::string>> commands{
        {"-U", "/F" + UploadTarget()}, {"-P"}, {"-D", "/F" + Sample(), "/K8DIP"}};
    // The frames of each command's whole run.
    std::vector<long> whole;
    for (const auto& command : commands) {
        const long start = Frames();
        ASSERT_EQ(RunDolvar(command).status, 0) << command.front();
        whole.push_back(Frames() - start);
        ASSERT_GT(whole.back(), 3) << command.front();
    }
    std::mt19937 random(48);
    for (int i = 0; i < std::min(kKills, (GetParam() + 1) * kKillsEach); ++i) {
        const auto c = static_cast<std::size_t>(i) % commands.size();
        const long frame = std::uniform_int_distribution<long>(1, whole[c] * 2 / 3)(random);
        if (i < GetParam() * kKillsEach)
            continue; // another shard's kill
        const int signal = i % 2 == 0 ? SIGTERM : SIGKILL;
        const std::string what = commands[c].front() + " killed by signal " + std::to_string(signal) +
                                 " at frame " + std::to_string(frame) + " of " + std::to_string(whole[c]);
        const long start = Frames();
        DolvarProcess run(commands[c]);
        const bool held = HoldTheWriterAt(run, start, frame);
        run.Signal(signal);
        m_sim.Signal(SIGCONT);
        const DolvarRun ended = run.Finish();
        ASSERT_TRUE(held) << what << ": the run ended before the kill\n" << ended.out << ended.err;
        EXPECT_EQ(ended.signal, signal) << what << ": the kill met no running run\n"
                                        << ended.out << ended.err;
        ASSERT_NO_FATAL_FAILURE(ExpectWriterServes(what));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledRunShard, ::testing::Range(0, 4));

} // namespace
