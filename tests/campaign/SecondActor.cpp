#include "tests/campaign/SecondActor.h"

#include "tests/campaign/Console.h"
#include "tests/campaign/Files.h"
#include "tests/campaign/Golden.h"
#include "tests/campaign/Promises.h"
#include "tests/campaign/Refusal.h"
#include "tests/campaign/SeedParts.h"
#include "tests/campaign/Session.h"
#include "tests/campaign/Sim.h"
#include "tests/campaign/Texts.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <span>

namespace campaign {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAnotherDownload =
    "The writer holds another download than this one ! Please download the file again.";

// Who runs a step: the session, a one-shot dolvar beside it (with the session's HOME or
// the second user's), or one of the two users' one-shot runs.
enum class Actor { Session, Other, OtherHome, User1, User2 };

const char* ActorName(Actor actor) {
    static constexpr const char* kNames[] = {"(console)", "(another process)", "(another process, HOME 2)",
                                             "(user 1)", "(user 2)"};
    return kNames[static_cast<int>(actor)];
}

bool SecondHome(Actor actor) {
    return actor == Actor::OtherHome || actor == Actor::User2;
}

struct ActorStep {
    Step step;
    Actor actor = Actor::Session;
    int file = 0; // a download: 0 the seed's file A, 1 its file B
};

int Uniform(std::mt19937_64& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

struct OpWeight {
    int weight;
    Op op;
};

Op PickOp(std::mt19937_64& random, std::span<const OpWeight> table) {
    int total = 0;
    for (const OpWeight& row : table)
        total += row.weight;
    int at = Uniform(random, 0, total - 1);
    for (const OpWeight& row : table) {
        if (at < row.weight)
            return row.op;
        at -= row.weight;
    }
    return table.back().op;
}

// The chip operations both roads run: the whole chip, as the one rule that the writer's
// download decides them is what these roads try.
Step ChipStep(Op op) {
    static constexpr std::pair<Op, const char*> kLetters[] = {
        {Op::Program, "-P"}, {Op::Verify, "-V"}, {Op::BlankCheck, "-B"}};
    Step step{.op = op};
    for (const auto& [o, letter] : kLetters)
        if (o == op)
            step.args = {letter};
    return step;
}

// A download's fault on these roads: mostly none or one that breaks it off, else any.
Fault DownloadFault(const Job& job, std::mt19937_64& random, int nonePercent, int breakPercent) {
    const int at = Uniform(random, 0, 99);
    if (at < nonePercent)
        return {};
    if (at < nonePercent + breakPercent)
        return BreakingFault(job, random);
    return RandomFault(job, Op::Download, random);
}

Fault ChipFault(const Job& job, Op op, std::mt19937_64& random) {
    return Uniform(random, 0, 99) < 55 ? Fault{} : RandomFault(job, op, random);
}

// The writer as the road knows it, for what a step must do: which file a download last
// began, whether it ended sealed, and what the session did since it started.
struct Model {
    int lastFile = 0; // the file of the last download begun (A before any)
    Actor lastBy = Actor::Session;
    bool sealed = false;        // that download reported success, and nothing broke the writer since
    bool chipHolds = false;     // a program of that sealed download succeeded, the chip not changed since
    bool sessionOwn = false;    // the session's process began a download of its own
    bool sessionSealed = false; // ... which succeeded, and no other download began since
};

class ActorsRun {
public:
    ActorsRun(std::uint64_t seed, Road road, const SeedOptions& options, const fs::path& folder)
        : m_options(options), m_folder(folder), m_random(seed), m_road(road), m_job(PickJob()),
          m_main((folder / "w.sock").string(), m_job.writerKeys),
          m_reference((folder / "ref.sock").string(), m_job.writerKeys), m_session(folder) {
        m_report.seed = seed;
        m_report.road = road;
        m_report.job = m_job.ic;
    }

    std::vector<Step> Draw() {
        fs::create_directories(m_folder);
        auto files = MakeFilesAAndB(m_job, m_folder, m_random);
        if (!files) {
            m_report.SetupFailed("cannot make the programming files from the shipped sample");
            return {};
        }
        m_files = std::move(*files);
        m_more = Offshoot(m_random);
        m_moments = Offshoot(m_more);
        m_plan = m_road == Road::SecondProcess ? SessionPlan() : UsersPlan();
        std::vector<Step> steps;
        for (const ActorStep& s : m_plan)
            steps.push_back(s.step);
        return steps;
    }

    // A step's record as its plan says it: its actor before its command.
    StepRecord Record(const Step& step, int index) const {
        StepRecord record = RecordOf(step, index);
        if (step.op != Op::NewChip)
            record.command =
                std::string(ActorName(m_plan[static_cast<std::size_t>(index)].actor)) + " " + record.command;
        return record;
    }

    const SeedReport& Report() const { return m_report; }

    SeedReport Go() {
        RunPlan(
            m_report, m_options, [this] { return Draw(); }, [this] { return Prepare(); },
            [this](const Step& step, int index) { return RunStep(step, index); });
        m_session.Quit();
        UseUserFolders(m_folder);
        return m_report;
    }

private:
    const Job& PickJob() { return Jobs()[Uniform(m_random, 0, 9) < 7 ? 0 : 1]; }

    // A download of file A or B; after the first step, drawn from the seed's second
    // stream, now and then one that the front end refuses or one killed in its first
    // moments.
    Step DownloadStep(int file, const Fault& fault, int index) {
        const fs::path& path = m_files[static_cast<std::size_t>(file)].path;
        Step step{.op = Op::Download, .args = DownloadArgs(m_job, path)};
        step.fault = fault;
        const int draw = m_options.secondStream ? Uniform(m_more, 0, 99) : 100;
        if (index > 0 && draw < 20) {
            step.refusal = DrawRefusal(m_job, m_more);
            step.args = RefusedDownloadArgs(m_job, path, step.refusal);
            step.fault = {};
        } else if (index > 0 && draw < 35) {
            step.fault = EarlyKill(m_more);
        }
        return step;
    }

    // The session's own commands, and another process's downloads between them
    // (drawn as Swap: another front end's data put in the session's writer).
    std::vector<ActorStep> SessionPlan() {
        static constexpr OpWeight kOps[] = {{16, Op::Download},  {24, Op::Program}, {14, Op::Verify},
                                            {6, Op::BlankCheck}, {6, Op::NewChip},  {24, Op::Swap}};
        std::vector<ActorStep> plan;
        for (int i = 0; i < m_options.steps; ++i) {
            const Op op = i == 0 ? Op::Download : PickOp(m_random, kOps);
            if (op == Op::Download) {
                plan.push_back({DownloadStep(0, DownloadFault(m_job, m_random, i == 0 ? 80 : 45, 25), i),
                                Actor::Session, 0});
            } else if (op == Op::Swap) { // mostly the other file
                const int file = Uniform(m_random, 0, 99) < 80 ? 1 : 0;
                const Actor actor = Uniform(m_random, 0, 1) ? Actor::Other : Actor::OtherHome;
                plan.push_back({DownloadStep(file, DownloadFault(m_job, m_random, 50, 35), i), actor, file});
            } else {
                plan.push_back({UserStep(op), Actor::Session, 0});
            }
        }
        return plan;
    }

    // A chip operation with its fault, or the operator's new chip.
    Step UserStep(Op op) {
        if (op == Op::NewChip)
            return Step{.op = Op::NewChip};
        Step step = ChipStep(op);
        step.fault = ChipFault(m_job, op, m_random);
        return step;
    }

    // Two users' one-shot runs on one writer, each downloading its own file.
    std::vector<ActorStep> UsersPlan() {
        static constexpr OpWeight kOps[] = {
            {32, Op::Download}, {30, Op::Program}, {18, Op::Verify}, {8, Op::BlankCheck}, {6, Op::NewChip}};
        std::vector<ActorStep> plan;
        Actor user = Actor::User1;
        for (int i = 0; i < m_options.steps; ++i) {
            if (i > 0 && Uniform(m_random, 0, 99) < 55)
                user = user == Actor::User1 ? Actor::User2 : Actor::User1;
            const int file = user == Actor::User1 ? 0 : 1;
            const Op op = i == 0 ? Op::Download : PickOp(m_random, kOps);
            if (op == Op::Download) {
                plan.push_back({DownloadStep(file, DownloadFault(m_job, m_random, 30, 45), i), user, file});
            } else {
                plan.push_back({UserStep(op), user, 0});
            }
            // Drawn for every step, so that one step's draw never moves another's.
            const bool stop = Uniform(m_moments, 0, 99) < 35;
            const Fault moment = MomentStop(m_moments);
            Step& step = plan.back().step;
            if (m_options.momentStops && stop && step.op != Op::NewChip && step.refusal == Refusal::None)
                step.fault = moment;
        }
        return plan;
    }

    bool Prepare() {
        if (auto failed = StartSimulators(m_folder, m_main, m_reference))
            return m_report.SetupFailed(*failed);
        for (const ProgrammingFile& file : m_files) {
            auto golden = MakeGolden(m_reference, m_job, file);
            if (auto* failure = std::get_if<GoldenFailure>(&golden))
                return m_report.SetupFailed(failure->why);
            m_promises.emplace_back(m_main, m_job, std::get<Expectation>(golden));
        }
        for (const char* name : {"home", "config", "data", "run"})
            fs::create_directories(m_folder / "user2" / name);
        fs::permissions(m_folder / "user2" / "run", fs::perms::owner_all, fs::perm_options::replace);
        return true;
    }

    // HOME and the XDG folders of the first user or the second; the marks stay the
    // machine's one folder.
    void BeUser(bool second) {
        if (!second)
            return UseUserFolders(m_folder);
        const fs::path user = m_folder / "user2";
        ::setenv("HOME", (user / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (user / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (user / "run").c_str(), 1);
    }

    StepRecord RunStep(const Step& step, int index) {
        const ActorStep& planned = m_plan[static_cast<std::size_t>(index)];
        StepRecord record = Record(step, index);
        if (step.op == Op::NewChip) {
            InsertBlankChip(m_main, m_job);
            m_model.chipHolds = false;
            return record;
        }
        const bool session = planned.actor == Actor::Session;
        const bool download = step.op == Op::Download;
        const bool quiet = step.fault.kind == FaultKind::None;
        // What this step may do, by what came before it.
        const bool holdsOwn = session ? m_model.sessionSealed : m_model.sealed;
        const int expected = session && m_model.sessionOwn ? 0 : m_model.lastFile;
        const bool anotherSealed =
            session && m_model.sessionOwn && m_model.lastBy != Actor::Session && m_model.sealed;
        record.mustSucceed =
            quiet &&
            (download ? step.refusal == Refusal::None
                      : holdsOwn && (step.op == Op::Program || (step.op == Op::Verify && m_model.chipHolds)));
        // The chip is read first where the step must leave it as it is.
        const bool refuse = m_seal.MustRefuse(step, 1);
        const std::optional<ChipImage> before =
            refuse || (anotherSealed && !download) ? std::optional(ReadChip(m_main)) : std::nullopt;
        if (download)
            m_seal.Before(m_main);
        for (Promises& p : m_promises)
            p.Before(step);
        const auto arm = [&] {
            if (step.fault.kind == FaultKind::Writer)
                m_main.Ask(step.fault.request);
        };

        std::vector<std::string> said;
        bool sessionEnded = false;
        if (session) {
            record.command = std::string(ActorName(Actor::Session)) + " " + ConsoleLine(step.args);
            const SessionAnswer answer = m_session.Type(m_main, ConsoleLine(step.args), step.fault, arm);
            record.status = answer.prompt ? 0 : answer.signal != 0 ? -1 : answer.hang ? -2 : answer.status;
            record.cpuSeconds = answer.cpuSeconds;
            record.runSeconds = answer.wallSeconds;
            said = TellingLines(answer.out, answer.err);
            record.verdict = JudgeAnswer(answer, step.fault, said);
            sessionEnded = !answer.prompt;
            if (record.verdict == Verdict::FailureWithoutText || record.verdict == Verdict::Crash)
                record.detail = answer.banner + answer.out + answer.err;
        } else {
            BeUser(SecondHome(planned.actor));
            arm();
            const ConsoleRun run = RunDolvar(m_main, step.args, AtItsMoment(step));
            BeUser(false);
            LearnLength(step, run);
            record.signalledBeforeMain = run.signalledBeforeMain;
            record.status = run.result.status;
            record.cpuSeconds = run.cpuSeconds;
            record.runSeconds = run.wallSeconds;
            said = TellingLines(run.result.out, run.result.err);
            record.verdict = Judge(run, step.fault, said);
            if (record.verdict == Verdict::FailureWithoutText)
                record.detail = run.result.out + run.result.err;
        }
        const bool restarted = SetBackOneWriter(m_main, m_report);
        if (record.detail.empty())
            record.detail = FirstLines(said);
        if (restarted)
            record.mustSucceed = false;
        if (download)
            m_seal.After(&m_main, record.verdict == Verdict::OkAndRight, record.signalledBeforeMain);

        if (refuse) {
            HoldRefusal(record, restarted ? std::nullopt : before, m_main);
        } else if (record.verdict == Verdict::OkAndRight && step.refusal != Refusal::None) {
            record.verdict = Verdict::FalseSuccess;
            record.promise = "the front end refuses a download it cannot make";
            record.detail = RefusalName(step.refusal);
        } else if (record.verdict == Verdict::OkAndRight) {
            Promises& promises = m_promises[static_cast<std::size_t>(download ? planned.file : expected)];
            if (auto broken = promises.After(step, index, m_folder)) {
                record.verdict = Verdict::FalseSuccess;
                record.promise = broken->promise;
                record.detail = broken->detail;
            }
        } else if (record.verdict == Verdict::FailureWithText && anotherSealed && !download && !restarted &&
                   std::any_of(said.begin(), said.end(), [](const std::string& line) {
                       return line.find(kAnotherDownload) != std::string::npos;
                   })) {
            // The refusal this road is for: the writer holds another process's download,
            // and the chip is left as it was.
            if (auto broken =
                    ChipUnchanged(*before, m_main, "a refused operation leaves the chip as it was")) {
                record.verdict = Verdict::FalseSuccess;
                record.promise = broken->promise;
                record.detail = broken->detail;
            } else {
                record.verdict = Verdict::OkAndRight;
            }
        }
        Demand(record);
        Learn(planned, step, record, restarted, sessionEnded);
        return record;
    }

    // The run's length, as this seed's runs of the command have shown it, on this
    // machine at its load: a stop at a share of it falls inside the run.
    std::chrono::milliseconds& LengthOf(Op op) { return m_lengths[op == Op::Download ? 0 : 1]; }
    Fault AtItsMoment(const Step& step) {
        Fault fault = step.fault;
        if (fault.momentPermille >= 0)
            fault.delayMs = static_cast<int>(LengthOf(step.op).count() * fault.momentPermille / 1000);
        return fault;
    }
    void LearnLength(const Step& step, const ConsoleRun& run) {
        if (run.result.signal != 0 || run.simKilled)
            return;
        const auto took = std::chrono::milliseconds(static_cast<long>(run.wallSeconds * 1000));
        LengthOf(step.op) = std::max(LengthOf(step.op), took);
    }

    void Learn(const ActorStep& planned, const Step& step, const StepRecord& record, bool restarted,
               bool sessionEnded) {
        const bool session = planned.actor == Actor::Session;
        const Verdict verdict = record.verdict;
        const bool ok = verdict == Verdict::OkAndRight;
        // Stopped before its main ran, a download may have begun or not: its start, if
        // it stands, refuses what comes next, and without it the writer holds what it
        // held. Nothing is then demanded until a download ends sealed.
        if (step.op == Op::Download && record.signalledBeforeMain && !ok) {
            m_model.sealed = m_model.sessionSealed = false;
            return;
        }
        if (step.op == Op::Download) {
            m_model.lastFile = planned.file;
            m_model.lastBy = planned.actor;
            m_model.sealed = ok;
            m_model.chipHolds = false;
            if (session)
                m_model.sessionOwn = true;
            m_model.sessionSealed = session && ok;
        } else if (step.op == Op::Program) {
            m_model.chipHolds = ok && m_model.sealed;
        }
        if (restarted)
            m_model.sealed = m_model.sessionSealed = m_model.chipHolds = false;
        if (session && sessionEnded) // a new session expects nothing of the writer
            m_model.sessionOwn = m_model.sessionSealed = false;
    }

    SeedOptions m_options;
    fs::path m_folder;
    std::mt19937_64 m_random;
    Road m_road;
    const Job& m_job;
    Sim m_main;
    Sim m_reference;
    ConsoleSession m_session;
    std::vector<ProgrammingFile> m_files;
    std::vector<Promises> m_promises; // by file
    std::vector<ActorStep> m_plan;
    std::mt19937_64 m_more;    // the plan's later draws, beside the seed's own
    std::mt19937_64 m_moments; // the moments at which the second-user road stops dolvar
    // The longest run seen of a download, and of a chip operation, before the first one.
    std::chrono::milliseconds m_lengths[2] = {std::chrono::milliseconds(1500),
                                              std::chrono::milliseconds(500)};
    Model m_model;
    SealWatch m_seal;
    SeedReport m_report;
};

} // namespace

Fault BreakingFault(const Job& job, std::mt19937_64& random) {
    const long frame = std::uniform_int_distribution<long>(1, job.frames.transfer)(random);
    switch (Uniform(random, 0, 3)) {
    case 0:
    case 1:
        return {.kind = FaultKind::KillDolvar, .family = "kill-dolvar", .signal = SIGKILL, .frame = frame};
    case 2:
        return {.kind = FaultKind::KillDolvar, .family = "kill-dolvar", .signal = SIGTERM, .frame = frame};
    default:
        return {.kind = FaultKind::Writer,
                .family = "unplug",
                .request = "fault writer=1 kind=unplug call=any at=" + std::to_string(frame) + " replug=50"};
    }
}

SeedReport RunActorsSeed(std::uint64_t seed, Road road, const SeedOptions& options, const fs::path& folder) {
    return ActorsRun(seed, road, options, folder).Go();
}

SeedReport PlanActorsSeed(std::uint64_t seed, Road road, const SeedOptions& options, const fs::path& folder) {
    ActorsRun run(seed, road, options, folder);
    SeedReport report = run.Report();
    for (const Step& step : run.Draw())
        report.steps.push_back(run.Record(step, static_cast<int>(report.steps.size())));
    return report;
}

} // namespace campaign
