// The simulated USB bus: the writers on it, the handles the host holds, a trace
// of every frame and the control requests of tests and the control client.
// One frame in, one frame out; nothing here waits or reads the clock.
#pragma once

#include "pindle/SimFrame.h"
#include "sim/common/BusFrames.h"
#include "sim/common/HandleTable.h"
#include "sim/common/TraceRing.h"
#include "sim/writer/core/VirtualWriter.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct TraceEntry : common::FrameTraceEntry {
    int writer = 0; // 1-based, 0 when no writer was reached
};

class WriterBus {
public:
    static constexpr int kMaxWriters = 16;

    // Adds a writer; returns its 1-based number (also its device id), or 0 when the bus is full.
    int AddWriter(const WriterConfig& config);
    bool RemoveWriter(int number);
    VirtualWriter* Writer(int number);
    int WriterCount() const { return static_cast<int>(m_writers.size()); }
    // What a writer added by name (the "add" request, a scenario section) starts from
    // before its keys apply.
    WriterConfig& Defaults() { return m_defaults; }

    // One request of `connection` (0: a host in this process, which never goes away).
    pindle::frame::Reply Handle(const pindle::frame::Request& request, ConnectionId connection = 0);
    // Decodes, handles and encodes; a malformed frame gets a failure reply.
    std::vector<BYTE> HandleFrame(std::span<const BYTE> frame, ConnectionId connection = 0);
    // A host whose connection ended (it exited or was killed) holds no handle any more.
    void Disconnected(ConnectionId connection) { m_handles.CloseConnection(connection); }
    std::size_t OpenHandles() const { return m_handles.Size(); }

    // A control line: a verb and key=value pairs ("help" lists them); the reply text.
    std::string Control(std::string_view line, bool& ok);

    const std::deque<TraceEntry>& Trace() const { return m_trace.Entries(); }
    std::string TraceText(std::size_t last = 0) const;
    void ClearTrace() { m_trace.Clear(); }
    // Every writer's protocol violations, each prefixed by its writer number.
    std::vector<std::string> Violations();
    std::string Dump();
    bool StopRequested() const { return m_stop; }
    void RequestStop() { m_stop = true; }

private:
    pindle::frame::Reply Dispatch(const pindle::frame::Request& request, ConnectionId connection,
                                  int& writerNumber);
    VirtualWriter* Live(DWORD handle, int& writerNumber);
    void Record(const pindle::frame::Request& request, const pindle::frame::Reply& reply, int writer);

    std::vector<std::unique_ptr<VirtualWriter>> m_writers; // removed writers leave a null slot
    common::HandleTable m_handles;
    common::TraceRing<TraceEntry> m_trace;
    std::uint64_t m_seq = 0;
    bool m_stop = false;
    WriterConfig m_defaults;
};

} // namespace sim
