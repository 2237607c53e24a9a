// CMachine: the machine interface through which a host drives an emulator, the
// Fennick adapter or an outside simulator library, whichever the execution mode
// chose (SetExecMode, GetMachine). Hosts and simulator libraries are built
// against this header: the order of the virtual slots below is the contract.
//
// Slot order: the virtual destructor is slot 0, then slots 1 to 120 in the order
// declared here; CEmulator adds slot 121 and COCDSEmulator slots 122 to 135.
// Under the Itanium C++ ABI (g++, clang on Linux) a virtual destructor takes two
// vtable entries (complete and deleting), so slot k >= 1 is vtable entry k + 1.
// Arguments and results are 32-bit integers; pointers are native (64 bits here).
// The contract is the order: hosts and simulator libraries pass machines across
// only when they are compiled from this header with the same compiler ABI.
//
// A slot that a machine's hardware lacks answers 0 (or 1 where noted) and does
// nothing, so a host may call every slot on every machine.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <cstddef>

// Progress of the long writes: (id, phase, index, value).
using FrWriteProc = void (*)(int id, int phase, int index, int value);

class CMachine {
public:
    // Slot 0. Caddis deletes only the machines it created itself.
    virtual ~CMachine();

    virtual int Connect(int portType) = 0; // 1
    // Slot 2: 1 when the core type (slot 8) is 0x80 and the trace type (slot 10) 0xA0.
    virtual int IsConnected();
    virtual int Reserved3() = 0; // 3-6
    virtual int Reserved4() = 0;
    virtual int Reserved5() = 0;
    virtual int Reserved6() = 0;
    virtual int Read_id_ver(BYTE* idVer12) = 0;                                   // 7
    virtual int Read_core_type() = 0;                                             // 8
    virtual int Read_core_ver() = 0;                                              // 9
    virtual int Read_trace_type() = 0;                                            // 10
    virtual int Read_trace_ver() = 0;                                             // 11
    virtual int Read_io_type(int ioSlot) = 0;                                     // 12
    virtual int Read_io_ver(int ioSlot) = 0;                                      // 13
    virtual int SW_RESET() = 0;                                                   // 14
    virtual int POWER_ON_RESET() = 0;                                             // 15
    virtual int EMU_START() = 0;                                                  // 16
    virtual int EMU_STOP() = 0;                                                   // 17
    virtual int STEP() = 0;                                                       // 18
    virtual int TRACE_START() = 0;                                                // 19
    virtual int TRACE_STOP() = 0;                                                 // 20
    virtual int CLEAR_TRACE_COUNTER() = 0;                                        // 21
    virtual int CLEAR_TRACE_RECORD_POINT() = 0;                                   // 22
    virtual int READ_RAM(int address) = 0;                                        // 23
    virtual int MODIFY_RAM(int address, int value) = 0;                           // 24
    virtual int ReadDataBlock(int address, int count, BYTE* buffer) = 0;          // 25
    virtual int WriteDataBlock(int address, int count, const BYTE* data) = 0;     // 26
    virtual int READ_CODE(int address) = 0;                                       // 27
    virtual int WRITE_CODE(int address, int word) = 0;                            // 28
    virtual int UP_LOAD(int words, BYTE* buffer) = 0;                             // 29
    virtual int DOWN_LOAD(int words, const BYTE* data) = 0;                       // 30
    virtual int ReadTraceRecord(int index, BYTE* buffer) = 0;                     // 31
    virtual int READ_TRACE_BUF(int index, int count, BYTE* buffer) = 0;           // 32
    virtual int WriteTraceRecord(int index, const BYTE* data) = 0;                // 33
    virtual int Read_connect_status(BYTE* status) = 0;                            // 34
    virtual int Read_uc_status() = 0;                                             // 35
    virtual int Read_ext_data() = 0;                                              // 36
    virtual int Write_ext_data(int value) = 0;                                    // 37
    virtual int Read_stack(int level) = 0;                                        // 38
    virtual int ReadStackLevels(int count, BYTE* buffer) = 0;                     // 39
    virtual int Write_stack(int level, int value) = 0;                            // 40
    virtual int WriteStackLevels(int count, const BYTE* data) = 0;                // 41
    virtual int Read_stack_pt() = 0;                                              // 42
    virtual int Write_stack_pt(int value) = 0;                                    // 43
    virtual int Read_control_port() = 0;                                          // 44
    virtual int Read_cor_control() = 0;                                           // 45
    virtual int Write_cor_control(int value) = 0;                                 // 46
    virtual int Read_cycle_count() = 0;                                           // 47
    virtual int Write_cycle_count(int value) = 0;                                 // 48
    virtual int Read_cycle_count_status() = 0;                                    // 49
    virtual int Read_break_register(int index, BYTE* block10) = 0;                // 50
    virtual int Write_break_register(int index, const BYTE* block10) = 0;         // 51
    virtual int Read_brc() = 0;                                                   // 52
    virtual int Write_brc(int value) = 0;                                         // 53
    virtual int Read_brs() = 0;                                                   // 54
    virtual int Write_brs(int value) = 0;                                         // 55
    virtual int ReadTracePointerAndCount(WORD* count, WORD* pointer) = 0;         // 56
    virtual int Read_trace_mode() = 0;                                            // 57
    virtual int Write_trace_mode(int value) = 0;                                  // 58
    virtual int Read_trace_control() = 0;                                         // 59
    virtual int Write_trace_control(int value) = 0;                               // 60
    virtual int Read_trace_q_set_flag() = 0;                                      // 61
    virtual int Write_trace_q_set_flag(int value) = 0;                            // 62
    virtual int Read_trace_status() = 0;                                          // 63
    virtual int Write_trace_status(int value) = 0;                                // 64
    virtual int Read_trace_pt() = 0;                                              // 65
    virtual int Write_trace_pt(int value) = 0;                                    // 66
    virtual int Read_trace_loop() = 0;                                            // 67
    virtual int Write_trace_loop(int value) = 0;                                  // 68
    virtual int Read_trace_exc() = 0;                                             // 69
    virtual int Read_trace_depth() = 0;                                           // 70
    virtual int Write_trace_depth(int value) = 0;                                 // 71
    virtual int Read_trace_cnt() = 0;                                             // 72
    virtual int Write_trace_cnt(int value) = 0;                                   // 73
    virtual int Read_trace_break_register(int index, BYTE* block10) = 0;          // 74
    virtual int Write_trace_break_register(int index, const BYTE* block10) = 0;   // 75
    virtual int Read_trace_qualify_register(int index, BYTE* block10) = 0;        // 76
    virtual int Write_trace_qualify_register(int index, const BYTE* block10) = 0; // 77
    virtual int Read_rsc_option(int count, BYTE* buffer) = 0;                     // 78
    virtual int Write_rsc_option(int count, const BYTE* data) = 0;                // 79
    virtual int Read_io_option(int ioSlot, int count, BYTE* buffer) = 0;          // 80
    virtual int Write_io_option(int ioSlot, int count, const BYTE* data) = 0;     // 81
    virtual int Read_pc() = 0;                                                    // 82
    virtual int JUMP(int address) = 0;                                            // 83
    virtual int Read_exec_inst() = 0;                                             // 84
    virtual int Write_exec_inst(int value) = 0;                                   // 85
    virtual int Write_prefetched_pc(int value) = 0;                               // 86
    virtual int getport() = 0;                                                    // 87
    virtual FrWriteProc RegisterFrWrite(int id, FrWriteProc callback) = 0;        // 88
    virtual int UnregisterFrWrite() = 0;                                          // 89
    virtual int STAND_ALONE(const BYTE* data512Words) = 0;                        // 90
    virtual int get_rom_type() = 0;                                               // 91
    virtual int erase_flash_rom() = 0;                                            // 92
    // Slot 93: the adapter machine takes `address` as a kind and may read into `data`.
    virtual int download_flash_rom(int address, int words, BYTE* data) = 0;
    virtual int download_sram_rom(int address, int words, const BYTE* data) = 0; // 94
    virtual int Reserved95(int value) = 0;                                       // 95
    // Slot 96: the adapter machine sets the target's supply (*volts) and resyncs when asked.
    virtual int Reserved96(int resync, const double* volts) = 0;
    virtual int Reserved97() = 0;          // 97
    virtual int Reserved98() = 0;          // 98
    virtual int Reserved99(int value) = 0; // 99
    // Slot 100: the adapter machine runs the adapter function `code` on a packed record
    // (the Ocd*Record layouts below).
    virtual int Reserved100(int code, void* record) = 0;
    virtual int Reserved101(int a, int b, int c) = 0; // 101
    virtual int Reserved102(int a, int b) = 0;        // 102

