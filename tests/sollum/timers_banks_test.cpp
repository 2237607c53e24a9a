// The console's timers on the platform's fake clock and its random banks with a
// seeded generator, through the dispatcher as a script reaches them.
#include "fakes.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sollum::test {
namespace {

class ConsoleToolsTest : public ::testing::Test {
protected:
    std::uint32_t Type(const std::string& line) {
        console.text.clear();
        return core->OnCommand(CONSOLE_FROM_KEYBOARD, line);
    }
    void Use(std::unique_ptr<IRandom15> generator) {
        core = std::make_unique<CCmdModeCore>("Quillon", console, main, CmdModeHooks{}, std::move(generator));
    }

    platform::FakeClock clock{0};
    FakeConsole console;
    FakeMainWindow main;
    std::unique_ptr<CCmdModeCore> core = std::make_unique<CCmdModeCore>("Quillon", console, main);
};

TEST_F(ConsoleToolsTest, PrintTimerSplitsDaysHoursMinutesSeconds) {
    const struct {
        std::uint64_t ranSeconds;
        const char* command;
        const char* line;
    } cases[] = {
        {3725, "PrintTimer 0", "0 Days, 1 Hours, 2 Minutes, 5.00 Seconds\n"},
        {3725, "PrintTimer 0 5", "0 Days, 0 Hours, 12 Minutes, 25.00 Seconds\n"},
        {3725, "PrintTimer 0 0AH", "0 Days, 0 Hours, 6 Minutes, 12.50 Seconds\n"},
        {90061, "PrintTimer 0", "1 Days, 1 Hours, 1 Minutes, 1.00 Seconds\n"},
        {59, "printtimer 13H", "0 Days, 0 Hours, 0 Minutes, 59.00 Seconds\n"},
    };
    for (const auto& c : cases) {
        Type("ResetTimer");
        clock.Advance(c.ranSeconds * 1000);
        EXPECT_EQ(Type(c.command), 1u) << c.command;
        EXPECT_EQ(console.text, c.line) << c.command;
    }
}

TEST_F(ConsoleToolsTest, StopAndResumeAccumulate) {
    Type("ResetTimer 3");
    clock.Advance(5000);
    EXPECT_EQ(Type("StopTimer 3"), 1u);
    clock.Advance(7000);
    EXPECT_EQ(Type("StopTimer 3"), 1u); // stopped already: nothing changes
    Type("PrintTimer 3");
    EXPECT_EQ(console.text, "0 Days, 0 Hours, 0 Minutes, 5.00 Seconds\n");
    Type("ResumeTimer");
    clock.Advance(2000);
    Type("ResumeTimer 3"); // running already: its start stays
    clock.Advance(1000);
    Type("PrintTimer 3");
    EXPECT_EQ(console.text, "0 Days, 0 Hours, 0 Minutes, 8.00 Seconds\n");
    // PrintTimer takes in the time so far and keeps the timer running.
    clock.Advance(1000);
    Type("PrintTimer 3");
    EXPECT_EQ(console.text, "0 Days, 0 Hours, 0 Minutes, 9.00 Seconds\n");
    // ResetTimer without an index restarts all 20 at once.
    Type("ResetTimer");
    clock.Advance(4000);
    Type("PrintTimer 3");
    EXPECT_EQ(console.text, "0 Days, 0 Hours, 0 Minutes, 4.00 Seconds\n");
    Type("PrintTimer 19");
    EXPECT_EQ(console.text, "0 Days, 0 Hours, 0 Minutes, 4.00 Seconds\n");
}

TEST_F(ConsoleToolsTest, BadTimerArguments) {
    const std::string badIndex = "Invalid Timer Index (at most 19) or invalid Command Parameter\n";
    const struct {
        const char* command;
        std::string text;
    } cases[] = {
        {"ResetTimer 14H", badIndex + "Command Fail !\n"},
        {"StopTimer 20", badIndex + "Command Fail !\n"},
        {"ResumeTimer 0x14", badIndex + "Command Fail !\n"},
        {"PrintTimer 14H", badIndex},
        {"PrintTimer", "No specify Timer Index\n"},
        {"PrintTimer 0 0", "The divisor of PrintTimer must not be 0 !\n"},
        // A field is a number of its base or is refused by name, never read as timer 0.
        {"ResetTimer zz", "The timer index \"zz\" is not a number !\nCommand Fail !\n"},
        {"StopTimer 1A", "The timer index \"1A\" is not a number !\nCommand Fail !\n"},
        {"ResumeTimer 1 2", "The timer index \"1 2\" is not a number !\nCommand Fail !\n"},
        {"PrintTimer -1", "The timer index \"-1\" is not a number !\n"},
        {"PrintTimer 1 x", "The divisor \"x\" is not a number !\n"},
        {"PrintTimer 1 5 6", "The divisor \"5 6\" is not a number !\n"},
        {"ResetTimer 100000000h", badIndex + "Command Fail !\n"},
        // Past 32 bits: the field's range text, never its last 32 bits as a value.
        {"PrintTimer 1 4294967296", "The divisor \"4294967296\" of PrintTimer must be 1 to 4294967295 !\n"},
        {"PrintTimer 1 0x100000001", "The divisor \"0x100000001\" of PrintTimer must be 1 to 4294967295 !\n"},
        {"PrintTimer 4294967296 1", badIndex},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Type(c.command), 0u) << c.command;
        EXPECT_EQ(console.text, c.text) << c.command;
        EXPECT_EQ(core->LastResult(), 0u) << c.command;
    }
}

