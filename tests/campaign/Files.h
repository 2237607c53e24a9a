// The programming file a seed programs, made for it with random content, and the
// file's bytes per chip area: the oracle that every chip, store and upload of the
// seed is held against.
#pragma once

#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace campaign {

// What the file says a chip area holds, by simulator area number: bytes from
// offset 0; an area the file does not fill is left out.
using FileAreas = std::map<BYTE, Bytes>;

struct ProgrammingFile {
    std::filesystem::path path;
    FileAreas areas;
};

// Record files: the sample's records with every data record but the option's drawn
// anew (the options steer the host and stay the sample's). Raw images: a random
// code image of random length. Nothing when the sample cannot be read or the file
// not written.
// `stem`: the file's name without its extension; empty: the IC's name.
std::optional<ProgrammingFile> MakeProgrammingFile(const Job& job, const std::filesystem::path& folder,
                                                   std::mt19937_64& random, const std::string& stem = {});
// The two files of a seed whose second actor or host opens another file than the
// first: A and B, made as above; none when either cannot be made.
std::optional<std::vector<ProgrammingFile>>
MakeFilesAAndB(const Job& job, const std::filesystem::path& folder, std::mt19937_64& random);

// The file that a download or an open refused for `refusal` names, made beside `file`
// when it is not `file` itself: a name that is not there, a copy under a type no
// download takes, a copy of a record file with a record whose checksum is wrong.
std::filesystem::path RefusedFile(const std::filesystem::path& file, Refusal refusal);
// A download of `file` for the job's IC, as `refusal` spoils it.
std::vector<std::string> RefusedDownloadArgs(const Job& job, const std::filesystem::path& file,
                                             Refusal refusal);

} // namespace campaign
