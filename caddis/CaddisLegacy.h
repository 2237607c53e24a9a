// Caddis's exports for the legacy in-circuit emulators: the parallel-port
// emulators behind the kernel driver (port types 0, 1, 3) and the FTDI-cabled
// emulator (port type 2). Address spaces: 0 code, 1 data, 2 trace, 3 system.
// Results are 32-bit integers, 1 success and 0 failure unless noted; a byte or
// word result is in the low bits. Buffers are the caller's. Code words travel as
// two bytes each, low byte first.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

using FrWriteProc = void (*)(int id, int phase, int index, int value);

// Connection and port.
QUILLON_EXPORT int xconnect(int portType);
// Like the other queries here, its answer comes back as the int result, not through a buffer.
QUILLON_EXPORT int isconnect();
QUILLON_EXPORT int getport();
// It returns nothing, so the caller gets no success or failure from this call.
QUILLON_EXPORT void SetConnectionSpeed(int speed);
// Fills the caller's buffer and returns 1 or 0. The register values themselves come back only
// through `status7`.
QUILLON_EXPORT int Read_connect_status(BYTE* status7);
QUILLON_EXPORT int Read_id_ver(BYTE* idVer12);

// Single registers of the system space.
QUILLON_EXPORT int Read_core_type();
QUILLON_EXPORT int Read_core_ver();
QUILLON_EXPORT int Read_uc_status();
QUILLON_EXPORT int Read_cor_control();
// Each write takes its new value as an int and answers with the usual 1/0 status.
QUILLON_EXPORT int Write_cor_control(int value);
QUILLON_EXPORT int Read_pc_high();
QUILLON_EXPORT int Write_pc_high(int value);
QUILLON_EXPORT int Read_stack_pt();
QUILLON_EXPORT int Write_stack_pt(int value);
QUILLON_EXPORT int Read_ext_data();
QUILLON_EXPORT int Write_ext_data(int value);
QUILLON_EXPORT int Read_exec_inst();
QUILLON_EXPORT int Write_exec_inst(int value);
QUILLON_EXPORT int Read_carry_test();
QUILLON_EXPORT int Write_carry_test(int value);
QUILLON_EXPORT int Read_cycle_count();
QUILLON_EXPORT int Write_cycle_count(int value);
QUILLON_EXPORT int Read_cycle_count_status();
QUILLON_EXPORT int Write_prefetched_pc(int value);
QUILLON_EXPORT int Read_brc();
QUILLON_EXPORT int Write_brc(int value);
QUILLON_EXPORT int Read_brs();
QUILLON_EXPORT int Write_brs(int value);
QUILLON_EXPORT int Read_trace_type();
QUILLON_EXPORT int Read_trace_ver();
QUILLON_EXPORT int Read_control_port();
QUILLON_EXPORT int Read_index_high();
QUILLON_EXPORT int Read_index_low();
QUILLON_EXPORT int Read_trace_mode();
QUILLON_EXPORT int Write_trace_mode(int value);
QUILLON_EXPORT int Read_trace_trigger();
QUILLON_EXPORT int Write_trace_trigger(int value);
QUILLON_EXPORT int Read_trace_qualify();
QUILLON_EXPORT int Write_trace_qualify(int value);
QUILLON_EXPORT int Read_trace_control();
QUILLON_EXPORT int Write_trace_control(int value);
QUILLON_EXPORT int Read_trace_q_set_flag();
QUILLON_EXPORT int Write_trace_q_set_flag(int value);
QUILLON_EXPORT int Read_trace_status();
QUILLON_EXPORT int Write_trace_status(int value);
QUILLON_EXPORT int Read_trace_pt();
QUILLON_EXPORT int Write_trace_pt(int value);
QUILLON_EXPORT int Read_trace_loop();
QUILLON_EXPORT int Write_trace_loop(int value);
QUILLON_EXPORT int Read_trace_exc();
QUILLON_EXPORT int Write_trace_exc(int value);
QUILLON_EXPORT int Read_trace_depth();
QUILLON_EXPORT int Write_trace_depth(int value);
QUILLON_EXPORT int Read_trace_cnt();
QUILLON_EXPORT int Write_trace_cnt(int value);
// The stack is reached by `level`, not through the stack pointer, so reading one level leaves
// Read_stack_pt's value as it was.
QUILLON_EXPORT int Read_stack(int level);
QUILLON_EXPORT int Write_stack(int level, int value);
// Register blocks of 10 bytes, by index.
QUILLON_EXPORT int Read_break_register(int index, BYTE* block);
QUILLON_EXPORT int Write_break_register(int index, const BYTE* block);
QUILLON_EXPORT int Read_trace_break_register(int index, BYTE* block);
QUILLON_EXPORT int Write_trace_break_register(int index, const BYTE* block);
QUILLON_EXPORT int Read_trace_qualify_register(int index, BYTE* block);
QUILLON_EXPORT int Write_trace_qualify_register(int index, const BYTE* block);

// Memories.
QUILLON_EXPORT int READ_RAM(int address);
QUILLON_EXPORT int MODIFY_RAM(int address, int value);
QUILLON_EXPORT int READ_CORE(int address);
QUILLON_EXPORT int MODIFY_CORE(int address, int value);
QUILLON_EXPORT int Read_data_space_resource(int address);
QUILLON_EXPORT int Write_data_space_resource(int address, int value);
QUILLON_EXPORT int Read_system_resource(int address);
QUILLON_EXPORT int Write_system_resource(int address, int value);
// `buffer` receives `count` records starting at `firstRecord`, so it must be large enough for that
// many records.
QUILLON_EXPORT int READ_TRACE_BUF(int firstRecord, int count, BYTE* buffer);
QUILLON_EXPORT int WRITE_TRACE_BUF(int firstRecord, int count, const BYTE* data);

