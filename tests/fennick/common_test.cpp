// The pieces every simulator daemon is built of.
#include "pindle/SocketList.h"
#include "sim/common/FaultTrigger.h"
#include "sim/common/Keys.h"
#include "sim/common/Scenario.h"
#include "sim/common/TraceRing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using sim::common::FaultTrigger;

// Each case sets the trigger's at and count and lists which of events 1 to 8 fire: at=3 count=2
// fires on events 3 and 4 only, count=0 keeps firing from event 7 through 8, and at=9 fires on
// none of the eight.
struct TriggerCase {
    int at;
    int count;
    std::vector<int> fires; // 1-based events that fire, of the first 8
};

class Trigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(Trigger, FromTheNthEventForCountEvents) {
    FaultTrigger t;
    t.at = GetParam().at;
    t.count = GetParam().count;
    std::vector<int> fired;
    // Event i is the i-th call to Trigger, so the trigger's own call counter decides which events
    // fire.
    for (int i = 1; i <= 8; ++i)
        if (t.Trigger())
            fired.push_back(i);
    EXPECT_EQ(fired, GetParam().fires);
}

INSTANTIATE_TEST_SUITE_P(Sim, Trigger,
                         ::testing::Values(TriggerCase{1, 1, {1}}, TriggerCase{3, 2, {3, 4}},
                                           TriggerCase{7, 0, {7, 8}}, TriggerCase{9, 1, {}}));

TEST(SimKeys, WordsNumbersAndHex) {
    // Keys split on runs of spaces. Names come back lowered ("Adapter" becomes "adapter") while
    // values keep their case ("0a:0B"). A bare word such as "flag" still counts as a key, which
    // makes four.
    const auto keys = sim::common::SplitKeys("Fault  Adapter=2 HEX=0a:0B  flag");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"adapter", "2"}));
    EXPECT_EQ(sim::common::Value(keys, "hex"), "0a:0B");
    EXPECT_EQ(sim::common::Number("0x3A51"), 0x3A51);
    // Trailing junk after the digits makes Number give no value rather than a partial one.
    EXPECT_FALSE(sim::common::Number("12z"));
    // Pairs of hex digits may be split by ':' or '-', in either letter case: "0a:0B-ff" gives
    // 0x0A, 0x0B, 0xFF.
    EXPECT_EQ(sim::common::FromHex("0a:0B-ff"), (std::vector<BYTE>{0x0A, 0x0B, 0xFF}));
    // A lone digit, a non-hex digit, a single digit before a separator and letters beyond f are
    // each refused.
    for (const char* bad : {"0", "0g", "0:a", "zz"})
        EXPECT_FALSE(sim::common::FromHex(bad)) << bad;
    const std::vector<BYTE> bytes{1, 2, 3};
    // With a limit of 2 bytes, the third is left out and marked by " ...".
    EXPECT_EQ(sim::common::ToHex(bytes, 2), "01 02 ...");
    FaultTrigger t;
    std::vector<std::string> errors;
    // Both bad keys are reported, one error each, so Apply goes on past the first failure and
    // still returns false.
    EXPECT_FALSE(t.Apply(sim::common::SplitKeys("at=0 count=x"), errors));
    EXPECT_EQ(errors.size(), 2u);
}

TEST(SimTraceRing, KeepsTheNewest) {
    sim::common::TraceRing<int> ring(3);
    for (int i = 1; i <= 5; ++i)
        ring.Push(i);
    // Five pushes into a ring of three drop 1 and 2, and Entries keeps the rest oldest first.
    EXPECT_EQ(std::vector<int>(ring.Entries().begin(), ring.Entries().end()), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ring.FirstOfLast(1), 2u);
    EXPECT_EQ(ring.FirstOfLast(0), 0u);
}

TEST(SimScenario, SectionsGoToTheirRules) {
    const auto file =
        std::filesystem::temp_directory_path() / ("sim-scenario-" + std::to_string(::getpid()) + ".ini");
    // The [Bus] section sets the pacing, the two Adapter sections go to the rule, and [Other]
    // matches nothing.
    std::ofstream(file) << "[Bus]\ndelay=5\n[Adapter1]\npid=0x800C\n[Adapter2]\nvid=1 pid=2\n[Other]\nx=1\n";
    std::vector<std::string> seen;
    // The rule named "adapter" receives "Adapter1" and "Adapter2", so section names match it
    // regardless of case and of the trailing number.
    const std::vector<sim::common::SectionRule> rules = {
        {"adapter", [&](const std::string& s, const sim::common::KeyList& keys, auto& errors) {
             seen.push_back(s + ":" + std::to_string(keys.size()));
             if (keys.size() > 1)
                 errors.push_back("too many");
         }}};
    sim::BusPacing pacing;
    std::vector<std::string> errors;
    // ReadScenario returns false once any error is collected, yet it still applies [Bus] and runs
    // every matching section. A rule's error gets its section name in front, and an unmatched
    // section is reported as unknown.
    EXPECT_FALSE(sim::common::ReadScenario(file, rules, pacing, errors));
    EXPECT_EQ(pacing.frameDelayMs, 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"Adapter1:1", "Adapter2:2"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"[Adapter2] too many", "unknown section [Other]"}));
    std::filesystem::remove(file);
}

TEST(SimBus, SocketListsSplitOnColons) {
    // Empty pieces from a doubled or trailing colon are dropped.
    EXPECT_EQ(pindle::SplitSocketList("/a.sock::/b.sock:"), (std::vector<std::string>{"/a.sock", "/b.sock"}));
    EXPECT_TRUE(pindle::SplitSocketList("").empty());
    // A key of another form than "<socket>/<device>" never opens anything.
    auto bus = pindle::MakeSocketListBackend("/nonexistent/a.sock:/nonexistent/b.sock", 100);
    std::unique_ptr<pindle::Device> device;
    for (const char* key : {"1", "2/1", "x/1", "/1"})
        EXPECT_EQ(bus->Open(key, true, device), pindle::OpenResult::Failed) << key;
    // With neither socket reachable, enumerating finds no device.
    EXPECT_TRUE(bus->Enumerate(0x3A51, 0x800C).empty());
}

} // namespace
