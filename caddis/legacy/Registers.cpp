// The legacy emulators' registers, memories and run control: the system-space
// register map as one table of definitions, then the exports with their own
// steps (program counter, configuration mode, stepping).
#include "caddis/CaddisLegacy.h"
#include "caddis/legacy/Primitives.h"

namespace caddis::legacy {
namespace {

using emulator::kData;
using emulator::kSystem;

// Every system register byte is read at position 0, and the mask keeps only the bits that register
// holds. So Read_cor_control, with mask 0x07, turns a raw 0xFD into 5.
int ReadSys8(WORD address, int mask = 0xFF) {
    return ReadByte(kSystem, address, 0) & mask;
}
int WriteSys8(WORD address, int value) {
    return WriteByte(kSystem, address, static_cast<BYTE>(value), 0);
}
// 16-bit registers: two bytes at consecutive addresses, low byte first.
int ReadSys16(WORD address) {
    // The bytes start at zero and a failed transfer answers 0, so a caller cannot tell a failure
    // from a register that holds 0. Bytes {0x34, 0x12} give 0x1234.
    BYTE b[2] = {};
    if (!HReadAry(kSystem, address, b, 2, 1))
        return 0;
    return b[0] | b[1] << 8;
}
int WriteSys16(WORD address, int value) {
    // Bits above 15 are dropped, so 0x12345 goes out as 0x45 then 0x23.
    const BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return HWriteAry(kSystem, address, b, 2, 1);
}
// A block register is 10 bytes, but blocks sit 16 addresses apart. Index 2 of the block at 0x100
// starts at 0x120. The sum wraps at 16 bits, and the index is not range-checked.
constexpr int kBlock = 10;
constexpr WORD kBlockStride = 16;
WORD BlockAddress(WORD base, int index) {
    return static_cast<WORD>(base + kBlockStride * index);
}

} // namespace
} // namespace caddis::legacy

using namespace caddis::legacy;

// Register rows: address, and the bits a read keeps.
#define BYTE_READ(name, address, mask)                                                                       \
    QUILLON_EXPORT int name() {                                                                              \
        return ReadSys8(address, mask);                                                                      \
    }
#define BYTE_WRITE(name, address)                                                                            \
    QUILLON_EXPORT int name(int value) {                                                                     \
        return WriteSys8(address, value);                                                                    \
    }
#define WORD_READ(name, address)                                                                             \
    QUILLON_EXPORT int name() {                                                                              \
        return ReadSys16(address);                                                                           \
    }
#define WORD_WRITE(name, address)                                                                            \
    QUILLON_EXPORT int name(int value) {                                                                     \
        return WriteSys16(address, value);                                                                   \
    }
#define STROBE(name, address)                                                                                \
    QUILLON_EXPORT int name() {                                                                              \
        return WriteSys8(address, 0xFF);                                                                     \
    }
// Each pair moves 10 bytes, in units of 1, at the indexed block. A null buffer answers 0 and
// nothing is sent.
#define BLOCK(readName, writeName, base)                                                                     \
    QUILLON_EXPORT int readName(int index, BYTE* block) {                                                    \
        return block ? HReadAry(kSystem, BlockAddress(base, index), block, kBlock, 1) : 0;                   \
    }                                                                                                        \
    QUILLON_EXPORT int writeName(int index, const BYTE* block) {                                             \
        return block ? HWriteAry(kSystem, BlockAddress(base, index), block, kBlock, 1) : 0;                  \
    }

