// When an armed fault fires: from the at-th matching event, for count events
// (0: for ever). Each simulator decides what an event is and what firing does.
#pragma once

#include "sim/common/Keys.h"

#include <string>
#include <string_view>
#include <vector>

namespace sim::common {

struct FaultTrigger {
    int at = 1;
    int count = 1;
    int seen = 0;
    int fired = 0;

    // Counts a matching event; true when the fault fires for it.
    bool Trigger() {
        ++seen;
        if (seen < at || Spent())
            return false;
        ++fired;
        return true;
    }
    bool Spent() const { return count > 0 && fired >= count; }

    static bool IsKey(std::string_view key) { return key == "at" || key == "count"; }
    // Sets "at" (from 1) or "count" (0 or "forever": for ever); false for a bad
    // value or another key, and nothing changed.
    bool SetKey(std::string_view key, std::string_view value);
    // Takes "at" and "count" from the keys (other keys are left to the caller);
    // false with a reason in `errors` for a bad value.
    bool Apply(const KeyList& keys, std::vector<std::string>& errors);
    std::string Describe() const;
};

} // namespace sim::common
