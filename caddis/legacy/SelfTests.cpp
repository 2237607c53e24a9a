// The emulator self-tests: patterns written to each memory and read back, each
// failure reported by a number that says where.
#include "caddis/CaddisLegacy.h"
#include "caddis/legacy/Primitives.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <vector>

namespace caddis::legacy {
namespace {

using emulator::kData;
using emulator::kSystem;

constexpr DWORD kSettleMs = 100;
constexpr WORD kResourceTestByte = 0x1F66;
constexpr WORD kResourceModeByte = 0x1F6D;

// The first byte (counted from 1) where `b` differs from `a`, or 0.
std::size_t FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    // b must be at least as long as a. For example, {1,2,3} against {1,9,3} gives 2.
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    return at.first == a.end() ? 0 : static_cast<std::size_t>(at.first - a.begin()) + 1;
}

// Writes the pattern to the code space of a flash emulator the way flash takes it.
int WriteUnits(int space, WORD address, const std::vector<BYTE>& data, DWORD count, DWORD unit) {
    // On a code space whose ROM type is 1, the whole flash is erased and the pattern is downloaded
    // from 0 with count, so address and unit go unused. The answer is nonzero only if both steps
    // succeed.
    if (space == emulator::kCode && get_rom_type() == 1)
        return erase_flash_rom() && download_flash_rom(0, static_cast<int>(count), data.data());
    return HWriteAry(space, address, data.data(), count, unit);
}

// Writes `first` and `second` and reads each back through `mask`.
template <class Write, class Read> bool Holds(Write write, Read read, int mask, int first, int second) {
    // The rows pass values whose kept bits are complements, such as 5 and 26 under mask 0x1F, so
    // each bit is tried both ways. The first mismatch stops the check, and the second value may go
    // unwritten.
    for (const int v : {first, second}) {
        write(v);
        if ((read() & mask) != (v & mask))
            return false;
    }
    return true;
}

bool RangeTest(WORD address, int n, int pattern) {
    return _range_test(kData, address, n, pattern) == 1;
}

} // namespace
} // namespace caddis::legacy

using namespace caddis::legacy;

QUILLON_EXPORT void _config_before_test(int flag) {
    static constexpr std::array<BYTE, 14> kOptions = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC3,
                                                      0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x18};
    // Stops the emulator, enters configuration mode and writes the 14 option bytes. With flag set,
    // the mode byte gets 0x98 and configuration mode ends. With flag 0, configuration mode stays
    // on and the caller must call END_CONFIG.
    EMU_STOP();
    BEGIN_CONFIG();
    HWriteAry(kData, emulator::kResourceOptions, kOptions.data(), kOptions.size(), 1);
    if (flag) {
        MODIFY_RAM(kResourceModeByte, 0x98);
        END_CONFIG();
    }
    Sleep(kSettleMs);
}

QUILLON_EXPORT int _test(int space, int address, int count, int unit) {
    if (count <= 0 || unit <= 0 || space < 0 || space > 3)
        return 0;
    const DWORD units = static_cast<DWORD>(count), width = static_cast<DWORD>(unit);
    const std::size_t size = std::size_t{units} * width;
    std::vector<BYTE> pattern(size), back(size);
    POWER_ON_RESET();
    // Byte i is i/256 + i cut to 8 bits: byte 255 is 0xFF and byte 256 is 0x01, so each 256-byte
    // page starts one value higher than the one before.
    for (std::size_t i = 0; i < size; ++i)
        pattern[i] = static_cast<BYTE>(i / 256 + i);
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass writes the complement, so every bit is checked at both 0 and 1.
        if (pass == 1)
            for (BYTE& b : pattern)
                b = static_cast<BYTE>(~b);
        // back is cleared on each pass, so bytes left over from pass 0, or a read that fills
        // nothing, show up as differences. The write and read results are not checked.
        std::fill(back.begin(), back.end(), BYTE{0});
        WriteUnits(space, static_cast<WORD>(address), pattern, units, width);
        HReadAry(space, static_cast<WORD>(address), back.data(), units, width);
        // The answer is the first bad byte's position within its unit, 1 to width, not its
        // address. With width 2, a mismatch at the 7th byte gives 1; 0 means both passes matched.
        if (const std::size_t k = FirstDifference(pattern, back))
            return static_cast<int>((k - 1) % width) + 1;
    }
    return 0;
}

