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

// The lines the simulator's state gives `writer`.
inline std::string WriterState(const SimAsk& ask, int writer) {
    const std::string state = ask("state");
    const std::string head = "[writer " + std::to_string(writer) + "]";
    const std::size_t from = state.find(head);
    if (from == std::string::npos)
        return {};
    const std::size_t to = state.find("[writer ", from + head.size());
    return state.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The number after `field` on the state line of `writer` that begins with `prefix`
// ("chip area=0 size=", "store kind=0 length="); none when there is no such line.
inline std::optional<std::size_t> StateNumber(const SimAsk& ask, int writer, const std::string& prefix,
                                              const std::string& field) {
    std::istringstream lines(WriterState(ask, writer));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const std::size_t at = line.find(" " + field + "=");
        if (at == std::string::npos)
            return std::nullopt;
        return static_cast<std::size_t>(std::stoul(line.substr(at + field.size() + 2)));
    }
    return std::nullopt;
}

// The whole of what `request` ("chip writer=1 area=3", "store writer=1 kind=0") names,
// `size` bytes, read in pieces: a control answer holds some 64 KiB of text.
inline std::vector<std::uint8_t> ReadInPieces(const SimAsk& ask, const std::string& request,
                                              std::size_t size) {
    constexpr std::size_t kPiece = 16384;
    std::vector<std::uint8_t> bytes;
    for (std::size_t offset = 0; offset < size; offset += kPiece) {
        const std::vector<std::uint8_t> piece =
            HexBytesOf(ask(request + " offset=" + std::to_string(offset) +
                           " length=" + std::to_string(std::min(kPiece, size - offset))));
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

// The whole of chip area `area` of `writer`.
inline std::vector<std::uint8_t> ChipAreaBytes(const SimAsk& ask, int area, int writer = 1) {
    const std::string prefix = "chip area=" + std::to_string(area) + " ";
    return ReadInPieces(ask, "chip writer=" + std::to_string(writer) + " area=" + std::to_string(area),
                        StateNumber(ask, writer, prefix, "size").value_or(0));
}

// The whole of the store of data kind `kind` of `writer`.
inline std::vector<std::uint8_t> StoreBytes(const SimAsk& ask, int kind, int writer = 1) {
    const std::string prefix = "store kind=" + std::to_string(kind) + " ";
    return ReadInPieces(ask, "store writer=" + std::to_string(writer) + " kind=" + std::to_string(kind),
                        StateNumber(ask, writer, prefix, "length").value_or(0));
}

// Why chip `writer` of the simulator does not hold what the programming file `file`
// of QZ20M8 gives a chip: its whole code and data areas, read here from the file's
// bytes; empty when it holds them.
inline std::string ChipDiffersFromFile(const SimAsk& ask, const std::filesystem::path& file, int writer = 1) {
    const auto areas = SampleAreasOf(file);
    if (!areas)
        return file.string() + " is no programming file of QZ20M8\n";
    return FirstDifference(ChipAreaBytes(ask, 0, writer), areas->code, "the code area") +
           FirstDifference(ChipAreaBytes(ask, 2, writer), areas->data, "the data area");
}

// Whether chip area `area` of `writer` holds its blank value throughout, by the
// simulator's state line "chip area=<n> size=<bytes> sum=<sum> blank=<blank bytes>".
inline bool ChipAreaBlank(const SimAsk& ask, int area, int writer = 1) {
    const std::string prefix = "chip area=" + std::to_string(area) + " ";
    const auto size = StateNumber(ask, writer, prefix, "size");
    return size && StateNumber(ask, writer, prefix, "blank") == size;
}

// The line `dolvar -C /F<file> /R3` ends with for a file of these sums.
inline std::string ChecksumLine(const quillon_test::SampleSums& sums) {
    char line[80];
    std::snprintf(line, sizeof line, "ROM Checksum (Program+Option+Data[or Voice]) = %XH\n", sums.checksum);
    return line;
}

} // namespace e2e
