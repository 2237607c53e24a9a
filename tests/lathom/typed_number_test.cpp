// The number rule of typed fields, beside the driver files' lenient one.
#include "common/DriverText.h"
#include "common/TypedNumber.h"

#include <gtest/gtest.h>

namespace {

using typednumber::Fault;

TEST(TypedNumber, ReadsEachFormOrNamesWhyNot) {
    // The table shows the rule. Decimal digits stand alone, and hex needs a 0x/0X prefix or an h/H
    // suffix, never both. Outer spaces are dropped, but inner ones are not. Signs and a bare mark
    // are refused. Leading zeros are allowed. Too large clamps the value to 0xFFFFFFFF.
    const struct {
        const char* text;
        std::uint32_t value;
        Fault fault;
    } cases[] = {
        {"256", 256, Fault::kNone},
        {" 100h ", 0x100, Fault::kNone},
        {"0x100", 0x100, Fault::kNone},
        {"0X1f", 0x1F, Fault::kNone},
        {"2FFH", 0x2FF, Fault::kNone},
        {"0", 0, Fault::kNone},
        {"0xFFFFFFFF", 0xFFFFFFFF, Fault::kNone},
        {"4294967295", 0xFFFFFFFF, Fault::kNone},
        {"", 0, Fault::kEmpty},
        {"  ", 0, Fault::kEmpty},
        {"zz", 0, Fault::kNotANumber},
        {"q", 0, Fault::kNotANumber},
        {"-4", 0, Fault::kNotANumber},
        {"+4", 0, Fault::kNotANumber},
        {"%n", 0, Fault::kNotANumber},
        // Hex digits without their mark are no decimal number.
        {"FFFFFFFF", 0, Fault::kNotANumber},
        {"1A", 0, Fault::kNotANumber},
        {"12abc", 0, Fault::kNotANumber},
        {"5 6", 0, Fault::kNotANumber},
        {"5 ; note", 0, Fault::kNotANumber},
        {"h", 0, Fault::kNotANumber},
        {"0x", 0, Fault::kNotANumber},
        {"0xh", 0, Fault::kNotANumber},
        {"0x10h", 0, Fault::kNotANumber},
        {"1H0", 0, Fault::kNotANumber},
        {"4294967296", 0xFFFFFFFF, Fault::kTooLarge},
        {"100000000h", 0xFFFFFFFF, Fault::kTooLarge},
        {"000000000000000000001", 1, Fault::kNone},
    };
    // Each text is read in the default base, and both the fault and the value are compared, so a
    // refused text must also give value 0.
    for (const auto& c : cases) {
        const typednumber::Number n = typednumber::Read(c.text);
        // The text is printed in quotes so a failing case shows its spaces.
        EXPECT_EQ(n.fault, c.fault) << '"' << c.text << '"';
        EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
    }
}

// An address of a host's own process is read by the same rule at 64 bits, never cut to 32.
TEST(TypedNumber, ReadsWideNumbersByTheSameRule) {
    // These are the same cases at 64 bits: 2^64 - 1 is accepted, and 2^64 clamps to UINT64_MAX
    // with kTooLarge. Unmarked hex and doubled marks are refused as at 32 bits.
    const struct {
        const char* text;
        std::uint64_t value;
        Fault fault;
    } cases[] = {
        {"0x7FFD12345678", 0x7FFD12345678u, Fault::kNone},
        {"7FFD12345678h", 0x7FFD12345678u, Fault::kNone},
        {"18446744073709551615", UINT64_MAX, Fault::kNone},
        {"18446744073709551616", UINT64_MAX, Fault::kTooLarge},
        {"0x10000000000000000", UINT64_MAX, Fault::kTooLarge},
        {"7FFD12345678", 0, Fault::kNotANumber},
        {"0x1h", 0, Fault::kNotANumber},
        {"", 0, Fault::kEmpty},
    };
    for (const auto& c : cases) {
        // ReadWide returns a WideNumber, with the same fault kinds as Read.
        const typednumber::WideNumber n = typednumber::ReadWide(c.text);
        EXPECT_EQ(n.fault, c.fault) << '"' << c.text << '"';
        EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
    }
}

// A field whose text form is hexadecimal without a mark (the user-data text's
// offsets) takes its digits as such, and the marks as everywhere.
TEST(TypedNumber, AHexadecimalFieldTakesPlainHexDigits) {
    const struct {
        const char* text;
        std::uint32_t value;
        Fault fault;
    } cases[] = {
        {"100", 0x100, Fault::kNone},
        {"1Fh", 0x1F, Fault::kNone},
        {"0x1F", 0x1F, Fault::kNone},
        {"ff", 0xFF, Fault::kNone},
        {"zz", 0, Fault::kNotANumber},
        {"1G", 0, Fault::kNotANumber},
        {"", 0, Fault::kEmpty},
        {"-4", 0, Fault::kNotANumber},
        {"100000000", 0xFFFFFFFF, Fault::kTooLarge},
    };
    for (const auto& c : cases) {
        // With base 16, "100" reads as 0x100 and nine hex digits ("100000000") reach 2^32, too
        // large for 32 bits. Signs and non-hex letters such as G are still refused.
        const typednumber::Number n = typednumber::Read(c.text, 16);
        EXPECT_EQ(n.fault, c.fault) << '"' << c.text << '"';
        EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
    }
}

TEST(TypedNumber, RefusalNamesTheFieldAndWhatWasTyped) {
    // Refusal builds its message from the read result, the typed text, the field's name and the
    // owner's name.
    const auto refusal = [](const char* typed) {
        return typednumber::Refusal(typednumber::Read(typed), typed, "address", "Program");
    };
    EXPECT_EQ(refusal("zz"), "The address \"zz\" of Program is not a number !");
    EXPECT_EQ(refusal("-4"), "The address \"-4\" of Program is not a number !");
    // Only spaces count as empty, and the message then omits the quoted text.
    EXPECT_EQ(refusal(" "), "The address of Program is missing !");
    // When unmarked digits would read as hex, the message adds that reading with an h suffix.
    EXPECT_EQ(refusal("FFFFFFFF"),
              "The address \"FFFFFFFF\" of Program is not a number ! (hexadecimal: FFFFFFFFh)");
    // An accepted number gives an empty message.
    EXPECT_EQ(refusal("100h"), "");
    EXPECT_EQ(refusal("100000000h"), "") << "a number too large is the range check's to name";
    // An empty owner name drops the " of …" part of the message.
    EXPECT_EQ(typednumber::Refusal(typednumber::Read("x"), "x", "buzzer level", ""),
              "The buzzer level \"x\" is not a number !");
}

// Whatever the strict rule takes, the driver files' rule reads alike: a script that
// worked keeps its meaning.
TEST(TypedNumber, AgreesWithTheDriverRuleOnEveryNumberItTakes) {
    // Every text in this list is one the strict rule accepts, covering each form, including outer
    // spaces.
    for (const char* text : {"256", "100h", "0x100", "0X1f", "2FFH", "0", "0xFFFFFFFF", " 7 "}) {
        ASSERT_TRUE(typednumber::IsNumber(text)) << text;
        // Each text must give the same value from both rules.
        EXPECT_EQ(typednumber::Read(text).value, drivertext::String2Data(text)) << text;
    }
}

} // namespace
