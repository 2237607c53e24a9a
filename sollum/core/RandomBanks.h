// The console's 10 random banks: each hands out every value of 0 .. 2^width - 1
// once, in random order, from a 15-bit generator.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace sollum {

// A generator of values 0 .. 32767.
class IRandom15 {
public:
    virtual ~IRandom15() = default;
    virtual void Seed(std::uint32_t seed) = 0;
    virtual std::uint32_t Next() = 0;
};

// The classic linear congruential generator of the C libraries, so a seed gives
// the same series on every machine.
class CRandom15 final : public IRandom15 {
public:
    void Seed(std::uint32_t seed) override { m_state = seed; }
    std::uint32_t Next() override {
        m_state = m_state * 214013u + 2531011u;
        return (m_state >> 16) & 0x7FFF;
    }

private:
    std::uint32_t m_state = 1;
};

struct DrawResult {
    std::uint32_t value = 0;
    bool ok = false; // false: bad index, unset or exhausted bank
};

class CRandomBanks {
public:
    static constexpr std::uint32_t kCount = 10;
    static constexpr std::uint32_t kMaxWidth = 24;
    using PrintFn = std::function<void(std::string_view)>;

    explicit CRandomBanks(std::unique_ptr<IRandom15> generator = std::make_unique<CRandom15>());

    // "SetRandomBank index width": 1, or 0 after a diagnostic.
    std::uint32_t SetBank(std::string_view argument, const PrintFn& print);
    // "GetRandom index".
    DrawResult Draw(std::string_view argument, const PrintFn& print);

private:
    struct Bank {
        std::uint32_t width = 0;
        std::vector<bool> used;
        std::uint32_t usedCount = 0;
    };

    std::unique_ptr<IRandom15> m_generator;
    std::array<Bank, kCount> m_banks{};
};

} // namespace sollum
