// The ID data block of an RFID IC: its ID fields and the family checksum packed into
// a bit string (most significant bit first, each byte stored with its nibbles
// exchanged), then the Modal byte. What the RFID window puts into the data buffer
// before a download and reads back after an upload.
#pragma once

#include "tessaro/settings/RfidConfig.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rfid {

// The 64-bit value with the n low bits set (all 64 for n of 64 or more).
std::uint64_t MakeMask(unsigned n);
// One CRC-16/XMODEM step over the `bits` low bits of `value`, most significant first.
WORD CalCRC16(std::uint64_t value, unsigned bits, WORD crc);

// The three family checksums; each needs its number of fields (4, 2, 2) and gives
// 0xFFFFFFFF for any other count, which the checksum field turns into all ones.
DWORD Cal5H1Chksum(std::span<const std::uint64_t> values);
DWORD Cal5H2Chksum(std::span<const std::uint64_t> values);
DWORD Cal5H7Chksum(std::span<const std::uint64_t> values, std::span<const unsigned> widths);
// The checksum of the IC's family, chosen by name without case; 0 for other ICs.
DWORD CalCheckSum(std::string_view icName, std::span<const std::uint64_t> values,
                  std::span<const unsigned> widths);

// The block of `ic`'s current values. Every field is cut to its width, so a value
// too wide for its field never reaches its neighbour.
std::vector<BYTE> OptionToData(const _RFID_IC_INFO& ic);
// Sets the values of `ic` from a block; false (nothing changed) when the block is
// shorter than the layout needs. The checksum field is not compared.
bool DataToOption(_RFID_IC_INFO& ic, std::span<const BYTE> block);

} // namespace rfid
