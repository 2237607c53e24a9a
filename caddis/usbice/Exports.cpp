// The UIF_* exports over the link: spaces, registers of the option area, status
// bits, run control, the program counter, the system voltage, capture areas and
// the information flash. Every value read starts at 0, so a failed exchange
// never hands back stale bytes.
#include "caddis/CaddisUsbIce.h"
#include "caddis/Library.h"
#include "caddis/usbice/Link.h"
#include "caddis/usbice/UsbIceProtocol.h"
#include "common/ByteOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <span>

namespace {

namespace link = caddis::usbice_link;
namespace ui = usbice;

// Per process: the program memory size in words (0 until UIF_SetPROMSize).
std::atomic<DWORD> g_promWords{0};

// Every export goes through this check first: a process that is not attached gets 0 without
// touching the link.
bool Ready() {
    return caddis::Attached() != nullptr;
}

// Returns 1 or 0. A null buffer is accepted only with a count of 0, and such a read still sends
// one command with length 0, because the link's piece loop always runs at least once.
int ReadSpace(int space, DWORD address, DWORD count, BYTE* buffer) {
    if (!Ready() || (!buffer && count))
        return 0;
    return link::ReadSpace(space, address, std::span<BYTE>(buffer, count)) ? 1 : 0;
}

int WriteSpace(int space, DWORD address, DWORD count, const BYTE* data) {
    if (!Ready() || (!data && count))
        return 0;
    return link::WriteSpace(space, address, std::span<const BYTE>(data, count)) ? 1 : 0;
}

// Reads two bytes low byte first, so 0x34, 0x12 gives 0x1234. A failed read gives 0, which looks
// the same as a stored 0.
WORD ReadWord(int space, DWORD address) {
    std::array<BYTE, 2> w{};
    return ReadSpace(space, address, 2, w.data()) ? quillon::Le16(w.data()) : 0;
}

// Lays the value out low byte first before the write, so 0x1234 is sent as 0x34, 0x12.
int WriteWord(int space, DWORD address, WORD value) {
    std::array<BYTE, 2> w{};
    quillon::PutLe16(w.data(), value);
    return WriteSpace(space, address, 2, w.data());
}

// `b` stays 0 when the read fails, so callers that ignore `ok` see 0 on failure.
BYTE Option(DWORD index, bool& ok) {
    BYTE b = 0;
    ok = ReadSpace(ui::kSpaceOption, index, 1, &b) != 0;
    return b;
}

// Bytes of the command past action and value are zero from the aggregate initialisation. No reply
// is read: 1 means only that the send went through.
int Run(BYTE action, BYTE value) {
    const std::array<BYTE, ui::kRunControlCommandSize> c{ui::kRunControl, action, value};
    return Ready() && link::Send(c) ? 1 : 0;
}

// Reads the selector-0 status. A failed exchange yields 0, so every bit then reads as clear.
int Bit(int bit) {
    return (UIF_GetSystemStatus(0) >> bit) & 1;
}

// Moves bit `from` of `v` to bit `to`.
constexpr BYTE Move(BYTE v, int from, int to) {
    // For example, Move(0x08, 3, 6) gives 0x40.
    return static_cast<BYTE>(((v >> from) & 1) << to);
}

// Keeps bit 7 in place, moves bit 3 to 6 and bit 4 to 5, and drops the rest: 0x98 (bits 7, 4, 3)
// gives 0xE0.
BYTE CsOf(BYTE s1) {
    return static_cast<BYTE>(Move(s1, 3, 6) | Move(s1, 4, 5) | (s1 & 0x80));
}
// Moves bit 7 to 0, bit 0 to 1 and bit 5 to 2: 0xA1 (bits 7, 5, 0) gives 0x07.
BYTE CpOf(BYTE s1) {
    return static_cast<BYTE>(Move(s1, 7, 0) | Move(s1, 0, 1) | Move(s1, 5, 2));
}

// Read-modify-write of the area-enable option byte that changes only bit `area`: area 2 on turns
// 0x01 into 0x05, and off turns 0x05 back into 0x01. The range check comes before any exchange,
// and a failed read writes nothing.
int SetAreaBit(int area, bool on) {
    if (area < 0 || area >= ui::kAreas)
        return 0;
    bool ok = false;
    BYTE enable = Option(ui::kOptAreaEnable, ok);
    if (!ok)
        return 0;
    enable = on ? static_cast<BYTE>(enable | 1 << area) : static_cast<BYTE>(enable & ~(1 << area));
    return UIF_WriteOption(ui::kOptAreaEnable, enable);
}

} // namespace

