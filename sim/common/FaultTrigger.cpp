#include "sim/common/FaultTrigger.h"

namespace sim::common {

bool FaultTrigger::Apply(const KeyList& keys, std::vector<std::string>& errors) {
    bool ok = true;
    for (const auto& [k, v] : keys) {
        if (k != "at" && k != "count")
            continue;
        const auto n = Number(v);
        if (!n || *n < (k == "at" ? 1 : 0) || *n > 1000000) {
            errors.push_back("bad " + k + "=" + v);
            ok = false;
        } else if (k == "at") {
            at = static_cast<int>(*n);
        } else {
            count = static_cast<int>(*n);
        }
    }
    return ok;
}

std::string FaultTrigger::Describe() const {
    return "at=" + std::to_string(at) + " count=" + std::to_string(count) + " seen=" + std::to_string(seen) +
           " fired=" + std::to_string(fired);
}

} // namespace sim::common
