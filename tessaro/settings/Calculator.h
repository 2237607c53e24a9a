// The expression engine of user-specified data: an arithmetic expression in the
// variable N (unsigned 32-bit, "+ - * / << >>" and parentheses) is turned into a
// postfix text and evaluated for a run of chips, each value becoming the next N.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace calc {

inline constexpr std::size_t kMaxExpression = 64;

// A refused expression's message: string id and text, captioned "Error".
struct CalcMessage {
    int id = 0;
    std::string text;
};
inline constexpr int kErrTooLong = 44;
inline constexpr int kErrFormat = 36;
inline constexpr int kErrOverflow = 37;
inline constexpr char kTextFormat[] = "Incorrect expression format !";
inline constexpr char kTextOverflow[] = "Overflow value !";
inline constexpr char kTextDivideByZero[] = "Division by zero in the expression !";

enum PostfixResult : unsigned { kConverted = 0, kFormatError = 1, kNumberTooLarge = 2 };

// Appends the postfix form of `infix` ("N*2+1" -> "N,2,*,1,+") to `postfix`. On an
// error `postfix` may hold a partial text, which the evaluation refuses.
unsigned InfixToPostFix(std::string_view infix, std::string& postfix);

// Checks `exp` and converts it into `postfix`: 1 accepted, 0 refused with `message`.
int ExamineAndTranslateExp(const std::string& exp, std::string& postfix, CalcMessage& message);

// Replaces `values` by `count` values: f(seed), f(f(seed)), ... 1, or 0 with the
// reason in `message` and no values for a malformed postfix text or a zero divisor.
int CalPFExpression(DWORD seed, std::size_t count, std::string_view postfix, std::vector<DWORD>& values,
                    CalcMessage& message);

// The editor's "BS" key: a shift operator goes as a whole, anything else by one
// character; nothing on an empty expression.
void BackSpace(std::string& exp);

} // namespace calc
