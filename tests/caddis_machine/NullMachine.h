// A machine whose every pure slot answers 0 and does nothing: the base of the
// tests' recording machine and of the fake simulator library, both built against
// the public header as a host's or a simulator's machine would be.
#pragma once

#include "caddis/Machine.h"

// Every slot here returns 0 and writes nothing, so a subclass overrides only the slots whose
// values its test checks. CMachine's own bodies, such as IsConnected, BreakPoint and the trace
// field helpers, are not overridden here and run on top of these slots.
class NullMachine : public CMachine {
public:
    int Connect(int) override { return 0; }
    int Reserved3() override { return 0; }
    int Reserved4() override { return 0; }
    int Reserved5() override { return 0; }
    int Reserved6() override { return 0; }
    // Slots that take an output buffer leave the caller's bytes exactly as they were, so a caller
    // sees only what it stored there before the call.
    int Read_id_ver(BYTE*) override { return 0; }
    int Read_core_type() override { return 0; }
    // Core type 0 and trace type 0 are not the 0x80 and 0xA0 pair that IsConnected accepts in the
    // base slot tests, so a bare NullMachine reports itself as not connected.
    int Read_core_ver() override { return 0; }
    int Read_trace_type() override { return 0; }
    int Read_trace_ver() override { return 0; }
    int Read_io_type(int) override { return 0; }
    int Read_io_ver(int) override { return 0; }
    int SW_RESET() override { return 0; }
    int POWER_ON_RESET() override { return 0; }
    int EMU_START() override { return 0; }
    int EMU_STOP() override { return 0; }
    int STEP() override { return 0; }
    int TRACE_START() override { return 0; }
    int TRACE_STOP() override { return 0; }
    int CLEAR_TRACE_COUNTER() override { return 0; }
    int CLEAR_TRACE_RECORD_POINT() override { return 0; }
    int READ_RAM(int) override { return 0; }
    int MODIFY_RAM(int, int) override { return 0; }
    // The data, code, upload and trace reads return 0 without touching their buffers, so a test
    // that needs memory contents must override them.
    int ReadDataBlock(int, int, BYTE*) override { return 0; }
    int WriteDataBlock(int, int, const BYTE*) override { return 0; }
    int READ_CODE(int) override { return 0; }
    int WRITE_CODE(int, int) override { return 0; }
    int UP_LOAD(int, BYTE*) override { return 0; }
    int DOWN_LOAD(int, const BYTE*) override { return 0; }
    int ReadTraceRecord(int, BYTE*) override { return 0; }
    int READ_TRACE_BUF(int, int, BYTE*) override { return 0; }
    int WriteTraceRecord(int, const BYTE*) override { return 0; }
    // The status array passed in comes back unchanged, bytes and all.
    int Read_connect_status(BYTE*) override { return 0; }
    int Read_uc_status() override { return 0; }
    int Read_ext_data() override { return 0; }
    int Write_ext_data(int) override { return 0; }
    int Read_stack(int) override { return 0; }
    int ReadStackLevels(int, BYTE*) override { return 0; }
    int Write_stack(int, int) override { return 0; }
    int WriteStackLevels(int, const BYTE*) override { return 0; }
    int Read_stack_pt() override { return 0; }
    int Write_stack_pt(int) override { return 0; }
    int Read_control_port() override { return 0; }
    int Read_cor_control() override { return 0; }
    int Write_cor_control(int) override { return 0; }
    int Read_cycle_count() override { return 0; }
    int Write_cycle_count(int) override { return 0; }
    int Read_cycle_count_status() override { return 0; }
    // The block reads are where CMachine's break and trace getters pass their block buffer.
    // RecordingMachine overrides them to mark the buffer so that this pass-through can be seen.
    int Read_break_register(int, BYTE*) override { return 0; }
    int Write_break_register(int, const BYTE*) override { return 0; }
    int Read_brc() override { return 0; }
    int Write_brc(int) override { return 0; }
    int Read_brs() override { return 0; }
    int Write_brs(int) override { return 0; }
    // Both WORD outputs keep whatever the caller stored in them.
    int ReadTracePointerAndCount(WORD*, WORD*) override { return 0; }
    int Read_trace_mode() override { return 0; }
    int Write_trace_mode(int) override { return 0; }
    int Read_trace_control() override { return 0; }
    int Write_trace_control(int) override { return 0; }
    int Read_trace_q_set_flag() override { return 0; }
    int Write_trace_q_set_flag(int) override { return 0; }
    int Read_trace_status() override { return 0; }
    int Write_trace_status(int) override { return 0; }
    int Read_trace_pt() override { return 0; }
    int Write_trace_pt(int) override { return 0; }
    int Read_trace_loop() override { return 0; }
    int Write_trace_loop(int) override { return 0; }
    int Read_trace_exc() override { return 0; }
    int Read_trace_depth() override { return 0; }
    int Write_trace_depth(int) override { return 0; }
    int Read_trace_cnt() override { return 0; }
    int Write_trace_cnt(int) override { return 0; }
    int Read_trace_break_register(int, BYTE*) override { return 0; }
    int Write_trace_break_register(int, const BYTE*) override { return 0; }
    int Read_trace_qualify_register(int, BYTE*) override { return 0; }
    int Write_trace_qualify_register(int, const BYTE*) override { return 0; }
    // The resource count and resource word helpers work through this pair of rsc slots, which is
    // why RecordingMachine replaces both with a ten-byte store.
    int Read_rsc_option(int, BYTE*) override { return 0; }
    int Write_rsc_option(int, const BYTE*) override { return 0; }
    int Read_io_option(int, int, BYTE*) override { return 0; }
    int Write_io_option(int, int, const BYTE*) override { return 0; }
    int Read_pc() override { return 0; }
    int JUMP(int) override { return 0; }
    int Read_exec_inst() override { return 0; }
    int Write_exec_inst(int) override { return 0; }
    int Write_prefetched_pc(int) override { return 0; }
    int getport() override { return 0; }
    // Returns nullptr where a previous write procedure would be handed back, and keeps nothing of
    // the procedure it is given.
    FrWriteProc RegisterFrWrite(int, FrWriteProc) override { return nullptr; }
    int UnregisterFrWrite() override { return 0; }
    int STAND_ALONE(const BYTE*) override { return 0; }
    int get_rom_type() override { return 0; }
    int erase_flash_rom() override { return 0; }
    int download_flash_rom(int, int, BYTE*) override { return 0; }
    int download_sram_rom(int, int, const BYTE*) override { return 0; }
    int Reserved95(int) override { return 0; }
    int Reserved96(int, const double*) override { return 0; }
    int Reserved97() override { return 0; }
    int Reserved98() override { return 0; }
    int Reserved99(int) override { return 0; }
    int Reserved100(int, void*) override { return 0; }
    int Reserved101(int, int, int) override { return 0; }
    int Reserved102(int, int) override { return 0; }
    // SetBreakPoint is the slot that CMachine's BreakPoint helper calls when its flag is set. The
    // base slot tests record it as index*100 + enable*10 + mode.
    int SetBreakPoint(int, int, int, const BYTE*) override { return 0; }
};
