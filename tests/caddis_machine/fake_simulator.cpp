// A simulator library of the development environment as Caddis loads it (as
// libsimulator.so beside itself): built against the public machine header, it
// hands out one machine of its own that Caddis must never delete.
#include "NullMachine.h"

#include "platform/export.h"

namespace {

class SimulatedBody final : public NullMachine {
public:
    ~SimulatedBody() override { ++deletions; }
    int Read_core_type() override { return 0x5A; }
    int READ_RAM(int address) override { return address + 1; }
    static inline int deletions = 0;
};

SimulatedBody g_body;

} // namespace

extern "C" QUILLON_EXPORT CMachine* GetMachine() {
    return &g_body;
}

// How often the body was deleted (the tests expect never).
extern "C" QUILLON_EXPORT int FakeSimulator_Deletions() {
    return SimulatedBody::deletions;
}
