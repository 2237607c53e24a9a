// Binds the transport library to a simulated adapter bus in the same process,
// for tests that want the host side without a daemon. While the guard lives every
// QZ_* call of the process reaches `bus` (as one connection); hold Lock() to touch
// the bus while another thread may be calling the transport.
#pragma once

#include "sim/common/InProcessBinding.h"
#include "sim/fennick/core/FennickBus.h"

namespace sim {

class InProcessFennick : public InProcessBinding<FennickBus> {
public:
    explicit InProcessFennick(FennickBus& bus);
};

} // namespace sim