TEST_F(ConsoleToolsTest, BankOfWidthOneGivesBothValuesThenFails) {
    EXPECT_EQ(Type("SetRandomBank 0 1"), 1u);
    EXPECT_EQ(console.text, "Command Success !\n");
    std::set<std::uint32_t> drawn;
    for (int i = 0; i < 2; ++i) {
        drawn.insert(Type("GetRandom 0"));
        EXPECT_EQ(console.text, "Command Success !\n");
    }
    EXPECT_EQ(drawn, (std::set<std::uint32_t>{0, 1}));
    EXPECT_EQ(Type("GetRandom 0"), 0u);
    EXPECT_EQ(console.text, "Command Fail !\n");
    // Set again, the bank starts afresh.
    Type("SetRandomBank 0 1");
    Type("GetRandom 0");
    EXPECT_EQ(console.text, "Command Success !\n");
}

TEST_F(ConsoleToolsTest, WideBanksHandOutDistinctValuesInRange) {
    for (const unsigned width : {3u, 15u, 16u, 24u}) {
        Type("SetRandomBank 9 " + std::to_string(width));
        std::set<std::uint32_t> drawn;
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t v = Type("GetRandom 9");
            EXPECT_LT(v, 1u << width);
            drawn.insert(v);
        }
        EXPECT_EQ(drawn.size(), 8u) << width;
    }
}

// Every bit of a bank's width is drawn: the top bit of a wide bank comes from the
// generator's second draw, so a bank that used only one draw would never reach
// its upper half. Sixty-four draws all below it would happen once in 2^64 runs.
TEST_F(ConsoleToolsTest, WideBanksReachTheirTopBit) {
    for (const unsigned width : {15u, 16u, 17u, 24u}) {
        Type("SetRandomBank 8 " + std::to_string(width));
        bool top = false;
        for (int i = 0; i < 64; ++i)
            top = top || (Type("GetRandom 8") & (1u << (width - 1))) != 0;
        EXPECT_TRUE(top) << width;
    }
}

