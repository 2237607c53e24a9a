/*
 * Runs one seed of the campaign on the one-shot, session and writers' roads, and hands the other
 * roads to their own runners. RunSeed and PlanSeed give each seed a fresh folder and pick its
 * road. SeedRun first draws the job, the programming file and the plan from one random stream. It
 * then starts the main, second and reference simulators, makes the golden data, and runs each step
 * through RunStep. RunStep judges each run by how it ended (Judge, JudgeAnswer), holds a success
 * against the promises and sets the writers back. Demand turns a failure on a step that had to
 * succeed into a fault.
 */
#include "tests/campaign/Seed.h"

#include "tests/campaign/CommandMode.h"
#include "tests/campaign/Console.h"
#include "tests/campaign/Files.h"
#include "tests/campaign/Golden.h"
#include "tests/campaign/Host.h"
#include "tests/campaign/Model.h"
#include "tests/campaign/Promises.h"
#include "tests/campaign/Refusal.h"
#include "tests/campaign/SecondActor.h"
#include "tests/campaign/SeedParts.h"
#include "tests/campaign/Session.h"
#include "tests/campaign/Sim.h"
#include "tests/campaign/Texts.h"
#include "tests/campaign/Writers.h"

#include "platform/paths.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace campaign {

namespace fs = std::filesystem;

// HOME, the XDG folders and the writers' marks of the seed: nothing of the user's or of
// another seed's (the USB command log, the registry, window sockets, the marks) is read
// or written.
void UseUserFolders(const fs::path& folder) {
    // Every seed gets the same five folders under its own folder, so two seeds never share a HOME,
    // a runtime folder or a folder of writers' marks.
    for (const char* name : {"home", "config", "data", "run", "marks"})
        fs::create_directories(folder / name);
    // The XDG base directory specification asks for a runtime folder that only its owner can reach
    // (mode 0700), whatever the umask gave.
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    ::setenv("QUILLON_WRITER_MARKS", (folder / "marks").c_str(), 1);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Joins at most the first two lines with " | ", so {"a", "b", "c"} gives "a | b" and an empty list
// gives "".
std::string FirstLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i)
        text += (i ? " | " : "") + lines[i];
    return text;
}

// The user folders are set before either simulator starts. If the writer simulator fails, the
// reference is never started and the banner is the writer's.
std::optional<std::string> StartSimulators(const fs::path& folder, Sim& writer, Sim& reference) {
    UseUserFolders(folder);
    std::string banner;
    if (!writer.Start(banner) || !reference.Start(banner))
        return "writer-sim did not start: " + banner;
    return std::nullopt;
}

SeedReport RunPlan(SeedReport& report, const SeedOptions& options,
                   const std::function<std::vector<Step>()>& draw, const std::function<bool()>& prepare,
                   const std::function<StepRecord(const Step&, int)>& runStep,
                   const std::function<bool()>& goOn) {
    // The time taken by the draw and by the preparation together becomes setupSeconds.
    const auto began = std::chrono::steady_clock::now();
    // The plan is drawn before any simulator starts, so the random stream and the plan do not
    // depend on how the setup went.
    const std::vector<Step> plan = draw();
    // Draw may already have set setupError through SetupFailed; if so, Prepare is never called.
    const bool prepared = report.setupError.empty() && prepare();
    report.setupSeconds = Since(began);
    if (!prepared)
        return report;
    // The loop stops early once setupError is set (for example when SetBack cannot restart the
    // simulator) or when goOn says no.
    for (std::size_t i = 0; i < plan.size() && report.setupError.empty() && goOn(); ++i) {
        const auto stepBegan = std::chrono::steady_clock::now();
        StepRecord record = runStep(plan[i], static_cast<int>(i));
        record.stepSeconds = Since(stepBegan);
        if (options.verbose)
            std::cerr << "seed " << report.seed << " step " << i << ": " << VerdictName(record.verdict)
                      << "  " << record.command << "  [" << record.fault << "]  " << record.promise << " "
                      << record.detail << "\n";
        report.steps.push_back(std::move(record));
    }
    return report;
}