QUILLON_EXPORT int _range_test(int space, int address, int n, int pattern) {
    if (n <= 0 || space < 0 || space > 3)
        return 0;
    const std::vector<BYTE> want(static_cast<std::size_t>(n), static_cast<BYTE>(pattern));
    std::vector<BYTE> back(want.size());
    HWriteAry(space, static_cast<WORD>(address), want.data(), static_cast<DWORD>(n), 1);
    HReadAry(space, static_cast<WORD>(address), back.data(), static_cast<DWORD>(n), 1);
    return back == want ? 1 : 0;
}

QUILLON_EXPORT int _mask_compare(int value, const BYTE* data, int n, int mask) {
    // n is cut to 16 bits, so 65537 compares 1 byte, and n of 0 answers 1 without reading data.
    // With value 0x1F5 and mask 0x0F, each byte's low nibble must be 5.
    const WORD count = static_cast<WORD>(n);
    if (count && !data)
        return 0;
    for (WORD i = 0; i < count; ++i)
        if ((value & mask & 0xFF) != (data[i] & mask))
            return 0;
    return 1;
}

QUILLON_EXPORT int _mask_test(int space, int address, int count, int pattern, int unit) {
    if (count <= 0 || unit <= 0 || space < 0 || space > 3)
        return 0;
    const std::size_t size = static_cast<std::size_t>(count) * static_cast<std::size_t>(unit);
    // The two passes write pattern & 0x55, then pattern & 0xAA; pattern 0xFF gives 0x55, then
    // 0xAA. The answer is 1 only when both passes read back, the opposite of _test's convention.
    for (const int mask : {0x55, 0xAA}) {
        const std::vector<BYTE> want(size, static_cast<BYTE>(pattern & mask));
        std::vector<BYTE> back(size);
        HWriteAry(space, static_cast<WORD>(address), want.data(), static_cast<DWORD>(count),
                  static_cast<DWORD>(unit));
        HReadAry(space, static_cast<WORD>(address), back.data(), static_cast<DWORD>(count),
                 static_cast<DWORD>(unit));
        if (back != want)
            return 0;
    }
    return 1;
}

QUILLON_EXPORT int _reset_io_option() {
    const std::vector<BYTE> zeros(128, 0);
    _config_before_test(0);
    // Configuration mode from _config_before_test(0) is still on for these three 128-byte clears.
    // END_CONFIG closes it, and its result is the answer.
    for (const WORD at : {WORD{0x1C80}, WORD{0x1D80}, WORD{0x1E80}})
        HWriteAry(kData, at, zeros.data(), 128, 1);
    return END_CONFIG();
}

// Configuration mode is left on purpose only for a test that follows; a failed
// range test ends here, so it is switched off on this path as well.
QUILLON_EXPORT int Test_uc_resource_option() {
    _config_before_test(0);
    static constexpr struct {
        WORD address;
        int n;
        int pattern;
    } kRanges[] = {{0x1F60, 6, 0x55},
                   {0x1F60, 6, 0xAA},
                   {0x1F67, 6, 0x55},
                   {0x1F67, 6, 0xAA},
                   {0x1F6D, 1, 0x55},
                   {0x1F6D, 1, 0x2A},
                   {kResourceTestByte, 1, 0x0A},
                   {kResourceTestByte, 1, 0x55}};
    // The mode byte at 0x1F6D is tried with 0x55 and 0x2A. The first range that fails answers 1,
    // and after all ranges pass the test byte is left at 5.
    for (const auto& r : kRanges)
        if (!RangeTest(r.address, r.n, r.pattern)) {
            END_CONFIG();
            return 1;
        }
    MODIFY_RAM(kResourceTestByte, 5);
    END_CONFIG();
    return 0;
}

QUILLON_EXPORT int Test_trace_space() {
    _config_before_test(1);
    return _test(emulator::kTrace, 0, 8192, emulator::kTraceUnit);
}

QUILLON_EXPORT int Test_large_code_space(int words) {
    _config_before_test(1);
    // words counts code units, and any failure becomes 2.
    return _test(emulator::kCode, 0, words, emulator::kCodeUnit) ? 2 : 0;
}