// Passes the link's open result through, which counts one more open of this process's handle.
QUILLON_EXPORT int UIF_ConnectToUSBICE() {
    return Ready() ? link::Connect() : 0;
}
// Only reports whether this process holds a handle; it opens nothing.
QUILLON_EXPORT int UIF_ConnectToUSBICEI() {
    return Ready() ? link::Connected() : 0;
}
// The handle value is cut to 32 bits. It is a key into this process's own table and means nothing
// to another process.
QUILLON_EXPORT int UIF_GetUSBICEHandle() {
    return Ready() ? static_cast<int>(link::HandleValue()) : 0;
}
// Drops one open; the handle is closed only when this process's count reaches 0.
QUILLON_EXPORT int UIF_DisconnectUSBICE() {
    return Ready() ? link::Disconnect() : 0;
}
// Closes the handle at once, whatever the open count; the forced form below does the same.
QUILLON_EXPORT int UIF_CloseUSBICE() {
    return Ready() ? link::Close() : 0;
}
QUILLON_EXPORT int UIF_ForceDisconnectUSBICE() {
    return Ready() ? link::Close() : 0;
}
// Each out pointer is optional, and none is written when the query fails.
QUILLON_EXPORT int GetUSBICEVersion(WORD* vendorId, WORD* productId, WORD* version) {
    WORD v = 0, p = 0, r = 0;
    if (!Ready() || !link::DeviceInfo(v, p, r))
        return 0;
    if (vendorId)
        *vendorId = v;
    if (productId)
        *productId = p;
    if (version)
        *version = r;
    return 1;
}

// The X-space exports pass space, address and count straight through; the byte and word forms fix
// the count to 1 or 2.
QUILLON_EXPORT int UIF_ReadXSpace(int space, DWORD address, DWORD count, BYTE* buffer) {
    return ReadSpace(space, address, count, buffer);
}
QUILLON_EXPORT int UIF_WriteXSpace(int space, DWORD address, DWORD count, const BYTE* data) {
    return WriteSpace(space, address, count, data);
}
QUILLON_EXPORT int UIF_ReadXSpaceByte(int space, DWORD address, BYTE* buffer) {
    return ReadSpace(space, address, 1, buffer);
}
QUILLON_EXPORT int UIF_WriteXSpaceByte(int space, DWORD address, const BYTE* data) {
    return WriteSpace(space, address, 1, data);
}
// The word forms copy the two bytes as stored, with no byte-order conversion.
QUILLON_EXPORT int UIF_ReadXSpaceWord(int space, DWORD address, BYTE* buffer) {
    return ReadSpace(space, address, 2, buffer);
}
QUILLON_EXPORT int UIF_WriteXSpaceWord(int space, DWORD address, const BYTE* data) {
    return WriteSpace(space, address, 2, data);
}

