// The bodies CMachine gives its derived machines: each reaches the hardware only
// through other slots of the same object. Linked into Caddis and into any
// simulator library or test that derives a machine of its own.
#include "caddis/Machine.h"

#include <array>

namespace {

// Break points 0-3, trace breaks 0-1 and trace qualifiers 0-5. The resource option is read as 9
// bytes for the word at bytes 7-8, or as 10 bytes for the count in byte 9.
constexpr int kBreakPoints = 4;
constexpr int kTraceBreaks = 2;
constexpr int kTraceQualifiers = 6;
constexpr int kResourceWordBytes = 9;
constexpr int kResourceBytes = 10;
constexpr int kResourceCountByte = 9;
constexpr int kMaxResourceCount = 16;

int Field(int word, int shift, int mask) {
    return (word >> shift) & mask;
}
// The value is masked before it is shifted, so extra bits are dropped. For example, word 0xFF with
// shift 2, mask 3 and value 1 gives (0xFF & ~0x0C) | 0x04 = 0xF7.
int WithField(int word, int shift, int mask, int value) {
    return (word & ~(mask << shift)) | ((value & mask) << shift);
}
// Bits of the trace control word that hold a trace qualifier's mode.
int QualifierShift(int index) {
    // Trace breaks 0-1 hold bits 0-3 of the control word (2 * index). Qualifiers take the next
    // pairs: index 0 at bits 4-5 up to index 5 at bits 14-15.
    return 4 + 2 * index;
}

} // namespace

CMachine::~CMachine() = default;

int CMachine::IsConnected() {
    return Read_core_type() == 0x80 && Read_trace_type() == 0xA0 ? 1 : 0;
}

// A nonzero `set` writes, and a null enable or mode pointer writes 0. A zero `set` reads into
// whichever pointers are non-null. The four wrappers below all follow this pattern.
int CMachine::BreakPoint(int index, int* enable, int* mode, BYTE* data10, int set) {
    if (set)
        return SetBreakPoint(index, enable ? *enable : 0, mode ? *mode : 0, data10);
    return GetBreakPoint(index, enable, mode, data10);
}

int CMachine::TraceBreak(int index, int* mode, BYTE* data10, int set) {
    if (set)
        return SetTraceBreak(index, mode ? *mode : 0, data10);
    return GetTraceBreak(index, mode, data10);
}

int CMachine::TraceQualify(int index, int* enable, int* mode, BYTE* data10, int set) {
    if (set)
        return SetTraceQualify(index, enable ? *enable : 0, mode ? *mode : 0, data10);
    return GetTraceQualify(index, enable, mode, data10);
}

int CMachine::TraceModeA(int* value, int set) {
    if (set)
        return SetTraceModeA(value ? *value : 0);
    return GetTraceModeA(value);
}

int CMachine::TraceModeB(int* value, int set) {
    if (set)
        return SetTraceModeB(value ? *value : 0);
    return GetTraceModeB(value);
}

int CMachine::GetBreakPoint(int index, int* enable, int* mode, BYTE* buffer10) {
    // The register is read for any index, and its result is what the caller gets. Mode and enable
    // are filled only for indexes 0-3. For example, index 2 takes its mode from bits 4-5 of brc
    // and its enable from bit 2 of brs.
    const int result = Read_break_register(index, buffer10);
    if (index < 0 || index >= kBreakPoints)
        return result;
    if (mode)
        *mode = Field(Read_brc(), 2 * index, 3);
    if (enable)
        *enable = Field(Read_brs(), index, 1);
    return result;
}

int CMachine::GetTraceBreak(int index, int* mode, BYTE* buffer10) {
    const int result = Read_trace_break_register(index, buffer10);
    // The trace control word is read even when `mode` is null or the index is out of range.
    const int control = Read_trace_control();
    if (mode && index >= 0 && index < kTraceBreaks)
        *mode = Field(control, 2 * index, 3);
    return result;
}

int CMachine::SetTraceBreak(int index, int mode, const BYTE* data10) {
    int control = Read_trace_control();
    if (index >= 0 && index < kTraceBreaks)
        control = WithField(control, 2 * index, 3, mode);
    // The control word is written back masked to 16 bits, unchanged when the index is out of
    // range. The result returned is that of the register write.
    Write_trace_control(control & 0xFFFF);
    return Write_trace_break_register(index, data10);
}

int CMachine::GetTraceQualify(int index, int* enable, int* mode, BYTE* buffer10) {
    const int result = Read_trace_qualify_register(index, buffer10);
    if (index < 0 || index >= kTraceQualifiers)
        return result;
    if (mode)
        *mode = Field(Read_trace_control(), QualifierShift(index), 3);
    if (enable)
        *enable = Field(Read_trace_q_set_flag(), index, 1);
    return result;
}

int CMachine::SetTraceQualify(int index, int enable, int mode, const BYTE* data10) {
    if (index >= 0 && index < kTraceQualifiers) {
        // The enable flag and the mode are written before the register. The flag word keeps only
        // its six qualifier bits, and an out-of-range index changes neither word.
        Write_trace_q_set_flag(WithField(Read_trace_q_set_flag(), index, 1, enable ? 1 : 0) & 0x3F);
        Write_trace_control(WithField(Read_trace_control(), QualifierShift(index), 3, mode) & 0xFFFF);
    }
    return Write_trace_qualify_register(index, data10);
}

int CMachine::GetTraceModeA(int* value) {
    // Mode A is bits 4-6 of the trace mode and mode B (below) is bits 0-2. The value is returned
    // and, when `value` is non-null, also stored there.
    const int v = Field(Read_trace_mode(), 4, 3);
    if (value)
        *value = v;
    return v;
}

int CMachine::SetTraceModeA(int value) {
    // Read-modify-write keeps the other mode's bits and any bits outside both fields.
    return Write_trace_mode(WithField(Read_trace_mode(), 4, 3, value));
}

int CMachine::GetTraceModeB(int* value) {
    const int v = Field(Read_trace_mode(), 0, 7);
    if (value)
        *value = v;
    return v;
}

int CMachine::SetTraceModeB(int value) {
    return Write_trace_mode(WithField(Read_trace_mode(), 0, 7, value));
}

int CMachine::ReadResourceWord() {
    std::array<BYTE, kResourceBytes> b{};
    Read_rsc_option(kResourceWordBytes, b.data());
    // Byte 7 is the low byte and byte 8 the high one. The buffer starts zeroed, so any byte the
    // read leaves untouched counts as 0.
    return b[7] | b[8] << 8;
}

int CMachine::ReadResourceCount() {
    std::array<BYTE, kResourceBytes> b{};
    Read_rsc_option(kResourceBytes, b.data());
    // The low four bits are the count minus one: 0x00 reads as 1, 0x0F as 16.
    return (b[kResourceCountByte] & 0x0F) + 1;
}

int CMachine::WriteResourceCount(int value) {
    // 0 would write all ones over the top bits, and above 16 slot 119 cannot read it back.
    if (value < 1 || value > kMaxResourceCount)
        return 0;
    std::array<BYTE, kResourceBytes> b{};
    Read_rsc_option(kResourceBytes, b.data());
    // The top three bits of the byte are kept and the count minus one goes in the low bits, so bit
    // 4 ends up zero. For example, 16 stores 0x0F under the kept bits.
    b[kResourceCountByte] = static_cast<BYTE>((b[kResourceCountByte] & 0xE0) | (value - 1));
    return Write_rsc_option(kResourceBytes, b.data());
}
