// Lathom, the IC description converter: turns the selected IC's description in the
// newest driver file into the byte areas the writer needs (layouts in
// writer/protocol/AreaLayout.h) and converts address ranges to ROM-ranged records.
//
// Calling order: InitialAreaInfo each time an IC is selected; then edits
// (ModifyInfo, ModifyINIValue) and queries; GetAreaData, copy, ReleaseAreaData;
// GetTrimData, copy, ReleaseTrimData. Buffers handed out stay Lathom's until the
// matching release call. Every export reports 1 for success and 0 for failure;
// a failure's text is shown as a message box only when the caller asked for it
// (showErrors). One state per process; call from one thread at a time.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <string>

// Reads the IC's description from the newest driver file into the area store.
// areaMask bit 0/1/2/3 leaves out the code/option/data/voice area; multiIC selects
// the multi-IC pin table; otherChipName, when not empty, is written as DeviceName.
QUILLON_EXPORT int InitialAreaInfo(const char* icName, ULONG areaMask, int showErrors, int multiIC,
                                   const char* otherChipName);

// Finishes the areas against the loaded option image and hands out the DDF, RC and
// package areas. On failure every out pointer is null and every length 0.
QUILLON_EXPORT int GetAreaData(BYTE** ddf, ULONG* ddfLen, BYTE** rc, ULONG* rcLen, BYTE** asic,
                               ULONG* asicLen, ULONG packIndex, WORD* optionData, ULONG optionSize,
                               int progMode, ULONG writerType, int showErrors, int noWriterType,
                               int convertToDIP);

// Frees the buffers of GetAreaData and nulls the pointers; null pointers are skipped.
QUILLON_EXPORT void ReleaseAreaData(BYTE** ddf, BYTE** rc, BYTE** asic);

// mode != 0: the next editable DDF field after *index (name, value, index);
// mode 0: the body's value of the named setting whose code *value holds; the name
// is zero-terminated within 100 bytes, whatever nameSize says.
QUILLON_EXPORT int GetParamInfo(char* name, ULONG nameSize, ULONG* value, int* index, int mode);

// "Name=value": area != 0 an editable DDF field, area 0 an editable RC field or a
// named setting (HASRC, HASRCDATA, FIXEDOSCSELECTVALUE, TRIMICSWITCH, RCOUNTDIVIDER).
QUILLON_EXPORT int ModifyInfo(std::string keyValue, int area);

// Range list (n, then n × start/end, 3 bytes each) -> n ROM-ranged records of 11 bytes,
// in place; the number of bytes written, 0 on failure.
QUILLON_EXPORT ULONG MakeROMRangedFormat(BYTE romType, int enable, BYTE* buf, WORD bufLen);

// count ROM-ranged records -> range list, in place; 11 × records taken, 0 on failure.
QUILLON_EXPORT ULONG ParseROMRangedFormat(BYTE count, BYTE* romType, BYTE* buf, WORD bufLen);

// Checks every IC description of the newest drivers and shows one report box.
QUILLON_EXPORT int DebugEformatINI();

QUILLON_EXPORT BYTE GetROMIndex(BYTE romType);
QUILLON_EXPORT BYTE GetROMType(BYTE slot);

QUILLON_EXPORT int GetIRCMessage(BYTE* kind, float* frequency, int* isMHz);
QUILLON_EXPORT int GetLIRCMessage(BYTE* kind, float* frequency, int* isMHz);
QUILLON_EXPORT int GetMIRCMessage(BYTE* kind, float* frequency, int* isMHz);

QUILLON_EXPORT BYTE GetTrimType(BYTE* type);

// Sets numeric setting `code` of the body (chip 0) or the second body (any other chip).
QUILLON_EXPORT int ModifyINIValue(BYTE code, ULONG value, ULONG chip);

// 0: reference frequency (4 bytes); 1: calibration VDD bit (1 byte); 2: option flash
// address with the trim voltage over its first two bytes; 3: trim voltage (2 bytes).
QUILLON_EXPORT int GetDdfRCData(ULONG selector, void* out, ULONG outSize);

// Copies the body's named DDF field; `out` must hold the field's current length
// (up to 1000 bytes, for LockMapData).
QUILLON_EXPORT int GetEEADDClk(std::string fieldName, void* out, int ignored);

QUILLON_EXPORT int GetTrimData(WORD* optionWords, ULONG byteCount, BYTE** out, ULONG* outLen);
QUILLON_EXPORT void ReleaseTrimData(BYTE** out);
QUILLON_EXPORT int NeedtoTrim(int trimKind, WORD* optionWords, ULONG byteCount, int* needed);

// Returns its argument.
QUILLON_EXPORT ULONG_PTR ConfigShift(ULONG_PTR value);