// Code is addressed in words here, and the index is doubled into a byte address: word 0x100 reads
// bytes 0x200 and 0x201.
QUILLON_EXPORT WORD UIF_ReadCode(DWORD wordAddress) {
    return ReadWord(ui::kSpaceCode, 2 * wordAddress);
}
QUILLON_EXPORT int UIF_WriteCode(DWORD wordAddress, WORD word) {
    return WriteWord(ui::kSpaceCode, 2 * wordAddress, word);
}
// The upload and download forms take a byte address and a byte count unchanged.
QUILLON_EXPORT int UIF_UploadCode(DWORD byteAddress, BYTE* buffer, DWORD bytes) {
    return ReadSpace(ui::kSpaceCode, byteAddress, bytes, buffer);
}
QUILLON_EXPORT int UIF_DownloadCode(DWORD byteAddress, const BYTE* data, DWORD bytes) {
    return WriteSpace(ui::kSpaceCode, byteAddress, bytes, data);
}
// Returns 0 both on failure and for a stored 0.
QUILLON_EXPORT BYTE UIF_ReadRAM(DWORD address) {
    BYTE b = 0;
    return ReadSpace(ui::kSpaceRam, address, 1, &b) ? b : 0;
}
QUILLON_EXPORT int UIF_WriteRAM(DWORD address, BYTE value) {
    return WriteSpace(ui::kSpaceRam, address, 1, &value);
}
QUILLON_EXPORT int UIF_UploadRAM(DWORD address, BYTE* buffer, DWORD bytes) {
    return ReadSpace(ui::kSpaceRam, address, bytes, buffer);
}
QUILLON_EXPORT int UIF_DownloadRAM(DWORD address, const BYTE* data, DWORD bytes) {
    return WriteSpace(ui::kSpaceRam, address, bytes, data);
}
QUILLON_EXPORT int UIF_ReadOption(DWORD index, BYTE* out) {
    return ReadSpace(ui::kSpaceOption, index, 1, out);
}
QUILLON_EXPORT int UIF_WriteOption(DWORD index, BYTE value) {
    return WriteSpace(ui::kSpaceOption, index, 1, &value);
}
QUILLON_EXPORT int UIF_UploadOption(DWORD index, BYTE* buffer, DWORD bytes) {
    return ReadSpace(ui::kSpaceOption, index, bytes, buffer);
}
QUILLON_EXPORT int UIF_DownloadOption(DWORD index, const BYTE* data, DWORD bytes) {
    return WriteSpace(ui::kSpaceOption, index, bytes, data);
}
// The body option block starts at a fixed option index, and its length comes from the caller.
QUILLON_EXPORT int UIF_Read_BodyOption(DWORD bytes, BYTE* buffer) {
    return ReadSpace(ui::kSpaceOption, ui::kOptBodyOption, bytes, buffer);
}
QUILLON_EXPORT int UIF_Write_BodyOption(DWORD bytes, const BYTE* data) {
    return WriteSpace(ui::kSpaceOption, ui::kOptBodyOption, bytes, data);
}
// The MEV option block starts at the core-type byte, so its first byte is the one
// UIF_Read_core_type returns.
QUILLON_EXPORT int UIF_UploadMEVOption(BYTE* buffer, DWORD bytes) {
    return ReadSpace(ui::kSpaceOption, ui::kOptCoreType, bytes, buffer);
}
QUILLON_EXPORT int UIF_DownloadMEVOption(const BYTE* data, DWORD bytes) {
    return WriteSpace(ui::kSpaceOption, ui::kOptCoreType, bytes, data);
}
// Single words are indexed in words, but the upload and download forms below take a byte address
// with a count in words: 3 words move 6 bytes.
QUILLON_EXPORT WORD UIF_ReadBreak(DWORD wordIndex) {
    return ReadWord(ui::kSpaceBreak, 2 * wordIndex);
}
QUILLON_EXPORT int UIF_WriteBreak(DWORD wordIndex, WORD word) {
    return WriteWord(ui::kSpaceBreak, 2 * wordIndex, word);
}
QUILLON_EXPORT int UIF_UploadBreak(DWORD byteAddress, BYTE* buffer, DWORD words) {
    return ReadSpace(ui::kSpaceBreak, byteAddress, 2 * words, buffer);
}
QUILLON_EXPORT int UIF_DownloadBreak(DWORD byteAddress, const BYTE* data, DWORD words) {
    return WriteSpace(ui::kSpaceBreak, byteAddress, 2 * words, data);
}
// Both the record index and the record count are doubled here: record 5 with 2 records covers
// bytes 10 to 13.
QUILLON_EXPORT WORD UIF_ReadTrace(DWORD record) {
    return ReadWord(ui::kSpaceTrace, 2 * record);
}
QUILLON_EXPORT int UIF_WriteTrace(DWORD record, WORD word) {
    return WriteWord(ui::kSpaceTrace, 2 * record, word);
}
QUILLON_EXPORT int UIF_UploadTrace(DWORD record, BYTE* buffer, DWORD records) {
    return ReadSpace(ui::kSpaceTrace, 2 * record, 2 * records, buffer);
}
QUILLON_EXPORT int UIF_DownloadTrace(DWORD record, const BYTE* data, DWORD records) {
    return WriteSpace(ui::kSpaceTrace, 2 * record, 2 * records, data);
}

