// One seed of the fault campaign: its job and programming file, a clean download of
// that file into a reference simulator as the golden writer data (held against the
// file's bytes), then the seed's plan run step by step on its road (the real `dolvar`
// one command a run, a `dolvar -CON` session, dolvar with two numbered writers, or
// command-mode lines to the real main window) against a simulator of the seed's own,
// each step judged.
#pragma once

#include "tests/campaign/Plan.h"
#include "tests/campaign/Road.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace campaign {

enum class Verdict {
    OkAndRight,         // a success, and the chip, the stores or the upload agree with the file
    FailureWithText,    // a failure that says why
    FalseSuccess,       // a success that the chip, the stores or the upload contradict
    FailureWithoutText, // a failure that says nothing (or only success lines)
    Stopped,            // ended by the campaign's own SIGKILL, or by its SIGTERM/SIGINT saying so
    Hang,               // still running at the campaign's limit
    Crash,              // ended by a signal the campaign did not send
    Unverifiable,       // a success while the simulator was killed: nothing left to look at
    Skipped,            // the operator's new chip: no command
    RefusedValidStep,   // a failure on a step that the writer had every reason to do: nothing
                        // armed, nothing killed or unplugged, and the front end's own data right
};
const char* VerdictName(Verdict verdict);
// The verdicts a sound program never earns.
bool IsFault(Verdict verdict);

struct StepRecord {
    int index = 0;
    Op op = Op::NewChip;
    std::string command;
    std::string fault;        // the fault as armed
    bool mustSucceed = false; // a valid step with no fault: only ok-and-right will do
    bool mustRefuse = false;  // after a download that did not end sealed: only a refusal will do
    std::string family;       // its family ("usb-fail", "kill-sim", "none", ...)
    Verdict verdict = Verdict::Skipped;
    std::string promise;    // a false success: the promise broken
    std::string detail;     // where it broke, or what the run said
    int status = 0;         // dolvar's exit status (-1 a signal, -2 had to be killed)
    double cpuSeconds = 0;  // dolvar's user and system time
    double runSeconds = 0;  // dolvar's run, start to end, on the wall clock
    double stepSeconds = 0; // the whole step: the run, the writer set back, the checks
    // The campaign's signal reached dolvar before its main made its first mark: a
    // download then may or may not have begun (nothing of it ran, or only its start).
    bool signalledBeforeMain = false;
};
// A failure, even one that says why, on a step that must succeed is itself a fault,
// and so is a step the front end would not start: a program that refuses all work
// must not pass.
void Demand(StepRecord& record);

struct SeedReport {
    std::uint64_t seed = 0;
    Road road = Road::Dolvar;
    std::string job;
    std::string setupError;  // the seed could not start; no steps ran
    double setupSeconds = 0; // the simulators started and the golden data made
    std::vector<StepRecord> steps;

    // Notes why the seed could not start; false, for a setup step to return.
    bool SetupFailed(std::string why) {
        setupError = std::move(why);
        return false;
    }
};

struct SeedOptions {
    int steps = 12;
    bool verbose = false;     // each step's outcome to standard error as it ends
    std::optional<Road> road; // none: the seed's own draw
    // The seed's second stream of draws, beside its plan: downloads the front end
    // refuses, downloads killed in their first moments, set-autos of a blank check
    // alone. Off: the plan as the seed's first stream draws it alone.
    bool secondStream = true;
    // The second-user road's third stream: dolvar stopped by SIGINT, SIGTERM or SIGKILL
    // at moments drawn over the whole run, of downloads and chip operations alike.
    bool momentStops = true;
};

// Runs in a folder of its own under `folder`, whose user folders (HOME, XDG_*) it
// points its programs at.
SeedReport RunSeed(std::uint64_t seed, const SeedOptions& options, const std::filesystem::path& folder);

// The job and steps a seed draws, without running them (its programming file is
// made): to choose seeds and to read a seed's plan.
SeedReport PlanSeed(std::uint64_t seed, const SeedOptions& options, const std::filesystem::path& folder);

// A seed's steps, one a line, for a case's message or the soak's log.
std::string Describe(const SeedReport& report);

} // namespace campaign
