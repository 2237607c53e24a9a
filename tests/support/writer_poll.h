// How a test tells from the writer simulator's trace that a window is back to its
// idle poll of the writer.
#pragma once

#include "writer/protocol/WriterProtocol.h"

#include <cstdio>
#include <sstream>
#include <string>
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

// Whether another process's run failed only because a window's poll of the same
// writer put a frame inside one of the run's exchanges: the exchange then gets no
// answer, the writer's sum of the transfer differs, or the run reads the answer to
// the window's request as its own (a code the writer never sends, said as an
// unexpected error, or one it does send, which fails the step that asks what the
// writer holds), or its connect finds no writer that answers it. Such a run
// fails soundly and is made again, as a production script makes it; how often it
// happens depends only on how the two processes are scheduled. The callers run
// beside a writer that is there, and a run made again that still fails fails them.
inline bool MetAnotherHostsFrame(const std::string& out) {
    return out.find("Unable to connect to writer") != std::string::npos ||
           out.find("USB communication failed") != std::string::npos ||
           out.find("Data Checksum Error") != std::string::npos ||
           out.find("Unexpected Error !!") != std::string::npos ||
           out.find("Get MCU type in writer failed !") != std::string::npos;
}

} // namespace quillon_test