// Returns true whenever the simulator was found not running, even if the restart then failed; that
// failure shows only in report.setupError.
bool SetBackOneWriter(Sim& writer, SeedReport& report) {
    bool restarted = false;
    if (!writer.Running()) {
        std::string banner;
        if (!writer.Start(banner))
            report.setupError = "writer-sim did not start again: " + banner;
        restarted = true;
    }
    // The writer is always thawed, cleared of any armed fault and plugged in, whether or not a
    // restart was needed.
    writer.Thaw();
    writer.Ask("clear writer=1");
    writer.Ask("plug writer=1");
    return restarted;
}

StepRecord RecordOf(const Step& step, int index) {
    return {.index = index,
            .op = step.op,
            .command = step.Command(),
            .fault = step.fault.Describe(),
            .family = step.fault.family.empty() ? "none" : step.fault.family};
}

// The verdict on a run by how it ended and what it said; a success is still to be
// held against its promise.
Verdict Judge(const ConsoleRun& run, const Fault& fault, const std::vector<std::string>& said) {
    const e2e::DolvarRun& r = run.result;
    // A status of -2 means the run had to be killed at the limit (see StepRecord::status).
    if (r.status == -2)
        return Verdict::Hang;
    // Any signal other than the one the fault itself sends counts as a crash, whatever dolvar
    // printed.
    if (r.signal != 0 && r.signal != fault.signal)
        return Verdict::Crash;
    // The campaign's own: SIGKILL cannot be answered, the others must be once dolvar's
    // main catches them; before that, the signal ends a program that has not yet run.
    if (r.signal != 0)
        return r.signal == SIGKILL || !said.empty() || run.signalledBeforeMain ? Verdict::Stopped
                                                                               : Verdict::FailureWithoutText;
    if (r.status != 0)
        return said.empty() ? Verdict::FailureWithoutText : Verdict::FailureWithText;
    // A zero exit while the simulator was killed cannot be checked, so it is Unverifiable rather
    // than OkAndRight.
    return run.simKilled ? Verdict::Unverifiable : Verdict::OkAndRight;
}

// A session's answer: the session's end or the prompt, then its lines.
Verdict JudgeAnswer(const SessionAnswer& answer, const Fault& fault, const std::vector<std::string>& said) {
    // Follows the same order as Judge, but a session carries no signalledBeforeMain, so only
    // SIGKILL or some text makes a signal end Stopped.
    if (answer.hang)
        return Verdict::Hang;
    if (answer.signal != 0 && answer.signal != fault.signal)
        return Verdict::Crash;
    if (answer.signal != 0)
        return answer.signal == SIGKILL || !said.empty() ? Verdict::Stopped : Verdict::FailureWithoutText;
    // No prompt and no signal means the session ended by itself. Only the connect failure in its
    // banner counts as a failure with text; any other such ending counts as a crash.
    if (!answer.prompt) // ended by itself: only a connection it could not make may end it
        return answer.banner.find("Fail to connect writer!") != std::string::npos ? Verdict::FailureWithText
                                                                                  : Verdict::Crash;
    // The prompt came back, so the command's own output decides: without its success text, the
    // step is a failure.
    if (!SaysSuccess(answer.out))
        return said.empty() ? Verdict::FailureWithoutText : Verdict::FailureWithText;
    return answer.simKilled ? Verdict::Unverifiable : Verdict::OkAndRight;
}

namespace {

// The writers of a seed's simulator: one, or two on the writers' road.
std::vector<std::string> MoreWriters(Road road, const Job& job) {
    // On the writers' road the simulator holds two writers, whose keys come from WriterKeys with 1
    // and 2. On other roads it holds one writer with the job's own keys and no more.
    return road == Road::Writers ? std::vector<std::string>{WriterKeys(job, 2)} : std::vector<std::string>{};
}
std::vector<std::string> FirstWriter(Road road, const Job& job) {
    return road == Road::Writers ? std::vector<std::string>{WriterKeys(job, 1)} : job.writerKeys;
}

// Runs one seed on the dolvar, session or writers' road. A SeedRun is built, then Go draws,
// prepares and runs the plan; PlanSeed calls only Draw.
class SeedRun {
public:
    // m_random is declared before m_job, so it is seeded before PickJob makes the seed's first
    // draw. m_main and m_second share the socket w.sock, m_second as writer 2; the reference
    // simulator has a socket of its own.
    SeedRun(std::uint64_t seed, Road road, const SeedOptions& options, const fs::path& folder)
        : m_options(options), m_folder(folder), m_random(seed), m_road(road), m_job(PickJob()),
          m_main((folder / "w.sock").string(), FirstWriter(road, m_job), 1, MoreWriters(road, m_job)),
          m_second((folder / "w.sock").string(), {}, 2),
          m_reference((folder / "ref.sock").string(), m_job.writerKeys), m_session(folder) {
        m_report.seed = seed;
        m_report.road = road;
        m_report.job = m_job.ic;
    }

