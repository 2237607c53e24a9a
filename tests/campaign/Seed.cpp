#include "tests/campaign/Seed.h"

#include "tests/campaign/Console.h"
#include "tests/campaign/Files.h"
#include "tests/campaign/Golden.h"
#include "tests/campaign/Promises.h"
#include "tests/campaign/Sim.h"
#include "tests/campaign/Texts.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace campaign {

namespace {

namespace fs = std::filesystem;

// HOME and the XDG folders of the seed: nothing of the user's or of another seed's
// (the USB command log, the registry, window sockets) is read or written.
void UseUserFolders(const fs::path& folder) {
    for (const char* name : {"home", "config", "data", "run"})
        fs::create_directories(folder / name);
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string FirstLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i)
        text += (i ? " | " : "") + lines[i];
    return text;
}

// The verdict on a run by how it ended and what it said; a success is still to be
// held against its promise.
Verdict Judge(const ConsoleRun& run, const Fault& fault, const std::vector<std::string>& said) {
    const e2e::DolvarRun& r = run.result;
    if (r.status == -2)
        return Verdict::Hang;
    if (r.signal != 0 && r.signal != fault.signal)
        return Verdict::Crash;
    if (r.signal != 0) // the campaign's own: SIGKILL cannot be answered, the others must be
        return r.signal == SIGKILL || !said.empty() ? Verdict::Stopped : Verdict::FailureWithoutText;
    if (r.status != 0)
        return said.empty() ? Verdict::FailureWithoutText : Verdict::FailureWithText;
    return run.simKilled ? Verdict::Unverifiable : Verdict::OkAndRight;
}

class SeedRun {
public:
    SeedRun(std::uint64_t seed, const SeedOptions& options, const fs::path& folder)
        : m_options(options), m_folder(folder), m_random(seed), m_job(PickJob()),
          m_main((folder / "w.sock").string(), m_job.writerKeys),
          m_reference((folder / "ref.sock").string(), m_job.writerKeys) {
        m_report.seed = seed;
        m_report.job = m_job.ic;
    }

    // The seed's draws: its programming file, then its steps.
    std::vector<Step> Draw() {
        fs::create_directories(m_folder);
        auto file = MakeProgrammingFile(m_job, m_folder, m_random);
        if (!file) {
            Fail("cannot make the programming file from the shipped sample");
            return {};
        }
        m_file = std::move(*file);
        return MakePlan(m_job, m_file.path.string(), m_folder.string(), m_random, m_options.steps);
    }

    const SeedReport& Report() const { return m_report; }

    SeedReport Go() {
        const auto began = std::chrono::steady_clock::now();
        const std::vector<Step> plan = Draw();
        const bool prepared = m_report.setupError.empty() && Prepare();
        m_report.setupSeconds = Since(began);
        if (!prepared)
            return m_report;
        for (std::size_t i = 0; i < plan.size() && m_report.setupError.empty(); ++i) {
            const auto stepBegan = std::chrono::steady_clock::now();
            StepRecord record = RunStep(plan[i], static_cast<int>(i));
            record.stepSeconds = Since(stepBegan);
            if (m_options.verbose)
                std::cerr << "seed " << m_report.seed << " step " << i << ": " << VerdictName(record.verdict)
                          << "  " << record.command << "  [" << record.fault << "]  " << record.promise << " "
                          << record.detail << "\n";
            m_report.steps.push_back(std::move(record));
        }
        return m_report;
    }

private:
    const Job& PickJob() {
        // Most seeds on the record-file IC, whose runs are short.
        return Jobs()[std::uniform_int_distribution<int>(0, 9)(m_random) < 7 ? 0 : 1];
    }

    bool Fail(const std::string& why) {
        m_report.setupError = why;
        return false;
    }

    // Both simulators and the golden data.
    bool Prepare() {
        UseUserFolders(m_folder);
        std::string banner;
        if (!m_main.Start(banner) || !m_reference.Start(banner))
            return Fail("writer-sim did not start: " + banner);
        auto golden = MakeGolden(m_reference, m_job, m_file);
        if (auto* failure = std::get_if<GoldenFailure>(&golden)) {
            if (failure->falseSuccess)
                m_report.steps.push_back({.index = -1,
                                          .op = Op::Download,
                                          .command = "dolvar -D (the clean download of the golden data)",
                                          .fault = "none",
                                          .family = "none",
                                          .verdict = Verdict::FalseSuccess,
                                          .promise = "a clean download carries the file",
                                          .detail = failure->why});
            return Fail(failure->why);
        }
        m_promises.emplace(
            m_main, m_job, std::get<Expectation>(std::move(golden)),
            [this](const fs::path& saved, const Stores& kinds) { return DownloadAgain(saved, kinds); });
        return true;
    }

