// Binds the transport library to a simulated bus in the same process, for tests
// that want the whole host stack without a daemon. While the guard lives every
// QZ_* call of the process reaches `bus`; hold Lock() to touch the bus while
// another thread may be calling the transport (and make no QZ_* call while holding it).
#pragma once

#include "sim/common/InProcessBinding.h"
#include "sim/writer/core/WriterBus.h"

namespace sim {

class InProcessWriters : public InProcessBinding<WriterBus> {
public:
    explicit InProcessWriters(WriterBus& bus);
};

} // namespace sim
