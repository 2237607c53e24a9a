// The balloon tooltip's behaviour as a table of event sequences: which mouse
// moves, presses and timer ticks show, restart or hide it.
#include "tessaro/core/controls/TooltipRelay.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaro {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

using P = CTooltipRelay::Point;

// The two tip texts differ so a case can tell which control's tip the relay holds; Steps keep
// pointers to these strings, so the strings must outlive every case.
const std::string kBlank = "Check if IC is blank";
const std::string kProgram = "Program the IC";

// One input to the relay; each kind reads only its own fields, and the other fields keep their
// defaults.
struct Step {
    enum Kind { Move, Press, Tick } kind;
    P point{};                        // Move: cursor; Tick: cursor
    const std::string* tip = nullptr; // Move: the control's tip
    int timer = 0;                    // Tick
    // A tick with active false stands for an owner window that is not active: the show delay keeps
    // running and nothing is shown.
    bool active = true;               // Tick
};

// The relay's observable state after the last step: whether the tip is visible, which timer runs
// and what text it holds.
struct Expect {
    bool visible;
    int timer;
    std::string text;
};

struct RelayCase {
    const char* name;
    std::vector<Step> steps;
    Expect end;
    // Example: "ShownAfterTheDelay" expects 2, one start for the show delay on the first move and
    // one for the leave timer once the tip is shown.
    int timerStarts; // how often a timer was (re)started
};

// Aggregate initialisation fills only kind, point and tip; timer and active keep their defaults,
// which a move ignores.
Step MoveTo(P p, const std::string* tip) {
    return {Step::Move, p, tip};
}
Step TickOf(int timer, P cursor, bool active = true) {
    return {Step::Tick, cursor, nullptr, timer, active};
}

class TooltipRelay : public ::testing::TestWithParam<RelayCase> {};

// Replays the steps in order on a fresh relay, then compares four observables; the order matters,
// because a tick's effect depends on which timer the earlier steps started.
TEST_P(TooltipRelay, FollowsTheMouse) {
    const RelayCase& c = GetParam();
    CTooltipRelay relay;
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Move:
            relay.MouseMove(s.point, s.tip);
            break;
        case Step::Press:
            relay.ButtonDown();
            break;
        case Step::Tick:
            relay.Timer(s.timer, s.active, s.point);
            break;
        }
    }
    EXPECT_EQ(relay.IsVisible(), c.end.visible);
    EXPECT_EQ(relay.CurrentTimer(), c.end.timer);
    EXPECT_EQ(relay.Text(), c.end.text);
    EXPECT_EQ(relay.TimerStarts(), static_cast<unsigned>(c.timerStarts));
}

// Timer ids come from the relay itself, so the cases never depend on their values.
constexpr int kShow = CTooltipRelay::kShowTimer;
constexpr int kLeave = CTooltipRelay::kLeaveTimer;
// Only whether two points are equal matters: a is the resting point, and b and c are elsewhere.
const P a{10, 10};
const P b{50, 10};
const P c{90, 10};

// The last argument names each instance after its case, so listings show the behaviour; names must
// stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, TooltipRelay,
    ::testing::Values(
        RelayCase{"RestingStartsTheDelay", {MoveTo(a, &kBlank)}, {false, kShow, kBlank}, 1},
        RelayCase{"ShownAfterTheDelay", {MoveTo(a, &kBlank), TickOf(kShow, a)}, {true, kLeave, kBlank}, 2},
        RelayCase{"AnotherControlRestartsWithItsText",
                  {MoveTo(a, &kBlank), TickOf(kShow, a), MoveTo(b, &kProgram)},
                  {true, kShow, kProgram},
                  3},
        RelayCase{"SamePointNeitherRestartsNorHides",
                  {MoveTo(a, &kBlank), TickOf(kShow, a), MoveTo(a, &kBlank), MoveTo(a, nullptr)},
                  {true, kLeave, kBlank},
                  2},
        RelayCase{
            "ButtonPressHides", {MoveTo(a, &kBlank), TickOf(kShow, a), {Step::Press}}, {false, 0, kBlank}, 2},
        RelayCase{"ControlWithoutTipHides",
                  {MoveTo(a, &kBlank), TickOf(kShow, a), MoveTo(c, nullptr)},
                  {false, 0, kBlank},
                  2},
        RelayCase{"ControlWithoutTipCancelsAPendingShow",
                  {MoveTo(a, &kBlank), MoveTo(c, nullptr), TickOf(kShow, c)},
                  {false, 0, kBlank},
                  1},
        RelayCase{"InactiveOwnerKeepsTheDelayTicking",
                  {MoveTo(a, &kBlank), TickOf(kShow, a, false), TickOf(kShow, a, false)},
                  {false, kShow, kBlank},
                  1},
        RelayCase{"ShownOnTheFirstTickAfterActivation",
                  {MoveTo(a, &kBlank), TickOf(kShow, a, false), TickOf(kShow, a, true)},
                  {true, kLeave, kBlank},
                  2},
        RelayCase{"LeaveCheckHidesOnceTheMouseHasMoved",
                  {MoveTo(a, &kBlank), TickOf(kShow, a), TickOf(kLeave, a), TickOf(kLeave, b)},
                  {false, 0, kBlank},
                  2},
        RelayCase{"LeaveCheckIgnoredWhileInactive",
                  {MoveTo(a, &kBlank), TickOf(kShow, a), TickOf(kLeave, b, false)},
                  {true, kLeave, kBlank},
                  2}),
    [](const auto& p) { return std::string(p.param.name); });

// Show alone only stores the text and point and starts the 500 ms delay; the tip stays hidden
// until a tick of that timer.
TEST(TooltipRelayShow, StoresTextAndPointAndStartsTheDelay) {
    CTooltipRelay relay;
    relay.Show("Hello", {7, 8});
    EXPECT_EQ(relay.Origin(), (P{7, 8}));
    EXPECT_EQ(relay.CurrentTimer(), kShow);
    EXPECT_EQ(relay.ShowDelay(), 500);
    EXPECT_FALSE(relay.IsVisible());
}

} // namespace
} // namespace tessaro
