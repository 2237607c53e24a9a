/*
 * Parses the arguments of the SetRandomBank and GetRandom commands and hands out values from banks
 * that each keep one used flag per value. SetBank checks the index and the width, resets the
 * chosen bank's flags to 2^width entries, and reseeds the generator from the tick count. Draw
 * picks random candidates until one is still unused. All banks share one generator, so setting any
 * bank reseeds the series every other bank draws from.
 */
#include "sollum/core/RandomBanks.h"

#include "platform/clock.h"
#include "sollum/core/CommandTable.h"
#include "sollum/core/SollumText.h"
#include "sollum/core/TypedField.h"

#include <cstdio>
#include <optional>
#include <string>

namespace sollum {
namespace {

// A bank index that is not a number and one that is too large both end here, so both print the
// same message.
void PrintBadBank(const CRandomBanks::PrintFn& print) {
    char text[96];
    std::snprintf(text, sizeof text, "Invalid Random Bank Index (at most %d) or invalid Command Parameter",
                  static_cast<int>(CRandomBanks::kCount - 1));
    print(text);
}

constexpr const char* kBankIndexNotANumber = "The bank index \"%s\" is not a number !";
constexpr const char* kBankIndexMissing = "The bank index is missing !";
constexpr const char* kBankWidthNotANumber = "The bit width \"%s\" is not a number !";
constexpr const char* kBankBadWidth = "Invalid Random Bit Width (1 ~ 24) or Invalid Command Parameter";

// The bank a command names, or none after saying why: a missing index is no bank 0.
std::optional<std::uint32_t> BankIndex(std::string_view word, const CRandomBanks::PrintFn& print) {
    if (word.empty()) {
        print(LocalText(kBankIndexMissing));
        return std::nullopt;
    }
    const std::optional<std::uint32_t> index = ReadTypedField(
        word, kBankIndexNotANumber, [&] { PrintBadBank(print); }, print);
    // An index that parses but is kCount (10) or more would be past the end of m_banks.
    if (index && *index >= CRandomBanks::kCount) {
        PrintBadBank(print);
        return std::nullopt;
    }
    return index;
}

} // namespace

CRandomBanks::CRandomBanks(std::unique_ptr<IRandom15> generator) : m_generator(std::move(generator)) {}

std::uint32_t CRandomBanks::SetBank(std::string_view argument, const PrintFn& print) {
    const auto [word, rest] = SplitFirstWord(TrimBlanks(argument));
    const std::optional<std::uint32_t> index = BankIndex(word, print);
    if (!index) {
        return 0;
    }
    // A width is required: a bank index alone is refused rather than taking a default width.
    if (rest.empty()) {
        print(kBankBadWidth);
        return 0;
    }
    const std::optional<std::uint32_t> width = ReadTypedField(
        rest, kBankWidthNotANumber, [&] { print(kBankBadWidth); }, print);
    if (!width) {
        return 0;
    }
    // Width 0 is kept for a bank that was never set, which Draw refuses; width 24 gives the
    // largest table, 16777216 flags.
    if (*width < 1 || *width > kMaxWidth) {
        print(kBankBadWidth);
        return 0;
    }
    Bank& bank = m_banks[*index];
    bank.width = *width;
    // Setting a bank again forgets every value it has handed out, even with the same width.
    bank.used.assign(std::size_t{1} << *width, false);
    bank.usedCount = 0;
    m_generator->Seed(GetTickCount());
    return 1;
}

DrawResult CRandomBanks::Draw(std::string_view argument, const PrintFn& print) {
    // The whole argument is the index: a second word is no part of the command.
    const std::optional<std::uint32_t> index = BankIndex(TrimBlanks(argument), print);
    if (!index) {
        return {};
    }
    Bank& bank = m_banks[*index];
    const std::uint32_t size = std::uint32_t{1} << bank.width;
    // Refuses an unset bank, and a bank whose 2^width values have all been drawn. For width 0 the
    // shift gives a size of 1, but the width test refuses it first.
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
        // One call gives only 15 bits. Widths of 16 or more take a second call and shift it up by
        // 15 bits: r1 = 5 and r2 = 2 give 65541 before the mask.
        const std::uint32_t r2 = bank.width >= 16 ? m_generator->Next() : 0;
        // The size is a power of two, so the mask keeps the low width bits. With width 3 the mask
        // is 7, and a sum of 13 gives 5.
        const std::uint32_t candidate = (r1 + r2 * 32768u) & (size - 1);
        if (!bank.used[candidate]) {
            return take(candidate);
        }
        // A generator that never reaches the values still free must not hang
        // the console: after a full round of misses take the next free one.
        if (++misses == size) {
            // Walks upward from the last candidate and wraps past size - 1 back to 0. Because
            // usedCount is below size, some free value is there to be found.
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