    // The seed's draws: its programming file, then its steps.
    std::vector<Step> Draw() {
        // The folder is made here, since SeedFolder only removes it.
        fs::create_directories(m_folder);
        // The draws come in a fixed order (file, plan, then the listing and the writer names), and
        // reordering them would change every seed's plan.
        auto file = MakeProgrammingFile(m_job, m_folder, m_random);
        if (!file) {
            m_report.SetupFailed("cannot make the programming file from the shipped sample");
            return {};
        }
        m_file = std::move(*file);
        std::vector<Step> plan = MakePlan(m_job, m_file.path.string(), m_folder.string(), m_random,
                                          m_options.steps, m_options.secondStream);
        if (m_road == Road::Writers) {
            m_listing = DrawListing(m_random);
            plan = NameWriters(std::move(plan), m_random);
        }
        return plan;
    }

    const SeedReport& Report() const { return m_report; }

    SeedReport Go() {
        RunPlan(
            m_report, m_options, [this] { return Draw(); }, [this] { return Prepare(); },
            [this](const Step& step, int index) { return RunStep(step, index); });
        m_session.Quit();
        return m_report;
    }

private:
    const Job& PickJob() {
        // Most seeds on the record-file IC, whose runs are short; one in ten on the
        // system-in-package IC.
        const int draw = std::uniform_int_distribution<int>(0, 9)(m_random);
        // A draw from 0 to 6 picks job 0 (seven seeds in ten), 7 or 8 picks job 1, and 9 picks job
        // 2.
        return Jobs()[draw < 7 ? 0 : draw < 9 ? 1 : 2];
    }

    // Both simulators and the golden data.
    bool Prepare() {
        // A failed start is recorded and returns false through SetupFailed, so RunPlan runs no
        // steps.
        if (auto failed = StartSimulators(m_folder, m_main, m_reference))
            return m_report.SetupFailed(*failed);
        // The second writer lives on the main simulator, so it can only attach once that simulator
        // is up.
        m_second.Attach();
        if (m_road == Road::Writers) {
            // The copy finds the libraries and data where the built dolvar does; its
            // own folder holds the listing.
            ::setenv("LD_LIBRARY_PATH", platform::ProgramFolder().c_str(), 1);
            m_program = MakeProgramFolder(m_folder, m_listing);
            if (m_program.empty())
                return m_report.SetupFailed("cannot make the program folder with its WriterSetting.ini");
            // m_program now names the dolvar copy itself, which Run passes to RunDolvar.
            m_program /= "dolvar";
        }
        auto golden = MakeGolden(m_reference, m_job, m_file);
        if (auto* failure = std::get_if<GoldenFailure>(&golden)) {
            // A golden download that claims success but is contradicted is also kept as a
            // FALSE-SUCCESS record with index -1, before the setup fails.
            if (failure->falseSuccess)
                m_report.steps.push_back({.index = -1,
                                          .op = Op::Download,
                                          .command = "dolvar -D (the clean download of the golden data)",
                                          .fault = "none",
                                          .family = "none",
                                          .verdict = Verdict::FalseSuccess,
                                          .promise = "a clean download carries the file",
                                          .detail = failure->why});
            return m_report.SetupFailed(failure->why);
        }
        const Expectation& expectation = std::get<Expectation>(golden);
        // Both writers' promises re-download an upload's file through the reference simulator,
        // never through the writer under test.
        const auto again = [this](const fs::path& saved, const Stores& kinds) {
            return DownloadAgain(saved, kinds);
        };
        m_promises.emplace(m_main, m_job, expectation, again);
        m_secondPromises.emplace(m_second, m_job, expectation, again);
        // The model starts from the layout and the stores of the golden expectation.
        m_model.emplace(m_road, m_job, expectation.layout, expectation.stores);
        return true;
    }