    // Break points 0-3 and the trace fields, reached only through the slots above.
    virtual int BreakPoint(int index, int* enable, int* mode, BYTE* data10, int set);   // 103
    virtual int TraceBreak(int index, int* mode, BYTE* data10, int set);                // 104
    virtual int TraceQualify(int index, int* enable, int* mode, BYTE* data10, int set); // 105
    virtual int TraceModeA(int* value, int set);                                        // 106
    virtual int TraceModeB(int* value, int set);                                        // 107
    virtual int GetBreakPoint(int index, int* enable, int* mode, BYTE* buffer10);       // 108
    virtual int SetBreakPoint(int index, int enable, int mode, const BYTE* data10) = 0; // 109
    virtual int GetTraceBreak(int index, int* mode, BYTE* buffer10);                    // 110
    virtual int SetTraceBreak(int index, int mode, const BYTE* data10);                 // 111
    virtual int GetTraceQualify(int index, int* enable, int* mode, BYTE* buffer10);     // 112
    virtual int SetTraceQualify(int index, int enable, int mode, const BYTE* data10);   // 113
    virtual int GetTraceModeA(int* value);                                              // 114
    virtual int SetTraceModeA(int value);                                               // 115
    virtual int GetTraceModeB(int* value);                                              // 116
    virtual int SetTraceModeB(int value);                                               // 117
    virtual int ReadResourceWord();                                                     // 118
    virtual int ReadResourceCount();                                                    // 119
    // Slot 120: values 1-16 only (slot 119 reads back four bits); others answer 0 unwritten.
    virtual int WriteResourceCount(int value);
};