QUILLON_EXPORT int UIF_Read_core_type(BYTE* out) {
    return ReadSpace(ui::kSpaceOption, ui::kOptCoreType, 1, out);
}
QUILLON_EXPORT int UIF_Read_core_ver(BYTE* out) {
    return ReadSpace(ui::kSpaceOption, ui::kOptCoreVersion, 1, out);
}
// The two bytes are adjacent option bytes. On failure the outputs are still written, with 0, and
// the result is 0.
QUILLON_EXPORT int UIF_Read_CoreIDVer(BYTE* id, BYTE* version) {
    std::array<BYTE, 2> b{};
    const int ok = ReadSpace(ui::kSpaceOption, ui::kOptCoreType, 2, b.data());
    if (id)
        *id = b[0];
    if (version)
        *version = b[1];
    return ok;
}
// The id is the first two bytes read low byte first, and the version is the third.
QUILLON_EXPORT int UIF_ReadRealChipIdVer(WORD* id, BYTE* version) {
    std::array<BYTE, 3> b{};
    const int ok = ReadSpace(ui::kSpaceOption, ui::kOptRealChip, 3, b.data());
    if (id)
        *id = quillon::Le16(b.data());
    if (version)
        *version = b[2];
    return ok;
}
// `slot` is ignored and the bytes read are the first two of the real-chip record, so `type` is the
// low byte of UIF_ReadRealChipIdVer's id.
QUILLON_EXPORT int UIF_Read_io_type(int /*slot*/, BYTE* type, BYTE* version) {
    std::array<BYTE, 2> b{};
    const int ok = ReadSpace(ui::kSpaceOption, ui::kOptRealChip, 2, b.data());
    if (type)
        *type = b[0];
    if (version)
        *version = b[1];
    return ok;
}
// `slot` is ignored; this reads the same byte as UIF_Read_core_ver.
QUILLON_EXPORT int UIF_Read_io_ver(int /*slot*/, BYTE* out) {
    return ReadSpace(ui::kSpaceOption, ui::kOptCoreVersion, 1, out);
}
// A failed read is indistinguishable from a stack pointer of 0.
QUILLON_EXPORT BYTE UIF_Read_stack_pt() {
    bool ok = false;
    return Option(ui::kOptStackPointer, ok);
}
QUILLON_EXPORT int UIF_Write_stack_pt(BYTE value) {
    return UIF_WriteOption(ui::kOptStackPointer, value);
}
// Each level is two bytes from the stack base: level 3 reads kOptStackBase + 6 and + 7.
QUILLON_EXPORT WORD UIF_Read_stack(int level) {
    return ReadWord(ui::kSpaceOption, ui::kOptStackBase + 2 * static_cast<DWORD>(level));
}
// Negative counts are refused, and 0 levels still sends one read of length 0.
QUILLON_EXPORT int UIF_Read_Stacks(BYTE* buffer, int levels) {
    return levels < 0
               ? 0
               : ReadSpace(ui::kSpaceOption, ui::kOptStackBase, 2 * static_cast<DWORD>(levels), buffer);
}
QUILLON_EXPORT WORD UIF_Read_trace_pt() {
    return ReadWord(ui::kSpaceOption, ui::kOptTracePointer);
}
// Only bit 6 of the status byte is reported, as 0 or 1, so 0x40 gives 1.
QUILLON_EXPORT int UIF_Read_trace_status(BYTE* out) {
    bool ok = false;
    const BYTE v = Option(ui::kOptTraceStatus, ok);
    if (out)
        *out = (v >> 6) & 1;
    return ok ? 1 : 0;
}
// The four bytes are read low byte first; 0 on failure.
QUILLON_EXPORT DWORD UIF_Read_cycle_count() {
    std::array<BYTE, 4> b{};
    return ReadSpace(ui::kSpaceOption, ui::kOptCycleCounter, 4, b.data()) ? quillon::Le32(b.data()) : 0;
}
// Bit 0 of the cycle status byte; a failed read also gives 0.
QUILLON_EXPORT int UIF_Read_cycle_count_status() {
    bool ok = false;
    return Option(ui::kOptCycleStatus, ok) & 1;
}

// These three answer fixed values without any exchange; the same 0xA0 and 1 also appear in the
// connect-status and id records below.
QUILLON_EXPORT int UIF_Read_trace_type(BYTE* out) {
    if (out)
        *out = 0xA0;
    return 1;
}
QUILLON_EXPORT int UIF_Read_trace_ver(BYTE* out) {
    if (out)
        *out = 1;
    return 1;
}
QUILLON_EXPORT int UIF_Read_trace_count() {
    return 8192;
}
// These control and stack writes answer 0 and send nothing.
QUILLON_EXPORT int UIF_Read_core_control() {
    return 0;
}
QUILLON_EXPORT int UIF_Write_stack(int) {
    return 0;
}
QUILLON_EXPORT int UIF_Write_Stacks(int) {
    return 0;
}
QUILLON_EXPORT int UIF_Write_core_control(int) {
    return 0;
}
QUILLON_EXPORT int UIF_Write_cycle_count(int) {
    return 0;
}
// This emulator has no register that forces the next instruction, yet hosts
// expect the write to succeed on every emulator: it answers 1 and sends nothing.
QUILLON_EXPORT int UIF_Write_exec_inst(int) {
    return 1;
}

