// The standard firmware id of a writer model: the model's row names the file
// prefix of its standard firmware, the firmware table gives the id.
#pragma once

#include "tessaro/core/FWManage.h"
#include "writer/protocol/WriterModels.h"

namespace tessaro {

// 0 for a model without a standard firmware.
inline DWORD StandardFirmwareOf(DWORD writerType) {
    return CFWManage::GetStandardFW(writer::ModelOf(writerType).standardFirmware);
}

} // namespace tessaro
