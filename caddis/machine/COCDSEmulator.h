// COCDSEmulator: the machine of the Fennick adapter (port type 5). Its slots are
// built from the debug primitives of slots 122-135 (registers, memories by
// space, erase, run control), each run under the adapter lock on this process's
// adapter handle; the emulators' trace and I/O-board slots do nothing.
#pragma once

#include "caddis/machine/CEmulator.h"

namespace caddis::machine {

// It shares CEmulator's forwarding bodies and is a COCDSEmulatorSlots, so a host
// reaches its slots 122-135 through Machine.h.
class COCDSEmulator : public WithoutTraceHelpers<LegacySlots<COCDSEmulatorSlots>> {
public:
    // Each slot with an inline body here returns 0 whatever its arguments, so a caller cannot tell
    // an unsupported slot from a real zero reply. The slots that are only declared, Connect among
    // them, carry the behaviour.
    int Connect(int portType) override;
    // Reserved slots 3 to 6 are inline zero stubs and ignore the call entirely.
    int Reserved3() override { return 0; }
    int Reserved4() override { return 0; }
    int Reserved5() override { return 0; }
    int Reserved6() override { return 0; }
    int Read_id_ver(BYTE* idVer12) override;
    // Core identity reads always give 0 here; of the identity slots only Read_id_ver has a body
    // that can fill a buffer.
    int Read_core_type() override { return 0; }
    int Read_core_ver() override { return 0; }
    int Read_trace_type() override { return 0; }
    int Read_trace_ver() override { return 0; }
    int Read_io_type(int) override { return 0; }
    int Read_io_ver(int) override { return 0; }
    int SW_RESET() override;
    int POWER_ON_RESET() override;
    int EMU_START() override;
    int EMU_STOP() override;
    int STEP() override;
    int TRACE_START() override { return 0; }
    int TRACE_STOP() override { return 0; }
    int CLEAR_TRACE_COUNTER() override { return 0; }
    int CLEAR_TRACE_RECORD_POINT() override { return 0; }
    int READ_RAM(int address) override;
    int MODIFY_RAM(int address, int value) override;
    int ReadDataBlock(int address, int count, BYTE* buffer) override;
    int WriteDataBlock(int address, int count, const BYTE* data) override;
    int READ_CODE(int address) override;
    int WRITE_CODE(int address, int word) override;
    int UP_LOAD(int words, BYTE* buffer) override;
    int DOWN_LOAD(int words, const BYTE* data) override;
    int ReadTraceRecord(int, BYTE*) override { return 0; }
    int READ_TRACE_BUF(int, int, BYTE*) override { return 0; }
    int WriteTraceRecord(int, const BYTE*) override { return 0; }
    int Read_connect_status(BYTE* status) override;
    int Read_uc_status() override;
    int Read_ext_data() override { return 0; }
    int Write_ext_data(int) override { return 0; }
    // Stack access is split: single levels can be read and written and many levels read, but
    // WriteStackLevels and Write_stack_pt change nothing.
    int Read_stack(int level) override;
    int ReadStackLevels(int count, BYTE* buffer) override;
    int Write_stack(int level, int value) override;
    int WriteStackLevels(int, const BYTE*) override { return 0; }
    int Read_stack_pt() override;
    int Write_stack_pt(int) override { return 0; }
    // The control-port and core-control registers are not reachable through this machine: reads
    // give 0 and writes are dropped.
    int Read_control_port() override { return 0; }
    int Read_cor_control() override { return 0; }
    int Write_cor_control(int) override { return 0; }
    int Read_cycle_count() override;
    int Write_cycle_count(int value) override;
    int Read_cycle_count_status() override { return 0; }
    // Of the break slots only Write_brs and SetBreakPoint have bodies; break-register and brc
    // reads and writes, and Read_brs, all give 0.
    int Read_break_register(int, BYTE*) override { return 0; }
    int Write_break_register(int, const BYTE*) override { return 0; }
    int Read_brc() override { return 0; }
    int Write_brc(int) override { return 0; }
    int Read_brs() override { return 0; }
    int Write_brs(int value) override;
    // Returns 0 and leaves both outputs as they were, so a caller must set them before the call.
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
    int Read_rsc_option(int count, BYTE* buffer) override;
    int Write_rsc_option(int count, const BYTE* data) override;
    int Read_io_option(int, int, BYTE*) override { return 0; }
    int Write_io_option(int, int, const BYTE*) override { return 0; }
    int Read_pc() override;
    int JUMP(int address) override;
    int Read_exec_inst() override;
    int Write_exec_inst(int value) override;
    int Write_prefetched_pc(int) override { return 0; }
    int STAND_ALONE(const BYTE*) override { return 0; }
    // get_rom_type always reports 0, while erasing the flash and downloading to flash or SRAM go
    // through real bodies.
    int get_rom_type() override { return 0; }
    int erase_flash_rom() override;
    int download_flash_rom(int kind, int length, BYTE* data) override;
    int download_sram_rom(int address, int words, const BYTE* data) override;
    // Reserved95 is a stub, but Reserved96 and Reserved100 are overridden with bodies, so those
    // two are live slots despite their names.
    int Reserved95(int) override { return 0; }
    int Reserved96(int resync, const double* volts) override;
    int Reserved100(int code, void* record) override;
    int SetBreakPoint(int n, int enable, int kind, const BYTE* record10) override;
    // The three resource slots are stubs: a host reading the resource word or count here always
    // gets 0, and its writes are lost.
    int ReadResourceWord() override { return 0; }
    int ReadResourceCount() override { return 0; }
    int WriteResourceCount(int) override { return 0; }

    // Slots 122-135.
    int ReadAdapterWord() override;
    int WriteAdapterWord(int value) override;
    // Within slots 122-135 only Reserved124 is a stub; every other slot in that range is
    // overridden with a body.
    int Reserved124() override { return 0; }
    int SendCommand0B(int a, int b, int c, int d) override;
    int WriteRegister(int reg, int width, int value, int flag) override;
    int ReadRegister(int reg, int width, int* ok) override;
    int ReadMemory(BYTE* buffer, int space, int address, int count, int wordFlag) override;
    int WriteMemory(const BYTE* data, int space, int address, int count, int wordFlag) override;
    int ReadOptionWord(BYTE* buffer, int unused, int address) override;
    int SendCommand11(int a, int b, int c) override;
    int Erase(int space, int mode, int address) override;
    int WriteDataFlash(const BYTE* data, int length, const OcdEraseRecord* record) override;
    int ReadDataFlash(BYTE* buffer, int count) override;
    int EraseBlock(const OcdEraseRecord* record) override;

private:
    // It is private, so only this class's own slots can use it, and it answers yes or no.
    bool CoreReady();
};

// The instruction slot 83 writes to jump to `address`.
WORD JumpInstruction(DWORD address);

} // namespace caddis::machine
