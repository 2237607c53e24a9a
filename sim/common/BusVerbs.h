// The control requests every bus with a frame trace answers alike:
//   trace [last=N]  the newest N entries as text (all of them for 0)
//   trace-clear     forget them
//   stop            end serving once the current request is answered
#pragma once

#include "sim/common/Keys.h"
#include "sim/common/TraceRing.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sim::common {

// The reply to one of those verbs, with `ok` set; nothing for any other verb.
// `traceText(last)` renders the bus's own trace entries.
template <class Entry, class TraceTextFn>
std::optional<std::string> AnswerTraceVerbs(std::string_view verb, const KeyList& keys,
                                            TraceRing<Entry>& trace, const TraceTextFn& traceText, bool& stop,
                                            bool& ok) {
    if (verb == "trace") {
        ok = true;
        return traceText(static_cast<std::size_t>(Number(Value(keys, "last", "0")).value_or(0)));
    }
    if (verb == "trace-clear") {
        trace.Clear();
        ok = true;
        return "ok";
    }
    if (verb == "stop") {
        stop = true;
        ok = true;
        return "stopping";
    }
    return std::nullopt;
}

} // namespace sim::common
