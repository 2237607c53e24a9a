/*
 * Turns the writer's messages into dialog state: text replaces the status line, a range pair sets
 * the bar's bounds, and each position is both shown and appended to the history.
 */
#include "tessaro/settings/FWUpdateState.h"

#include "common/GlobalInfo.h"
#include "tessaro/core/App.h"

namespace fwupdate {

LRESULT FWUpdateState::CommMessage(WPARAM code, LPARAM lParam) {
    switch (code) {
    case FUN_MSG_TEXT_TRANSLATED:
        message = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        break;
    case FUN_MSG_RANGE:
        if (lParam != 0) {
            // lParam points at two ints, low then high; a null lParam keeps the old range.
            const int* range = reinterpret_cast<const int*>(lParam);
            rangeLow = range[0];
            rangeHigh = range[1];
        }
        break;
    case FUN_MSG_POS:
        position = static_cast<int>(lParam);
        positions.push_back(position);
        break;
    default:
        break;
    }
    return 1;
}

} // namespace fwupdate
