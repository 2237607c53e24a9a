// Security-mode scrambling of protected ICs' code and option areas. The scrambled
// bytes always go to a buffer of their own: the loaded file's images stay as they
// are, and the transfer borrows FileBuf's voice pair only for its duration.
#include "writer/protocol/Scramble.h"
#include "common/ByteSum.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"

#include <algorithm>

namespace {

// Reads word i little-endian from bytes 2i and 2i+1; the caller keeps i below bytes.size()/2.
WORD ReadWord(std::span<const BYTE> bytes, size_t i) {
    return static_cast<WORD>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
}

void WriteWord(std::span<BYTE> bytes, size_t i, WORD w) {
    bytes[i * 2] = static_cast<BYTE>(w);
    bytes[i * 2 + 1] = static_cast<BYTE>(w >> 8);
}

} // namespace

// Scrambles up to count words, capped by the span's whole words, one page at a time. A page whose
// words are all zero stays as it is. Every word of any other page becomes (word XOR mask) +
// promWidth, wrapping at 16 bits: with a mask of 0x00FF and a width of 14, 0x1234 becomes 0x12CB +
// 14 = 0x12D9.
void CMainUI::EncryptRomData(std::span<BYTE> bytes, DWORD count, BYTE promWidth, DWORD pageWords) {
    const WORD mask = writer::ScrambleMaskOf(promWidth);
    const size_t words = std::min<size_t>(count, bytes.size() / 2);
    // A page size of zero would never advance the loop below, so nothing is scrambled.
    if (pageWords == 0) {
        return;
    }
    for (size_t start = 0; start < words; start += pageWords) {
        // The last page may be shorter than pageWords.
        const size_t end = std::min<size_t>(start + pageWords, words);
        bool empty = true;
        for (size_t i = start; i < end && empty; ++i) {
            empty = ReadWord(bytes, i) == 0;
        }
        if (empty) {
            continue;
        }
        for (size_t i = start; i < end; ++i) {
            WriteWord(bytes, i, static_cast<WORD>((ReadWord(bytes, i) ^ mask) + promWidth));
        }
    }
}

// The result is the code area plus two checksum bytes. Bytes not filled stay 0xFF, or 0x00 when a
// boot loader is present. The boot loader comes first and the file's code follows it, cut to the
// area's length.
std::vector<BYTE> CMainUI::EncryptPROM(const _stBODYINFO& body, const _FILE_BUF& files,
                                       std::span<const BYTE> bootloader, DWORD blSize) {
    const size_t codeLen = body.nSizeOfCode * 2ULL;
    std::vector<BYTE> out(codeLen + 2, 0xFF);
    const std::span<BYTE> code = std::span<BYTE>(out).first(codeLen);
    // A missing code buffer counts as zero bytes, so the copies below take nothing from it.
    const size_t fileCode = files.pBufOfCod != nullptr ? files.nSizeOfCod : 0;
    if (blSize != 0) {
        std::fill(code.begin(), code.end(), 0x00);
        std::copy_n(bootloader.begin(), std::min<size_t>({bootloader.size(), blSize, codeLen}), code.begin());
        if (blSize < codeLen) {
            std::copy_n(files.pBufOfCod, std::min(codeLen - blSize, fileCode), code.begin() + blSize);
        }
    } else {
        std::copy_n(files.pBufOfCod, std::min(codeLen, fileCode), code.begin());
    }
    const DWORD pageWords = writer::ScramblePageWords(body.stProgramming.wAddrShift);
    EncryptRomData(code, body.nSizeOfCode, body.byPROMWidth, pageWords);
    // The first page goes to the end of the code area.
    const size_t pageBytes = std::min<size_t>(pageWords * 2ULL, codeLen);
    std::rotate(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(pageBytes), code.end());
    // The sum covers the rotated, scrambled code only, and is stored low byte first.
    const DWORD sum = bytesum::Complement(code);
    out[codeLen] = static_cast<BYTE>(sum);
    out[codeLen + 1] = static_cast<BYTE>(sum >> 8);
    return out;
}

std::vector<BYTE> CMainUI::EncryptOption(const _stBODYINFO& body, std::span<const BYTE> source) {
    std::vector<BYTE> out(source.begin(), source.end());
    EncryptRomData(out, body.nSizeOfOpt, body.byPROMWidth,
                   writer::ScramblePageWords(body.stProgramming.wAddrShift));
    return out;
}

// The transfer vector must outlive this object, since FileBuf points into it meanwhile.
CMainUI::ScopedVoiceSwap::ScopedVoiceSwap(_GLOBAL_INFO& info, std::vector<BYTE>& transfer)
    : m_info(info), m_pOld(info.FileBuf.pBufOfVoc), m_nOld(info.FileBuf.nSizeOfVoc) {
    m_info.FileBuf.pBufOfVoc = transfer.data();
    m_info.FileBuf.nSizeOfVoc = static_cast<DWORD>(transfer.size());
}

CMainUI::ScopedVoiceSwap::~ScopedVoiceSwap() {
    m_info.FileBuf.pBufOfVoc = m_pOld;
    m_info.FileBuf.nSizeOfVoc = m_nOld;
}

int CMainUI::DownloadScrambledCode() {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr || FunOperate == nullptr) {
        return FUN_NOT_DONE;
    }
    std::vector<BYTE> transfer =
        EncryptPROM(*m_pInfo->pBody, m_pInfo->FileBuf, m_pbyTmpBLBuffer, CurrentBootloaderSize());
    // Declared after transfer, so the voice pair is restored before the buffer is freed.
    const ScopedVoiceSwap swap(*m_pInfo, transfer);
    return FunOperate(FUN_DOWNLOAD, DATA_TYPE_FLASH_DATA, 0, 0, 0, 0);
}
