// The golden writer data of a seed's programming file: one clean download into a
// reference simulator, whose stores must hold the file's own bytes where the
// simulator says each chip area's image lies.
#pragma once

#include "tests/campaign/Files.h"
#include "tests/campaign/Oracle.h"
#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"

#include <string>
#include <variant>

namespace campaign {

struct GoldenFailure {
    bool falseSuccess = false; // the download reported success without carrying the file
    std::string why;
};

std::variant<Expectation, GoldenFailure> MakeGolden(Sim& reference, const Job& job,
                                                    const ProgrammingFile& file);

// The same from a writer that a front end of its own (the window, with its own
// settings in the description) has just downloaded the file into.
std::variant<Expectation, GoldenFailure> GoldenOf(Sim& writer, const ProgrammingFile& file);

} // namespace campaign
