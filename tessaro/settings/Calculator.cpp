/*
 * Compiles and runs user-specified-data expressions. InfixToPostFix turns the typed text into
 * comma-separated tokens by an operator-stack conversion. ExamineAndTranslateExp wraps it with
 * length and emptiness checks and picks the message. CalPFExpression reparses the tokens and
 * evaluates them on a value stack once per chip. The postfix text is the only state passed between
 * them, so a caller converts before evaluating; all arithmetic is 32-bit unsigned and wraps.
 */
#include "tessaro/settings/Calculator.h"

#include <cstdint>
#include <optional>

namespace calc {
namespace {

struct StackEntry {
    char op;
    int priority;
};

std::optional<int> PriorityOf(char c) {
    switch (c) {
    case '*':
    case '/':
        return 20;
    case '+':
    case '-':
        return 10;
    case '<':
    case '>':
        return 5;
    default:
        return std::nullopt;
    }
}

// Unsigned decimal digits within 32 bits.
std::optional<DWORD> NumberOf(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so 4294967295 is taken and 4294967296 refused, and a long run
        // of digits cannot overflow the 64-bit total.
        if (v > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<DWORD>(v);
}

} // namespace

unsigned InfixToPostFix(std::string_view infix, std::string& postfix) {
    std::vector<StackEntry> stack;
    stack.reserve(kMaxExpression);
    std::string digits;
    int operands = 0;
    // Holds the first '<' or '>' of a shift until its twin arrives.
    char shift = 0;
    // Writes one popped operator; it needs two operands and leaves one.
    auto write = [&](char op) {
        // Fewer than two operands means the operator has nothing to apply to, as in "+1".
        if (operands <= 1)
            return false;
        postfix += op;
        postfix += ',';
        --operands;
        return true;
    };
    for (std::size_t i = 0; i <= infix.size(); ++i) {
        const bool end = i == infix.size();
        const char c = end ? '\0' : infix[i];
        if (!end && c == 'N' && shift == 0) {
            postfix += "N,";
            ++operands;
            continue;
        }
        if (!end && c >= '0' && c <= '9' && shift == 0) {
            digits += c;
            continue;
        }
        if (!end && c == '(' && shift == 0) {
            // Priority 0 is below every operator's, so the popping loop stops at it, and only ')'
            // or the end removes it.
            stack.push_back({'(', 0});
            continue;
        }
        if (!end && (c == '<' || c == '>') && shift == 0) {
            shift = c;
            continue;
        }
        // Digits are flushed on the first character that is not a digit, or at the end.
        if (!digits.empty()) {
            if (!NumberOf(digits))
                return kNumberTooLarge;
            postfix += digits;
            postfix += ',';
            ++operands;
            digits.clear();
        }
        if (end)
            break;
        if (c == ')') {
            if (shift != 0)
                return kFormatError;
            for (;;) {
                if (stack.empty())
                    return kFormatError;
                const StackEntry top = stack.back();
                stack.pop_back();
                if (top.op == '(')
                    break;
                if (!write(top.op))
                    return kFormatError;
            }
            continue;
        }
        // A shift is two equal characters; "<>" or "<+" is no operator.
        if (shift != 0 && c != shift)
            return kFormatError;
        shift = 0;
        const auto priority = PriorityOf(c);
        if (!priority)
            return kFormatError;
        // Equal priority also pops, so operators of the same level group from the left: "N-1-1"
        // gives "N,1,-,1,-".
        while (!stack.empty() && stack.back().priority >= *priority) {
            const char op = stack.back().op;
            stack.pop_back();
            if (!write(op))
                return kFormatError;
        }
        stack.push_back({c, *priority});
    }
    if (shift != 0)
        return kFormatError; // a lone "<" or ">" at the end
    while (!stack.empty()) {
        const char op = stack.back().op;
        stack.pop_back();
        // An unclosed "(" is no operator the evaluation could run.
        if (op == '(' || !write(op))
            return kFormatError;
    }
    // Two operands with no operator between them, as in "N2", leave 2 and are refused.
    if (operands != 1)
        return kFormatError;
    if (!postfix.empty() && postfix.back() == ',')
        postfix.pop_back();
    return kConverted;
}

int ExamineAndTranslateExp(const std::string& exp, std::string& postfix, CalcMessage& message) {
    // On refusal `postfix` is left untouched, since it is cleared only after these checks.
    if (exp.size() > kMaxExpression) {
        message = {kErrTooLong, "Expression is too long ! " + std::to_string(kMaxExpression) + ")"};
        return 0;
    }
    if (exp.empty()) {
        message = {kErrFormat, kTextFormat};
        return 0;
    }
    postfix.clear();
    switch (InfixToPostFix(exp, postfix)) {
    case kConverted:
        return 1;
    case kNumberTooLarge:
        message = {kErrOverflow, kTextOverflow};
        return 0;
    default:
        message = {kErrFormat, kTextFormat};
        return 0;
    }
}

int CalPFExpression(DWORD seed, std::size_t count, std::string_view postfix, std::vector<DWORD>& values,
                    CalcMessage& message) {
    values.clear();
    // The tokens once; any token the conversion cannot write refuses the text.
    std::vector<std::string_view> tokens;
    // Splitting on commas with `<=` makes the text after the last comma a token too. An empty text
    // yields one empty token, which fails as a format error.
    for (std::size_t at = 0; at <= postfix.size();) {
        const std::size_t comma = std::min(postfix.find(',', at), postfix.size());
        tokens.push_back(postfix.substr(at, comma - at));
        at = comma + 1;
    }
    std::vector<DWORD> out;
    out.reserve(count);
    std::vector<DWORD> stack;
    DWORD n = seed;
    for (std::size_t k = 0; k < count; ++k) {
        stack.clear();
        for (std::string_view t : tokens) {
            if (t == "N") {
                stack.push_back(n);
                continue;
            }
            if (const auto v = NumberOf(t)) {
                stack.push_back(*v);
                continue;
            }
            // A token that is not N, a number or a single operator character, or an operator with
            // fewer than two values beneath it, refuses the whole run with no values.
            if (t.size() != 1 || !PriorityOf(t[0]) || stack.size() < 2) {
                message = {kErrFormat, kTextFormat};
                return 0;
            }
            const DWORD b = stack.back();
            stack.pop_back();
            const DWORD a = stack.back();
            DWORD r = 0;
            switch (t[0]) {
            case '+':
                r = a + b;
                break;
            case '-':
                // This subtraction wraps, so 0 - 1 gives 0xFFFFFFFF.
                r = a - b;
                break;
            case '*':
                r = a * b;
                break;
            case '/':
                if (b == 0) {
                    message = {0, kTextDivideByZero};
                    return 0;
                }
                r = a / b;
                break;
            case '<':
                // The shift count is taken modulo 32, so a count of 33 shifts by 1.
                r = a << (b % 32);
                break;
            default:
                r = a >> (b % 32);
                break;
            }
            stack.back() = r;
        }
        if (stack.size() != 1) {
            message = {kErrFormat, kTextFormat};
            return 0;
        }
        // Each result seeds the next chip. Seed 5 and "N,2,*,1,+" give 11, 23, 47 for a count of
        // 3, and a count of 0 gives no values and returns 1.
        n = stack.back();
        out.push_back(n);
    }
    values = std::move(out);
    return 1;
}

void BackSpace(std::string& exp) {
    if (exp.empty())
        return;
    const char last = exp.back();
    exp.pop_back();
    // Removes both characters of a shift typed as "<<" or ">>", so "N<<" becomes "N".
    if ((last == '<' || last == '>') && !exp.empty())
        exp.pop_back();
}

} // namespace calc
