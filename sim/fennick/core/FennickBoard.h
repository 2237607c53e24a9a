// The user's board behind a simulated Fennick adapter, for the on-chip-debug
// commands: the supply the adapter drives (set by supply byte and DAC word and
// read back in the adapter's scaling), a board with a supply of its own, a
// target chip that attaches within a voltage range (or never), the ready poll,
// mode select, option writes, the firmware version and hardware id.
#pragma once

#include "platform/wintypes.h"
#include "sim/common/Keys.h"

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct BoardConfig {
    bool enabled = false;     // off: no board behind the adapter, no supply and no target
    double externalVolts = 0; // a supply of the board's own (0: none)
    double attachMin = 1.6;   // the target answers attach within this supply range
    double attachMax = 5.5;
    bool targetNever = false; // a target that never answers
    int notReadyPolls = 0;    // replies before the ready answer
    WORD version = 0x0123;
    // Readings of the core state after a power-on reset before it reports ready;
    // -1: the core never becomes ready.
    int coreReadyAfter = 0;
};

// The chip's debug unit as the adapter machine sees it: memories by space,
// registers, run control, break points and what was erased.
struct DebugChip {
    static constexpr int kSpaces = 5;
    std::array<std::vector<BYTE>, kSpaces> memory;
    std::map<int, DWORD> registers;
    struct Erase {
        int space, mode;
        DWORD address;
        int count; // -1: the command carried none
        bool operator==(const Erase&) const = default;
    };
    std::vector<Erase> erases;
    struct Break {
        int n, condition;
        std::array<BYTE, 4> bytes; // r0, r2, r1, r3 as sent
    };
    std::vector<Break> breaks;
    WORD adapterWord = 0;
    bool running = false;
    int resets = 0;
    int notReadyLeft = 0; // readings of the core state still not ready (-1: never)
};

// Keys: board=1 ext=V attach-min=V attach-max=V never=1 ready-after=N version=W
// core-ready-after=N (-1: never).
// Returns false for a key that is not a board key.
bool ApplyBoardKey(BoardConfig& c, const std::string& key, const std::string& value, bool& ok);

class FennickBoard {
public:
    using Reply = std::array<BYTE, 8>;
    FennickBoard(BoardConfig config, WORD pid, BYTE hardwareId)
        : m_config(config), m_pid(pid), m_hardwareId(hardwareId) {
        m_chip.notReadyLeft = config.coreReadyAfter < 0 ? -1 : 0;
    }

    // Handles an on-chip-debug command; nothing when the code is not one of them.
    // `reply` receives what the next acknowledgement reads (if anything).
    std::optional<bool> Command(std::span<const BYTE> block, std::optional<Reply>& reply);
    // The next reply of a ready poll, while one runs.
    std::optional<Reply> NextPoll();

    // Readings that 0x85 answers first, in volts, before the supply's own.
    std::deque<double>& Readings() { return m_readings; }
    // A raw answer and flag for 0x85 that replaces every reading.
    std::optional<std::pair<WORD, BYTE>>& RawAnswer() { return m_raw; }
    BoardConfig& Config() { return m_config; }
    double SupplyVolts() const { return m_supply; }
    bool Attached() const { return m_attached; }
    int Mode() const { return m_mode; }
    const std::vector<std::pair<DWORD, WORD>>& Options() const { return m_options; }
    DebugChip& Chip() { return m_chip; }
    // Bytes of `space` from the byte offset `at` (zero beyond what was written).
    std::vector<BYTE> Memory(int space, DWORD at, DWORD length) const;
    void SetMemory(int space, DWORD at, std::span<const BYTE> bytes);

    // The data phase of a debug memory command, when one is due.
    bool WantsData() const { return m_dataLeft > 0; }
    bool Write(std::span<const BYTE> data);
    bool Read(DWORD length, std::vector<BYTE>& out);

private:
    std::optional<bool> DebugCommand(std::span<const BYTE> b, std::optional<Reply>& reply);
    DWORD ReadRegister(int reg);
    bool TargetAnswers() const;
    double Volts() const { return m_config.externalVolts > 0 ? m_config.externalVolts : m_supply; }

    BoardConfig m_config;
    WORD m_pid;
    BYTE m_hardwareId;
    double m_supply = 0;
    bool m_attached = false;
    int m_mode = -1;
    int m_pollsLeft = -1; // -1: no ready poll running
    std::deque<double> m_readings;
    std::optional<std::pair<WORD, BYTE>> m_raw;
    std::vector<std::pair<DWORD, WORD>> m_options;
    DebugChip m_chip;
    bool m_dataIn = false; // a write's data is due (else a read's)
    int m_dataSpace = 0;
    DWORD m_dataAt = 0;
    DWORD m_dataLeft = 0;
};

} // namespace sim