// Sends the status command with the selector byte and returns the first reply byte. A missing
// attach or a failed exchange returns 0, so it looks like all flags clear.
QUILLON_EXPORT BYTE UIF_GetSystemStatus(int selector) {
    if (!Ready())
        return 0;
    const std::array<BYTE, ui::kStatusCommandSize> c{ui::kStatus, static_cast<BYTE>(selector)};
    std::array<BYTE, ui::kStatusAckSize> a{};
    return link::Send(c) && link::Ack(a) ? a[0] : 0;
}
// Each of these flag exports reads one bit of the selector-0 status.
QUILLON_EXPORT int UIF_HaltStatus() {
    return Bit(ui::kStHalted);
}
QUILLON_EXPORT int UIF_EmuStatus() {
    return Bit(ui::kStEmulating);
}
QUILLON_EXPORT int UIF_ProgramOverflowStatus() {
    return Bit(ui::kStProgramOverflow);
}
QUILLON_EXPORT int UIF_StackOverflowStatus() {
    return Bit(ui::kStStackOverflow);
}
QUILLON_EXPORT int UIF_LvrResetStatus() {
    return Bit(ui::kStLowVoltageReset);
}
QUILLON_EXPORT int UIF_RealChipEVResetStatus() {
    return Bit(ui::kStRealChipReset);
}
QUILLON_EXPORT int UIF_SystemResetStatus() {
    return Bit(ui::kStSystemReset);
}
// Uses selector 1 with the CsOf mapping but without bit 7: 0x18 gives 0x60.
QUILLON_EXPORT int UIF_CoreStatus() {
    const BYTE s = UIF_GetSystemStatus(1);
    return Move(s, 3, 6) | Move(s, 4, 5);
}
// Uses selector 0 with part of the CpOf mapping (bit 5 to 2, bit 7 to 0), without bit 0.
QUILLON_EXPORT int UIF_Read_control_port() {
    const BYTE s = UIF_GetSystemStatus(0);
    return Move(s, 5, 2) | Move(s, 7, 0);
}
// One selector-1 exchange feeds both outputs. The result is 1 even when that exchange fails, in
// which case both outputs get 0.
QUILLON_EXPORT int UIF_Read_CS_CP(BYTE* cs, BYTE* cp) {
    const BYTE s = UIF_GetSystemStatus(1);
    if (cs)
        *cs = CsOf(s);
    if (cp)
        *cp = CpOf(s);
    return 1;
}
// Builds seven bytes: id, version, CS, the fixed 0xA0 and 1, CP, and the trace-status bit. The
// three exchanges run even if an earlier one fails, and each failed piece contributes zeros.
QUILLON_EXPORT int UIF_Read_connect_status(BYTE* status7) {
    if (!status7)
        return 0;
    BYTE id = 0, version = 0, traceStatus = 0;
    int ok = UIF_Read_CoreIDVer(&id, &version);
    const std::array<BYTE, ui::kStatusCommandSize> c{ui::kStatus, 1};
    std::array<BYTE, ui::kStatusAckSize> a{};
    // Attachment is checked again here, since a failure of the id read above does not stop the
    // sequence.
    ok &= Ready() && link::Send(c) && link::Ack(a) ? 1 : 0;
    ok &= UIF_Read_trace_status(&traceStatus);
    const BYTE status[7] = {id, version, CsOf(a[0]), 0xA0, 1, CpOf(a[0]), traceStatus};
    std::copy(std::begin(status), std::end(status), status7);
    return ok;
}
// Twelve bytes: core type, core version, 0xA0, 1, io type, version, io version, version, and four
// zeros. The version byte is repeated in three places.
QUILLON_EXPORT int UIF_Read_id_ver(BYTE* idVer12) {
    if (!idVer12)
        return 0;
    BYTE type = 0, version = 0, io[2] = {};
    int ok = UIF_Read_core_type(&type);
    ok &= UIF_Read_core_ver(&version);
    ok &= UIF_Read_io_type(0, &io[0], &io[1]);
    const BYTE out[12] = {type, version, 0xA0, 1, io[0], version, io[1], version, 0, 0, 0, 0};
    std::copy(std::begin(out), std::end(out), idVer12);
    return ok;
}

