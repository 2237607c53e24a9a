// A fixed set of the fault campaign's seeds, one case each: every reported success
// of dolvar is held against the simulated chip, the writer's stores or the uploaded
// file, and every failure must say why. `make soak SEEDS=N` runs many more.
#include "platform/paths.h"
#include "tests/campaign/Console.h"
#include "tests/campaign/Files.h"
#include "tests/campaign/Golden.h"
#include "tests/campaign/Promises.h"
#include "tests/campaign/Seed.h"
#include "tests/campaign/Tally.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <variant>

namespace {

using namespace campaign;

class DolvarSeed : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(DolvarSeed, EverySuccessHoldsOnTheChipAndEveryFailureSaysWhy) {
    // Ten steps keep a seed well inside a case's minute on a busy two-core machine.
    const SeedReport report = RunSeed(GetParam(), {.steps = 10}, platform::TempFolder());
    std::cout << Describe(report);
    ASSERT_TRUE(report.setupError.empty()) << Describe(report);
    for (const StepRecord& step : report.steps)
        EXPECT_FALSE(IsFault(step.verdict))
            << "step " << step.index << " " << VerdictName(step.verdict) << "\n"
            << Describe(report);
}

// The seeds: eight that, between them, run every operation on both ICs under every
// fault family (with blank checks and verifies that must fail) and end clean on a
// sound program; then one seed per fault the campaign found and the host or the
// simulator has since mended.
constexpr std::uint64_t kSeeds[] = {
    5, 7, 18, 68, 74, 149, 169, 192,
    31,  // clean too, but when the frozen writer catches its first download (a matter of
         // timing), step 2's Blank Check said ok with the data cut short, as seed 121 did
    121, // step 3: Program after a failed download said "Complete and ok" on a chip it left blank
    72,  // step 6: a status naming another command turned Blank Check's "not blank" into success
    184, // step 4: erasing the option area (smaller than a page) erased nothing and said ok
    97,  // step 1: the upload of a QZ64V1 saved a file that could not be downloaded again
    38,  // step 6: a read that timed out finished at the next connection and replaced the writer's
         // data, and Auto said ok on the chip it had read
    117, // step 2: a writer that stayed in its start-up state failed a download without a word
    76,  // step 7: a whole Blank Check passed a chip whose data area was programmed
    104, // step 3: a partial lock on an IC without a partial-lock table locked nothing and said ok
};

INSTANTIATE_TEST_SUITE_P(Campaign, DolvarSeed, ::testing::ValuesIn(kSeeds),
                         [](const auto& p) { return "seed_" + std::to_string(p.param); });

// Faults the campaign found that are still open: each seed fails on the step named
// until its fault is mended. They stay listed (CTest shows them as disabled) and run
// with --gtest_also_run_disabled_tests; a mended one moves up into kSeeds.
constexpr std::uint64_t kOpenFindings[] = {
    71,  // Auto said ok after a killed download left one of the programme's kinds unsent
    241, // a Read after a failed download said ok while the writer's data held no voice image
    351, // step 8: a download broken in the package's pin table leaves the last one's ROM flag: Auto says ok
};

INSTANTIATE_TEST_SUITE_P(DISABLED_OpenFindings, DolvarSeed, ::testing::ValuesIn(kOpenFindings),
                         [](const auto& p) { return "seed_" + std::to_string(p.param); });

// A process fault fires once the run has made the fault's frames, as the simulator
// counts them, and acts while dolvar still runs: dolvar killed at frame 40 of a
// download (some 260 frames) ends by that signal; a writer frozen there for 4 s
// outlasts the host's wait for an answer, and the download fails. A fault that
// never fires, or a freeze that is not held, leaves the campaign's kills and freezes
// untried with every seed passing.
struct ProcessFaultCase {
    const char* name;
    Fault fault;
    int signal; // the run ends by this signal, or (0) fails with exit status 1
};

// A case's own folder, with HOME and the XDG folders of its programs in it.
std::filesystem::path OwnFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = platform::TempFolder() / name;
    for (const char* sub : {"home", "config", "data", "run"})
        fs::create_directories(folder / sub);
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    return folder;
}

class ProcessFault : public ::testing::TestWithParam<ProcessFaultCase> {};