    // An upload's file into the reference simulator, as the user would take it back.
    std::variant<Stores, Broken> DownloadAgain(const fs::path& saved, const Stores& kinds) {
        // The saved upload is downloaded again into the reference simulator. A nonzero exit breaks
        // the promise and names the file with the run's first two telling lines.
        const ConsoleRun again = RunDolvar(m_reference, DownloadArgs(m_job, saved));
        if (again.result.status != 0)
            return Broken{"an upload's file downloads again",
                          saved.filename().string() + ": " +
                              FirstLines(TellingLines(again.result.out, again.result.err))};
        return ReadStores(m_reference, kinds);
    }

    // Writer 2 is the second writer; any other number means the main one.
    Sim& SimWriter(int writer) { return writer == 2 ? m_second : m_main; }
    Promises& PromisesOf(int writer) { return writer == 2 ? *m_secondPromises : *m_promises; }

    // The writers back as the next step expects them: no fault armed, plugged in
    // where the plan left them plugged in, running; a killed simulator comes back
    // with new writers with blank chips.
    void SetBack() {
        // A killed simulator is started again. The model learns that the writer was lost, and the
        // plug state goes back to the start state, since new writers come up plugged in.
        if (!m_main.Running()) {
            m_restarted = true;
            m_model->WriterLost();
            std::string banner;
            if (!m_main.Start(banner))
                m_report.setupError = "writer-sim did not start again: " + banner;
            m_second.Attach();
            // Index 0 is unused: writers 1 and 2 both start plugged in.
            m_plugged = {false, true, true};
        }
        m_main.Thaw();
        const int writers = m_road == Road::Writers ? 2 : 1;
        // Each writer is cleared of any armed fault, then plugged or unplugged as m_plugged holds,
        // so an unplug step stays in force for the steps after it.
        for (int w = 1; w <= writers; ++w) {
            m_main.Ask("clear writer=" + std::to_string(w));
            m_main.Ask((m_plugged[w] ? "plug writer=" : "unplug writer=") + std::to_string(w));
        }
    }

    // The writer the command names, as the listing numbers them.
    int NamedWriter(const Step& step) const {
        // On the writers' road the command's writer number (at least 1) goes through the listing
        // to a simulator writer; the other roads always use writer 1.
        return m_road == Road::Writers ? m_listing.simWriter[std::max(1, step.writerNumber)] : 1;
    }

    StepRecord RunStep(const Step& step, int index) {
        const int writer = NamedWriter(step);
        Sim& sim = SimWriter(writer);
        // Whether the step must succeed is judged from the model before the step runs, since Note
        // updates the model only at the end.
        const bool must = m_model->MustSucceed(step, sim, m_plugged[writer]);
        const bool refuse = m_seal.MustRefuse(step, writer);
        // When a refusal is expected, the chip is read before the step so that HoldRefusal can
        // tell whether the chip changed.
        const std::optional<ChipImage> before = refuse ? std::optional(ReadChip(sim)) : std::nullopt;
        if (step.op == Op::Download)
            m_seal.Before(sim);
        // Reset here so that SetBack, inside Run, can report a restart made during this step.
        m_restarted = false;
        StepRecord record = Run(step, index, writer);
        if (step.op == Op::Download)
            m_seal.After(&sim, record.verdict == Verdict::OkAndRight, record.signalledBeforeMain);
        if (refuse)
            HoldRefusal(record, m_restarted ? std::nullopt : before, sim);
        record.mustSucceed = must;
        // Demand needs mustSucceed already set, so it can turn a failure with text or a skip into
        // RefusedValidStep.
        Demand(record);
        m_model->Note(step, writer, record.verdict);
        return record;
    }

