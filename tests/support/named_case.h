// Rows of a parameterised table that carry a `name` show by that name in test
// listings and failure messages, instead of as a dump of their bytes.
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace quillon_test {

template <class Case>
concept NamedCase = requires(const Case& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so a test file makes this
// one visible for its rows with `using quillon_test::PrintTo;` in the rows' namespace.
template <NamedCase Case> void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Names each instantiated row by its `name`: the last argument of INSTANTIATE_TEST_SUITE_P.
inline constexpr auto kByName = [](const auto& info) { return std::string(info.param.name); };

} // namespace quillon_test
