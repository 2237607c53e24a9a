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

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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

// The line `dolvar -C /F<file> /R3` ends with for a file of these sums.
inline std::string ChecksumLine(const quillon_test::SampleSums& sums) {
    char line[80];
    std::snprintf(line, sizeof line, "ROM Checksum (Program+Option+Data[or Voice]) = %XH\n", sums.checksum);
    return line;
}

} // namespace e2e
