// CEmulator: the machine of the legacy emulators (port types 0-3). Every slot
// forwards to the legacy export of the same name (a few read blocks of the data
// or system space directly); it holds no state. CUEmulator derives from it and
// replaces the slots the USB emulator serves differently. The adapter machine
// must be a COCDSEmulatorSlots (a host reaches slots 122-135 through that
// class), so the forwarding bodies are a template over the slot class.
#pragma once

#include "caddis/CaddisLegacy.h"
#include "caddis/Machine.h"

namespace caddis::machine {

// The spaces of the legacy block transfers.
inline constexpr int kDataSpace = 1;
inline constexpr int kSystemSpace = 3;
// The stack levels in the system space, two bytes each.
inline constexpr int kStackBase = 32;
// The trace pointer (bytes 0-1) and count (bytes 8-9) in the system space.
inline constexpr int kTraceInfoAddress = 2582;
// Ten bytes, so one block transfer covers both the pointer at offset 0 and the count at offset 8.
inline constexpr int kTraceInfoBytes = 10;

// The bodies of the three slots that do more than call one export.
int LegacyReadRam(int address);
int LegacyTracePointerAndCount(WORD* count, WORD* pointer);
int LegacySetBreakPoint(int index, int enable, int mode, const BYTE* data10);

// Puts the forwarding bodies on whichever slot class is given. Each body calls the export through
// ::, because an unqualified name such as READ_RAM would find this class's own member and call
// itself.
template <class Slots> class LegacySlots : public Slots {
public:
    int Connect(int portType) override { return ::xconnect(portType); }
    // Reserved3-6 answer 1 without reaching the emulator; the later reserved slots answer 0.
    int Reserved3() override { return 1; }
    int Reserved4() override { return 1; }
    int Reserved5() override { return 1; }
    int Reserved6() override { return 1; }
    int Read_id_ver(BYTE* idVer12) override { return ::Read_id_ver(idVer12); }
    int Read_core_type() override { return ::Read_core_type(); }
    int Read_core_ver() override { return ::Read_core_ver(); }
    int Read_trace_type() override { return ::Read_trace_type(); }
    int Read_trace_ver() override { return ::Read_trace_ver(); }
    int Read_io_type(int ioSlot) override { return ::Read_io_type(ioSlot); }
    int Read_io_ver(int ioSlot) override { return ::Read_io_ver(ioSlot); }
    int SW_RESET() override { return ::SW_RESET(); }
    int POWER_ON_RESET() override { return ::POWER_ON_RESET(); }
    int EMU_START() override { return ::EMU_START(); }
    int EMU_STOP() override { return ::EMU_STOP(); }
    int STEP() override { return ::STEP(); }
    int TRACE_START() override { return ::TRACE_START(); }
    int TRACE_STOP() override { return ::TRACE_STOP(); }
    int CLEAR_TRACE_COUNTER() override { return ::CLEAR_TRACE_COUNTER(); }
    int CLEAR_TRACE_RECORD_POINT() override { return ::CLEAR_TRACE_RECORD_POINT(); }
    // Goes through LegacyReadRam, so an address of a latched pair reads its partner first.
    int READ_RAM(int address) override { return LegacyReadRam(address); }
    int MODIFY_RAM(int address, int value) override { return ::MODIFY_RAM(address, value); }
    // A data-space block transfer of count bytes from address; the result is whatever the export
    // returns.
    int ReadDataBlock(int address, int count, BYTE* buffer) override {
        return ::_hreadary(kDataSpace, address, buffer, count, 1);
    }
    // The write export's result is dropped and 1 is always returned, whereas WriteStackLevels
    // passes its transfer result back.
    int WriteDataBlock(int address, int count, const BYTE* data) override {
        ::_hwriteary(kDataSpace, address, data, count, 1);
        return 1;
    }
    int READ_CODE(int address) override { return ::READ_CODE(address); }
    int WRITE_CODE(int address, int word) override { return ::WRITE_CODE(address, word); }
    // UP_LOAD likewise returns 1 whatever the export did.
    int UP_LOAD(int words, BYTE* buffer) override {
        ::UP_LOAD(words, buffer);
        return 1;
    }
    int DOWN_LOAD(int words, const BYTE* data) override { return ::DOWN_LOAD(words, data); }
    // Single-record trace access is the buffered export called with a count of 1.
    int ReadTraceRecord(int index, BYTE* buffer) override { return ::READ_TRACE_BUF(index, 1, buffer); }
    int READ_TRACE_BUF(int index, int count, BYTE* buffer) override {
        return ::READ_TRACE_BUF(index, count, buffer);
    }
    int WriteTraceRecord(int index, const BYTE* data) override { return ::WRITE_TRACE_BUF(index, 1, data); }
    int Read_connect_status(BYTE* status) override { return ::Read_connect_status(status); }
    int Read_uc_status() override { return ::Read_uc_status(); }
    int Read_ext_data() override { return ::Read_ext_data(); }
    int Write_ext_data(int value) override { return ::Write_ext_data(value); }
    int Read_stack(int level) override { return ::Read_stack(level); }
    // Reads count two-byte levels from kStackBase in the system space, then answers with the
    // current stack pointer rather than the transfer's result.
    int ReadStackLevels(int count, BYTE* buffer) override {
        ::_hreadary(kSystemSpace, kStackBase, buffer, count, 2);
        return ::Read_stack_pt();
    }
    int Write_stack(int level, int value) override { return ::Write_stack(level, value); }
    int WriteStackLevels(int count, const BYTE* data) override {
        // Writes the same two-byte levels from kStackBase and, unlike WriteDataBlock, returns the
        // export's own result.
        return ::_hwriteary(kSystemSpace, kStackBase, data, count, 2);
    }
    int Read_stack_pt() override { return ::Read_stack_pt(); }
    int Write_stack_pt(int value) override { return ::Write_stack_pt(value); }
    int Read_control_port() override { return ::Read_control_port(); }
    int Read_cor_control() override { return ::Read_cor_control(); }
    int Write_cor_control(int value) override { return ::Write_cor_control(value); }
    int Read_cycle_count() override { return ::Read_cycle_count(); }
    int Write_cycle_count(int value) override { return ::Write_cycle_count(value); }
    int Read_cycle_count_status() override { return ::Read_cycle_count_status(); }
    int Read_break_register(int index, BYTE* block10) override {
        return ::Read_break_register(index, block10);
    }
    int Write_break_register(int index, const BYTE* block10) override {
        return ::Write_break_register(index, block10);
    }
    int Read_brc() override { return ::Read_brc(); }
    int Write_brc(int value) override { return ::Write_brc(value); }
    int Read_brs() override { return ::Read_brs(); }
    int Write_brs(int value) override { return ::Write_brs(value); }
    int ReadTracePointerAndCount(WORD* count, WORD* pointer) override {
        return LegacyTracePointerAndCount(count, pointer);
    }
    int Read_trace_mode() override { return ::Read_trace_mode(); }
    int Write_trace_mode(int value) override { return ::Write_trace_mode(value); }
    int Read_trace_control() override { return ::Read_trace_control(); }
    int Write_trace_control(int value) override { return ::Write_trace_control(value); }
    int Read_trace_q_set_flag() override { return ::Read_trace_q_set_flag(); }
    int Write_trace_q_set_flag(int value) override { return ::Write_trace_q_set_flag(value); }
    int Read_trace_status() override { return ::Read_trace_status(); }
    int Write_trace_status(int value) override { return ::Write_trace_status(value); }
    int Read_trace_pt() override { return ::Read_trace_pt(); }
    int Write_trace_pt(int value) override { return ::Write_trace_pt(value); }
    int Read_trace_loop() override { return ::Read_trace_loop(); }
    int Write_trace_loop(int value) override { return ::Write_trace_loop(value); }
    int Read_trace_exc() override { return ::Read_trace_exc(); }
    int Read_trace_depth() override { return ::Read_trace_depth(); }
    int Write_trace_depth(int value) override { return ::Write_trace_depth(value); }
    int Read_trace_cnt() override { return ::Read_trace_cnt(); }
    int Write_trace_cnt(int value) override { return ::Write_trace_cnt(value); }
    int Read_trace_break_register(int index, BYTE* block10) override {
        return ::Read_trace_break_register(index, block10);
    }
    int Write_trace_break_register(int index, const BYTE* block10) override {
        return ::Write_trace_break_register(index, block10);
    }
    int Read_trace_qualify_register(int index, BYTE* block10) override {
        return ::Read_trace_qualify_register(index, block10);
    }
    int Write_trace_qualify_register(int index, const BYTE* block10) override {
        return ::Write_trace_qualify_register(index, block10);
    }
    // Only the low 16 bits of count reach the export, so 0x10020 is passed as 0x20;
    // Write_rsc_option passes count unmasked.
    int Read_rsc_option(int count, BYTE* buffer) override {
        return ::Read_rsc_option(count & 0xFFFF, buffer);
    }
    int Write_rsc_option(int count, const BYTE* data) override { return ::Write_rsc_option(count, data); }
    int Read_io_option(int ioSlot, int count, BYTE* buffer) override {
        return ::Read_io_option(ioSlot, count, buffer);
    }
    int Write_io_option(int ioSlot, int count, const BYTE* data) override {
        return ::Write_io_option(ioSlot, count, data);
    }
    int Read_pc() override { return ::Read_pc(); }
    int JUMP(int address) override { return ::JUMP(address); }
    int Read_exec_inst() override { return ::Read_exec_inst(); }
    int Write_exec_inst(int value) override { return ::Write_exec_inst(value); }
    int Write_prefetched_pc(int value) override { return ::Write_prefetched_pc(value); }
    int getport() override { return ::getport(); }
    FrWriteProc RegisterFrWrite(int id, FrWriteProc callback) override {
        return ::RegisterFrWrite(id, callback);
    }
    int UnregisterFrWrite() override { return ::UnregisterFrWrite(); }
    int STAND_ALONE(const BYTE* data512Words) override { return ::STAND_ALONE(data512Words); }
    int get_rom_type() override { return ::get_rom_type(); }
    int erase_flash_rom() override { return ::erase_flash_rom(); }
    // The legacy export takes an address, a word count and a writable buffer; COCDSEmulator
    // defines this slot with a kind selector in the first place instead.
    int download_flash_rom(int address, int words, BYTE* data) override {
        return ::download_flash_rom(address, words, data);
    }
    int download_sram_rom(int address, int words, const BYTE* data) override {
        return ::download_sram_rom(address, words, data);
    }
    // These reserved slots accept their arguments and answer 0; COCDSEmulator gives Reserved96 and
    // Reserved100 their own bodies.
    int Reserved95(int) override { return 0; }
    int Reserved96(int, const double*) override { return 0; }
    int Reserved97() override { return 0; }
    int Reserved98() override { return 0; }
    int Reserved99(int) override { return 0; }
    int Reserved100(int, void*) override { return 0; }
    int Reserved101(int, int, int) override { return 0; }
    int Reserved102(int, int) override { return 0; }
    // Chooses between the FTDI packet and the brc/brs registers through LegacySetBreakPoint, then
    // always writes the break register block when not on FTDI.
    int SetBreakPoint(int index, int enable, int mode, const BYTE* data10) override {
        return LegacySetBreakPoint(index, enable, mode, data10);
    }
    int Reserved121() override { return 0; }
};

// The plain legacy machine: the forwarding bodies over CEmulatorSlots, with nothing added.
class CEmulator : public LegacySlots<CEmulatorSlots> {};

// The break-point, trace and resource helpers that the USB emulator and the
// adapter lack: they answer 0 and do nothing.
template <class Base> class WithoutTraceHelpers : public Base {
public:
    // Every helper here ignores its arguments, writes nothing through its out pointers and returns
    // 0, so a caller must not read those outputs after the call.
    int BreakPoint(int, int*, int*, BYTE*, int) override { return 0; }
    int TraceBreak(int, int*, BYTE*, int) override { return 0; }
    int TraceQualify(int, int*, int*, BYTE*, int) override { return 0; }
    int TraceModeA(int*, int) override { return 0; }
    int TraceModeB(int*, int) override { return 0; }
    int GetBreakPoint(int, int*, int*, BYTE*) override { return 0; }
    int GetTraceBreak(int, int*, BYTE*) override { return 0; }
    int SetTraceBreak(int, int, const BYTE*) override { return 0; }
    int GetTraceQualify(int, int*, int*, BYTE*) override { return 0; }
    int SetTraceQualify(int, int, int, const BYTE*) override { return 0; }
    int GetTraceModeA(int*) override { return 0; }
    int SetTraceModeA(int) override { return 0; }
    int GetTraceModeB(int*) override { return 0; }
    int SetTraceModeB(int) override { return 0; }
};

} // namespace caddis::machine
