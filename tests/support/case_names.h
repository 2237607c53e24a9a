// Parameterised cases that carry a `name` show by it in test listings and failure
// messages. A test file brings this in beside its case structs with
//   using test_support::PrintTo;
// inside the (anonymous) namespace that holds them, where the test framework looks.
#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

namespace test_support {

template <class Case>
    requires requires(const Case& c) {
        { c.name } -> std::convertible_to<std::string_view>;
    }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

} // namespace test_support
