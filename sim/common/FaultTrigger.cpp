/*
 * Parses and prints a FaultTrigger's keys, with at and count bounded by 2^30 events.
 */
#include "sim/common/FaultTrigger.h"

namespace sim::common {

namespace {

constexpr long kMostEvents = 1L << 30;

} // namespace

bool FaultTrigger::SetKey(std::string_view key, std::string_view value) {
    if (key == "at")
        return SetNumber(at, value, 1, kMostEvents);
    // "forever" is stored as 0, a count Spent never reaches.
    if (key == "count" && value == "forever") {
        count = 0;
        return true;
    }
    return key == "count" && SetNumber(count, value, 0, kMostEvents);
}

bool FaultTrigger::Apply(const KeyList& keys, std::vector<std::string>& errors) {
    bool ok = true;
    // Every bad key is reported, not just the first, and good ones before or after it still take
    // effect.
    for (const auto& [k, v] : keys)
        if (IsKey(k) && !SetKey(k, v)) {
            errors.push_back("bad " + k + "=" + v);
            ok = false;
        }
    return ok;
}

std::string FaultTrigger::Describe() const {
    return "at=" + std::to_string(at) + " count=" + std::to_string(count) + " seen=" + std::to_string(seen) +
           " fired=" + std::to_string(fired);
}

} // namespace sim::common
