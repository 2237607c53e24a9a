// Intel HEX: data (00), end of file (01), extended segment (02) and extended
// linear (04) address records. Lines are written upper case, ended by CR LF.
// Shared by the programming-file export, the writer's firmware update and the
// debug adapter's firmware tool.
#pragma once

#include "platform/wintypes.h"

#include <cstdio>
#include <string_view>
#include <vector>

inline constexpr DWORD HEX_DATA = 0x00;
inline constexpr DWORD HEX_EOF = 0x01;
inline constexpr DWORD HEX_SEGMENT = 0x02;
inline constexpr DWORD HEX_START_SEGMENT = 0x03;
inline constexpr DWORD HEX_LINEAR = 0x04;
inline constexpr DWORD HEX_START_LINEAR = 0x05;

// What one line of a HEX file turned out to be.
enum class HexRead {
    Record,      // a whole record with a matching checksum, now in the object
    Blank,       // nothing but blanks (or a trailing end-of-text mark)
    Damaged,     // not a record: a wrong length, a character that is no hexadecimal digit
    BadChecksum, // a whole record whose checksum does not match
    EndOfFile,   // no line left
};

class CHexRecord {
public:
    // Writes `count` bytes from `start` as data records of at most 255 bytes that
    // never cross a 64 KB segment, each segment announced by an extended linear
    // address record (also for segment 0 and for no bytes at all). 0 on a write
    // error or when the bytes would run past the 32-bit address space.
    static BOOL WriteDataRecord(std::FILE* file, DWORD start, const BYTE* data, DWORD count);
    // Writes ":00000001FF". 0 on a write error.
    static BOOL WriteEndRecord(std::FILE* file);

    // Reads one line into the record: 1 when it is a whole record with a matching
    // checksum; 0 at the end of the file or for a damaged line (wrong length, a
    // character that is no hexadecimal digit, a wrong checksum), which leaves the
    // previous record in place.
    BOOL Serialize(std::FILE* file);
    // The same for one line without its line end.
    BOOL Parse(std::string_view line);
    // Serialize and Parse telling why a line was not taken; only Record changes the object.
    HexRead Next(std::FILE* file);
    HexRead Take(std::string_view line);

    // Copies the data to destination + offset: 1, or 0 (nothing copied) when the
    // record holds no data or they do not fit the destination.
    BOOL OutputData(DWORD offset, BYTE* destination, DWORD destinationSize) const;

    DWORD m_dwDataLen = 0;
    DWORD m_dwAddr = 0;
    DWORD m_dwType = 0;
    std::vector<BYTE> m_pbyDataBuf;
    // The character in the record mark's place, as read: the programming files'
    // readers take a record whatever it is, the firmware reader only after ':'.
    char m_chMark = ':';
};

// Reads an Intel HEX file into `image` (the byte at full address `base` goes to
// image[0]); data records above `highestStart` are skipped. 1 when the file was read
// to an end record with every data record inside the image; `highestEnd` is the
// end offset of the highest data placed. 0 when the file cannot be opened, has no
// end record, or holds a record below `base`, past the image's end, or an address
// record without two data bytes.
BOOL ReadHexFile(const char* path, BYTE* image, DWORD imageSize, DWORD& highestEnd, DWORD base,
                 DWORD highestStart);
