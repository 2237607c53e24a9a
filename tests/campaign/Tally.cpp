/*
 * Turns seed reports into tab-separated text and back, and sums them into a Tally that prints the
 * soak's figures. Serialise writes one "seed" line and one "step" line per step, and Deserialise
 * reads that text back, rejecting it whole at the first line it does not know. Add counts each
 * judged step by verdict, road, fault family and operation. It also groups the faulty steps into
 * patterns keyed by road, verdict, operation, promise and the last change to the writer's data,
 * each pattern keeping the report that reaches it soonest. Print writes the totals, then
 * PrintRoads, PrintTimes and the patterns with their example steps.
 */
#include "tests/campaign/Tally.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace campaign {

namespace {

// A field of a tab-separated line: tabs and line ends become blanks.
std::string Field(std::string text) {
    // Free text such as a command or a detail would otherwise split its line or add fields, and
    // Deserialise would then reject the line for its field count.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    // An empty line gives no fields at all, and getline yields nothing after a final tab.
    for (std::string f; std::getline(in, f, '\t');)
        fields.push_back(f);
    // The empty last field is added back so the count holds: "a\tb\t" gives "a", "b" and an empty
    // field.
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

// What last changed the data the writer holds before step `index`: a download or
// read (and how it ended), the simulator killed (a new writer), or nothing.
std::string LastDataChange(const SeedReport& report, int index) {
    // Walks back from the latest step and returns at the first one that decides.
    for (auto it = report.steps.rbegin(); it != report.steps.rend(); ++it) {
        // Only steps before `index` are looked at, and steps with a negative index never are.
        if (it->index >= index || it->index < 0)
            continue;
        // A kill-sim step means a new writer unless it was judged OkAndRight. For example, a
        // failed download at step 2, then a kill-sim step at 4 not judged OkAndRight, then a fault
        // at 6 gives "after the simulator was killed".
        if (it->family == "kill-sim" && it->verdict != Verdict::OkAndRight)
            return "after the simulator was killed";
        // The nearest earlier download or read decides otherwise, and it counts as succeeded only
        // when judged OkAndRight.
        if (it->op == Op::Download || it->op == Op::Read)
            return std::string("after a ") + OpName(it->op) + " that " +
                   (it->verdict == Verdict::OkAndRight ? "succeeded" : "failed");
    }
    return "with no download before";
}

// The order Print lists the verdicts in. Skipped is not among them, as Add never counts it.
constexpr Verdict kVerdicts[] = {Verdict::OkAndRight,   Verdict::FailureWithText, Verdict::Stopped,
                                 Verdict::Unverifiable, Verdict::FalseSuccess,    Verdict::FailureWithoutText,
                                 Verdict::Hang,         Verdict::Crash,           Verdict::RefusedValidStep};

} // namespace

std::string Serialise(const SeedReport& report) {
    std::ostringstream out;
    // The seed line has six fields and each step line fifteen, in the positions Deserialise reads
    // them from. Doubles go out at the stream's default six significant digits, so times read back
    // can be rounded.
    out << "seed\t" << report.seed << "\t" << Field(report.job) << "\t" << Field(report.setupError) << "\t"
        << report.setupSeconds << "\t" << RoadName(report.road) << "\n";
    for (const StepRecord& s : report.steps)
        out << "step\t" << s.index << "\t" << static_cast<int>(s.op) << "\t" << static_cast<int>(s.verdict)
            << "\t" << s.status << "\t" << s.cpuSeconds << "\t" << Field(s.family) << "\t" << Field(s.fault)
            << "\t" << Field(s.command) << "\t" << Field(s.promise) << "\t" << Field(s.detail) << "\t"
            << s.runSeconds << "\t" << s.stepSeconds << "\t" << (s.mustSucceed ? 1 : 0) << "\t"
            << (s.mustRefuse ? 1 : 0) << "\n";
    return out.str();
}

std::optional<SeedReport> Deserialise(const std::string& text) {
    std::istringstream in(text);
    SeedReport report;
    bool head = false;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = Split(line);
        try {
            // A seed line of five fields has no road and is read as Road::Dolvar, as is a road
            // name ParseRoad does not know. A second seed line overwrites the first.
            if ((f.size() == 5 || f.size() == 6) && f[0] == "seed") {
                report.seed = std::stoull(f[1]);
                report.job = f[2];
                report.setupError = f[3];
                report.setupSeconds = std::stod(f[4]);
                report.road = f.size() == 6 ? ParseRoad(f[5]).value_or(Road::Dolvar) : Road::Dolvar;
                head = true;
            } else if (f.size() >= 13 && f.size() <= 15 && f[0] == "step") {
                report.steps.push_back({.index = std::stoi(f[1]),
                                        .op = static_cast<Op>(std::stoi(f[2])),
                                        .command = f[8],
                                        .fault = f[7],
                                        .family = f[6],
                                        .verdict = static_cast<Verdict>(std::stoi(f[3])),
                                        .promise = f[9],
                                        .detail = f[10],
                                        .status = std::stoi(f[4]),
                                        .cpuSeconds = std::stod(f[5]),
                                        .runSeconds = std::stod(f[11]),
                                        .stepSeconds = std::stod(f[12])});
                report.steps.back().mustSucceed = f.size() >= 14 && f[13] == "1";
                report.steps.back().mustRefuse = f.size() >= 15 && f[14] == "1";
            } else {
                // Any other line, a blank one included, rejects the whole text, as does any number
                // that stoi, stoull or stod cannot read.
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // Step lines with no seed line are not a report.
    if (!head)
        return std::nullopt;
    return report;
}

void Tally::Add(const SeedReport& report) {
    ++m_seeds;
    RoadFigures& road = m_roads[report.road];
    ++road.seeds;
    road.setupErrors += report.setupError.empty() ? 0 : 1;
    ++m_jobs[report.job];
    m_setupSeconds += report.setupSeconds;
    if (!report.setupError.empty())
        m_setupErrors.push_back("seed " + std::to_string(report.seed) + ": " + report.setupError);
    for (const StepRecord& s : report.steps) {
        // Skipped steps count nowhere, not even among the road's judged steps.
        if (s.verdict == Verdict::Skipped)
            continue;
        ++m_verdicts[s.verdict];
        ++road.verdicts[s.verdict];
        road.demanded += s.mustSucceed ? 1 : 0;
        road.refusalsDemanded += s.mustRefuse ? 1 : 0;
        // Only steps with an index of 0 or more add to chips, CPU and times; those below still
        // count in the verdicts.
        if (s.index >= 0) {
            ++m_chips;
            m_cpu += s.cpuSeconds;
            // Each step is timed twice, once under its fault family and once under its operation
            // name.
            for (Time* time : {&m_timeByFamily[s.family], &m_timeByOp[OpName(s.op)]}) {
                ++time->steps;
                time->run += s.runSeconds;
                time->step += s.stepSeconds;
                time->longest = std::max(time->longest, s.stepSeconds);
            }
        }
        // Only verdicts that IsFault accepts make patterns, so AnyFault is true exactly when some
        // added step had such a verdict.
        if (!IsFault(s.verdict))
            continue;
        // One pattern: what broke, on which operation, and what last changed the
        // writer's data before it.
        const std::string key = std::string(RoadName(report.road)) + " | " + VerdictName(s.verdict) + " | " +
                                OpName(s.op) + " | " + (s.promise.empty() ? std::string("-") : s.promise) +
                                " | " + LastDataChange(report, s.index);
        Pattern& p = m_patterns[key];
        // The example kept is the shortest road to it: the closest to a minimal
        // reproduction the seeds give.
        if (p.count++ == 0 || s.index < p.step) {
            p.example = report;
            p.step = s.index;
        }
        // These are sets, so a seed with two steps of the pattern counts once among the seeds
        // while count counts both steps.
        p.seeds.insert(report.seed);
        p.families.insert(s.family);
    }
}

// Where the seeds' time went: in starting the simulators and the golden download,
// and in the steps by fault family and by operation (dolvar's run, then the whole
// step with the writer set back and the checks), summed over the seeds run at once.
void Tally::PrintTimes(std::ostream& out) const {
    char line[160];
    // Means are guarded against zero seeds or zero steps, and a line longer than the buffer is cut
    // short by snprintf.
    std::snprintf(line, sizeof line, "time (summed over seeds): set-up %.0f s (%.2f s a seed)\n",
                  m_setupSeconds, m_seeds ? m_setupSeconds / m_seeds : 0.0);
    out << line;
    for (const auto* table : {&m_timeByFamily, &m_timeByOp}) {
        out << (table == &m_timeByFamily ? "  by fault family" : "  by operation")
            << ": steps, run s, step s, mean step s, longest step s\n";
        for (const auto& [name, t] : *table) {
            std::snprintf(line, sizeof line, "    %-14s %6d %9.0f %9.0f %8.2f %8.1f\n", name.c_str(), t.steps,
                          t.run, t.step, t.steps ? t.step / t.steps : 0.0, t.longest);
            out << line;
        }
    }
}

// The figures road by road: what the soak says of each way to the writer.
void Tally::PrintRoads(std::ostream& out) const {
    out << "by road: seeds (not started), steps judged, ok, failures with a text, FALSE SUCCESSES, "
           "FAILURES WITHOUT A TEXT, hangs, crashes, stopped, not judged, REFUSED VALID STEPS (of the steps "
           "that had to succeed), steps that had to be refused\n";
    // Roads print in kRoads order, and only those some added seed ran on.
    for (Road r : kRoads) {
        const auto it = m_roads.find(r);
        if (it == m_roads.end())
            continue;
        const RoadFigures& f = it->second;
        const auto count = [&](Verdict v) {
            const auto found = f.verdicts.find(v);
            return found == f.verdicts.end() ? 0 : found->second;
        };
        int steps = 0;
        // Steps judged is the sum of the road's verdicts, with skipped steps already left out by
        // Add.
        for (const auto& [verdict, n] : f.verdicts)
            steps += n;
        char line[200];
        std::snprintf(
            line, sizeof line, "  %-13s %5d (%d) %6d %6d %6d %6d %6d %4d %4d %5d %5d %6d (%d) %5d\n",
            RoadName(r), f.seeds, f.setupErrors, steps, count(Verdict::OkAndRight),
            count(Verdict::FailureWithText), count(Verdict::FalseSuccess), count(Verdict::FailureWithoutText),
            count(Verdict::Hang), count(Verdict::Crash), count(Verdict::Stopped),
            count(Verdict::Unverifiable), count(Verdict::RefusedValidStep), f.demanded, f.refusalsDemanded);
        out << line;
    }
}

bool Tally::AnyFault() const {
    return !m_patterns.empty();
}

void Tally::Print(std::ostream& out, double wallSeconds) const {
    const auto count = [&](Verdict v) {
        const auto it = m_verdicts.find(v);
        return it == m_verdicts.end() ? 0 : it->second;
    };
    out << "seeds: " << m_seeds << " (";
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
        out << (it == m_jobs.begin() ? "" : ", ") << it->first << " " << it->second;
    out << "), that could not start: " << m_setupErrors.size() << "\n";
    for (const std::string& e : m_setupErrors)
        out << "  " << e << "\n";
    // The failures figure adds both failure verdicts, with and without a text. False successes,
    // hangs and crashes are printed apart.
    const int failures = count(Verdict::FailureWithText) + count(Verdict::FailureWithoutText);
    out << "chips: " << m_chips << " (operations run against the chip in the socket)\n";
    out << "failures: " << failures << " (with a text " << count(Verdict::FailureWithText) << ")\n";
    out << "false successes: " << count(Verdict::FalseSuccess) << "\n";
    out << "failures without a text: " << count(Verdict::FailureWithoutText) << "\n";
    out << "hangs: " << count(Verdict::Hang) << ", crashes: " << count(Verdict::Crash) << "\n";
    out << "refusals of a valid step with no fault: " << count(Verdict::RefusedValidStep) << "\n";
    out << "successes the chip confirms: " << count(Verdict::OkAndRight)
        << ", runs stopped by the campaign: " << count(Verdict::Stopped)
        << ", successes with the simulator killed (not judged): " << count(Verdict::Unverifiable) << "\n";
    char cpu[64];
    // CPU is averaged over chips (the steps with an index of 0 or more) and is 0.0 when there are
    // none.
    std::snprintf(cpu, sizeof cpu, "%.1f ms", m_chips ? 1000.0 * m_cpu / m_chips : 0.0);
    out << "host CPU per chip: " << cpu << " (dolvar's user and system time)\n";
    std::snprintf(cpu, sizeof cpu, "%.0f s", wallSeconds);
    out << "wall time: " << cpu << "\n";
    for (Verdict v : kVerdicts)
        out << "  " << VerdictName(v) << ": " << count(v) << "\n";
    PrintRoads(out);
    PrintTimes(out);
    if (m_patterns.empty())
        return;
    out << "\npatterns (" << m_patterns.size() << "):\n";
    for (const auto& [key, p] : m_patterns) {
        out << "\n* " << key << "\n  " << p.count << " step(s) in " << p.seeds.size()
            << " seed(s), faults of the step:";
        for (const std::string& f : p.families)
            out << " " << f;
        out << "; shortest: seed " << p.example.seed << " (" << RoadName(p.example.road) << ", "
            << p.example.job << ") step " << p.step << "\n";
        // The example's steps print up to the pattern's step. The loop stops at the first larger
        // index, so it relies on the steps being in index order.
        for (const StepRecord& s : p.example.steps) {
            if (s.index > p.step)
                break;
            out << "    " << s.index << ". " << VerdictName(s.verdict) << "  " << s.command << "  ["
                << s.fault << "]";
            // The promise and detail show for the pattern's own step, for any faulty step and for
            // failures with a text: the steps that tell how the road got there.
            if (s.index == p.step || IsFault(s.verdict) || s.verdict == Verdict::FailureWithText)
                out << "  " << s.promise << (s.promise.empty() ? "" : ": ") << s.detail;
            out << "\n";
        }
    }
}

} // namespace campaign
