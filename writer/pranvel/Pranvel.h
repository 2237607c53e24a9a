// Pranvel: the writer's USB command set, one exported function per writer command.
//
// Every function turns its call into an exchange of 8-byte command blocks, 8-byte
// acknowledgements, 64-byte data blocks and (firmware page erase) 9-byte feature
// reports with one writer, through the HID transport library Pindle. Up to eight
// writers are open at a time; commands go to the current writer unless they name
// a writer number (1-based). Nothing is shown to the user: every function returns
// a number and the operation layer turns numbers into texts.
//
// Results shared by every command (unless its comment says otherwise):
//   0          success
//   1..253     the writer's own status or error code (acknowledgement byte 0), 53 excepted
//   53         the writer's sum over a transfer differs from the host's 16-bit byte sum
//   254        USB failure after the call's tries, no current writer, a writer number
//              out of range, a wrong firmware acknowledgement, or a time-out
//              (100 s acknowledgement poll, 2 s firmware wait)
//
// Threading: no locks. One command at a time on the wire; only GetTransProgress may
// be called from another thread while a bulk transfer runs.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

// Data kinds the connection code itself transfers (the full list belongs to the operation layer).
inline constexpr BYTE PRANVEL_DATA_TYPE_DATA = writer::DATA_TYPE_DATA;
inline constexpr BYTE PRANVEL_DATA_TYPE_WRITER_INFORMATION = writer::DATA_TYPE_WRITER_INFORMATION;
inline constexpr DWORD PRANVEL_WRITER_INFORMATION_LEN = writer::writerinfo::kSize; // 312

// Writer model codes of ConnectToWriter.
inline constexpr int PRANVEL_WRITER_8007 = writer::WRITER_MODEL_8007;
inline constexpr int PRANVEL_WRITER_8009 = writer::WRITER_MODEL_8009;
inline constexpr int PRANVEL_WRITER_8023 = writer::WRITER_MODEL_8023;
inline constexpr int PRANVEL_WRITER_8043 = writer::WRITER_MODEL_8043; // 0x8043 and 0x8044
inline constexpr int PRANVEL_NO_WRITER = writer::WRITER_MODEL_NONE;

inline constexpr int PRANVEL_OK = writer::WRITER_OK;
inline constexpr int PRANVEL_CHECKSUM_ERROR = writer::WRITER_ERROR_CHECKSUM;
inline constexpr int PRANVEL_USB_ERROR = writer::WRITER_NO_ANSWER;

// ---- Bulk transfers -------------------------------------------------------------------------

// Sends `length` bytes of `data` as data kind `kind` (sub-data type `subType`): command 0x01,
// operation poll, 64-byte blocks and one short tail block, checksum poll over the 16-bit byte
// sum. Length 0 sends no block. Returns 0, a writer code, 53 or 254; a length of 16 MiB or more
// (beyond the command's 24-bit field) is refused with 254 before anything is sent.
QUILLON_EXPORT int DownloadToFlash(BYTE kind, DWORD length, const BYTE* data, BYTE subType);

// Receives `length` bytes of data kind `kind` into `data` (command 0x82); results as DownloadToFlash.
QUILLON_EXPORT int UploadToPC(BYTE kind, DWORD length, BYTE* data, BYTE subType);

// Progress of the running (or last) bulk transfer: 0..100, or -1 after a failed data block.
QUILLON_EXPORT int GetTransProgress();

// Why the last result 254 came: 1 the writer did not answer within a time limit, 2 the
// transport failed the call at once (refused, or the writer is gone); 0 before any failure.
QUILLON_EXPORT int GetLastUsbFailure();

// ---- Range commands on an area: command, then the operation poll ------------------------------

QUILLON_EXPORT int Write(BYTE area, DWORD offset, DWORD size);      // 0x04
QUILLON_EXPORT int Verify(BYTE area, DWORD offset, DWORD size);     // 0x06
QUILLON_EXPORT int Read(BYTE area, DWORD offset, DWORD size);       // 0x08
QUILLON_EXPORT int BlankCheck(BYTE area, DWORD offset, DWORD size); // 0x0A
QUILLON_EXPORT int Erase(BYTE area, DWORD offset, DWORD size);      // 0x0C (16-bit offset, then size)

// ---- Whole-chip and argument-less commands: command, then the operation poll ------------------

QUILLON_EXPORT int WriteAll();         // 0x05
QUILLON_EXPORT int VerifyAll();        // 0x07
QUILLON_EXPORT int ReadAll();          // 0x09
QUILLON_EXPORT int BlankCheckAll();    // 0x0B
QUILLON_EXPORT int EraseAll();         // 0x0D
QUILLON_EXPORT int Auto();             // 0x0E
QUILLON_EXPORT int LockAll();          // 0x0F
QUILLON_EXPORT int RubAway();          // 0x10
QUILLON_EXPORT int LDO_Calibration();  // 0x16
QUILLON_EXPORT int RC_Calibration();   // 0x17
QUILLON_EXPORT int Temp_Calibration(); // 0x18

// ---- Writer state ---------------------------------------------------------------------------

// Firmware version, purpose and type of the current writer (status sub-command 4). A null
// output is skipped (`flashRomId` is optional). Returns 0 or 254; after 254 the outputs are
// left as they were, so callers that show them initialise them first.
QUILLON_EXPORT int GetWriterVersion(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId);

// As GetWriterVersion, and the minor version (a null `minorVersion` is skipped).
QUILLON_EXPORT int GetWriterVersionEX(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId,
                                      BYTE* minorVersion);

// The set of data kinds the writer holds (status sub-command 5). Returns 0 or 254 (also for a
// null `flag`, without asking the writer).
QUILLON_EXPORT int GetRomFlag(BYTE* flag);

