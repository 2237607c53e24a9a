// How a test tells from the writer simulator's trace that a window is back to its
// idle poll of the writer.
#pragma once

#include "writer/protocol/WriterProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quillon_test {

// Whether the writer simulator's trace ends with two status requests in a row:
// the window's once-a-second poll, which it makes only while no download or chip
// operation runs (a download's status requests come between its own frames).
inline bool EndsWithPolling(const std::string& trace) {
    // The request as the trace shows a frame the host sent.
    const writer::Block request = writer::StatusCommand(writer::STATUS_SUB_WRITER);
    char shown[16];
    std::snprintf(shown, sizeof shown, "> [8] %02X %02X ", request[0], request[1]);
    std::istringstream lines(trace);
    std::vector<bool> statusRequests; // per command frame
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" CMD ") != std::string::npos) {
            statusRequests.push_back(line.find(shown) != std::string::npos);
        }
    }
    const std::size_t n = statusRequests.size();
    return n >= 2 && statusRequests[n - 1] && statusRequests[n - 2];
}

// How often, by the writer simulator's "state", a frame of one host reached a writer
// while another host's exchange with it was open (the "shared=" counter of each writer).
// A run beside a window that polls the same writer, in which this grew, may have
// failed only because the two shared the writer: a poll frame inside one of the run's
// exchanges takes or spoils what the run awaits, or the run's frame what the poll
// awaits. Such a run fails soundly, whatever it then says, and is made again, as a
// production script makes it; how often it happens depends only on how the two
// processes are scheduled. A run that failed with no sharing, or failed every time it
// was made, fails its case.
inline long SharedExchanges(const std::string& state) {
    long shared = 0;
    static constexpr std::string_view key = " shared=";
    for (std::size_t at = state.find(key); at != std::string::npos; at = state.find(key, at + 1))
        shared += std::strtol(state.c_str() + at + key.size(), nullptr, 10);
    return shared;
}

} // namespace quillon_test
