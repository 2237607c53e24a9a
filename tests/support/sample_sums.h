// The checksum and the verify code of a programming file, computed here from the
// file's bytes by the rule the window follows, so that a test compares the
// product's numbers with numbers the product did not make: a 16-bit byte sum and
// a CRC-16 (polynomial 0x1021, most significant bit first, no reflection, no final
// exclusive-or), bit by bit rather than by a table. The records are read here too:
// type, a 16-bit length that counts the payload and the checksum byte, payload,
// and a data record's payload is its word address and its bytes. Only the IC's
// description (sizes, addresses, partial-lock units, ignored option bits) comes
// from the shipped driver data, so a change of that data keeps the numbers true.
#pragma once

#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/BodyInfoTypes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillon_test {

// The areas of a programming file as the chip receives them.
struct SampleAreas {
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> option;
    std::vector<std::uint8_t> data;
};

struct SampleSums {
    unsigned checksum = 0;      // code, option and data
    unsigned verifyCode = 0;    // the same bytes
    unsigned programOption = 0; // the checksum of code and option alone
};

constexpr unsigned Crc16Bitwise(std::span<const std::uint8_t> bytes, unsigned crc) {
    crc &= 0xFFFF;
    for (const std::uint8_t b : bytes) {
        crc ^= static_cast<unsigned>(b) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
            crc &= 0xFFFF;
        }
    }
    return crc;
}

// The published check values of this CRC: the digits 1 to 9 from 0 and from 0xFFFF.
inline constexpr std::uint8_t kCrcCheckDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(Crc16Bitwise(kCrcCheckDigits, 0) == 0x31C3);
static_assert(Crc16Bitwise(kCrcCheckDigits, 0xFFFF) == 0x29B1);

inline std::uint32_t PlainSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : bytes) {
        sum += b;
    }
    return sum;
}

// The areas of a record file for `ic`; nothing when a record is damaged or of an
// unknown type. Areas are filled as a freshly loaded file fills them: code and
// option with 0, data with the IC's data fill byte.
inline std::optional<SampleAreas> ReadSampleAreas(std::span<const std::uint8_t> file, const _stBODYINFO& ic) {
    SampleAreas areas;
    const bool type2x = CBodyInfo::IsType2X(&ic);
    areas.code.assign(2 * std::size_t{ic.nSizeOfCode}, 0);
    areas.option.assign(!type2x && ic.nSizeOfOpt <= 16 ? 64 : 2 * std::size_t{ic.nSizeOfOpt}, 0);
    areas.data.assign(ic.nSizeOfData, ic.byDataNULL);
    std::size_t codeBudget = areas.code.size();
    for (std::size_t at = 0; at < file.size();) {
        if (file.size() - at < 4) {
            return std::nullopt;
        }
        const std::uint8_t type = file[at];
        const std::size_t length = file[at + 1] | file[at + 2] << 8;
        if (length == 0 || at + 3 + length > file.size()) {
            return std::nullopt;
        }
        const auto record = file.subspan(at, length + 3);
        if ((PlainSum(record) & 0xFF) != 0) {
            return std::nullopt;
        }
        if (type == 0x65) {
            const auto payload = record.subspan(3, length - 1);
            if (payload.size() < 4) {
                return std::nullopt;
            }
            const std::uint32_t address = payload[0] | payload[1] << 8 | payload[2] << 16 |
                                          static_cast<std::uint32_t>(payload[3]) << 24;
            const auto bytes = payload.subspan(4);
            if (ic.nAddrOfData != 0 && address == ic.nAddrOfData) {
                std::copy_n(bytes.begin(), std::min(bytes.size(), areas.data.size()), areas.data.begin());
            } else if (address < ic.nAddrOfOpt) {
                const std::size_t n = std::min(bytes.size(), codeBudget);
                if (2 * std::size_t{address} + n <= areas.code.size()) {
                    std::copy_n(bytes.begin(), n, areas.code.begin() + 2 * std::size_t{address});
                }
                codeBudget -= n;
            } else if (address == ic.nAddrOfOpt) {
                std::copy_n(bytes.begin(), std::min(bytes.size(), areas.option.size()), areas.option.begin());
            } else {
                return std::nullopt; // voice files are not samples of this kind
            }
        } else if (type != 0xC0 && type != 0x88) {
            return std::nullopt;
        }
        at += record.size();
    }
    return areas;
}

// The checksum and verify code of code, option and data, with the partial-lock
// and ignore adjustments on (the window's default).
inline SampleSums ComputeSampleSums(const SampleAreas& areas, const _stBODYINFO& ic) {
    const auto optionWord = [&](std::size_t word) -> unsigned {
        return 2 * word + 1 < areas.option.size() ? areas.option[2 * word] | areas.option[2 * word + 1] << 8
                                                  : 0u;
    };
    // A set partial-lock bit hides its pages (256 words each): the chip reads them as zeros.
    std::vector<std::uint8_t> code = areas.code;
    if (ic.pPartialLockAry != nullptr && ic.pPartialLockAry->pPartialLock != nullptr) {
        for (DWORD i = 0; i < ic.pPartialLockAry->dwCount; ++i) {
            const _stPARTIALLOCK& unit = ic.pPartialLockAry->pPartialLock[i];
            const unsigned bit = unit.byBit & 31u;
            if (bit >= 16 || ((optionWord(unit.byAddrOffset) >> bit) & 1u) == 0 ||
                unit.dwFirstPage > unit.dwLastPage) {
                continue;
            }
            const std::size_t from = std::min(code.size(), 2 * 256 * std::size_t{unit.dwFirstPage});
            const std::size_t to = std::min(code.size(), 2 * 256 * (std::size_t{unit.dwLastPage} + 1));
            std::fill(code.begin() + static_cast<std::ptrdiff_t>(from),
                      code.begin() + static_cast<std::ptrdiff_t>(to), std::uint8_t{0});
        }
    }
    // Ignored option bits count as clear; the identification words do not count
    // unless the IC's programming type keeps them.
    std::vector<std::uint8_t> option(std::max<std::size_t>(64, areas.option.size()), 0);
    std::copy(areas.option.begin(), areas.option.end(), option.begin());
    if (ic.pIgnoreAry != nullptr && ic.pIgnoreAry->pIgnore != nullptr) {
        for (DWORD i = 0; i < ic.pIgnoreAry->dwCount; ++i) {
            const _stIGNORE& e = ic.pIgnoreAry->pIgnore[i];
            const std::size_t at = 2 * std::size_t{e.wOffset};
            if (at + 1 < option.size()) {
                option[at] &= static_cast<std::uint8_t>(~e.wMask & 0xFF);
                option[at + 1] &= static_cast<std::uint8_t>((~e.wMask >> 8) & 0xFF);
            }
        }
    }
    if (!CBodyInfo::IsType2X(&ic) && !CBodyInfo::IsType8(ic.byProgramIdx)) {
        std::fill_n(option.begin() + 32, 30, std::uint8_t{0});
    }
    SampleSums sums;
    sums.programOption = ((PlainSum(code) & 0xFFFF) + PlainSum(option)) & 0xFFFF;
    sums.checksum = (sums.programOption + PlainSum(areas.data)) & 0xFFFF;
    const unsigned before = Crc16Bitwise(option, Crc16Bitwise(code, 0));
    sums.verifyCode = areas.data.empty() ? before : (Crc16Bitwise(areas.data, before) + before) & 0xFFFF;
    return sums;
}

} // namespace quillon_test
