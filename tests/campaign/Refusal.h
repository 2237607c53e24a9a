// What must be refused: after a download that did not end sealed in a writer (the
// front end refused it by its own checks, a fault or a signal broke it off at any
// moment), Program, Verify, Blank Check and Auto on that writer are refused, in the
// process that asked and in every later one, until a download ends sealed. A refusal
// leaves the chip as it was; a success there is a false one, whatever the chip holds.
// Whether a download ended sealed is read from the writer: the seal is the token a
// completed download leaves in its file information, and a new token means one did.
#pragma once

#include "tests/campaign/Oracle.h"
#include "tests/campaign/Plan.h"
#include "tests/campaign/Seed.h"
#include "tests/campaign/Sim.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace campaign {

// The seal of a completed download in the writer's file information; nothing when
// the writer holds no such block or the block carries no seal.
std::optional<Bytes> SealOf(Sim& writer);

// The chip as it is: every area, the lock and the lock map.
struct ChipImage {
    std::map<BYTE, Bytes> areas;
    bool locked = false;
};
ChipImage ReadChip(Sim& writer);
std::optional<Broken> ChipUnchanged(const ChipImage& before, Sim& writer, const std::string& promise);

// The operations a download that did not end sealed holds back.
bool NeedsSealedDownload(Op op);

class SealWatch {
public:
    // Before a download to simulator writer `writer` runs.
    void Before(Sim& writer);
    // After it, its writer set back as the next step expects it: `ok` when it
    // reported success. `writer` none: no writer was on the bus, so every writer is
    // in doubt. `mayNotHaveBegun`: its process was stopped before its main ran, so it
    // may have left nothing to refuse by; what was due before stays due.
    void After(Sim* writer, bool ok, bool mayNotHaveBegun = false);
    // Whether `op` on simulator writer `writer` must be refused.
    bool MustRefuse(const Step& step, int writer) const;

private:
    std::optional<Bytes> m_before;
    std::array<bool, 3> m_unsealed{false, false, false};
};

// The verdict on a step that had to be refused on `writer`: a success is false, and a
// refusal that changed the chip (`before`, read before the step; none when the
// simulator started again meanwhile) is too.
void HoldRefusal(StepRecord& record, const std::optional<ChipImage>& before, Sim& writer);

} // namespace campaign
