// What one seed runs: a job (an IC, its package and a programming file made for the
// seed) and a sequence of steps, each one `dolvar` command with one fault drawn from
// the writer simulator's fault language or from the processes around it (dolvar or
// the simulator killed, the simulator frozen) at a random exchange. A seed always
// makes the same plan.
#pragma once

#include "platform/wintypes.h"

#include <random>
#include <string>
#include <vector>

namespace campaign {

// A chip area as the simulator numbers it, and how a command names it.
struct AreaRule {
    const char* name;         // "Program", "Option", "Data", "Voice"
    BYTE simArea;             // 0 code, 1 option, 2 data, 3 voice
    DWORD elementBytes;       // 2: the command counts words; 1: bytes
    DWORD elements;           // the area's size, in elements
    DWORD granule = 0;        // a range's start and length, in elements; 0: whole only
    DWORD eraseGranule = 0;   // the same for a ranged erase; 0: no ranged erase
    bool blankChecked = true; // a whole Blank Check promises this area blank
    bool named = true;        // a command can name it (a slave chip's areas it cannot)
    BYTE blank = 0xFF;        // what it holds once erased (the IC's driver line gives the data area's)
};

enum class FileForm {
    Record, // a record file: the shipped sample's records, code and data drawn anew
    Raw,    // a raw code image (.V61)
    Sip,    // the system-in-package sample with a master code of its own, the slave's shipped
};

// How many frames an operation of a job typically takes: process faults and
// whole-run transport faults are drawn within them.
struct Frames {
    long transfer; // a download or an upload
    long chip;     // a chip operation
};

struct Job {
    const char* ic;
    const char* package;
    FileForm form;
    const char* sample; // Record: the shipped sample the file is made from
    const char* extension;
    DWORD optionAddress; // Record: the option record's address (kept as the sample has it)
    DWORD dataAddress;   // Record: the data record's address
    std::vector<AreaRule> areas;
    const char* partialLock;               // a lock range the IC takes
    std::vector<const char*> autoSettings; // "-S" lines the IC takes, after "-S"
    BYTE allAutoSteps;                     // the steps a bare "-S" stores: every one the IC has
    bool erasable;
    // writer-sim's keys for the job's writer: a 512 KiB area at the default step of
    // 256 bytes a status poll takes 2048 polls; a larger step keeps a seed short.
    std::vector<std::string> writerKeys;
    Frames frames;
};
const std::vector<Job>& Jobs();
// The byte a simulator area of the job's IC holds once erased: 0xFF but where its rule says.
BYTE BlankValue(const Job& job, BYTE simArea);

// The last ones are no dolvar commands: a writer unplugged or plugged in again, a
// second writer put in the first one's place, and the command-mode lines that work
// on the main window's file.
enum class Op {
    Download,
    BlankCheck,
    Program,
    Verify,
    Read,
    Upload,
    Erase,
    Lock,
    SetAuto,
    Auto,
    NewChip,
    Unplug,
    Plug,
    Swap,
    Open,
    ModifyROM,
    ModifyAllROM
};
const char* OpName(Op op);

// A download that the front end refuses by its own checks, before it sends anything:
// a file that is not there, no package or one the IC does not come in, a file of a
// type no download takes, a file whose records are damaged.
enum class Refusal { None, MissingFile, NoPackage, WrongPackage, WrongType, DamagedFile };
const char* RefusalName(Refusal refusal);

// A stretch of a chip area that a command names, in bytes; the whole area when
// `length` is 0.
struct Region {
    BYTE area;
    DWORD offset = 0;
    DWORD length = 0;
};

enum class FaultKind { None, Writer, KillDolvar, KillSim, FreezeSim };

struct Fault {
    FaultKind kind = FaultKind::None;
    std::string family;  // "usb-fail", "foreign", ..., "kill-dolvar", "kill-sim", "freeze-sim"
    std::string request; // Writer: the control request that arms it
    int signal = 0;      // KillDolvar
    long frame = 0;      // process faults: once the run has made this many frames
    // KillDolvar by SIGKILL at frame 0: this long after the start, or at the first
    // exchange when that comes sooner (the run has not yet talked to the writer).
    int delayMs = 0;
    // KillDolvar at a moment of the run, whatever it does then (its loader, its
    // start-up, an exchange or its end): this share of the run's length, in thousandths;
    // -1 for none. The run's length is learnt from the seed's own runs of the command.
    int momentPermille = -1;
    int holdMs = 0;            // FreezeSim: how long the simulator stays stopped
    bool firmwareOnly = false; // a fault of the firmware commands, which no operation meets
    std::string Describe() const;
};

struct Step {
    Op op = Op::NewChip;
    std::vector<std::string> args;   // dolvar's arguments
    std::vector<Region> regions;     // what a ranged Blank Check, Program, Verify or Erase names
    bool whole = true;               // no area named: the whole chip
    bool partialLock = false;        // Lock of named ranges: the lock map, not the lock bit
    int writerNumber = 0;            // the "/W" number the command names; 0: none (writer 1)
    int simWriter = 0;               // Unplug, Plug: the simulator's writer
    int file = 0;                    // Open: which of the seed's files
    DWORD value = 0;                 // ModifyROM, ModifyAllROM: the value written
    std::string line;                // a command-mode line
    Refusal refusal = Refusal::None; // Download, Open: what the front end refuses it for
    Fault fault;
    std::string Command() const;
};

// A fault for a run of `op`: from the writer simulator's fault language, or a
// process fault, or none.
Fault RandomFault(const Job& job, Op op, std::mt19937_64& random);

// A stream of draws of a seed's own beside `random`, which it leaves as it is: what a
// plan draws from it changes none of the steps drawn from `random`.
std::mt19937_64 Offshoot(const std::mt19937_64& random);
// A SIGKILL in a run's first moments: before its first exchange with the writer, or
// while it reads the writer's information and ID.
Fault EarlyKill(std::mt19937_64& random);
// SIGINT, SIGTERM or SIGKILL at a moment drawn over the whole run.
Fault MomentStop(std::mt19937_64& random);
// Why the front end refuses a download of the job's file: one of the refusals, drawn.
Refusal DrawRefusal(const Job& job, std::mt19937_64& random);

// `file`: the job's programming file; uploads go into `folder`.
// `secondStream`: some steps varied by draws of the seed's second stream (Offshoot).
std::vector<Step> MakePlan(const Job& job, const std::string& file, const std::string& folder,
                           std::mt19937_64& random, int steps, bool secondStream);

} // namespace campaign
