/*
 * Keeps kCount stopwatches in whole seconds for ResetTimer, StopTimer, ResumeTimer and PrintTimer.
 * Each timer holds a start, the seconds accumulated while running, and a running flag. Stop adds
 * the elapsed time to the total, Resume starts the clock again, and PrintTime brings the total up
 * to now and prints it divided by an optional divisor. ForIndex applies a change to the one timer
 * the argument names, or to all of them when the argument is empty.
 */
#include "sollum/core/ConsoleTimers.h"

#include "platform/clock.h"
#include "sollum/core/CommandTable.h"
#include "sollum/core/SollumText.h"
#include "sollum/core/TypedField.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace sollum {
namespace {

constexpr const char* kBadIndex = "Invalid Timer Index (at most %d) or invalid Command Parameter";
constexpr const char* kTimerIndexNotANumber = "The timer index \"%s\" is not a number !";
constexpr const char* kTimerDivisorNotANumber = "The divisor \"%s\" is not a number !";
constexpr const char* kTimerDivisorZero = "The divisor of PrintTimer must not be 0 !";
constexpr const char* kTimerDivisorTooLarge = "The divisor \"%s\" of PrintTimer must be 1 to 4294967295 !";

// The message names the highest valid index, kCount - 1.
void PrintBadIndex(const CConsoleTimers::PrintFn& print) {
    char text[96];
    std::snprintf(text, sizeof text, kBadIndex, static_cast<int>(CConsoleTimers::kCount - 1));
    print(text);
}

} // namespace

// Whole seconds from the tick counter, with the fraction dropped, so a timer stopped within the
// same second may gain 0 or 1.
std::int64_t CConsoleTimers::Now() {
    return static_cast<std::int64_t>(GetTickCount64() / 1000);
}

template <typename Fn>
std::uint32_t CConsoleTimers::ForIndex(std::string_view argument, const PrintFn& print, Fn&& apply) {
    // The whole argument is the index: a second word would be a second index that
    // the command does not take ("ResetTimer 1 2" resets neither).
    const std::string word = TrimBlanks(argument);
    // An empty argument applies to every timer and succeeds, so a bare StopTimer stops them all.
    if (word.empty()) {
        for (Timer& t : m_timers) {
            apply(t);
        }
        return 1;
    }
    // If ReadTypedField rejects the word, the command ends with 0 and the rejection's message
    // already printed.
    const std::optional<std::uint32_t> index = ReadTypedField(
        word, kTimerIndexNotANumber, [&] { PrintBadIndex(print); }, print);
    if (!index) {
        return 0;
    }
    if (*index >= kCount) {
        PrintBadIndex(print);
        return 0;
    }
    apply(m_timers[*index]);
    return 1;
}

// Reset starts the timer running from zero, whether it was stopped or not.
std::uint32_t CConsoleTimers::Reset(std::string_view argument, const PrintFn& print) {
    const std::int64_t now = Now();
    return ForIndex(argument, print, [now](Timer& t) { t = Timer{now, 0, true}; });
}

std::uint32_t CConsoleTimers::Stop(std::string_view argument, const PrintFn& print) {
    const std::int64_t now = Now();
    return ForIndex(argument, print, [now](Timer& t) {
        if (t.running) {
            // Adds the seconds since start: started at 100 and stopped at 130, it adds 30. A
            // stopped timer is left as it is, so a second Stop adds nothing.
            t.accumulated += static_cast<std::int32_t>(now - t.start);
            t.running = false;
        }
    });
}

std::uint32_t CConsoleTimers::Resume(std::string_view argument, const PrintFn& print) {
    const std::int64_t now = Now();
    return ForIndex(argument, print, [now](Timer& t) {
        // Only a stopped timer takes a new start; resuming a running one keeps its current start.
        if (!t.running) {
            t.start = now;
            t.running = true;
        }
    });
}

std::uint32_t CConsoleTimers::PrintTime(std::string_view argument, const PrintFn& print) {
    // Unlike ForIndex, an index is required, and a second word is the divisor: "PrintTimer 2 60"
    // with 150 seconds accumulated prints 2.50 seconds.
    const auto [word, rest] = SplitFirstWord(TrimBlanks(argument));
    if (word.empty()) {
        print("No specify Timer Index");
        return 0;
    }
    const std::optional<std::uint32_t> index = ReadTypedField(
        word, kTimerIndexNotANumber, [&] { PrintBadIndex(print); }, print);
    if (!index) {
        return 0;
    }
    const std::optional<std::uint32_t> divisor =
        rest.empty() ? std::optional<std::uint32_t>(1)
                     : ReadTypedField(
                           rest, kTimerDivisorNotANumber,
                           [&] { print(LocalText(kTimerDivisorTooLarge, {rest})); }, print);
    if (!divisor) {
        return 0;
    }
    // The index range is checked only after the divisor has been read, so a bad divisor is
    // reported first.
    if (*index >= kCount) {
        PrintBadIndex(print);
        return 0;
    }
    if (*divisor == 0) {
        print(LocalText(kTimerDivisorZero));
        return 0;
    }
    Timer& t = m_timers[*index];
    // A running timer is brought up to now and its start is moved, so each second is counted once
    // and the timer keeps running.
    if (t.running) {
        const std::int64_t now = Now();
        t.accumulated += static_cast<std::int32_t>(now - t.start);
        t.start = now;
    }
    print(FormatDuration(static_cast<double>(t.accumulated) / *divisor));
    return 1;
}

// Splits whole minutes into days, hours and minutes and keeps the seconds with their fraction.
// 3725.5 gives 62 minutes and 5.5 seconds, printed as 0 Days, 1 Hours, 2 Minutes, 5.50 Seconds.
std::string CConsoleTimers::FormatDuration(double seconds) {
    const int minutes = static_cast<int>(std::floor(seconds / 60));
    const double rest = seconds - 60.0 * minutes;
    char text[128];
    std::snprintf(text, sizeof text, "%d Days, %d Hours, %d Minutes, %2.2lf Seconds", minutes / 1440,
                  (minutes / 60) % 24, minutes % 60, rest);
    return text;
}

} // namespace sollum
