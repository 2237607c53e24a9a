// The timer window's Set Writer block: the writer's stored Auto sequence built
// from the Auto check boxes, the chip's lock and reset facts and the converter's
// record of the data area. No window, no writer: the caller shows the outcome.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <span>
#include <vector>

namespace ptimer {

struct SetWriterChecks {
    bool blankCheck = false;
    bool program = false;
    bool verify = false;
    bool lock = false;
    bool calibration = false;
};

// What the chip's device data says about locking and reset.
struct SetWriterChip {
    BYTE byPowerOnReset = 0;
    int nLockDatAddr = 0; // lock word index; its byte is 2 × this in the 64-byte lock map
    DWORD nLockDatMask = 0;
};

enum class SetWriterStatus {
    Ok,
    NoOperation,     // nothing checked: "No operation is set"
    CalibrationOnly, // Calibration without a step: "Please select a programming command"
    BadDeviceData,   // lock word outside the map, or no data-area record: "Download driver failed"
};

struct SetWriterBlock {
    SetWriterStatus status = SetWriterStatus::NoOperation;
    std::vector<BYTE> block; // the whole block, checksum last, when status is Ok
};

// Fills the converter's 11-byte ROM ranged record of the whole data area; false
// when the converter could not build it.
using MakeDataRecord = std::function<bool(std::span<BYTE> record)>;

SetWriterBlock BuildSetWriterBlock(const SetWriterChecks& checks, const SetWriterChip& chip,
                                   const MakeDataRecord& makeRecord);

} // namespace ptimer
