// Brisalt: the operation layer over the writer. One entry, FunOperate, runs a
// writer operation to its end; texts and progress go to the window given to
// SetMsgWnd as WM_FUN_MESSAGE (common/GlobalInfo.h), or to standard output for
// the console caller type.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/export.h"
#include "platform/wintypes.h"

// Operation codes: the first argument of FunOperate.
inline constexpr unsigned FUN_ERASE = 0;
inline constexpr unsigned FUN_BLANK_CHECK = 1;
inline constexpr unsigned FUN_WRITE = 2;
inline constexpr unsigned FUN_VERIFY = 3;
inline constexpr unsigned FUN_LOCK_ALL = 4;
inline constexpr unsigned FUN_READ = 5;
inline constexpr unsigned FUN_DOWNLOAD = 7;
inline constexpr unsigned FUN_UPLOAD = 8;
inline constexpr unsigned FUN_AUTO = 9;
inline constexpr unsigned FUN_CHECK_DEVICE = 10;
inline constexpr unsigned FUN_CONNECT_WRITER = 12;
inline constexpr unsigned FUN_DISCONNECT_WRITER = 13;
inline constexpr unsigned FUN_GET_WRITER_VERSION = 16;
inline constexpr unsigned FUN_GET_WRITER_VERSION_EX = 17;
inline constexpr unsigned FUN_EASY_PLAY_RESET = 18;
inline constexpr unsigned FUN_GET_WRITER_STATUS = 19;
inline constexpr unsigned FUN_SELECT_WRITER = 20;
inline constexpr unsigned FUN_GET_NUMBER_OF_WRITER = 21;
inline constexpr unsigned FUN_GET_CURRENT_WRITER = 22;
inline constexpr unsigned FUN_WRITE_IC = 23;
inline constexpr unsigned FUN_TEST_MACHINE = 24;
inline constexpr unsigned FUN_RC_CALIBRATION = 25;
inline constexpr unsigned FUN_ADJUST_WRITER = 26;
inline constexpr unsigned FUN_RESET_WRITER = 27;
inline constexpr unsigned FUN_LDO_CALIBRATION = 28;
inline constexpr unsigned FUN_SET_POWER = 30;
inline constexpr unsigned FUN_TEMP_CALIBRATION = 32;
inline constexpr unsigned FUN_GET_DEVICE_INFO = 50;
inline constexpr unsigned FUN_ERASE_FW = 51;
inline constexpr unsigned FUN_WRITE_FW = 52;
inline constexpr unsigned FUN_READ_FW = 53;
inline constexpr unsigned FUN_ERASE_SIGNATURE = 54;
inline constexpr unsigned FUN_WRITE_SIGNATURE = 55;
inline constexpr unsigned FUN_RUB_AWAY = 57;

// Results besides 0 (success) and the writer status codes 1..255.
inline constexpr int FUN_NOT_DONE = 0xFFFF;
inline constexpr int FUN_DATA_NOT_IN_WRITER = 0x7777;

// Data kinds: p1 of FUN_DOWNLOAD and FUN_UPLOAD; the writer knows them by number.
inline constexpr int DATA_TYPE_FILE = 0;
inline constexpr int DATA_TYPE_DATA = 1;
inline constexpr int DATA_TYPE_PARTIAL_LOCK_MAP = 2;
inline constexpr int DATA_TYPE_FLASH_DATA = 3;
inline constexpr int DATA_TYPE_DEVICE_DESCRIPTION = 4;
inline constexpr int DATA_TYPE_AUTO_COMMAND = 5;
inline constexpr int DATA_TYPE_USER_SPECIFIED_DATA = 6;
inline constexpr int DATA_TYPE_STATISTIC_DATA = 7;
inline constexpr int DATA_TYPE_FILE_INFORMATION = 8;
inline constexpr int DATA_TYPE_CURRENT_USER_SPECIFIED_DATA = 12;
inline constexpr int DATA_TYPE_SMART_ADAPTER_DATA = 14;
inline constexpr int DATA_TYPE_WRITER_INFORMATION = 15;
inline constexpr int DATA_TYPE_RC_CALIBRATION = 16;
inline constexpr int DATA_TYPE_CHECKSUM_DATA = 17;
inline constexpr int DATA_TYPE_ENCRYPT_DATA = 23;
inline constexpr int DATA_TYPE_CLONE_MCU_ROM = 24;
inline constexpr int DATA_TYPE_FILE_STAGE_B = 25;
inline constexpr int DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B = 26;
inline constexpr int DATA_TYPE_RC_CALIBRATION_STAGE_B = 27;
inline constexpr int DATA_TYPE_ASIC_DATA = 28;
inline constexpr int DATA_TYPE_AUTO_COMMAND_STAGE_B = 29;
inline constexpr int DATA_TYPE_ASIC_DATA_B = 32;
inline constexpr int DATA_TYPE_LCD_DATA = 33;
inline constexpr int DATA_TYPE_LDO_CALIBRATION = 35;
inline constexpr int DATA_TYPE_TEMPERATURE_CALIBRATION = 40;
inline constexpr int DATA_TYPE_UPLOAD_DONE = 240;
// A download is asked for on writer number p2 (0: the current writer; -1: none was
// reached; -2: the front end has not reached a writer yet, and names it by a later
// request): until one is sealed, chip operations on it are refused.
inline constexpr int DATA_TYPE_DOWNLOAD_ASKED = 251;
// Seals a whole download that was told more parts follow, once they are in.
inline constexpr int DATA_TYPE_SEAL_DOWNLOAD = 252;
inline constexpr int DATA_TYPE_QUICK_SEQUENCE = 253;
inline constexpr int DATA_TYPE_ROM_SEQUENCE = 254;
inline constexpr int DATA_TYPE_DOWNLOAD_ALL = 255;

// p5 of DATA_TYPE_DOWNLOAD_ALL: more parts follow; the caller seals the download.
inline constexpr int DOWNLOAD_ALL_PARTS_FOLLOW = 1;
inline constexpr int DOWNLOAD_NO_WRITER_REACHED = -1;
inline constexpr int DOWNLOAD_WRITER_NOT_YET_KNOWN = -2;
inline constexpr int DOWNLOAD_WITHDRAWN = -3;
// p4 of FUN_ERASE: the erase opens a Program, and acts only on the image it programs.
inline constexpr int ERASE_BEFORE_PROGRAM = 1;
// p4 of FUN_READ, FUN_ERASE and FUN_LOCK_ALL on the whole chip: the chip is a system in
// package, whose slave the writer knows only from a whole (sealed) download.
inline constexpr int WHOLE_PACKAGE = 2;

// Bits of the writer's ROM flag: which data kinds it holds.
inline constexpr BYTE ROM_FLAG_ROM_DATA = 0x01;
inline constexpr BYTE ROM_FLAG_DEVICE_DESCRIPTION = 0x02;
inline constexpr BYTE ROM_FLAG_AUTO_COMMAND = 0x04;
inline constexpr BYTE ROM_FLAG_USER_SPECIFIED_DATA = 0x08;
inline constexpr BYTE ROM_FLAG_FILE_INFORMATION = 0x10;

// Keeps the record's address (it stays the caller's); returns 0.
QUILLON_EXPORT int InitModule(_GLOBAL_INFO* pInfo);
// The window that receives WM_FUN_MESSAGE; null silences texts and progress. Returns 0.
QUILLON_EXPORT int SetMsgWnd(HWND hWnd);
// Runs one operation to its end, serving the calling thread's messages meanwhile.
QUILLON_EXPORT int FunOperate(unsigned op, int p1, int p2, int p3, int p4, int p5);
