// Caddis's exports for the USB in-circuit emulator (port type 4). Its memories
// and registers are numbered spaces: 0 code, 1 trace, 2 data RAM, 3 options,
// 4 break bits, 5 area address registers. Results are 1 success and 0 failure
// unless noted; values read after a failed exchange are 0. The emulator's handle
// and open count belong to this process; the shared section counts the opens of
// every process.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

// Opening.
QUILLON_EXPORT int UIF_ConnectToUSBICE();
// Both connect calls add to this process's open count, which the shared section also counts.
QUILLON_EXPORT int UIF_ConnectToUSBICEI();
// The handle belongs to this process and comes back as an int, not a status.
QUILLON_EXPORT int UIF_GetUSBICEHandle();
// These three calls end this process's use of the emulator. The handle and open count they change
// are this process's own.
QUILLON_EXPORT int UIF_DisconnectUSBICE();
QUILLON_EXPORT int UIF_CloseUSBICE();
QUILLON_EXPORT int UIF_ForceDisconnectUSBICE();
// Fills three separate words. After a failed exchange they read 0.
QUILLON_EXPORT int GetUSBICEVersion(WORD* vendorId, WORD* productId, WORD* version);

// Spaces.
QUILLON_EXPORT int UIF_ReadXSpace(int space, DWORD address, DWORD count, BYTE* buffer);
QUILLON_EXPORT int UIF_WriteXSpace(int space, DWORD address, DWORD count, const BYTE* data);
// The Byte and Word variants move one byte or one word at `address` through the caller's pointer.
QUILLON_EXPORT int UIF_ReadXSpaceByte(int space, DWORD address, BYTE* buffer);
QUILLON_EXPORT int UIF_WriteXSpaceByte(int space, DWORD address, const BYTE* data);
QUILLON_EXPORT int UIF_ReadXSpaceWord(int space, DWORD address, BYTE* buffer);
QUILLON_EXPORT int UIF_WriteXSpaceWord(int space, DWORD address, const BYTE* data);

// Code (word addresses), RAM, options, break words and trace records.
QUILLON_EXPORT WORD UIF_ReadCode(DWORD wordAddress);
QUILLON_EXPORT int UIF_WriteCode(DWORD wordAddress, WORD word);
// Upload and download address code by byte, and their size is in bytes. UIF_ReadCode and
// UIF_WriteCode use word addresses.
QUILLON_EXPORT int UIF_UploadCode(DWORD byteAddress, BYTE* buffer, DWORD bytes);
QUILLON_EXPORT int UIF_DownloadCode(DWORD byteAddress, const BYTE* data, DWORD bytes);
// Returns the byte itself, 0 after a failed exchange.
QUILLON_EXPORT BYTE UIF_ReadRAM(DWORD address);
QUILLON_EXPORT int UIF_WriteRAM(DWORD address, BYTE value);
QUILLON_EXPORT int UIF_UploadRAM(DWORD address, BYTE* buffer, DWORD bytes);
QUILLON_EXPORT int UIF_DownloadRAM(DWORD address, const BYTE* data, DWORD bytes);
QUILLON_EXPORT int UIF_ReadOption(DWORD index, BYTE* out);
QUILLON_EXPORT int UIF_WriteOption(DWORD index, BYTE value);
QUILLON_EXPORT int UIF_UploadOption(DWORD index, BYTE* buffer, DWORD bytes);
QUILLON_EXPORT int UIF_DownloadOption(DWORD index, const BYTE* data, DWORD bytes);
// Takes its byte count first and the buffer second, the reverse of the neighbouring calls.
QUILLON_EXPORT int UIF_Read_BodyOption(DWORD bytes, BYTE* buffer);
QUILLON_EXPORT int UIF_Write_BodyOption(DWORD bytes, const BYTE* data);
QUILLON_EXPORT int UIF_UploadMEVOption(BYTE* buffer, DWORD bytes);
QUILLON_EXPORT int UIF_DownloadMEVOption(const BYTE* data, DWORD bytes);
QUILLON_EXPORT WORD UIF_ReadBreak(DWORD wordIndex);
QUILLON_EXPORT int UIF_WriteBreak(DWORD wordIndex, WORD word);
// Takes a byte address but counts in words, while UIF_ReadBreak indexes by word.
QUILLON_EXPORT int UIF_UploadBreak(DWORD byteAddress, BYTE* buffer, DWORD words);
QUILLON_EXPORT int UIF_DownloadBreak(DWORD byteAddress, const BYTE* data, DWORD words);
// Returns one trace record as a word. The upload and download calls count whole records.
QUILLON_EXPORT WORD UIF_ReadTrace(DWORD record);
QUILLON_EXPORT int UIF_WriteTrace(DWORD record, WORD word);
QUILLON_EXPORT int UIF_UploadTrace(DWORD record, BYTE* buffer, DWORD records);
QUILLON_EXPORT int UIF_DownloadTrace(DWORD record, const BYTE* data, DWORD records);

