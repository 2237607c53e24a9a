#include "sollum/core/RandomBanks.h"

#include "common/DriverText.h"
#include "platform/clock.h"
#include "sollum/core/CommandTable.h"

#include <cstdio>

namespace sollum {
namespace {

void PrintBadBank(const CRandomBanks::PrintFn& print) {
    char text[96];
    std::snprintf(text, sizeof text, "Invalid Random Bank Index (at most %d) or invalid Command Parameter",
                  static_cast<int>(CRandomBanks::kCount - 1));
    print(text);
}

} // namespace

CRandomBanks::CRandomBanks(std::unique_ptr<IRandom15> generator) : m_generator(std::move(generator)) {}

std::uint32_t CRandomBanks::SetBank(std::string_view argument, const PrintFn& print) {
    const auto [word, rest] = SplitFirstWord(TrimBlanks(argument));
    const std::uint32_t index = drivertext::String2Data(word);
    if (index >= kCount) {
        PrintBadBank(print);
        return 0;
    }
    const std::uint32_t width = drivertext::String2Data(rest);
    if (width < 1 || width > kMaxWidth) {
        print("Invalid Random Bit Width (1 ~ 24) or Invalid Command Parameter");
        return 0;
    }
    Bank& bank = m_banks[index];
    bank.width = width;
    bank.used.assign(std::size_t{1} << width, false);
    bank.usedCount = 0;
    m_generator->Seed(GetTickCount());
    return 1;
}

DrawResult CRandomBanks::Draw(std::string_view argument, const PrintFn& print) {
    const auto [word, rest] = SplitFirstWord(TrimBlanks(argument));
    const std::uint32_t index = drivertext::String2Data(word);
    if (index >= kCount) {
        PrintBadBank(print);
        return {};
    }
    Bank& bank = m_banks[index];
    const std::uint32_t size = std::uint32_t{1} << bank.width;
    if (bank.width == 0 || bank.usedCount >= size) {
        return {};
    }
    const auto take = [&bank](std::uint32_t value) {
        bank.used[value] = true;
        ++bank.usedCount;
        return DrawResult{value, true};
    };
    for (std::uint32_t misses = 0;;) {
        const std::uint32_t r1 = m_generator->Next();
        const std::uint32_t r2 = bank.width >= 16 ? m_generator->Next() : 0;
        const std::uint32_t candidate = (r1 + r2 * 32768u) & (size - 1);
        if (!bank.used[candidate]) {
            return take(candidate);
        }
        // A generator that never reaches the values still free must not hang
        // the console: after a full round of misses take the next free one.
        if (++misses == size) {
            for (std::uint32_t step = 1; step < size; ++step) {
                const std::uint32_t value = (candidate + step) & (size - 1);
                if (!bank.used[value]) {
                    return take(value);
                }
            }
            return {};
        }
    }
}

} // namespace sollum
