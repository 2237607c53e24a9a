// A programming file of the shipped QZ20M8 as this test reads it, apart from the
// program under test: the areas the chip receives and their checksum and verify
// code (tests/support/sample_sums.h), with the IC's description from the shipped
// driver data.
#pragma once

#include "DolvarProcess.h"

#include "platform/paths.h"

#include "tests/support/sample_sums.h"
#include "tests/support/shipped_ic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::optional<quillon_test::SampleAreas> SampleAreasOf(const std::filesystem::path& file) {
    const quillon_test::IcRecord ic =
        quillon_test::ShippedIc("QZ20M8", platform::ProgramFolder(), platform::TempFolder() / "ic-data");
    if (!ic) {
        return std::nullopt;
    }
    const std::string bytes = SlurpFile(file);
    auto areas = quillon_test::ReadSampleAreas(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), *ic);
    EXPECT_TRUE(areas) << file << " is no programming file of QZ20M8";
    return areas;
}

// The code area the programming file `file` of QZ20M8 gives the chip, read here from
// the file's bytes; empty when it is none.
inline std::vector<std::uint8_t> FileCode(const std::filesystem::path& file) {
    const auto areas = SampleAreasOf(file);
    return areas ? areas->code : std::vector<std::uint8_t>{};
}

inline quillon_test::SampleSums SampleSumsOf(const std::filesystem::path& file) {
    const quillon_test::IcRecord ic =
        quillon_test::ShippedIc("QZ20M8", platform::ProgramFolder(), platform::TempFolder() / "ic-data");
    const auto areas = SampleAreasOf(file);
    return ic && areas ? quillon_test::ComputeSampleSums(*areas, *ic) : quillon_test::SampleSums{};
}

// What a simulated writer answers a control request (the `chip` and `state` requests).
using SimAsk = std::function<std::string(const std::string& request)>;

// The bytes of a hexadecimal control answer ("FF 00 ...").
inline std::vector<std::uint8_t> HexBytesOf(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    for (std::string byte; in >> byte;)
        out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

// Where a chip area first differs from what it should hold, for a failure's text;
// empty when the two are equal, length and all.
inline std::string FirstDifference(const std::vector<std::uint8_t>& chip,
                                   const std::vector<std::uint8_t>& want, const std::string& what) {
    if (chip.size() != want.size())
        return what + ": " + std::to_string(chip.size()) + " bytes against " + std::to_string(want.size()) +
               "\n";
    const auto [at, _] = std::mismatch(chip.begin(), chip.end(), want.begin());
    if (at == chip.end())
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "%s: byte %zXh is %02X, not %02X\n", what.c_str(),
                  static_cast<std::size_t>(at - chip.begin()), *at,
                  want[static_cast<std::size_t>(at - chip.begin())]);
    return text;
}

// Why chip `writer` of the simulator does not hold what the programming file `file`
// of QZ20M8 gives a chip: its whole code and data areas, read here from the file's
// bytes; empty when it holds them.
inline std::string ChipDiffersFromFile(const SimAsk& ask, const std::filesystem::path& file, int writer = 1) {
    const auto areas = SampleAreasOf(file);
    if (!areas)
        return file.string() + " is no programming file of QZ20M8\n";
    const std::string chip = "chip writer=" + std::to_string(writer) + " area=";
    return FirstDifference(HexBytesOf(ask(chip + "0")), areas->code, "the code area") +
           FirstDifference(HexBytesOf(ask(chip + "2")), areas->data, "the data area");
}

// Whether chip area `area` of `writer` holds its blank value throughout, by the
// simulator's state line "chip area=<n> size=<bytes> sum=<sum> blank=<blank bytes>".
inline bool ChipAreaBlank(const SimAsk& ask, int area, int writer = 1) {
    const std::string state = ask("state");
    const std::string head = "[writer " + std::to_string(writer) + "]";
    const std::size_t from = state.find(head);
    if (from == std::string::npos)
        return false;
    const std::size_t to = state.find("[writer ", from + head.size());
    std::istringstream lines(state.substr(from, to == std::string::npos ? std::string::npos : to - from));
    const std::string prefix = "chip area=" + std::to_string(area) + " size=";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const std::size_t blank = line.find(" blank=");
        return blank != std::string::npos &&
               line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()) ==
                   line.substr(blank + 7);
    }
    return false;
}

// The line `dolvar -C /F<file> /R3` ends with for a file of these sums.
inline std::string ChecksumLine(const quillon_test::SampleSums& sums) {
    char line[80];
    std::snprintf(line, sizeof line, "ROM Checksum (Program+Option+Data[or Voice]) = %XH\n", sums.checksum);
    return line;
}

} // namespace e2e
