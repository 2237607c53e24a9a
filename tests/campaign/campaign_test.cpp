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

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <variant>

namespace {

using namespace campaign;

// A seed and the steps it runs: ten keep a seed well inside a case's minute on a busy
// two-core machine; a finding that shows only later runs a little further. A seed
// whose note names a step of the plan its first stream draws alone runs that plan.
struct SeedCase {
    std::uint64_t seed;
    int steps = 10;
    Road road = Road::Dolvar;
    bool secondStream = false;
    bool momentStops = false;
};
void PrintTo(const SeedCase& c, std::ostream* out) {
    *out << c.seed << " (" << RoadName(c.road) << ", " << c.steps << " steps"
         << (c.secondStream ? "" : ", first stream") << (c.momentStops ? ", stops at any moment" : "") << ")";
}

SeedOptions OptionsOf(const SeedCase& c) {
    return {.steps = c.steps, .road = c.road, .secondStream = c.secondStream, .momentStops = c.momentStops};
}

class DolvarSeed : public ::testing::TestWithParam<SeedCase> {};

TEST_P(DolvarSeed, EverySuccessHoldsOnTheChipAndEveryFailureSaysWhy) {
    const SeedReport report = RunSeed(GetParam().seed, OptionsOf(GetParam()), platform::TempFolder());
    std::cout << Describe(report);
    ASSERT_TRUE(report.setupError.empty()) << Describe(report);
    for (const StepRecord& step : report.steps)
        EXPECT_FALSE(IsFault(step.verdict))
            << "step " << step.index << " " << VerdictName(step.verdict) << "\n"
            << Describe(report);
}

// The seeds: eight that, between them, run every operation on both ICs under every
// fault family (with blank checks and verifies that must fail) and end clean on a
// sound program; then one seed per step the campaign showed to be hard to get right,
// each note saying what that step must do.
constexpr SeedCase kSeeds[] = {
    {5},
    {7},
    {18},
    {68},
    {74},
    {149},
    {169},
    {192},
    {54},       // the system-in-package IC: uploads, set-auto and an Auto held on both chips
    {47},       // the same IC locked whole and by range, then read and verified locked
    {31},       // clean too; when the frozen writer catches its first download (a matter of
                // timing), step 2's Blank Check must not pass with the data cut short (as in seed 121)
    {121},      // step 3: Program after a failed download is refused, never ok on a chip it leaves blank
    {72},       // step 6: a status naming another command never turns Blank Check's "not blank" into ok
    {184},      // step 4: an erase of the option area (smaller than a page) erases it before it says ok
    {97},       // step 1: the upload of a QZ64V1 saves a file that downloads again
    {3559},     // steps 8-9: an upload after a Read that timed out (seed 38's case: such a read may end
                // at the next connection and replace the writer's data), then Auto: the plan waits out
                // the writer's whole limit in a verify, and Auto is held to the chip it read
    {117},      // step 2: a download to a writer still in its start-up state fails with a text
    {76},       // step 7: a whole Blank Check fails on a chip whose data area is programmed
    {2507, 3},  // step 1: a partial lock on an IC without a partial-lock table locks the range it names
                // or says why not (seed 104's case, on the system-in-package IC)
    {71},       // step 7: Auto after a killed download that left one of the programme's kinds unsent
                // is refused
    {241},      // step 7: a Read after a failed download is refused while the writer holds no voice image
    {351},      // step 8: after a download broken in the package's pin table, the last download's ROM
                // flag does not let Auto run
    {73, 4},    // steps 2-3: a download killed in its voice data, then a Verify, which is refused although
                // the writer holds every part it was sent (seed 37's case, on the system-in-package IC)
    {1149},     // step 7: after a Read that timed out (and ended in the writer all the same), an
                // upload saves the writer's data, not the chip's content
    {1569},     // step 7: the same after a Read stopped by a signal (the writer ends it, the host
                // announces nothing)
    {2117},     // step 6: a Program given up to a frozen writer ends on the writer's own clock, not on
                // the next chip put in (the simulator goes on between polls as a writer does)
    {2006},     // step 7: after the system-in-package IC's download broke off, a Read is refused, never
                // ok on the master alone (the writer knows no slave)
    {1746, 12}, // step 7: the same for an Erase, never ok on the master alone

    // The other roads, a few seeds each (their cases named by the road). A session
    // of dolvar -CON, its commands typed one after another on one connection:
    {3, 10, Road::Session}, // downloads, a read, an upload and a program on one connection
    {5, 10, Road::Session},
    {2237, 10, Road::Session}, // step 5: when the system-in-package IC's master part fails, the
                               // download fails, whatever the slave's parts do
    // Two writers, named by /W numbers that WriterSetting.ini gives to their IDs,
    // unplugged and plugged in again between the commands:
    {9, 10, Road::Writers},
    {3, 10, Road::Writers},
    {5, 10, Road::Writers}, // steps 7 and 10: with the writer that number 1 is listed for unplugged,
                            // a Read and an Erase of /W1 never act on the other writer
    // Command-mode lines (Open, ModifyROM, ModifyAllROM, Download, Upload between
    // the chip operations) to the real main window, its writer unplugged or
    // replaced between them:
    {12, 10, Road::CommandMode},  // Blank, Program and Verify after the same file opened again
    {23, 10, Road::CommandMode},  // ModifyAllROM, then its download and an erase
    {2, 10, Road::CommandMode},   // step 7: Program after a ModifyROM is refused with its reason, not
                                  // "Command Fail !" alone
    {102, 10, Road::CommandMode}, // step 3: Program after another file was opened is refused, never
                                  // "Command Success !" with the first file's code in the chip
    {93, 10, Road::CommandMode},  // step 3: the same after a ModifyROM, the data byte unchanged
    {113, 10, Road::CommandMode}, // steps 3-11: with the window's writer unplugged, or its device
                                  // check failed, Program, Erase and Blank say why they fail
    {116, 12, Road::CommandMode}, // steps 8-11: after a failed upload (no IC left), Download and
                                  // ModifyROM say why they fail
    {505, 10, Road::CommandMode}, // step 6: a Download after a Program the window gave up to a stalled
                                  // writer waits the writer out, as dolvar does
    {514, 10, Road::CommandMode}, // steps 5-7: a Download after one given up to a frozen writer opens
                                  // the writer's connection again
    {495, 10, Road::CommandMode}, // step 5: a download after one whose USB writes failed
    {9, 12, Road::CommandMode},   // step 11: with its writer replaced on the bus, the window's Download
                                  // does not reach the other writer
    {84, 3, Road::CommandMode},   // step 2: Program right after the window's own download must
                                  // succeed: the window takes the writer's seal for its own
    {361, 12, Road::CommandMode}, // steps 5-11: with its writer unplugged and plugged in again between
                                  // two commands, the window finds it again, though each command
                                  // starts the poll's period anew
    {818, 12, Road::CommandMode}, // step 7: the same, a fault-free Download that must succeed
    {157, 10, Road::Session},     // step 0: a SIGTERM that stops the session's download says so, and
                                  // the session runs no later command
    // A console session with another process (its HOME or another) downloading the other
    // file, or breaking a download off, between the session's commands:
    {8, 12, Road::SecondProcess}, // steps 7-10: Program and Verify are refused with the writer's text
                                  // after another process sealed its download
    {5, 12, Road::SecondProcess}, // steps 2-3: the same after another process downloaded the same
                                  // file; step 6: refused after another download was killed
    {11, 12, Road::SecondProcess},
    // Two users (HOME and XDG folders of their own, one folder of marks) on one writer:
    {4, 8, Road::SecondUser}, // steps 4-5: the second user's Program is refused after the first
                              // user's download was killed half-way
    {3, 12, Road::SecondUser},
    {5, 12, Road::SecondUser},
    // The same road with dolvar stopped by SIGINT, SIGTERM and SIGKILL at moments drawn
    // over the whole run (its loader and start-up too), downloads and chip operations:
    {3, 12, Road::SecondUser, true, true}, // steps 0, 6 and 11: downloads stopped at a tenth of the
                                           // run and sooner, one by SIGKILL at its very start
    {5, 12, Road::SecondUser, true, true}, // steps 4-11: Programs killed half-way, a download
                                           // stopped by SIGINT near its end, then Verify
    {1, 12, Road::SecondUser, true, true},
    {2, 12, Road::SecondUser, true, true}, // step 0: the first download stopped by SIGTERM early,
                                           // then a Program that must be refused
    // An outside host on Tessaro's exports, ops 1-5:
    {7, 12, Road::Host},  // step 3: op 1 with a data buffer a byte short is refused with a text;
                          // step 4: op 3 is refused after another open
    {4, 12, Road::Host},  // op 5 into a ROM buffer a byte short; a new host's op 3 before an open
                          // is refused with a text
    {88, 12, Road::Host}, // a new host's op 2 before an open is refused with a text
    {72, 12, Road::Host},
    {21, 12, Road::Host}, // step 4: op 3 after another open must not program the download it replaced

    // Seeds with the steps of their second stream: downloads the front end refuses,
    // downloads killed in their first moments, set-autos of a blank check alone.
    {3406, 11, Road::Host, true},       // steps 9-10: op 4 of a file of another type fails before it opens
                                        // it; the op 3 after it must be refused, as that op 4 asked for a
                                        // download that did not end sealed
    {63, 3, Road::Dolvar, true},        // step 2: a bare set-auto stores every step the IC has
    {23849, 8, Road::Dolvar, true},     // steps 5-7: after a Program, a set-auto of a blank check alone;
                                        // its Auto must not pass the programmed chip
    {231, 12, Road::CommandMode, true}, // step 8: an Open of a missing file keeps the window's file,
                                        // which step 10's ModifyROM changes and reads back
};

std::string CaseName(const ::testing::TestParamInfo<SeedCase>& p) {
    std::string road =
        p.param.road == Road::Dolvar ? std::string() : std::string(RoadName(p.param.road)) + "_";
    std::replace(road.begin(), road.end(), '-', '_');
    return road + "seed_" + std::to_string(p.param.seed) + (p.param.momentStops ? "_stops" : "");
}

INSTANTIATE_TEST_SUITE_P(Campaign, DolvarSeed, ::testing::ValuesIn(kSeeds), CaseName);

// Seeds whose chip operations come after a download that did not end sealed: one the
// front end refused by its own checks (a missing file, a package the IC does not come
// in, ...), or one killed before it had found its writer. The writer still holds an
// earlier sealed download, and each of these operations must be refused.
constexpr SeedCase kSeedsAfterUnsealedDownloads[] = {
    {71, 8, Road::Dolvar, true},        // steps 4-7: a download of a missing file, then Auto
    {185, 10, Road::Dolvar, true},      // steps 4-9: a download killed at frame 26, then Auto
    {58, 8, Road::Session, true},       // steps 6-7: a download of a file of another type, then Auto in the
                                        // same session
    {178, 12, Road::Session, true},     // steps 10-11: a download killed 22 ms after it was typed (the
                                        // session with it), then Verify in a new session
    {11, 12, Road::Writers, true},      // steps 8-9: /W1's download of a file of another type, then Blank
                                        // Check /W1
    {189, 12, Road::Writers, true},     // steps 1-10: /W1's download killed at frame 16, then Blank Check
                                        // and Program on it
    {51, 7, Road::SecondProcess, true}, // steps 5-6: another process's download without a package,
                                        // then the session's Program
    {53, 4, Road::SecondUser, true},    // steps 1-3: downloads killed at frame 23 and 26 ms after the
                                        // start, then Program
    {128, 12, Road::SecondUser},        // steps 8-9: the first user's download killed at its sixth
                                        // frame; the next Program, on the second user's download
    {136, 11, Road::CommandMode, true}, // steps 8-10: after a failed upload, a Download refused with
                                        // "No file is loaded !", then Blank
};

INSTANTIATE_TEST_SUITE_P(CampaignAfterUnsealedDownloads, DolvarSeed,
                         ::testing::ValuesIn(kSeedsAfterUnsealedDownloads), CaseName);

// The campaign held against a dolvar that does no chip work (its downloads are the
// real one's): some of the fixed seeds, each of which must then report a refusal of a
// step that had to succeed, or a success that the chip contradicts. And against one
// that keeps a download of a missing file from the real dolvar: the seed must report
// a success where a refusal was due; and against one that does the same but reports
// every chip operation refused, whatever it did: a refusal that changed the chip.
struct StandInCase {
    SeedCase seed;
    const char* mode; // "refuse", "say-ok", "forget-missing" or "forget-missing-deny"
};
void PrintTo(const StandInCase& c, std::ostream* out) {
    *out << c.seed.seed << " (" << RoadName(c.seed.road) << ", " << c.mode << ")";
}

class AgainstStandIn : public ::testing::TestWithParam<StandInCase> {
protected:
    void SetUp() override {
        ::setenv("CAMPAIGN_DOLVAR", CAMPAIGN_STAND_IN, 1);
        ::setenv("CAMPAIGN_REAL_DOLVAR", (platform::ProgramFolder() / "dolvar").c_str(), 1);
        ::setenv("CAMPAIGN_STAND_IN", GetParam().mode, 1);
    }
    void TearDown() override {
        for (const char* name : {"CAMPAIGN_DOLVAR", "CAMPAIGN_REAL_DOLVAR", "CAMPAIGN_STAND_IN"})
            ::unsetenv(name);
    }
};

TEST_P(AgainstStandIn, TheSeedFailsAProgramThatDoesNoChipWork) {
    const SeedCase& c = GetParam().seed;
    const SeedReport report = RunSeed(c.seed, OptionsOf(c), platform::TempFolder());
    std::cout << Describe(report);
    ASSERT_TRUE(report.setupError.empty()) << Describe(report);
    const std::string mode = GetParam().mode;
    const Verdict wanted = mode == "refuse" ? Verdict::RefusedValidStep : Verdict::FalseSuccess;
    EXPECT_TRUE(std::any_of(report.steps.begin(), report.steps.end(),
                            [&](const StepRecord& s) {
                                return s.verdict == wanted &&
                                       (!mode.starts_with("forget-missing") || s.mustRefuse);
                            }))
        << "no step " << VerdictName(wanted) << "\n"
        << Describe(report);
}

constexpr StandInCase kStandIns[] = {
    {{5}, "refuse"},
    {{18}, "refuse"},
    {{3, 10, Road::Session}, "refuse"},
    {{5}, "say-ok"},
    {{18}, "say-ok"},
    {{3, 10, Road::Session}, "say-ok"},
    {{71, 8, Road::Dolvar, true}, "forget-missing"},
    {{71, 8, Road::Dolvar, true}, "forget-missing-deny"},
};

INSTANTIATE_TEST_SUITE_P(Campaign, AgainstStandIn, ::testing::ValuesIn(kStandIns),
                         [](const ::testing::TestParamInfo<StandInCase>& p) {
                             std::string name =
                                 std::string(p.param.mode) + "_" +
                                 CaseName(::testing::TestParamInfo<SeedCase>(p.param.seed, p.index));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