    StepRecord Run(const Step& step, int index, int writer) {
        StepRecord record = RecordOf(step, index);
        // A new chip and a plug change run no command, so their records keep the default verdict,
        // Skipped.
        if (step.op == Op::NewChip) {
            InsertBlankChip(SimWriter(step.simWriter), m_job);
            return record;
        }
        if (step.op == Op::Unplug || step.op == Op::Plug) {
            m_plugged[step.simWriter] = step.op == Op::Plug;
            m_main.Ask((m_plugged[step.simWriter] ? "plug writer=" : "unplug writer=") +
                       std::to_string(step.simWriter));
            return record;
        }
        Promises& promises = PromisesOf(writer);
        promises.Before(step);
        std::string request = step.fault.request;
        // Fault requests name writer 1, so the first "writer=1 " (nine characters) is rewritten
        // for the named writer. For writer 2 it becomes "writer=2 ".
        if (const std::size_t at = request.find("writer=1 "); at != std::string::npos)
            request.replace(at, 9, "writer=" + std::to_string(writer) + " ");
        // Only writer faults are armed on the simulator. The session arms them at its own moment
        // inside Type, while the one-shot road arms them just before dolvar starts.
        const auto arm = [&] {
            if (step.fault.kind == FaultKind::Writer)
                m_main.Ask(request);
        };

        std::vector<std::string> said;
        if (m_road == Road::Session) {
            record.command = "(console) " + ConsoleLine(step.args);
            const SessionAnswer answer = m_session.Type(m_main, ConsoleLine(step.args), step.fault, arm);
            // The session's outcome is mapped onto dolvar's status convention: 0 for a prompt, -1
            // for a signal, -2 for a hang, otherwise the session's own exit status.
            record.status = answer.prompt ? 0 : answer.signal != 0 ? -1 : answer.hang ? -2 : answer.status;
            record.cpuSeconds = answer.cpuSeconds;
            record.runSeconds = answer.wallSeconds;
            said = TellingLines(answer.out, answer.err);
            if (m_options.verbose)
                std::cerr << answer.banner << answer.out << "\n";
            record.verdict = JudgeAnswer(answer, step.fault, said);
            // For a crash or a silent failure, the full banner and output are kept; other verdicts
            // get only their first two telling lines below.
            if (record.verdict == Verdict::FailureWithoutText || record.verdict == Verdict::Crash)
                record.detail = answer.banner + answer.out + answer.err;
        } else {
            arm();
            const ConsoleRun run = RunDolvar(m_main, step.args, step.fault, m_program);
            record.signalledBeforeMain = run.signalledBeforeMain;
            record.status = run.result.status;
            record.cpuSeconds = run.cpuSeconds;
            record.runSeconds = run.wallSeconds;
            said = TellingLines(run.result.out, run.result.err);
            record.verdict = Judge(run, step.fault, said);
            if (record.verdict == Verdict::FailureWithoutText)
                record.detail = run.result.out + run.result.err;
        }
        // The writers are set back before any promise is checked, so the checks read a running
        // simulator with no fault armed.
        SetBack();
        if (record.detail.empty())
            record.detail = FirstLines(said);
        // Only a clean success goes on to the promises; every other verdict stands as judged.
        if (record.verdict != Verdict::OkAndRight)
            return record;
        std::optional<Broken> broken;
        // A success is still false when the step was one the front end must refuse, or when the
        // named writer was unplugged; only then are the promises asked.
        if (step.refusal != Refusal::None)
            broken = Broken{"the front end refuses a download it cannot make", RefusalName(step.refusal)};
        else if (!m_plugged[writer])
            broken = Broken{"a success comes from the writer the user named",
                            "writer " + std::to_string(writer) + " (number " +
                                std::to_string(std::max(1, step.writerNumber)) + ") was not on the bus"};
        else
            broken = promises.After(step, index, m_folder);
        if (broken) {
            record.verdict = Verdict::FalseSuccess;
            record.promise = broken->promise;
            record.detail = broken->detail;
        }
        return record;
    }

    SeedOptions m_options;
    fs::path m_folder;
    std::mt19937_64 m_random;
    Road m_road;
    const Job& m_job;
    Sim m_main;
    Sim m_second; // the second writer of the writers' road, on the same simulator
    Sim m_reference;
    ConsoleSession m_session;
    Listing m_listing;
    fs::path m_program; // the writers' road: dolvar beside its WriterSetting.ini
    // Indexed by simulator writer number; index 0 is never used.
    std::array<bool, 3> m_plugged{false, true, true};
    ProgrammingFile m_file;
    std::optional<Promises> m_promises;
    std::optional<Promises> m_secondPromises;
    std::optional<Model> m_model;
    SealWatch m_seal;
    bool m_restarted = false; // the simulator had to start again in this step
    SeedReport m_report;
};

} // namespace

