// The console's 20 stopwatch timers, on the platform's steady clock in whole
// seconds (a change of the wall clock cannot make a time negative or huge).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sollum {

class CConsoleTimers {
public:
    static constexpr std::uint32_t kCount = 20;
    using PrintFn = std::function<void(std::string_view)>;

    // Each takes the command's argument text and prints its own diagnostics;
    // the result is the command's (1, or 0 for a bad argument).
    std::uint32_t Reset(std::string_view argument, const PrintFn& print);
    std::uint32_t Stop(std::string_view argument, const PrintFn& print);
    std::uint32_t Resume(std::string_view argument, const PrintFn& print);
    std::uint32_t PrintTime(std::string_view argument, const PrintFn& print);

    // "%d Days, %d Hours, %d Minutes, %2.2lf Seconds" for a number of seconds.
    static std::string FormatDuration(double seconds);

private:
    struct Timer {
        std::int64_t start = 0;
        std::int32_t accumulated = 0;
        bool running = false;
    };
    static std::int64_t Now();
    template <typename Fn>
    std::uint32_t ForIndex(std::string_view argument, const PrintFn& print, Fn&& apply);

    std::array<Timer, kCount> m_timers{};
};

} // namespace sollum