// A 16-bit row spans its address and the next one: Read_ext_data covers 6 and 7, Read_exec_inst 8
// and 9, and Read_cycle_count 11 and 12. Read_trace_control reads 2577 and 2578 as one word, with
// the trigger byte low and the qualify byte high.
BYTE_READ(Read_core_type, 0, 0xFF)
BYTE_READ(Read_core_ver, 1, 0xFF)
BYTE_READ(Read_uc_status, 2, 0xFF)
BYTE_READ(Read_cor_control, 3, 0x07)
BYTE_WRITE(Write_cor_control, 3)
BYTE_READ(Read_pc_high, 4, 0xFF)
BYTE_WRITE(Write_pc_high, 4)
BYTE_READ(Read_stack_pt, 5, 0xFF)
BYTE_WRITE(Write_stack_pt, 5)
WORD_READ(Read_ext_data, 6)
WORD_WRITE(Write_ext_data, 6)
WORD_READ(Read_exec_inst, 8)
WORD_WRITE(Write_exec_inst, 8)
BYTE_READ(Read_carry_test, 10, 0xFF)
WORD_READ(Read_cycle_count, 11)
WORD_WRITE(Write_cycle_count, 11)
BYTE_READ(Read_cycle_count_status, 13, 0xFF)
STROBE(EMU_START, 97)
STROBE(TRACE_START, 100)
STROBE(TRACE_STOP, 101)
STROBE(CLEAR_TRACE_RECORD_POINT, 103)
STROBE(CLEAR_TRACE_COUNTER, 104)
WORD_WRITE(Write_prefetched_pc, 105)
BYTE_READ(Read_brc, 352, 0xFF)
BYTE_WRITE(Write_brc, 352)
BYTE_READ(Read_brs, 353, 0xFF)
BYTE_WRITE(Write_brs, 353)
BYTE_READ(Read_trace_type, 2560, 0xFF)
BYTE_READ(Read_trace_ver, 2561, 0xFF)
BYTE_READ(Read_control_port, 2562, 0xFF)
BYTE_READ(Read_index_high, 2563, 0xFF)
BYTE_READ(Read_trace_mode, 2576, 0x37)
BYTE_WRITE(Write_trace_mode, 2576)
BYTE_READ(Read_trace_trigger, 2577, 0xFF)
BYTE_WRITE(Write_trace_trigger, 2577)
BYTE_READ(Read_trace_qualify, 2578, 0xFF)
BYTE_WRITE(Write_trace_qualify, 2578)
WORD_READ(Read_trace_control, 2577)
WORD_WRITE(Write_trace_control, 2577)
BYTE_READ(Read_trace_q_set_flag, 2579, 0x3F)
BYTE_WRITE(Write_trace_q_set_flag, 2579)
BYTE_READ(Read_trace_status, 2581, 0xFF)
BYTE_WRITE(Write_trace_status, 2581)
WORD_READ(Read_trace_pt, 2582)
WORD_WRITE(Write_trace_pt, 2582)
WORD_READ(Read_trace_loop, 2584)
WORD_WRITE(Write_trace_loop, 2584)
WORD_READ(Read_trace_exc, 2586)
WORD_WRITE(Write_trace_exc, 2586)
BYTE_READ(Read_trace_depth, 2588, 0xFF)
BYTE_WRITE(Write_trace_depth, 2588)
WORD_READ(Read_trace_cnt, 2590)
WORD_WRITE(Write_trace_cnt, 2590)
BLOCK(Read_break_register, Write_break_register, 0x100)
BLOCK(Read_trace_break_register, Write_trace_break_register, 0xA30)
BLOCK(Read_trace_qualify_register, Write_trace_qualify_register, 0xB00)

// One body under two names.
QUILLON_EXPORT int Read_index_low() {
    return Read_index_high();
}

// Only bit 0 is written, so 3 writes 1 and 2 writes 0.
QUILLON_EXPORT int Write_carry_test(int value) {
    return WriteSys8(10, value & 1);
}

// Stack levels: a 2-byte unit at 32 + level.
QUILLON_EXPORT int Read_stack(int level) {
    // Level n sits at address 32 + n (level 3 at 35) and moves as one 2-byte ReadBlock, low byte
    // first. A failed read answers 0, the same as a level that holds 0.
    BYTE b[2] = {};
    if (!ReadBlock(kSystem, static_cast<WORD>(32 + level), b, 2))
        return 0;
    return b[0] | b[1] << 8;
}

QUILLON_EXPORT int Write_stack(int level, int value) {
    const BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return WriteBlock(kSystem, static_cast<WORD>(32 + level), b, 2);
}

// The address is cut to 16 bits, so 0x12345 reads data address 0x2345. The byte comes back
// unmasked.
QUILLON_EXPORT int READ_RAM(int address) {
    return ReadByte(kData, static_cast<WORD>(address), 0);
}
QUILLON_EXPORT int MODIFY_RAM(int address, int value) {
    return WriteByte(kData, static_cast<WORD>(address), static_cast<BYTE>(value), 0);
}
QUILLON_EXPORT int READ_CORE(int address) {
    return ReadByte(kSystem, static_cast<WORD>(address), 0);
}
QUILLON_EXPORT int MODIFY_CORE(int address, int value) {
    return WriteByte(kSystem, static_cast<WORD>(address), static_cast<BYTE>(value), 0);
}
// These four forward to the RAM and core exports above, with the same truncation.
QUILLON_EXPORT int Read_data_space_resource(int address) {
    return READ_RAM(address);
}
QUILLON_EXPORT int Write_data_space_resource(int address, int value) {
    return MODIFY_RAM(address, value);
}
QUILLON_EXPORT int Read_system_resource(int address) {
    return READ_CORE(address);
}
QUILLON_EXPORT int Write_system_resource(int address, int value) {
    return MODIFY_CORE(address, value);
}