// Start and stop are the same emulation action, with value 1 or 0.
QUILLON_EXPORT int UIF_EMU_START() {
    return Run(ui::kRunEmulation, 1);
}
QUILLON_EXPORT int UIF_EMU_STOP() {
    return Run(ui::kRunEmulation, 0);
}
QUILLON_EXPORT int UIF_Reset() {
    return Run(ui::kRunReset, 0);
}
QUILLON_EXPORT int UIF_PowerOnReset() {
    return Run(ui::kRunPowerOnReset, 0);
}
QUILLON_EXPORT int UIF_ClrStatusFlag() {
    return Run(ui::kRunClearStatus, 0);
}
QUILLON_EXPORT int UIF_SystemReset() {
    return Run(ui::kRunSystemReset, 0);
}
// The step reply's first two bytes are read low byte first; 0 on failure.
QUILLON_EXPORT WORD UIF_SingleStep() {
    if (!Ready())
        return 0;
    const std::array<BYTE, ui::kSingleStepCommandSize> c{ui::kSingleStep};
    std::array<BYTE, ui::kStepAckSize> a{};
    return link::Send(c) && link::Ack(a) ? quillon::Le16(a.data()) : 0;
}
// A 0 from the first location, whether read or from a failed read, falls back to the second, so a
// true program counter of 0 is always read from the second location.
QUILLON_EXPORT WORD UIF_Read_PC() {
    const WORD pc = ReadWord(ui::kSpaceOption, ui::kOptProgramCounter);
    return pc ? pc : ReadWord(ui::kSpaceOption, ui::kOptProgramCounterOld);
}
// The jump word from ui::JumpWord goes into bytes 1 and 2, low byte first; the rest of the command
// stays 0.
QUILLON_EXPORT int UIF_Write_PC(DWORD address) {
    if (!Ready())
        return 0;
    std::array<BYTE, ui::kCommandSize> c{ui::kExecute};
    quillon::PutLe16(c.data() + 1, ui::JumpWord(address));
    return link::Send(c) ? 1 : 0;
}
// Stores the program size in words for this process; UIF_Read_exec_inst returns 0 until it is set.
QUILLON_EXPORT int UIF_SetPROMSize(const DWORD* words) {
    if (!words)
        return 0;
    g_promWords = *words;
    return 1;
}
QUILLON_EXPORT WORD UIF_Read_exec_inst() {
    // The code word before the program counter wraps at the PROM's end, so the
    // size must be known first.
    const DWORD words = g_promWords;
    if (words == 0)
        return 0;
    const WORD pc = UIF_Read_PC();
    const auto size = static_cast<WORD>(words);
    // When the program counter is a multiple of the size, the previous word wraps to the end: with
    // size 0x400, pc 0 gives 0x3FF, and pc 0x123 gives 0x122. A word count of 0x10000 casts to
    // size 0, and then pc 0 gives 0xFFFF.
    const WORD at =
        size != 0 && pc % size == 0 ? static_cast<WORD>(pc + size - 1) : static_cast<WORD>(pc - 1);
    return UIF_ReadCode(at);
}

// The voltage is clamped to the range, then the offset is turned into a truncated step count. The
// option byte carries the step times 2 plus the flag in bit 0. For example, the midpoint of the
// span gives step kVoltSteps / 2.
QUILLON_EXPORT int UIF_SetSysVolt(double volts, int flag) {
    const double v = std::clamp(volts, ui::kVoltLow, ui::kVoltHigh);
    const int step = static_cast<int>((v - ui::kVoltLow) / ui::kVoltSpan * ui::kVoltSteps);
    if (!UIF_WriteOption(ui::kOptSysVolt, static_cast<BYTE>(step * 2 + (flag ? 1 : 0))))
        return 0;
    // The changed marker is written only after the voltage byte succeeded, and its own result is
    // ignored.
    UIF_WriteOption(ui::kOptVoltChanged, ui::kVoltChangedValue);
    return 1;
}
QUILLON_EXPORT double UIF_GetSysVolt() {
    bool ok = false;
    const BYTE v = Option(ui::kOptSysVolt, ok);
    // The integer division v / 2 drops the flag bit before the step is turned back into volts.
    // Because the step was truncated when set, the readback can be below the value that was set;
    // -1.0 means the read failed.
    return ok ? (v / 2) / static_cast<double>(ui::kVoltSteps) * ui::kVoltSpan + ui::kVoltLow : -1.0;
}