// Registers of the option area.
QUILLON_EXPORT int UIF_Read_core_type(BYTE* out);
QUILLON_EXPORT int UIF_Read_core_ver(BYTE* out);
QUILLON_EXPORT int UIF_Read_CoreIDVer(BYTE* id, BYTE* version);
QUILLON_EXPORT int UIF_ReadRealChipIdVer(WORD* id, BYTE* version);
QUILLON_EXPORT int UIF_Read_io_type(int slot, BYTE* type, BYTE* version);
QUILLON_EXPORT int UIF_Read_io_ver(int slot, BYTE* out);
// These reads return the value itself instead of a status, so after a failed exchange the value is
// 0.
QUILLON_EXPORT BYTE UIF_Read_stack_pt();
QUILLON_EXPORT int UIF_Write_stack_pt(BYTE value);
QUILLON_EXPORT WORD UIF_Read_stack(int level);
// `buffer` receives `levels` stack entries.
QUILLON_EXPORT int UIF_Read_Stacks(BYTE* buffer, int levels);
QUILLON_EXPORT WORD UIF_Read_trace_pt();
QUILLON_EXPORT int UIF_Read_trace_status(BYTE* out);
// The cycle count comes back as a full 32-bit value.
QUILLON_EXPORT DWORD UIF_Read_cycle_count();
QUILLON_EXPORT int UIF_Read_cycle_count_status();

// Fixed answers.
QUILLON_EXPORT int UIF_Read_trace_type(BYTE* out);
QUILLON_EXPORT int UIF_Read_trace_ver(BYTE* out);
QUILLON_EXPORT int UIF_Read_trace_count();
QUILLON_EXPORT int UIF_Read_core_control();
QUILLON_EXPORT int UIF_Write_stack(int value);
QUILLON_EXPORT int UIF_Write_Stacks(int value);
QUILLON_EXPORT int UIF_Write_core_control(int value);
QUILLON_EXPORT int UIF_Write_cycle_count(int value);
QUILLON_EXPORT int UIF_Write_exec_inst(int value);

// Status.
QUILLON_EXPORT BYTE UIF_GetSystemStatus(int selector);
QUILLON_EXPORT int UIF_HaltStatus();
QUILLON_EXPORT int UIF_EmuStatus();
QUILLON_EXPORT int UIF_ProgramOverflowStatus();
QUILLON_EXPORT int UIF_StackOverflowStatus();
QUILLON_EXPORT int UIF_LvrResetStatus();
QUILLON_EXPORT int UIF_RealChipEVResetStatus();
QUILLON_EXPORT int UIF_SystemResetStatus();
QUILLON_EXPORT int UIF_CoreStatus();
QUILLON_EXPORT int UIF_Read_control_port();
// Fills two bytes through separate pointers.
QUILLON_EXPORT int UIF_Read_CS_CP(BYTE* cs, BYTE* cp);
QUILLON_EXPORT int UIF_Read_connect_status(BYTE* status7);
QUILLON_EXPORT int UIF_Read_id_ver(BYTE* idVer12);

// Run control and the program counter.
QUILLON_EXPORT int UIF_EMU_START();
QUILLON_EXPORT int UIF_EMU_STOP();
QUILLON_EXPORT int UIF_Reset();
QUILLON_EXPORT int UIF_PowerOnReset();
QUILLON_EXPORT int UIF_ClrStatusFlag();
QUILLON_EXPORT int UIF_SystemReset();
// Stepping returns a word rather than a 1/0 status.
QUILLON_EXPORT WORD UIF_SingleStep();
QUILLON_EXPORT WORD UIF_Read_PC();
QUILLON_EXPORT int UIF_Write_PC(DWORD address);
// Takes the size through a pointer to a DWORD, not by value.
QUILLON_EXPORT int UIF_SetPROMSize(const DWORD* words);
// 0 while no PROM size is set.
QUILLON_EXPORT WORD UIF_Read_exec_inst();

// System voltage (1.4 V to 5.8 V in 112 steps).
QUILLON_EXPORT int UIF_SetSysVolt(double volts, int flag);
QUILLON_EXPORT double UIF_GetSysVolt();

// Capture areas 0-3 of LCD-RAM writes.
QUILLON_EXPORT int UIF_SetAreaXOn(int area);
QUILLON_EXPORT int UIF_SetAreaXOff(int area);
QUILLON_EXPORT int UIF_SetAreaxAddr(int area, BYTE a, BYTE b, BYTE c);
// Reads one captured entry into three bytes: status, value and index.
QUILLON_EXPORT int UIF_ReadAreaBuffer(int area, BYTE* status, BYTE* value, BYTE* index);
QUILLON_EXPORT int UIF_ReadAreaBlock(int area, BYTE* buffer64);

// Information flash and the date record.
QUILLON_EXPORT int UIF_ReadInformationFromFlash(DWORD address, DWORD length, BYTE* buffer);
QUILLON_EXPORT int UIF_WriteInformationToFlash(DWORD address, DWORD length, const BYTE* data);
// Takes no arguments and writes the date record.
QUILLON_EXPORT int UIF_WriteSystemTimeToFlash();
