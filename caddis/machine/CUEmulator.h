// CUEmulator: the machine of the USB emulator (port type 4) over the UIF_*
// exports. Deleting it releases one open of the emulator.
#pragma once

#include "caddis/CaddisUsbIce.h"
#include "caddis/machine/CEmulator.h"

namespace caddis::machine {

// Most slots forward one-for-one to a UIF_* export, narrowing the int arguments to the DWORD, WORD
// or BYTE widths those exports take. Slots with no export behind them return 0.
class CUEmulator : public WithoutTraceHelpers<CEmulator> {
public:
    // Deleting the machine is what disconnects the emulator; nothing else in this class does.
    ~CUEmulator() override { ::UIF_DisconnectUSBICE(); }

    int Read_id_ver(BYTE* idVer12) override { return ::UIF_Read_id_ver(idVer12); }
    int Read_core_type() override { return Byte(&::UIF_Read_core_type); }
    int Read_core_ver() override { return Byte(&::UIF_Read_core_ver); }
    int Read_trace_type() override { return Byte(&::UIF_Read_trace_type); }
    int Read_trace_ver() override { return Byte(&::UIF_Read_trace_ver); }
    // Type and version come back from one call, but only the type is returned; Read_io_ver asks
    // again for the version.
    int Read_io_type(int ioSlot) override {
        BYTE type = 0, version = 0;
        ::UIF_Read_io_type(ioSlot, &type, &version);
        return type;
    }
    int Read_io_ver(int ioSlot) override {
        BYTE b = 0;
        ::UIF_Read_io_ver(ioSlot, &b);
        return b;
    }
    int SW_RESET() override { return ::UIF_Reset(); }
    // The status flag is cleared after every power-on reset, and the reset's result, not the
    // clear's, is returned.
    int POWER_ON_RESET() override {
        const int result = ::UIF_PowerOnReset();
        ::UIF_ClrStatusFlag();
        return result;
    }
    int EMU_START() override { return ::UIF_EMU_START(); }
    int EMU_STOP() override { return ::UIF_EMU_STOP(); }
    int STEP() override { return ::UIF_SingleStep(); }
    int TRACE_START() override { return 0; }
    int TRACE_STOP() override { return 0; }
    int CLEAR_TRACE_COUNTER() override { return 0; }
    int CLEAR_TRACE_RECORD_POINT() override { return 0; }
    int READ_RAM(int address) override { return ::UIF_ReadRAM(static_cast<DWORD>(address)); }
    // A single RAM write keeps only the low byte, so a value of 0x1FF writes 0xFF.
    int MODIFY_RAM(int address, int value) override {
        return ::UIF_WriteRAM(static_cast<DWORD>(address), static_cast<BYTE>(value));
    }
    int ReadDataBlock(int address, int count, BYTE* buffer) override {
        return ::UIF_UploadRAM(static_cast<DWORD>(address), buffer, static_cast<DWORD>(count));
    }
    int WriteDataBlock(int address, int count, const BYTE* data) override {
        return ::UIF_DownloadRAM(static_cast<DWORD>(address), data, static_cast<DWORD>(count));
    }
    int READ_CODE(int address) override { return ::UIF_ReadCode(static_cast<DWORD>(address)); }
    int WRITE_CODE(int address, int word) override {
        return ::UIF_WriteCode(static_cast<DWORD>(address), static_cast<WORD>(word));
    }
    // UP_LOAD and DOWN_LOAD always start at code offset 0 and count in words but pass bytes: 100
    // words move 200 bytes.
    int UP_LOAD(int words, BYTE* buffer) override {
        return ::UIF_UploadCode(0, buffer, 2 * static_cast<DWORD>(words));
    }
    int DOWN_LOAD(int words, const BYTE* data) override {
        return ::UIF_DownloadCode(0, data, 2 * static_cast<DWORD>(words));
    }
    // Reads one record at the given index; READ_TRACE_BUF moves count records from the same kind
    // of starting index.
    int ReadTraceRecord(int index, BYTE* buffer) override {
        return ::UIF_UploadTrace(static_cast<DWORD>(index), buffer, 1);
    }
    int READ_TRACE_BUF(int index, int count, BYTE* buffer) override {
        return ::UIF_UploadTrace(static_cast<DWORD>(index), buffer, static_cast<DWORD>(count));
    }
    int WriteTraceRecord(int index, const BYTE* data) override {
        return ::UIF_DownloadTrace(static_cast<DWORD>(index), data, 1);
    }
    int Read_connect_status(BYTE* status) override { return ::UIF_Read_connect_status(status); }
    int Read_uc_status() override { return ::UIF_CoreStatus(); }
    int Read_ext_data() override { return 0; }
    int Write_ext_data(int) override { return 0; }
    int Read_stack(int level) override { return ::UIF_Read_stack(level); }
    // The result of the levels read is dropped; the caller gets the stack pointer instead, read
    // after the copy.
    int ReadStackLevels(int count, BYTE* buffer) override {
        ::UIF_Read_Stacks(buffer, count);
        return Read_stack_pt();
    }
    int Write_stack(int, int value) override { return ::UIF_Write_Stacks(value); }
    int WriteStackLevels(int count, const BYTE*) override { return ::UIF_Write_Stacks(count); }
    int Read_stack_pt() override { return ::UIF_Read_stack_pt(); }
    // Only the low byte of value reaches the emulator.
    int Write_stack_pt(int value) override { return ::UIF_Write_stack_pt(static_cast<BYTE>(value)); }
    int Read_control_port() override { return ::UIF_Read_control_port(); }
    int Read_cor_control() override { return ::UIF_Read_core_control(); }
    int Write_cor_control(int value) override { return ::UIF_Write_core_control(value); }
    int Read_cycle_count() override { return static_cast<int>(::UIF_Read_cycle_count()); }
    int Write_cycle_count(int value) override { return ::UIF_Write_cycle_count(value); }
    int Read_cycle_count_status() override { return ::UIF_Read_cycle_count_status(); }
    int Read_break_register(int, BYTE*) override { return 0; }
    int Write_break_register(int, const BYTE*) override { return 0; }
    int Read_brc() override { return 0; }
    int Write_brc(int) override { return 0; }
    int Read_brs() override { return 0; }
    int Write_brs(int value) override;
    // count is always set to 0, and either pointer may be null. The call reports 1 whatever the
    // pointer read returns.
    int ReadTracePointerAndCount(WORD* count, WORD* pointer) override {
        if (count)
            *count = 0;
        const WORD p = ::UIF_Read_trace_pt();
        if (pointer)
            *pointer = p;
        return 1;
    }
    int Read_trace_mode() override { return 0; }
    int Write_trace_mode(int) override { return 0; }
    int Read_trace_control() override { return 0; }
    int Write_trace_control(int) override { return 0; }
    int Read_trace_q_set_flag() override { return 0; }
    int Write_trace_q_set_flag(int) override { return 0; }
    // Of the trace registers only status, pointer and count read through to the emulator; every
    // trace write is dropped.
    int Read_trace_status() override { return Byte(&::UIF_Read_trace_status); }
    int Write_trace_status(int) override { return 0; }
    int Read_trace_pt() override { return ::UIF_Read_trace_pt(); }
    int Write_trace_pt(int) override { return 0; }
    int Read_trace_loop() override { return 0; }
    int Write_trace_loop(int) override { return 0; }
    int Read_trace_exc() override { return 0; }
    int Read_trace_depth() override { return 0; }
    int Write_trace_depth(int) override { return 0; }
    int Read_trace_cnt() override { return ::UIF_Read_trace_count(); }
    int Write_trace_cnt(int) override { return 0; }
    int Read_trace_break_register(int, BYTE*) override { return 0; }
    int Write_trace_break_register(int, const BYTE*) override { return 0; }
    int Read_trace_qualify_register(int, BYTE*) override { return 0; }
    int Write_trace_qualify_register(int, const BYTE*) override { return 0; }
    int Read_rsc_option(int count, BYTE* buffer) override {
        return ::UIF_UploadMEVOption(buffer, static_cast<DWORD>(count));
    }
    int Write_rsc_option(int count, const BYTE* data) override {
        return ::UIF_DownloadMEVOption(data, static_cast<DWORD>(count));
    }
    int Read_io_option(int, int, BYTE*) override { return 0; }
    int Write_io_option(int, int, const BYTE*) override { return 0; }
    int Read_pc() override { return ::UIF_Read_PC(); }
    // JUMP writes the program counter directly, so no instruction runs to get there.
    int JUMP(int address) override { return ::UIF_Write_PC(static_cast<DWORD>(address)); }
    int Read_exec_inst() override { return ::UIF_Read_exec_inst(); }
    int Write_exec_inst(int value) override { return ::UIF_Write_exec_inst(value); }
    int Write_prefetched_pc(int) override { return 0; }
    int STAND_ALONE(const BYTE*) override { return 0; }
    int get_rom_type() override { return 0; }
    // Erasing reports success without any call to the emulator.
    int erase_flash_rom() override { return 1; }
    // Address and length are in words and are doubled into bytes, so address 0x100 with 16 words
    // writes 32 bytes at byte offset 0x200; the SRAM download does the same.
    int download_flash_rom(int address, int words, BYTE* data) override {
        return ::UIF_DownloadCode(2 * static_cast<DWORD>(address), data, 2 * static_cast<DWORD>(words));
    }
    int download_sram_rom(int address, int words, const BYTE* data) override {
        return ::UIF_DownloadCode(2 * static_cast<DWORD>(address), data, 2 * static_cast<DWORD>(words));
    }
    int SetBreakPoint(int index, int enable, int mode, const BYTE* data10) override;
    int ReadResourceWord() override;
    int ReadResourceCount() override;
    int WriteResourceCount(int value) override;

private:
    // The export's own return value is discarded; b starts at 0, so an export that writes nothing
    // yields 0.
    static int Byte(int (*read)(BYTE*)) {
        BYTE b = 0;
        read(&b);
        return b;
    }
};

} // namespace caddis::machine