QUILLON_EXPORT int UIF_SetAreaXOn(int area) {
    return SetAreaBit(area, true);
}
QUILLON_EXPORT int UIF_SetAreaXOff(int area) {
    return SetAreaBit(area, false);
}
QUILLON_EXPORT int UIF_SetAreaxAddr(int area, BYTE a, BYTE b, BYTE c) {
    // Only areas 0-3 have registers: another number would write past them.
    if (area < 0 || area >= ui::kAreas)
        return 0;
    // Each area's registers start at 4 times its number, and three bytes are written: area 2
    // writes offsets 8 to 10, leaving offset 11 untouched.
    const BYTE regs[3] = {a, b, c};
    return WriteSpace(ui::kSpaceAreaReg, 4 * static_cast<DWORD>(area), 3, regs);
}
// The area is not range-checked here. On failure the reply is zeroed, so every output that is
// given receives 0.
QUILLON_EXPORT int UIF_ReadAreaBuffer(int area, BYTE* status, BYTE* value, BYTE* index) {
    if (!Ready())
        return 0;
    const std::array<BYTE, ui::kCommandSize> c{ui::kAreaBuffer, static_cast<BYTE>(area)};
    std::array<BYTE, ui::kAreaAckSize> a{};
    const bool ok = link::Send(c) && link::Ack(a);
    if (!ok)
        a = {};
    if (status)
        *status = a[0];
    if (value)
        *value = a[1];
    if (index)
        *index = a[2];
    return ok ? 1 : 0;
}
// The block length is the fixed kAreaBlockSize, not a caller value, so the buffer must hold that
// many bytes.
QUILLON_EXPORT int UIF_ReadAreaBlock(int area, BYTE* buffer64) {
    if (!Ready() || !buffer64)
        return 0;
    const std::array<BYTE, ui::kCommandSize> c{ui::kAreaBlock, static_cast<BYTE>(area)};
    return link::Send(c) && link::ReadData(std::span<BYTE>(buffer64, ui::kAreaBlockSize)) ? 1 : 0;
}

// Address and length travel as 16-bit fields, low byte first. Lengths over 0xFFFF are refused, but
// the address is cut: 0x12345 is sent as 0x2345.
QUILLON_EXPORT int UIF_ReadInformationFromFlash(DWORD address, DWORD length, BYTE* buffer) {
    if (!Ready() || (!buffer && length) || length > 0xFFFF)
        return 0;
    std::array<BYTE, ui::kCommandSize> c{ui::kReadInfoFlash};
    quillon::PutLe16(c.data() + 1, static_cast<WORD>(address));
    quillon::PutLe16(c.data() + 3, static_cast<WORD>(length));
    return link::Send(c) && link::ReadData(std::span<BYTE>(buffer, length)) ? 1 : 0;
}
QUILLON_EXPORT int UIF_WriteInformationToFlash(DWORD address, DWORD length, const BYTE* data) {
    if (!Ready() || (!data && length) || length > 0xFFFF)
        return 0;
    std::array<BYTE, ui::kCommandSize> c{ui::kWriteInfoFlash};
    quillon::PutLe16(c.data() + 1, static_cast<WORD>(address));
    quillon::PutLe16(c.data() + 3, static_cast<WORD>(length));
    return link::Send(c) && link::WriteData(std::span<const BYTE>(data, length)) ? 1 : 0;
}
QUILLON_EXPORT int UIF_WriteSystemTimeToFlash() {
    if (!Ready())
        return 0;
    // Byte 1 packs the low four bits of the year into the high nibble and the month number 1 to 12
    // into the low nibble, so a year whose low bits are 9, in March, gives 0x93. Day, hour and
    // minute follow in local time.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900;
    const std::array<BYTE, ui::kCommandSize> c{
        ui::kSetDate, static_cast<BYTE>((year & 0x0F) * 16 + local.tm_mon + 1),
        static_cast<BYTE>(local.tm_mday), static_cast<BYTE>(local.tm_hour), static_cast<BYTE>(local.tm_min)};
    return link::Send(c) ? 1 : 0;
}