TEST_F(ConsoleToolsTest, BadBankArguments) {
    const std::string badBank = "Invalid Random Bank Index (at most 9) or invalid Command Parameter\n";
    const std::string badWidth = "Invalid Random Bit Width (1 ~ 24) or Invalid Command Parameter\n";
    const struct {
        const char* command;
        std::string text;
    } cases[] = {
        {"GetRandom 3", "Command Fail !\n"}, // never set
        {"GetRandom 0AH", badBank + "Command Fail !\n"},
        {"SetRandomBank 14H 4", badBank + "Command Fail !\n"},
        {"SetRandomBank 0 25", badWidth + "Command Fail !\n"},
        {"SetRandomBank 0 0", badWidth + "Command Fail !\n"},
        {"SetRandomBank 0", badWidth + "Command Fail !\n"},
        // A field is a number of its base or is refused by name, never read as bank 0.
        {"GetRandom", "The bank index is missing !\nCommand Fail !\n"},
        {"GetRandom q", "The bank index \"q\" is not a number !\nCommand Fail !\n"},
        {"GetRandom 0 1", "The bank index \"0 1\" is not a number !\nCommand Fail !\n"},
        {"SetRandomBank x 4", "The bank index \"x\" is not a number !\nCommand Fail !\n"},
        {"SetRandomBank 0 8x", "The bit width \"8x\" is not a number !\nCommand Fail !\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Type(c.command), 0u) << c.command;
        EXPECT_EQ(console.text, c.text) << c.command;
    }
}

// A generator stuck on one value never reaches the others by chance.
class StuckGenerator final : public IRandom15 {
public:
    void Seed(std::uint32_t) override {}
    std::uint32_t Next() override { return 0; }
};

TEST_F(ConsoleToolsTest, StuckGeneratorStillEmptiesTheBank) {
    Use(std::make_unique<StuckGenerator>());
    Type("SetRandomBank 2 2");
    std::vector<std::uint32_t> drawn;
    for (int i = 0; i < 4; ++i) {
        drawn.push_back(Type("GetRandom 2"));
        EXPECT_EQ(console.text, "Command Success !\n");
    }
    EXPECT_EQ(drawn, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Type("GetRandom 2"), 0u);
    EXPECT_EQ(console.text, "Command Fail !\n");
}

// In a batch, IF FAIL follows the last result, which for GetRandom is the value
// drawn: a drawn 0 takes the FAIL branch as the end of the bank does. Only the
// printed result tells them apart.
TEST_F(ConsoleToolsTest, IfFailAfterGetRandomFollowsTheValueDrawn) {
    Use(std::make_unique<StuckGenerator>()); // a bank of width 1 gives 0, then 1
    const auto file =
        WriteBatch("draws.txt", {"SetRandomBank 0 1", "REPEAT 3", "GetRandom 0", "IF FAIL", "PRINT \"fail\"",
                                 "ENDIF", "IF OK", "PRINT \"ok\"", "ENDIF", "NEXT"});
    Type("Run " + file.string());
    EXPECT_EQ(console.text, ">SetRandomBank 0 1\nCommand Success !\n"
                            ">GetRandom 0\nCommand Success !\nfail\n"
                            ">GetRandom 0\nCommand Success !\nok\n"
                            ">GetRandom 0\nCommand Fail !\nfail\n");
}

// The classic C library series: a seed gives the same values on every machine, a
// seed starts its series again whatever was drawn before, and a generator never
// seeded runs as one seeded with 1.
TEST(Random15, SeededSeriesIsTheClassicOne) {
    const struct {
        std::optional<std::uint32_t> seed;
        std::vector<std::uint32_t> first;
    } rows[] = {
        {1u, {41, 18467, 6334, 26500, 19169}},
        {std::nullopt, {41, 18467, 6334, 26500, 19169}},
        {0u, {38, 7719, 21238, 2437, 8855}},
    };
    for (const auto& row : rows) {
        CRandom15 generator;
        if (row.seed) {
            generator.Next();
            generator.Seed(*row.seed);
        }
        std::vector<std::uint32_t> drawn;
        for (std::size_t i = 0; i < row.first.size(); ++i) {
            drawn.push_back(generator.Next());
        }
        EXPECT_EQ(drawn, row.first) << (row.seed ? "seed " + std::to_string(*row.seed) : "no seed");
    }
}

} // namespace
} // namespace sollum::test
