// Binds the transport library to a simulated bus in the same process, for tests
// that want the whole host stack without a daemon. While the guard lives every
// QZ_* call of the process reaches `bus`; hold Lock() to touch the bus while
// another thread may be calling the transport (and make no QZ_* call while holding it).
#pragma once

#include "sim/writer/core/WriterBus.h"

#include <mutex>

namespace sim {

class InProcessWriters {
public:
    explicit InProcessWriters(WriterBus& bus);
    ~InProcessWriters();
    InProcessWriters(const InProcessWriters&) = delete;
    InProcessWriters& operator=(const InProcessWriters&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(m_mutex); }
    WriterBus& Bus() { return m_bus; }

private:
    static DWORD Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply, DWORD capacity);

    WriterBus& m_bus;
    std::mutex m_mutex;
};

} // namespace sim
