// One simulated legacy in-circuit emulator, as both of its faces reach it: the
// system space (registers with the bits they keep), the data space with its I/O
// boards and resource options (seen only in configuration mode), the trace
// space of 5-byte records, and code memory as SRAM or as two byte-wide flash
// chips that follow the standard software command sequences. Stuck bits stand
// in for broken memory; the slowest connection speed at which it answers stands
// in for the parallel cable. Nothing here waits or reads the clock: an erase
// lasts a number of polls.
#pragma once

#include "caddis/legacy/EmulatorProtocol.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct IoBoard {
    BYTE type = 0xFF; // 0xFF: no board
    BYTE version = 0xFF;
};

struct EmulatorConfig {
    BYTE coreType = emulator::kCoreType;
    BYTE coreVersion = 1;
    BYTE traceType = emulator::kTraceType;
    BYTE traceVersion = 1;
    bool flash = false;
    int erasePolls = 1; // reads of a lane before its erase ends; negative: never
    BYTE flashMaker = 0xBF;
    std::array<BYTE, 2> flashDevice = {0xB5, 0xB6};
    int slowestSpeed = 1; // the driver face answers from this connection speed up
    std::array<IoBoard, 4> boards{};
    std::array<BYTE, 2> cableVersion = {0x01, 0x23};
};

// A bit that reads back stuck at a value whatever was written.
struct StuckBits {
    int space = 0;
    WORD address = 0;
    int position = 0;
    BYTE mask = 0;
    BYTE value = 0;
};

class Emulator {
public:
    explicit Emulator(EmulatorConfig config = {});

    EmulatorConfig& Config() { return m_config; }

    // One byte of the unit at `address`; `position` selects the byte (the lane in
    // the code space).
    BYTE Read(int space, WORD address, int position);
    void Write(int space, WORD address, int position, BYTE value);
    void LongCommand(int number);
    // Configuration mode shows the I/O boards and the resource options in the data space.
    void SetConfigMode(bool on);
    void ProgramWord(WORD address, WORD word); // the emulator's own flash programming
    WORD Pc();
    void SetPc(WORD pc);

    // The parallel-port cycles of the driver face.
    void SetAddress(WORD address) { m_address = address; }
    void SetControl(BYTE space, BYTE lane, BYTE nibble);
    void SetData(BYTE value);
    BYTE ReadNibble();
    void SetSpeed(int speed) { m_speed = speed; }
    bool Answers() const { return m_speed >= m_config.slowestSpeed; }

    void AddStuck(const StuckBits& stuck) { m_stuck.push_back(stuck); }
    void ClearStuck() { m_stuck.clear(); }

    // What tests look at.
    bool ConfigMode() const;
    std::array<std::vector<BYTE>, 2>& Lanes() { return m_lanes; }
    std::vector<BYTE>& DataSpace() { return m_data; }
    BYTE Window(int slot, int bank, int offset) const { return m_window[slot][bank][offset]; }
    bool WindowWritten(int slot, int bank, int offset) const { return m_written[slot][bank][offset]; }
    bool ResetRequested(int slot) const { return m_resetRequested[slot]; }
    void ClearResetRequests() { m_resetRequested = {}; }
    const std::vector<int>& LongCommands() const { return m_longCommands; }
    std::array<BYTE, 32>& ResourceOptions() { return m_resource; }
    std::vector<BYTE>& Eeprom() { return m_eeprom; }
    std::map<DWORD, std::vector<BYTE>>& Bulk() { return m_bulk; }
    int Speed() const { return m_speed; }
    std::string Dump() const;

private:
    BYTE FlashRead(int lane, WORD address);
    void FlashWrite(int lane, WORD address, BYTE value);
    BYTE RawRead(int space, WORD address, int position);
    int BoardSlot(WORD address, WORD& offset) const;

    enum class FlashState { Read, Unlock1, Unlock2, Program, EraseSetup, EraseUnlock1, EraseUnlock2, Id };
    struct Lane {
        FlashState state = FlashState::Read;
        bool id = false;
        int erasePollsLeft = 0; // > 0 while erasing; the erase that never ends keeps it above 0
        bool erasing = false;
    };

    EmulatorConfig m_config;
    std::array<std::vector<BYTE>, 2> m_lanes;
    std::array<Lane, 2> m_flash{};
    std::vector<BYTE> m_data;
    std::vector<BYTE> m_trace;
    std::map<DWORD, BYTE> m_system;
    std::array<BYTE, 32> m_resource{};
    BYTE m_window[4][2][emulator::kIoWindow] = {};
    bool m_written[4][2][emulator::kIoWindow] = {};
    std::array<BYTE, 4> m_bank{};
    std::array<bool, 4> m_resetRequested{};
    std::vector<int> m_longCommands;
    std::vector<BYTE> m_eeprom;
    std::map<DWORD, std::vector<BYTE>> m_bulk; // driver bulk downloads by address
    std::vector<StuckBits> m_stuck;
    WORD m_address = 0;
    BYTE m_controlSpace = 0, m_controlLane = 0, m_controlNibble = 0;
    int m_speed = 0;
};

} // namespace sim