// count is in trace records of emulator::kTraceUnit bytes, so buffer must hold count * kTraceUnit
// bytes. A negative count is refused here, before the DWORD cast would make it huge; a count of 0
// still goes on to HReadAry.
QUILLON_EXPORT int READ_TRACE_BUF(int firstRecord, int count, BYTE* buffer) {
    if (!buffer || count < 0)
        return 0;
    return HReadAry(emulator::kTrace, static_cast<WORD>(firstRecord), buffer, static_cast<DWORD>(count),
                    emulator::kTraceUnit);
}
QUILLON_EXPORT int WRITE_TRACE_BUF(int firstRecord, int count, const BYTE* data) {
    if (!data || count < 0)
        return 0;
    return HWriteAry(emulator::kTrace, static_cast<WORD>(firstRecord), data, static_cast<DWORD>(count),
                     emulator::kTraceUnit);
}

QUILLON_EXPORT int EMU_STOP() {
    return LongCommand(emulator::longcmd::kStopEmulation);
}

QUILLON_EXPORT int Read_pc() {
    // On the cable, one query returns the counter as two bytes, low first. Failure answers 0, the
    // same as a counter at 0.
    if (OnFtdi()) {
        BYTE pc[2] = {};
        return FtdiQuery(ShortPacket(emulator::cmd::kReadPc), emulator::reply::kPc, pc) ? pc[0] | pc[1] << 8
                                                                                        : 0;
    }
    // On the driver, the high byte is system register 4 and the low byte is data address 6, so
    // 0x12 and 0x34 give 0x1234.
    return ReadSys8(4) * 256 + ReadByte(kData, 6, 0);
}

QUILLON_EXPORT int Write_pc(int address) {
    // The low byte is written first, and the high byte only after that write succeeds, so a
    // failure leaves register 4 untouched. There is no cable branch here; WriteByte picks the
    // port.
    if (!WriteByte(kData, 6, static_cast<BYTE>(address), 0))
        return 0;
    return WriteSys8(4, (address >> 8) & 0xFF);
}

QUILLON_EXPORT int JUMP(int address) {
    return Write_pc(address);
}

QUILLON_EXPORT int STEP() {
    if (OnFtdi()) {
        BYTE pc[2] = {};
        // The step reply carries the counter after the step, low byte first.
        return FtdiQuery(ShortPacket(emulator::cmd::kStep), emulator::reply::kStep, pc) ? pc[0] | pc[1] << 8
                                                                                        : 0;
    }
    // The step command's result is ignored and the counter is read afterwards, so a failed step
    // still answers the current counter.
    LongCommand(emulator::longcmd::kSingleStep);
    return Read_pc();
}

QUILLON_EXPORT int BEGIN_CONFIG() {
    if (OnFtdi())
        return FtdiSend(ShortPacket(emulator::cmd::kBeginConfig));
    // Bit 2 of cor_control is set by read-modify-write. Because the read is masked to 0x07, 0x03
    // becomes 0x07 and any higher bits are written back as 0.
    return Write_cor_control(Read_cor_control() | 4);
}

QUILLON_EXPORT int END_CONFIG() {
    if (OnFtdi())
        return FtdiSend(ShortPacket(emulator::cmd::kEndConfig));
    return Write_cor_control(Read_cor_control() & 0xFB);
}

QUILLON_EXPORT FrWriteProc RegisterFrWrite(int id, FrWriteProc callback) {
    // The id is cut to 16 bits. The answer is the callback just given, not the one it replaces.
    SetProgressCallback(static_cast<WORD>(id), callback);
    return callback;
}

QUILLON_EXPORT int UnregisterFrWrite() {
    // An id of 0 with a null callback leaves none registered; this export always answers 0.
    SetProgressCallback(0, nullptr);
    return 0;
}

QUILLON_EXPORT int _hreadary(int space, int address, BYTE* buffer, int count, int unit) {
    // space must be 0 to 3, and no argument may be negative before the DWORD casts. A count or
    // unit of 0 still passes to HReadAry, and address is cut to 16 bits.
    if (!buffer || count < 0 || unit < 0 || space < 0 || space > 3)
        return 0;
    return HReadAry(space, static_cast<WORD>(address), buffer, static_cast<DWORD>(count),
                    static_cast<DWORD>(unit));
}

QUILLON_EXPORT int _hwriteary(int space, int address, const BYTE* data, int count, int unit) {
    if (!data || count < 0 || unit < 0 || space < 0 || space > 3)
        return 0;
    return HWriteAry(space, static_cast<WORD>(address), data, static_cast<DWORD>(count),
                     static_cast<DWORD>(unit));
}
