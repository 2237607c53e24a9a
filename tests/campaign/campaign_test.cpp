// A fixed set of the fault campaign's seeds, one case each: every reported success
// of dolvar is held against the simulated chip, the writer's stores or the uploaded
// file, and every failure must say why. `make soak SEEDS=N` runs many more.
#include "platform/paths.h"
#include "tests/campaign/Seed.h"

#include <gtest/gtest.h>

namespace {

using namespace campaign;

class CampaignSeed : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(CampaignSeed, EverySuccessHoldsOnTheChipAndEveryFailureSaysWhy) {
    // Ten steps keep a seed well inside a case's minute on a busy two-core machine.
    const SeedReport report = RunSeed(GetParam(), {.steps = 10}, platform::TempFolder());
    ASSERT_TRUE(report.setupError.empty()) << Describe(report);
    for (const StepRecord& step : report.steps)
        EXPECT_FALSE(IsFault(step.verdict)) << "step " << step.index << " " << VerdictName(step.verdict) << "\n"
                                            << Describe(report);
}

// Seeds chosen to cover both jobs and every family of fault between them.
INSTANTIATE_TEST_SUITE_P(Seeds, CampaignSeed, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u),
                         [](const auto& p) { return "seed_" + std::to_string(p.param); });

} // namespace