TEST_P(ProcessFault, ActsAtItsFrame) {
    const std::filesystem::path folder = OwnFolder(GetParam().name);
    Sim sim((folder / "w.sock").string(), {});
    std::string banner;
    ASSERT_TRUE(sim.Start(banner)) << banner;
    const Job& job = Jobs()[0];
    const ConsoleRun run = RunDolvar(
        sim, DownloadArgs(job, platform::ProgramFolder() / "samples" / job.sample), GetParam().fault);
    EXPECT_EQ(run.result.signal, GetParam().signal) << run.result.out << run.result.err;
    if (GetParam().signal == 0) {
        EXPECT_EQ(run.result.status, 1) << run.result.out << run.result.err;
    }
    EXPECT_GE(sim.Frames(), GetParam().fault.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Campaign, ProcessFault,
    ::testing::Values(
        ProcessFaultCase{
            "kill",
            {.kind = FaultKind::KillDolvar, .family = "kill-dolvar", .signal = SIGKILL, .frame = 40},
            SIGKILL},
        ProcessFaultCase{"freeze",
                         {.kind = FaultKind::FreezeSim, .family = "freeze-sim", .frame = 40, .holdMs = 4000},
                         0}),
    [](const auto& p) { return std::string(p.param.name); });

// A read's success promises the chip in the writer: a writer whose stores still hold
// the downloaded file while the chip is blank breaks it; once the chip holds what
// the stores hold, it stands. (Without this, a read that brings nothing passes.)
TEST(ReadPromise, HoldsTheWriterAgainstTheChip) {
    const std::filesystem::path folder = OwnFolder("read-promise");
    Sim sim((folder / "w.sock").string(), {});
    std::string banner;
    ASSERT_TRUE(sim.Start(banner)) << banner;
    const Job& job = Jobs()[0];
    std::mt19937_64 random(1);
    const auto file = MakeProgrammingFile(job, folder, random);
    ASSERT_TRUE(file.has_value());
    auto golden = MakeGolden(sim, job, *file);
    ASSERT_TRUE(std::holds_alternative<Expectation>(golden)) << std::get<GoldenFailure>(golden).why;
    const Expectation expected = std::get<Expectation>(golden);
    Promises promises(sim, job, expected);
    const Step read{.op = Op::Read, .args = {"-R"}};
    promises.Before();
    const auto blank = promises.After(read, 0, folder);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->promise, "a read's success leaves the chip in the writer");
    for (const auto& [area, slice] : expected.layout)
        ASSERT_TRUE(sim.PutChip(area, 0, expected.Area(area)));
    promises.Before();
    const auto held = promises.After(read, 1, folder);
    EXPECT_FALSE(held.has_value()) << held->promise << ": " << held->detail;
}

// A seed's report crosses from the process that ran it to the soak as text: what a
// run said (tabs and line ends in it) must not split its fields, and the times and
// the verdict must come back, or the soak's figures and patterns are wrong.
TEST(SoakReport, ComesBackWholeFromItsText) {
    SeedReport sent{.seed = 351, .job = "QZ20M8", .setupError = "", .setupSeconds = 2.5};
    sent.steps.push_back({.index = 8,
                          .op = Op::Auto,
                          .command = "dolvar -A",
                          .fault = "kind=usb-fail call=any at=139 count=2",
                          .family = "usb-fail",
                          .verdict = Verdict::FalseSuccess,
                          .promise = "the writer holds the user's complete data",
                          .detail = "store kind 32\tmissing\nsecond line",
                          .status = 0,
                          .cpuSeconds = 0.25,
                          .runSeconds = 0.5,
                          .stepSeconds = 0.75});
    const auto back = Deserialise(Serialise(sent));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->seed, 351u);
    EXPECT_EQ(back->job, "QZ20M8");
    EXPECT_DOUBLE_EQ(back->setupSeconds, 2.5);
    ASSERT_EQ(back->steps.size(), 1u);
    const StepRecord& step = back->steps[0];
    EXPECT_EQ(step.index, 8);
    EXPECT_EQ(step.op, Op::Auto);
    EXPECT_EQ(step.verdict, Verdict::FalseSuccess);
    EXPECT_EQ(step.family, "usb-fail");
    EXPECT_EQ(step.detail, "store kind 32 missing second line");
    EXPECT_DOUBLE_EQ(step.cpuSeconds, 0.25);
    EXPECT_DOUBLE_EQ(step.runSeconds, 0.5);
    EXPECT_DOUBLE_EQ(step.stepSeconds, 0.75);
    EXPECT_FALSE(Deserialise("step\t1\t2\n").has_value()); // no seed line: no report
}

} // namespace
