/*
 * Holds the USB emulator slots that need more than one forwarding call: clearing and setting bits
 * in the break memory, and reading or writing the resource options, which are stored with an
 * offset of one.
 */
#include "caddis/machine/CUEmulator.h"

#include "caddis/usbice/UsbIceProtocol.h"

#include <array>
#include <vector>

namespace caddis::machine {

namespace {

// The break memory: one bit per code address, 16 to a word.
constexpr DWORD kBreakWords = 4096;

} // namespace

int CUEmulator::Write_brs(int) {
    // 8192 zero bytes clear all 4096 words, which is all 65536 break bits; the argument is
    // ignored.
    const std::vector<BYTE> zeros(2 * kBreakWords, 0);
    return ::UIF_DownloadBreak(0, zeros.data(), kBreakWords);
}

int CUEmulator::SetBreakPoint(int, int enable, int, const BYTE* data10) {
    if (!data10)
        return 0;
    // Bytes 0 and 2 form the address and byte 1 is skipped. For example, 0x34, x, 0x12 gives
    // 0x1234, which is word 0x123, bit 4.
    const DWORD address = data10[0] + 256u * data10[2];
    WORD word = ::UIF_ReadBreak(address / 16);
    const WORD bit = static_cast<WORD>(1u << (address % 16));
    word = static_cast<WORD>(enable ? word | bit : word & ~bit);
    return ::UIF_WriteBreak(address / 16, word);
}

int CUEmulator::ReadResourceWord() {
    std::array<BYTE, 2> b{};
    ::UIF_UploadOption(usbice::kOptResourceWord, b.data(), 2);
    // The stored word is one above the reported one; a stored 0, or a failed upload, wraps to
    // 0xFFFF through the WORD cast.
    return static_cast<WORD>((b[0] | b[1] << 8) - 1);
}

int CUEmulator::ReadResourceCount() {
    BYTE b = 0;
    ::UIF_ReadOption(usbice::kOptResourceCount, &b);
    return b - 1;
}

int CUEmulator::WriteResourceCount(int value) {
    // The count is stored plus one, so writing 5 stores 6 and reads back as 5, while writing 255
    // stores 0 and reads back as -1.
    return ::UIF_WriteOption(usbice::kOptResourceCount, static_cast<BYTE>(value + 1));
}

} // namespace caddis::machine