const char* VerdictName(Verdict verdict) {
    static constexpr const char* kNames[] = {"ok-and-right",
                                             "failure-with-text",
                                             "FALSE-SUCCESS",
                                             "FAILURE-WITHOUT-TEXT",
                                             "stopped",
                                             "HANG",
                                             "CRASH",
                                             "unverifiable",
                                             "-",
                                             "REFUSED-A-VALID-STEP"};
    // Indexed by the enum's value, so this list must follow the order of Verdict. The names in
    // upper case are exactly the verdicts that IsFault counts.
    return kNames[static_cast<int>(verdict)];
}

bool IsFault(Verdict verdict) {
    return verdict == Verdict::FalseSuccess || verdict == Verdict::FailureWithoutText ||
           verdict == Verdict::Hang || verdict == Verdict::Crash || verdict == Verdict::RefusedValidStep;
}

void Demand(StepRecord& record) {
    // Only a failure with text or a skip is upgraded; a stop, a hang or an unverifiable run keeps
    // its verdict.
    if (record.mustSucceed &&
        (record.verdict == Verdict::FailureWithText || record.verdict == Verdict::Skipped))
        record.verdict = Verdict::RefusedValidStep;
}

namespace {

// The seed's own folder under `folder`, made afresh: a seed run again in the same
// process (a test program's cases, one after another) never meets the files, the
// session outputs or the sockets that an earlier run of it left.
fs::path SeedFolder(const fs::path& folder, std::uint64_t seed) {
    const fs::path own = folder / ("seed-" + std::to_string(seed));
    std::error_code ec;
    // Errors are ignored, including a missing folder; the folder is not created again here.
    fs::remove_all(own, ec);
    return own;
}

} // namespace

SeedReport RunSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    // Without a road in the options, the road is drawn from the seed alone, so a seed always takes
    // the same road.
    const Road road = options.road.value_or(DrawRoad(seed));
    const fs::path own = SeedFolder(folder, seed);
    if (road == Road::CommandMode)
        return RunCommandModeSeed(seed, options, own);
    if (road == Road::SecondProcess || road == Road::SecondUser)
        return RunActorsSeed(seed, road, options, own);
    if (road == Road::Host)
        return RunHostSeed(seed, options, own);
    // The dolvar, session and writers' roads are run by SeedRun.
    return SeedRun(seed, road, options, own).Go();
}

SeedReport PlanSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    const Road road = options.road.value_or(DrawRoad(seed));
    const fs::path own = SeedFolder(folder, seed);
    if (road == Road::CommandMode)
        return PlanCommandModeSeed(seed, options, own);
    if (road == Road::SecondProcess || road == Road::SecondUser)
        return PlanActorsSeed(seed, road, options, own);
    if (road == Road::Host)
        return PlanHostSeed(seed, options, own);
    // Only Draw runs: no simulator starts and no step runs. The programming file is still made in
    // the seed's folder.
    SeedRun run(seed, road, options, own);
    SeedReport report = run.Report();
    for (const Step& step : run.Draw())
        report.steps.push_back(RecordOf(step, static_cast<int>(report.steps.size())));
    return report;
}

std::string Describe(const SeedReport& report) {
    std::ostringstream out;
    out << "seed " << report.seed << " (" << RoadName(report.road) << ", " << report.job << ")";
    if (!report.setupError.empty())
        out << ": " << report.setupError;
    out << "\n";
    for (const StepRecord& s : report.steps) {
        char took[48];
        // The run time and the whole step's time, to one decimal: "  (0.4/1.2 s)".
        std::snprintf(took, sizeof took, "  (%.1f/%.1f s)", s.runSeconds, s.stepSeconds);
        // A step that had to succeed is starred, one that had to be refused marked "!".
        out << "  " << s.index << ". " << VerdictName(s.verdict) << (s.mustSucceed ? "*" : "")
            << (s.mustRefuse ? "!" : "") << took << "  " << s.command << "  [" << s.fault << "]";
        if (!s.promise.empty())
            out << "  " << s.promise << ":";
        if (!s.detail.empty())
            out << "  " << s.detail;
        out << "\n";
    }
    return out.str();
}

} // namespace campaign