    // An upload's file into the reference simulator, as the user would take it back.
    std::variant<Stores, Broken> DownloadAgain(const fs::path& saved, const Stores& kinds) {
        const ConsoleRun again = RunDolvar(m_reference, DownloadArgs(m_job, saved));
        if (again.result.status != 0)
            return Broken{"an upload's file downloads again",
                          saved.filename().string() + ": " +
                              FirstLines(TellingLines(again.result.out, again.result.err))};
        return ReadStores(m_reference, kinds);
    }

    StepRecord RunStep(const Step& step, int index) {
        StepRecord record{.index = index,
                          .op = step.op,
                          .command = step.Command(),
                          .fault = step.fault.Describe(),
                          .family = step.fault.family.empty() ? "none" : step.fault.family};
        if (step.op == Op::NewChip) {
            InsertBlankChip(m_main);
            return record;
        }
        m_promises->Before();
        if (step.fault.kind == FaultKind::Writer)
            m_main.Ask(step.fault.request);
        const ConsoleRun run = RunDolvar(m_main, step.args, step.fault);
        record.status = run.result.status;
        record.cpuSeconds = run.cpuSeconds;
        record.runSeconds = run.wallSeconds;
        // The writer back as the next step expects it: no fault armed, plugged in,
        // running; a killed simulator comes back as a new writer with a blank chip.
        if (!m_main.Running()) {
            std::string banner;
            if (!m_main.Start(banner))
                m_report.setupError = "writer-sim did not start again: " + banner;
        }
        m_main.Thaw();
        m_main.Ask("clear writer=1");
        m_main.Ask("plug writer=1");

        const std::vector<std::string> said = TellingLines(run.result.out, run.result.err);
        record.verdict = Judge(run, step.fault, said);
        record.detail = FirstLines(said);
        if (record.verdict == Verdict::FailureWithoutText)
            record.detail = run.result.out + run.result.err;
        if (record.verdict == Verdict::OkAndRight)
            if (auto broken = m_promises->After(step, index, m_folder)) {
                record.verdict = Verdict::FalseSuccess;
                record.promise = broken->promise;
                record.detail = broken->detail;
            }
        return record;
    }

    SeedOptions m_options;
    fs::path m_folder;
    std::mt19937_64 m_random;
    const Job& m_job;
    Sim m_main;
    Sim m_reference;
    ProgrammingFile m_file;
    std::optional<Promises> m_promises;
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
                                             "-"};
    return kNames[static_cast<int>(verdict)];
}

bool IsFault(Verdict verdict) {
    return verdict == Verdict::FalseSuccess || verdict == Verdict::FailureWithoutText ||
           verdict == Verdict::Hang || verdict == Verdict::Crash;
}

SeedReport RunSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    return SeedRun(seed, options, folder / ("seed-" + std::to_string(seed))).Go();
}

SeedReport PlanSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    SeedRun run(seed, options, folder / ("seed-" + std::to_string(seed)));
    SeedReport report = run.Report();
    for (const Step& step : run.Draw())
        report.steps.push_back({.index = static_cast<int>(report.steps.size()),
                                .op = step.op,
                                .command = step.Command(),
                                .fault = step.fault.Describe(),
                                .family = step.fault.family.empty() ? "none" : step.fault.family});
    return report;
}

std::string Describe(const SeedReport& report) {
    std::ostringstream out;
    out << "seed " << report.seed << " (" << report.job << ")";
    if (!report.setupError.empty())
        out << ": " << report.setupError;
    out << "\n";
    for (const StepRecord& s : report.steps) {
        char took[48];
        std::snprintf(took, sizeof took, "  (%.1f/%.1f s)", s.runSeconds, s.stepSeconds);
        out << "  " << s.index << ". " << VerdictName(s.verdict) << took << "  " << s.command << "  ["
            << s.fault << "]";
        if (!s.promise.empty())
            out << "  " << s.promise << ":";
        if (!s.detail.empty())
            out << "  " << s.detail;
        out << "\n";
    }
    return out.str();
}

} // namespace campaign