// The 8-byte writer status block (status sub-command 3): status, running command, area,
// 24-bit address, two bytes passed on. Returns 0 or 254.
QUILLON_EXPORT int GetWriterStatus(BYTE* status);

// The device type in the socket (command 0x83): a 2-byte read, stored in `deviceType` once read,
// then the checksum poll over those 2 bytes. Returns 0, a writer code, 53 or 254.
QUILLON_EXPORT int CheckDevice(WORD* deviceType);

// Command 0x11 with three argument bytes; the operation poll decides the result.
QUILLON_EXPORT int EasyPlayReset(BYTE arg1, BYTE arg2, BYTE arg3);

// Status sub-command 6, sent once; nothing is read and nothing is returned.
QUILLON_EXPORT void ResetWriter();

// ---- Commands addressed to a writer number (1-based; 254 without sending when outside 1..count) --

// Command 0x13 with the start flag to writer `writer`, then its operation poll.
QUILLON_EXPORT int TestMachine(BYTE writer, BYTE startFlag);

// Command 0x14, operation poll, one 64-byte block (the first min(size, 64) bytes of `data`,
// zero-filled), operation poll. `isOrIcData` is the command's flag byte.
QUILLON_EXPORT int WriteIC(BYTE type, DWORD offset, WORD size, BYTE isOrIcData, const BYTE* data);

// Command 0x15 (set family) to writer `writer`, then its operation poll.
QUILLON_EXPORT int SetPower(BYTE writer, BYTE powerType, BYTE value);                // sub 0
QUILLON_EXPORT int SetIO(BYTE writer, BYTE value);                                   // sub 1
QUILLON_EXPORT int SetRAM(BYTE writer, WORD address, BYTE length, const BYTE* data); // sub 2, length <= 4
QUILLON_EXPORT int SetI2C(BYTE writer, BYTE value);                                  // sub 3

// ---- Get family: command 0x96, operation poll, one 64-byte reply, checksum poll ---------------
// The writer number is not used: the request goes to the current writer. `reply` receives the
// 64 reply bytes (GetIO: reply byte 0 only).

QUILLON_EXPORT int GetPower(BYTE writer, BYTE powerType, BYTE* reply);          // sub 0
QUILLON_EXPORT int GetIO(BYTE writer, BYTE* value);                             // sub 1
QUILLON_EXPORT int GetRAM(BYTE writer, WORD address, BYTE length, BYTE* reply); // sub 2
QUILLON_EXPORT int GetCheckIC(BYTE writer, BYTE* reply);                        // sub 3
QUILLON_EXPORT int GetI2C(BYTE writer, BYTE* reply);                            // sub 4
QUILLON_EXPORT int GetSpi(BYTE writer, BYTE* reply);                            // sub 5
QUILLON_EXPORT int GetFlashID(BYTE writer, BYTE* reply);                        // sub 6

// ---- Writer firmware ------------------------------------------------------------------------

// Command 0x31: `info` (8 bytes) = acknowledgement bytes 1..7 and a 0. 254 when no writer is
// current, `info` is null (nothing is sent) or the acknowledgement does not start with 0xCE.
QUILLON_EXPORT DWORD GetDeviceInfo(BYTE* info);

// Erases the 512-byte firmware page `page` (feature report 0x32) and waits up to 2 s for the
// writer to finish. Returns 0 or 254 (also, without sending, for a page above 255).
QUILLON_EXPORT DWORD EraseFWPage(DWORD page);

// Firmware write/read of `length` bytes (low 16 bits) at flash `address` (low 16 bits): command
// 0x33/0x34, inverted-code acknowledgement, 64-byte blocks (a short tail travels zero-padded),
// then the firmware status wait (2 s). Returns 0, the writer's code or 254.
QUILLON_EXPORT DWORD WriteFW(DWORD address, DWORD length, const BYTE* buffer);
QUILLON_EXPORT DWORD ReadFW(DWORD address, DWORD length, BYTE* buffer);

// Command 0x35 with the low bytes of the two values, acknowledgement 0xCA, firmware status wait.
QUILLON_EXPORT DWORD WriteSignature(DWORD signature0, DWORD signature1);

// ---- Connection and numbering ---------------------------------------------------------------

// Finds and opens up to eight writers of the first product id present. Returns the model code
// (98, 97, 99, 100) with writer 1 current, or 111 when no writer is found (count 0).
QUILLON_EXPORT int ConnectToWriter();

// Closes every open handle. Returns 0; count and current number stay as they were.
QUILLON_EXPORT int DisConnectWriter();

// Makes writer `writer` (1..count) current: 0, else 254 and nothing changes.
QUILLON_EXPORT int SelectWriter(int writer);

// The number of writers found (0..8).
QUILLON_EXPORT int GetNumberOfWriter();

// The current writer number (1-based), or 0 when no writer was found.
QUILLON_EXPORT int GetCurrentWriter();

// Renumbers the writers by the IDs listed in WriterSetting.ini beside the host program.
// Returns 0 when the file lists no writer (nothing changes), else 1.
QUILLON_EXPORT int AdjustWriter();

// 1 when WriterSetting.ini lists an ID for number `writer` that no writer found carries (that
// number is refused): the ID is copied into `id` (`size` bytes, ended by 0). Else 0.
QUILLON_EXPORT int GetAbsentWriterID(int writer, char* id, int size);
// 1 when the ID of writer number `writer` (0: the current writer) can be read from its
// writer information: it is copied into `id` (`size` bytes, ended by 0), as
// WriterSetting.ini lists IDs. Else 0. Read once per open handle.
QUILLON_EXPORT int GetWriterID(int writer, char* id, int size);