// The erase record of the adapter's data-flash slots (133, 135).
struct __attribute__((packed)) OcdEraseRecord {
    DWORD address;
    BYTE count;
};
static_assert(sizeof(OcdEraseRecord) == 5);

// Records of slot 100 by function code, packed. Codes 8 and 135 carry a native
// pointer (8 bytes), so the fields after it start at offset 8: hosts fill these
// records through the structures below, never by offsets of their own.
struct __attribute__((packed)) OcdMemoryRecord { // codes 8 (write) and 135 (read)
    BYTE* buffer;
    BYTE space;
    DWORD address;
    WORD count;
    DWORD wordFlag;
};
static_assert(sizeof(OcdMemoryRecord) == sizeof(void*) + 11);
static_assert(offsetof(OcdMemoryRecord, space) == sizeof(void*));
struct __attribute__((packed)) OcdEraseSpaceRecord { // code 9
    BYTE space;
    BYTE mode;
    DWORD address;
};
static_assert(sizeof(OcdEraseSpaceRecord) == 6);
struct __attribute__((packed)) OcdCommand0BRecord { // code 11
    BYTE a;
    WORD b;
    BYTE c;
    BYTE d;
};
static_assert(sizeof(OcdCommand0BRecord) == 5);
struct __attribute__((packed)) OcdCommand11Record { // code 17
    BYTE b;
    WORD a;
    DWORD c;
};
static_assert(sizeof(OcdCommand11Record) == 7);
struct __attribute__((packed)) OcdOptionWordRecord { // code 146: the word lands at bytes 1-2
    BYTE unused;
    WORD word;
    DWORD address;
};
static_assert(sizeof(OcdOptionWordRecord) == 7);
static_assert(offsetof(OcdOptionWordRecord, address) == 3);

