// A programming file of the system-in-package IC QZ88S1 whose master code differs
// from its slave's. The shipped sample (samples/QZ88S1.MTP) begins its code with the
// slave's own 4 KiB (SIP/QZ88S1S.MTP), so a master chip that got the slave's code
// looks right there; this file's master code differs from the sample's, and so from
// the slave's, in every byte.
//
// Use:
//   const auto sip = quillon_test::WriteSipFile(programFolder, folder / "QZ88S1.MTP", seed);
//   // sip->masterCode: what the master chip's code area must hold afterwards
//   // quillon_test::SlaveCode(programFolder): what the slave chip's must hold
// and download it for the IC's package kSipPackage (dolvar: /K14DIP).
//
// The file is the sample's records with the code record's data replaced: the head
// record, the option record and the comment stay as shipped, and the code record
// keeps its address and length with the checksum made again (a record's bytes sum
// to zero), so it reads as a whole programming file.
#pragma once

#include "tests/support/record_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quillon_test {

inline constexpr const char* kSipIc = "QZ88S1";
inline constexpr const char* kSipPackage = "14DIP"; // a package master and slave both offer
inline constexpr std::uint8_t kDataRecordType = 0x65;

inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The data of the record file's data record at word address 0: the code area as
// the file gives it; empty when there is none.
inline std::vector<std::uint8_t> CodeOf(const std::string& file) {
    for (const auto& [at, size] : RecordSpans(file)) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[at + i]); };
        if (byte(0) != kDataRecordType || size < 8)
            continue;
        if ((byte(3) | byte(4) | byte(5) | byte(6)) == 0)
            return std::vector<std::uint8_t>(file.begin() + static_cast<long>(at + 7),
                                             file.begin() + static_cast<long>(at + size - 1));
    }
    return {};
}

// The slave chip's code, from the slave's file that ships beside the programs.
inline std::vector<std::uint8_t> SlaveCode(const std::filesystem::path& programFolder) {
    return CodeOf(ReadWhole(programFolder / "SIP" / "QZ88S1S.MTP"));
}

struct SipFile {
    std::vector<std::uint8_t> masterCode; // the file's code area: what the master chip must hold
};

// Writes the file to `path` (name it *.MTP). Each `seed` gives another code; every
// one differs from the sample's code in every byte. Nothing when the sample in
// `programFolder` cannot be read or the file cannot be written.
inline std::optional<SipFile> WriteSipFile(const std::filesystem::path& programFolder,
                                           const std::filesystem::path& path, std::uint32_t seed = 0) {
    std::string file = ReadWhole(programFolder / "samples" / "QZ88S1.MTP");
    for (const auto& [at, size] : RecordSpans(file)) {
        std::vector<std::uint8_t> payload(file.begin() + static_cast<long>(at + 3),
                                          file.begin() + static_cast<long>(at + size - 1));
        if (static_cast<std::uint8_t>(file[at]) != kDataRecordType || payload.size() < 4 ||
            (payload[0] | payload[1] | payload[2] | payload[3]) != 0)
            continue;
        SipFile sip;
        for (std::size_t i = 4; i < payload.size(); ++i) {
            // XOR with 1..255, never 0: each byte differs from the sample's.
            payload[i] ^= static_cast<std::uint8_t>(1 + (i * 7 + seed) % 255);
            sip.masterCode.push_back(payload[i]);
        }
        file.replace(at, size, Record(kDataRecordType, payload));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file;
        if (!out.flush())
            return std::nullopt;
        return sip;
    }
    return std::nullopt;
}

} // namespace quillon_test
