// What the adapter-query and update exports share: finding a boot loader through
// Caddis's sharing, and asking an opened adapter for its info word.
#pragma once

#include "fennickiap/FWIAP.h"
#include "fennickiap/State.h"

#include <optional>

namespace fennickiap {

// The first boot-loader row whose device OpenFennick opens: its row (type = row number).
const FENNICKID* FindBootLoader(IapState& s, QZ_HANDLE& handle);
// OpenFennick on these ids; the handle, or null.
QZ_HANDLE OpenShared(IapState& s, WORD vendorId, WORD productId);
// Attaches `iap` to the handle and sends the info command; nothing when unanswered.
std::optional<fennick::boot::Info> AskInfo(CFWIAP& iap, QZ_HANDLE handle);
const FENNICKID* AdapterRow(const IapState& s, WORD productId, WORD vendorId);
bool IsCurrentApplication(const IapState& s, const FENNICKID& row);

} // namespace fennickiap
