// The FTDI packet commands the simulated emulator takes, one row a command: its
// code by the name the host sends it under, what it does to the emulator or its
// LCD, the reply code it answers with, and what its data must be. A packet the
// table does not know, or whose data breaks its command's rule, is refused
// whole, before anything changes.
#pragma once

#include "common/ByteOrder.h"
#include "sim/emulator/core/Emulator.h"
#include "sim/emulator/core/EmulatorLcd.h"

#include <optional>
#include <span>
#include <vector>

namespace sim {

// A little-endian field of a packet or a control's input; 0 where it would run
// past the end (a short packet reads as zeros there, as the emulator does).
inline WORD U16(std::span<const BYTE> d, std::size_t at) {
    return at + 2 <= d.size() ? quillon::Le16(d.data() + at) : 0;
}
inline DWORD U32(std::span<const BYTE> d, std::size_t at) {
    return at + 4 <= d.size() ? quillon::Le32(d.data() + at) : 0;
}

struct PacketCommand;

// One packet on its way through its command's handler.
struct PacketCall {
    Emulator& emulator;
    EmulatorLcd& lcd;
    const PacketCommand& command;
    int lane = 0; // for a command with a code per lane: which one came
    WORD address = 0;
    std::span<const BYTE> data; // what follows the header
    std::vector<BYTE> reply;    // the reply's payload, for a command that answers
};

// What a command's data must be.
struct DataRule {
    bool (*fits)(const PacketCall& call) = nullptr; // none: any data
    // The violation a packet that breaks the rule records; none, refused quietly.
    const char* violation = nullptr;
};

struct PacketCommand {
    BYTE code = 0;
    int lanes = 1;             // codes from `code` on, one a lane; the reply code moves with them
    std::optional<BYTE> reply; // none: the command is not answered
    void (*handle)(PacketCall& call) = nullptr;
    DataRule data;
    emulator::Space space = emulator::kCode; // for the commands that serve every space alike
    int unit = 1;                            // bytes a unit of `space` there
};

// The row of `code`, with the lane it names set in `lane`; nullptr for a code
// the emulator does not know.
const PacketCommand* FindPacketCommand(BYTE code, int& lane);

} // namespace sim