// Run control and the program counter.
QUILLON_EXPORT int EMU_START();
QUILLON_EXPORT int EMU_STOP();
QUILLON_EXPORT int SW_RESET();
QUILLON_EXPORT int POWER_ON_RESET();
QUILLON_EXPORT int STEP();
QUILLON_EXPORT int TRACE_START();
QUILLON_EXPORT int TRACE_STOP();
QUILLON_EXPORT int CLEAR_TRACE_RECORD_POINT();
QUILLON_EXPORT int CLEAR_TRACE_COUNTER();
// The program counter comes back in the low bits of the result, a word rather than a status.
QUILLON_EXPORT int Read_pc();
QUILLON_EXPORT int JUMP(int address);
QUILLON_EXPORT int Write_pc(int address);
QUILLON_EXPORT int BEGIN_CONFIG();
QUILLON_EXPORT int END_CONFIG();

// I/O boards and resource options.
QUILLON_EXPORT int Read_io_type(int slot);
QUILLON_EXPORT int Read_io_ver(int slot);
QUILLON_EXPORT int Read_io_option(int slot, int count, BYTE* buffer);
QUILLON_EXPORT int Write_io_option(int slot, int count, const BYTE* data);
// Resource options take no slot: they move `count` bytes of one resource area.
QUILLON_EXPORT int Read_rsc_option(int count, BYTE* buffer);
QUILLON_EXPORT int Write_rsc_option(int count, const BYTE* data);

// Progress of the long writes: (id, phase, index, value).
QUILLON_EXPORT FrWriteProc RegisterFrWrite(int id, FrWriteProc callback);
QUILLON_EXPORT int UnregisterFrWrite();

// Block transfers and the FTDI cable.
QUILLON_EXPORT int _hreadary(int space, int address, BYTE* buffer, int count, int unit);
QUILLON_EXPORT int _hwriteary(int space, int address, const BYTE* data, int count, int unit);
// These two serial transfers return void, so a failed exchange cannot be seen in their result.
QUILLON_EXPORT void Write_serial_data(int portAddress, int length, const BYTE* data);
QUILLON_EXPORT void Read_serial_data(int portAddress, int length, BYTE* buffer);
QUILLON_EXPORT int ReadUSBICECableVersion(BYTE* version);
QUILLON_EXPORT int USBICECB_EEDInit(const BYTE* block, int length);
QUILLON_EXPORT int USBICECB_EEDWrite(int address, int value, const BYTE* data, int length, BYTE* reply);
QUILLON_EXPORT int USBICECB_EEDRead(int address, int value, BYTE* buffer, int length, BYTE* last);

// Code memory (SRAM or two flash lanes) and the driver's bulk transfers.
QUILLON_EXPORT int get_rom_type();
// A code word comes back in the low bits of the result. WRITE_CODE takes the whole word.
QUILLON_EXPORT int READ_CODE(int address);
QUILLON_EXPORT int WRITE_CODE(int address, int word);
// `words` counts code words and each travels as two bytes, low byte first. So 3 words need 6
// bytes, and the word 0x1234 is laid out as 0x34 then 0x12. UP_LOAD returns void.
QUILLON_EXPORT void UP_LOAD(int words, BYTE* buffer);
QUILLON_EXPORT int DOWN_LOAD(int words, const BYTE* data);
// Its data is code words, two bytes each, low byte first.
QUILLON_EXPORT int STAND_ALONE(const BYTE* data512Words);
QUILLON_EXPORT int download_flash_rom(int address, int words, const BYTE* data);
QUILLON_EXPORT int download_sram_rom(int address, int words, const BYTE* data);
QUILLON_EXPORT int erase_flash_rom();
QUILLON_EXPORT int test_rom();
// `lane` picks one of the two flash lanes. test_write and test_read take no lane.
QUILLON_EXPORT int test_read_id(int lane);
QUILLON_EXPORT int test_write();
QUILLON_EXPORT int test_read(BYTE* buffer128);
QUILLON_EXPORT int test_erase(int lane);
QUILLON_EXPORT int VxD_FLASH_Download(const BYTE* data, int length, int address, int parameter, int flag);
QUILLON_EXPORT int VxD_VROM_Download(const BYTE* data, int length, int address, int parameter);
QUILLON_EXPORT int VxD_Upload(BYTE* buffer, int length, int address, int parameter);

// Self-tests: 0 passes, else the code of the failure.
QUILLON_EXPORT void _config_before_test(int flag);
// Unlike the other exports, a self-test returns 0 when it passes. Any other value is the failure's
// code. `space` uses the same numbering as _hreadary.
QUILLON_EXPORT int _test(int space, int address, int count, int unit);
QUILLON_EXPORT int _range_test(int space, int address, int n, int pattern);
QUILLON_EXPORT int _mask_compare(int value, const BYTE* data, int n, int mask);
QUILLON_EXPORT int _mask_test(int space, int address, int count, int pattern, int unit);
QUILLON_EXPORT int _reset_io_option();
QUILLON_EXPORT int Test_uc_resource_option();
QUILLON_EXPORT int Test_trace_space();
QUILLON_EXPORT int Test_data_space();
QUILLON_EXPORT int Test_code_space();
// Unlike the fixed-size space tests around it, this one takes the number of code words to test.
QUILLON_EXPORT int Test_large_code_space(int words);
QUILLON_EXPORT int Test_system_space();
