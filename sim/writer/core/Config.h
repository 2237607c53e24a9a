// What a virtual writer is made of, and the faults that can be armed on it.
// Both are read from "key=value" lists: a scenario section or a control line.
#pragma once

#include "platform/wintypes.h"
#include "sim/common/FaultTrigger.h"
#include "sim/common/Keys.h"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr WORD kDefaultDevType = 0x1234;

struct WriterConfig {
    WORD vid = 0; // 0: the writers' vendor id
    WORD pid = 0x8009;
    std::array<BYTE, 4> id{0, 0, 0, 1}; // writer ID, bytes 308..311 of the information block
    WORD fw = 0x012D;                   // version record: the standard firmware of a type-3 writer
    BYTE type = 0;
    WORD purpose = 0x100;
    BYTE flashId = 0x41;
    BYTE minor = 0;
    WORD fwId = 0x012D; // device-information reply
    // Reply of the device check (0x83). Unset: the chip in the socket is the IC that the
    // downloaded device description names and answers that IC's ID, or kDefaultDevType
    // before any description came.
    std::optional<WORD> devType;
    WORD adapterWord = 0xFFFF; // smart-adapter block, offset 46
    int busy = 0;              // busy answers on each operation poll
    int sumBusy = 0;           // busy answers on each checksum poll
    int fwBusy = 0;            // busy firmware statuses after each firmware command
    int eraseBusy = 1;         // feature reads with byte 1 = 0xFF after a page erase
    int initPolls = 2;         // 0xFD statuses after a reset
    int resetAbsent = 1;       // enumerations that miss the writer after a reset
    DWORD step = 0x100;        // address advance per status poll of a chip operation
    DWORD chipSize = 0x1000;   // program area of the chip in the socket
    DWORD voiceSize = 0;       // voice/flash area
    bool bootloader = false;   // start in boot-loader mode
    // Restart on its own as a writer does: into the boot loader once its signature page is
    // erased, into the application once the boot loader has a valid signature.
    bool restart = false;
    // The product id the writer reports once it next restarts into an application (a
    // Kestrane variant that comes back from an update as another model); 0 keeps its own.
    WORD resetPid = 0;
    // The display data the writer holds from the factory: the version its header part
    // names (the newest LCD data the program ships); 0 for a writer that holds none.
    DWORD lcdVersion = 0x0020;
};

enum class FaultKind {
    UsbFail,      // a transport call fails
    Busy,         // busy answers on a poll
    Code,         // a writer code in place of the normal answer
    WrongSum,     // the checksum poll reports sum + delta
    Unplug,       // the writer leaves the bus
    Stall,        // a running operation stops advancing
    Foreign,      // a running operation reports another command in byte 1 (and its status)
    FwAck,        // a firmware command answers a wrong code
    BadSignature, // the signature is stored wrong
    OpenNull,     // found, but opening gives a null handle
    CloseFail,    // a close is refused
    EraseFail,    // a firmware page erase never ends (its status stays busy), the page kept
    ReadBack,     // one byte of a firmware read-back arrives changed
    ResetAbsent,  // after a reset the writer misses `absent` enumerations
};

enum class Call { Any, Cmd, Ack, Write, Read, Feature, Open, Close };
enum class Poll { Op, Sum, Status, Run, Fw, Erase };

// When it fires (at=, count=) is the shared trigger's; the rest says what it matches.
struct Fault : common::FaultTrigger {
    FaultKind kind = FaultKind::UsbFail;
    Call call = Call::Any;
    Poll poll = Poll::Op;
    int value = -1;    // code or busy value; -1 the default of the kind
    int block = 0;     // only at this data block of a transfer (1-based), 0 any
    int cmd = -1;      // only for this command code
    int dataKind = -1; // only for transfers of this data kind
    long addr = -1;    // Code during a run: fail when the address reaches this value
    int area = -1;
    int replug = -1;              // Unplug: back after this many frames; -1 by control only
    int page = -1;                // EraseFail: only the erase of this firmware page
    long absent = kAbsentForever; // ResetAbsent: enumerations missed
    // WrongSum: added to the sum the writer reports (0x100 changes its high byte only).
    int delta = 1;
    // Foreign: the status code the other command reports (0 done); -1 busy while the
    // running operation goes on.
    int status = -1;
    static constexpr long kAbsentForever = 1L << 30;
};

// Applies keys to a config; unknown keys and bad values are listed in `errors`.
void ApplyWriterKeys(WriterConfig& config, const common::KeyList& keys, std::vector<std::string>& errors);
// Builds a fault; "writer" is skipped (the caller routes by it).
std::optional<Fault> ParseFault(const common::KeyList& keys, std::vector<std::string>& errors);
std::string DescribeFault(const Fault& fault);

} // namespace sim