QUILLON_EXPORT int Test_code_space() {
    return Test_large_code_space(0x8000);
}

QUILLON_EXPORT int Test_data_space() {
    const std::vector<BYTE> zeros(128, 0);
    // _config_before_test(0) leaves configuration mode on for Write_io_option. A separate
    // BEGIN_CONFIG/END_CONFIG pair then brackets the clears at 0x1D80 and 0x1E80.
    _config_before_test(0);
    Write_io_option(0, 128, zeros.data());
    BEGIN_CONFIG();
    HWriteAry(kData, 0x1D80, zeros.data(), 128, 1);
    HWriteAry(kData, 0x1E80, zeros.data(), 128, 1);
    END_CONFIG();
    BYTE id[12] = {};
    Read_id_ver(id);
    // Id bytes 4 and 5 are the type and version. Type 'd' up to version 5, or ';' or '7' below
    // version 2, starts the first window at 0x40; any other starts it at 0x20, and both end at
    // 0x100.
    const BYTE type = id[4], version = id[5];
    const bool small = (type == 'd' && version <= 5) || ((type == ';' || type == '7') && version < 2);
    if (_test(kData, small ? 0x40 : 0x20, small ? 192 : 224, 1))
        return 1;
    // Then come 31 windows of 192 bytes at offset 0x40 of each page from 0x100: 0x140, 0x240, up
    // to 0x1F40, which ends at 0x2000.
    for (int k = 0; k <= 30; ++k)
        if (_test(kData, 0x140 + 0x100 * k, 192, 1))
            return 1;
    return 0;
}

QUILLON_EXPORT int Test_system_space() {
    _config_before_test(1);
    if (!Holds(Write_cor_control, Read_cor_control, 7, 5, 2))
        return 1;
    Sleep(kSettleMs);
    struct Row {
        int (*write)(int);
        int (*read)();
        int mask, first, second, code;
    };
    // Each row's code is the answer when its register fails. The stack area, 32 units of 2 bytes
    // from address 32, answers 6.
    static constexpr Row kRows[] = {
        {Write_pc_high, Read_pc_high, 0xFF, 0x55, 0xAA, 2},
        {Write_stack_pt, Read_stack_pt, 0x1F, 5, 26, 3},
        {Write_exec_inst, Read_exec_inst, 0xFFFF, 0x5555, 0xAAAA, 5},
    };
    for (const Row& r : kRows)
        if (!Holds(r.write, r.read, r.mask, r.first, r.second))
            return r.code;
    if (_test(kSystem, 32, 32, 2))
        return 6;
    static constexpr Row kTraceRows[] = {
        {Write_brc, Read_brc, 0xFF, 0x55, 0xAA, 7},
        {Write_brs, Read_brs, 0x0F, 5, 10, 8},
        {Write_trace_mode, Read_trace_mode, 0x37, 0x25, 0x12, 9},
        {Write_trace_trigger, Read_trace_trigger, 0xFF, 0x55, 0xAA, 10},
        {Write_trace_qualify, Read_trace_qualify, 0xFF, 0x55, 0xAA, 11},
        {Write_trace_q_set_flag, Read_trace_q_set_flag, 0x3F, 0x15, 0x2A, 12},
        {Write_trace_loop, Read_trace_loop, 0xFFFF, 0x5555, 0xAAAA, 13},
        {Write_trace_depth, Read_trace_depth, 0x1F, 5, 26, 14},
    };
    for (const Row& r : kTraceRows)
        if (!Holds(r.write, r.read, r.mask, r.first, r.second))
            return r.code;
    // These are the BLOCK exports' 10-byte blocks. Trace-qualify indices 0 to 5 and trace-break
    // indices 0 and 1 answer 16; break-register indices 0 to 3 answer 17.
    for (const int at : {0xB00, 0xB10, 0xB20, 0xB30, 0xB40, 0xB50, 0xA30, 0xA40})
        if (_test(kSystem, at, 10, 1))
            return 16;
    for (const int at : {0x100, 0x110, 0x120, 0x130})
        if (_test(kSystem, at, 10, 1))
            return 17;
    return 0;
}