// Function codes of slot 100.
enum OcdFunction : int {
    kOcdWriteStatus = 2, // record: DWORD value; register 36 <- value OR 1
    kOcdWriteMemory = 8,
    kOcdEraseSpace = 9,
    kOcdAttachSettings = 10, // record: six bytes
    kOcdCommand0B = 11,
    kOcdResync = 16, // no record
    kOcdCommand11 = 17,
    kOcdReadMemory = 135,
    kOcdReadOptionWord = 146,
};

// Results of slot 133 (WriteDataFlash).
enum OcdFlashResult : int {
    kOcdFlashOk = 0,
    kOcdFlashVerify = 3,
    kOcdFlashReadBack = 4,
    kOcdFlashWrite = 5, // also a failed erase before the write
};

// The slots Caddis's own machines add. Caddis makes CEmulator (legacy emulators,
// port types 0-3), CUEmulator (USB emulator, 4) and COCDSEmulator (Fennick
// adapter, 5). Every one is a CEmulatorSlots; the adapter machine is a
// COCDSEmulatorSlots, so a host reaches slots 122-135 with
// static_cast<COCDSEmulatorSlots*>(GetMachine()) while the port type was 5.
class CEmulatorSlots : public CMachine {
public:
    virtual int Reserved121() = 0; // 121: does nothing
};

// Slots 122-135: the Fennick adapter's debug primitives.
class COCDSEmulatorSlots : public CEmulatorSlots {
public:
    virtual int ReadAdapterWord() = 0;                                                              // 122
    virtual int WriteAdapterWord(int value) = 0;                                                    // 123
    virtual int Reserved124() = 0;                                                                  // 124
    virtual int SendCommand0B(int a, int b, int c, int d) = 0;                                      // 125
    virtual int WriteRegister(int reg, int width, int value, int flag) = 0;                         // 126
    virtual int ReadRegister(int reg, int width, int* ok) = 0;                                      // 127
    virtual int ReadMemory(BYTE* buffer, int space, int address, int count, int wordFlag) = 0;      // 128
    virtual int WriteMemory(const BYTE* data, int space, int address, int count, int wordFlag) = 0; // 129
    virtual int ReadOptionWord(BYTE* buffer, int unused, int address) = 0;                          // 130
    virtual int SendCommand11(int a, int b, int c) = 0;                                             // 131
    virtual int Erase(int space, int mode, int address) = 0;                                        // 132
    virtual int WriteDataFlash(const BYTE* data, int length, const OcdEraseRecord* record) = 0;     // 133
    virtual int ReadDataFlash(BYTE* buffer, int count) = 0;                                         // 134
    virtual int EraseBlock(const OcdEraseRecord* record) = 0;                                       // 135
};

// The execution mode and the machine.
// "Emulation" (any letter case) makes Caddis's own machine for the port type of
// the moment (4 the USB emulator, 5 the Fennick adapter, others the legacy
// emulators); any other text names a simulated body, served by libsimulator.so
// in Caddis's folder. Null when no machine could be had.
inline constexpr const char* kExecModeEmulation = "Emulation";
inline constexpr int kPortUsbEmulator = 4;
inline constexpr int kPortAdapter = 5;
QUILLON_EXPORT CMachine* SetExecMode(const char* mode);
// The execution-mode text shared by every process (a copy owned by this process,
// valid until the next call).
QUILLON_EXPORT const char* GetExecMode();
// This process's machine; null before SetExecMode.
QUILLON_EXPORT CMachine* GetMachine();
// Deletes the machine Caddis made and frees the simulator library.
QUILLON_EXPORT void CloseCaddis();

// A simulator library exports this (extern "C") and keeps its machine.
using GetSimulatorMachineFn = CMachine* (*)();

// The ICE type of the connected emulator from the configuration file (CFG-coded):
// 0 none or not usable, 8 the USB emulator, -1 a refused chip family.
QUILLON_EXPORT int GetICEType(const char* configPath);
// The FPGA circuit of `id`: 1 found (name, at most kCircuitNameSize bytes with the
// zero, and value filled), -2 no such id, 0 no [FPGA] section, -1 not decodable.
inline constexpr int kCircuitNameSize = 256;
QUILLON_EXPORT int GetCircuitNameFromFPGASection(int id, const char* configPath, char* name, WORD* value);
