// Orrisk: encrypted programming files (.APF) and a fixed-value byte scrambler.
// The public interface of liborrisk.so; every export may be called from any thread.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

// Results of EncodeAPF and DecodeAPF.
enum : INT {
    APF_OK = 0,
    APF_ERR_MISSING = 1,     // a path or pointer is missing (EncodeCode: or a zero length)
    APF_ERR_OPEN_SOURCE = 2, // the source cannot be opened or read
    APF_ERR_CREATE_DEST = 3, // the destination cannot be written (no partial file is left)
    APF_ERR_INVALID_APF = 4, // DecodeAPF: the source is no valid APF file
    APF_ERR_BAD_TAG = 5,     // EncodeCode: the record's tag is not "X"
};

#pragma pack(push, 1)
// Parameters of EncodeCode, as filled by GetEncodeInfo.
struct EncodeInfo {
    BYTE byTag;       // 'X'
    DWORD dwAddValue; // only its low byte is added
    WORD wReserved1;  // zero
    BYTE byReserved2; // zero
};
#pragma pack(pop)
static_assert(sizeof(EncodeInfo) == 8);

// Writes the APF form of `source` (a 32-byte header with a per-file key and a
// checksum, then the scrambled bytes) to `destination`, replacing it only when
// everything was written.
QUILLON_EXPORT INT EncodeAPF(const char* source, const char* destination);

// Writes the plain content of the APF file `source` to `destination` (note the
// order: output first). Nothing is written unless the source is a valid APF file.
QUILLON_EXPORT INT DecodeAPF(const char* destination, const char* source);

// Adds the low byte of the record's add value to each of the first `length` bytes.
// 0 done; 1 a zero length or a missing pointer; 5 the tag is not "X".
QUILLON_EXPORT INT EncodeCode(DWORD length, BYTE* buffer, const EncodeInfo* info);

// Fills the record for EncodeCode. 0 done; 1 a missing pointer.
QUILLON_EXPORT INT GetEncodeInfo(EncodeInfo* info);
