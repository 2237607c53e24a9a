// Reading what a simulated bus received: the command blocks in order, and the
// data kinds of its transfers. Shared by every test that drives the writer
// simulator in its own process.
#pragma once

#include "pindle/SimFrame.h"
#include "sim/writer/core/WriterBus.h"

#include <vector>

namespace simtrace {

// The command blocks the writers received, in order.
inline std::vector<std::vector<BYTE>> Commands(const sim::WriterBus& bus) {
    std::vector<std::vector<BYTE>> out;
    for (const auto& t : bus.Trace())
        if (t.op == pindle::frame::Op::Cmd)
            out.push_back(t.out);
    return out;
}

// The first bytes (command codes) of the command blocks received, in order.
inline std::vector<BYTE> CommandCodes(const sim::WriterBus& bus) {
    std::vector<BYTE> out;
    for (const auto& c : Commands(bus))
        if (!c.empty())
            out.push_back(c[0]);
    return out;
}

// Data kinds of the transfer commands (0x01 download, 0x82 upload) received.
inline std::vector<int> TransferKinds(const sim::WriterBus& bus, BYTE command) {
    std::vector<int> kinds;
    for (const auto& c : Commands(bus))
        if (c.size() >= 2 && c[0] == command)
            kinds.push_back(c[1]);
    return kinds;
}

} // namespace simtrace
