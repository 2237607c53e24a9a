// The expression engine: infix to postfix, the run of values each chip receives, and
// the expressions and evaluations that are refused.
#include "tessaro/settings/Calculator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One table row: the infix text, the postfix it must become, the seed and the whole run of values
// expected; the run's length is also the count of values asked for.
struct Converts {
    const char* infix;
    // Postfix tokens are separated by commas, and a shift "<<" or ">>" becomes the single token
    // "<" or ">", as the rows "N<<4>>2" and "N<<33" show.
    const char* postfix;
    DWORD seed;
    std::vector<DWORD> values;
};

class CalculatorConverts : public testing::TestWithParam<Converts> {};

TEST_P(CalculatorConverts, ToPostfixAndEvaluatesRun) {
    const Converts& c = GetParam();
    std::string pf;
    calc::CalcMessage msg;
    ASSERT_EQ(calc::ExamineAndTranslateExp(c.infix, pf, msg), 1) << msg.text;
    EXPECT_EQ(pf, c.postfix);
    // Seeded with 99 so the check below proves the evaluation replaces the vector's contents
    // rather than appending to them.
    std::vector<DWORD> values{99};
    // Each chip's value feeds the next: "N*2+1" from seed 1 gives 3, then 7, then 15. Arithmetic
    // is on 32-bit DWORDs and wraps, so "N-2" from 1 gives 4294967295, and "N*65536*65536+7" from
    // 3 reaches 3 * 2^32, which wraps to 0, leaving 7.
    ASSERT_EQ(calc::CalPFExpression(c.seed, c.values.size(), pf, values, msg), 1) << msg.text;
    EXPECT_EQ(values, c.values);
}

// "N/3" from 100 shows integer division, 33, 11, 3, 1, 0; "4294967295" is the largest constant
// accepted.
INSTANTIATE_TEST_SUITE_P(Table, CalculatorConverts,
                         testing::Values(Converts{"N+1", "N,1,+", 5, {6, 7, 8}},
                                         Converts{"N*2+1", "N,2,*,1,+", 1, {3, 7, 15}},
                                         Converts{"(N-1)*2", "N,1,-,2,*", 10, {18, 34, 66}},
                                         Converts{"N<<4>>2", "N,4,<,2,>", 1, {4, 16}},
                                         Converts{"2+3*N", "2,3,N,*,+", 1, {5, 17}},
                                         Converts{"N-2", "N,2,-", 1, {4294967295u, 4294967293u}},
                                         Converts{"4294967295", "4294967295", 0, {4294967295u}},
                                         Converts{"N/3", "N,3,/", 100, {33, 11, 3, 1, 0}},
                                         Converts{"N<<33", "N,33,<", 1, {2, 4}}, // shift counts modulo 32
                                         Converts{"N*65536*65536+7", "N,65536,*,65536,*,7,+", 3, {7}},
                                         Converts{"((N))", "N", 8, {8, 8}}));

struct Refused {
    std::string infix;
    int id;
    std::string text;
};

class CalculatorRefuses : public testing::TestWithParam<Refused> {};

TEST_P(CalculatorRefuses, WithItsMessage) {
    const Refused& c = GetParam();
    std::string pf;
    calc::CalcMessage msg;
    EXPECT_EQ(calc::ExamineAndTranslateExp(c.infix, pf, msg), 0) << c.infix << " -> " << pf;
    EXPECT_EQ(msg.id, c.id) << c.infix;
    EXPECT_EQ(msg.text, c.text) << c.infix;
}

// Id 36 covers every malformed form, from a dangling operator to "%"; 37 is a constant past 32
// bits, such as 4294967296; 44 is 65 characters, one past 64.
INSTANTIATE_TEST_SUITE_P(Table, CalculatorRefuses,
                         testing::Values(Refused{"N+", 36, "Incorrect expression format !"},
                                         Refused{")N(", 36, "Incorrect expression format !"},
                                         Refused{"", 36, "Incorrect expression format !"},
                                         Refused{"2N", 36, "Incorrect expression format !"},
                                         Refused{"N(2", 36, "Incorrect expression format !"}, // unclosed "("
                                         Refused{"(N+1", 36, "Incorrect expression format !"},
                                         Refused{"N<+1", 36, "Incorrect expression format !"}, // half a shift
                                         Refused{"N<", 36, "Incorrect expression format !"},
                                         Refused{"N%2", 36, "Incorrect expression format !"},
                                         Refused{"4294967296", 37, "Overflow value !"},
                                         Refused{"N+99999999999999999999", 37, "Overflow value !"},
                                         Refused{std::string(65, 'N'), 44, "Expression is too long ! 64)"}));

TEST(CalculatorEvaluation, RefusesMalformedPostfixAndZeroDivisorWithoutValues) {
    const struct {
        const char* postfix;
        DWORD seed;
    } cases[] = {
        {"N,0,/", 5},     // a constant zero divisor
        {"10,N,/", 0},    // the seed makes the divisor zero
        {"N,1,-,N,/", 1}, // ... or a later chip's value: f(1) = 0 / 1 = 0, then 0 / 0
        {"", 1},          // a refused conversion leaves nothing
        {"N,+", 1},       // stack underflow
        {"N,1", 1},       // two values left
        {"N,(", 1},       {"N,x,+", 1},
    };
    for (const auto& c : cases) {
        // Prefilled so the emptiness check below shows a refused evaluation clears what the caller
        // passed in.
        std::vector<DWORD> values{1, 2};
        calc::CalcMessage msg;
        // Three values are asked for, so a zero divisor met at any chip of the run refuses the
        // whole run.
        EXPECT_EQ(calc::CalPFExpression(c.seed, 3, c.postfix, values, msg), 0) << c.postfix;
        EXPECT_TRUE(values.empty()) << c.postfix;
        EXPECT_FALSE(msg.text.empty()) << c.postfix;
    }
}

// BackSpace removes a trailing "<<" or ">>" as one unit and otherwise a single character; an empty
// expression stays empty.
TEST(CalculatorEditing, BackSpaceTakesAWholeShift) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"N<<", "N"}, {"N>>", "N"}, {"N+12", "N+1"}, {"", ""}, {"N", ""}};
    for (const auto& c : cases) {
        std::string exp = c.before;
        calc::BackSpace(exp);
        EXPECT_EQ(exp, c.after) << c.before;
    }
}

} // namespace
