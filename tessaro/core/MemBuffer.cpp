/*
 * Fills and reads the area images of CMemBuffer. An Alloc call sizes an image to a fill byte and
 * sets its length field. The AddRecord calls then copy record data into it at twice the word
 * address, bounded by both the length field and the vector's size, so a copy into an area not yet
 * allocated fails. FileBufOf hands out raw pointers into these vectors, which a later Alloc or
 * ReleaseAllMemory may leave dangling.
 */
#include "tessaro/core/MemBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The sum is taken in 64 bits so that a large address cannot wrap it into range.
BOOL CopyAt(std::vector<BYTE>& image, DWORD length, DWORD wordAddress, const BYTE* data, DWORD n) {
    const std::uint64_t limit = std::min<std::uint64_t>(length, image.size());
    const std::uint64_t offset = 2 * static_cast<std::uint64_t>(wordAddress);
    // Word 0x100 with 16 bytes lands at offset 0x200 and needs a limit of at least 0x210; zero
    // bytes with null data pass while the offset is in range.
    if (offset + n > limit || (n && !data))
        return FALSE;
    if (n)
        std::memmove(image.data() + offset, data, n); // the bytes may come from the image itself
    return TRUE;
}

void Alloc(std::vector<BYTE>& image, DWORD& lengthField, DWORD length, BYTE fill) {
    image.assign(length, fill);
    lengthField = length;
}

} // namespace

// Assigning a default object empties every vector and zeroes every length and version field at
// once.
void CMemBuffer::ReleaseAllMemory() {
    *this = CMemBuffer();
}

BOOL CMemBuffer::AddRecordCode(DWORD wordAddress, const BYTE* data, DWORD n) {
    return CopyAt(m_pMemCode, m_nLenCode, wordAddress, data, n);
}

BOOL CMemBuffer::AddRecordVoice(DWORD wordAddress, const BYTE* data, DWORD n) {
    return CopyAt(m_pMemVoice, m_nLenVoice, wordAddress, data, n);
}

void CMemBuffer::AllocCode(DWORD length, BYTE fill) {
    Alloc(m_pMemCode, m_nLenCode, length, fill);
}
void CMemBuffer::AllocOption(DWORD length, BYTE fill) {
    Alloc(m_pMemOption, m_nLenOption, length, fill);
}
void CMemBuffer::AllocData(DWORD length, BYTE fill) {
    Alloc(m_pMemData, m_nLenData, length, fill);
}
void CMemBuffer::AllocVoice(DWORD length, BYTE fill) {
    Alloc(m_pMemVoice, m_nLenVoice, length, fill);
}

_FILE_BUF FileBufOf(CMemBuffer& images) {
    struct View {
        DWORD size;
        BYTE* pointer;
    };
    auto view = [](std::vector<BYTE>& image, DWORD length) {
        // A length field larger than the vector is cut to the vector's size, so the view never
        // runs past the held bytes.
        const DWORD held = static_cast<DWORD>(std::min<std::size_t>(image.size(), length));
        return View{held, held != 0 ? image.data() : nullptr};
    };
    const View code = view(images.m_pMemCode, images.m_nLenCode);
    const View option = view(images.m_pMemOption, images.m_nLenOption);
    const View data = view(images.m_pMemData, images.m_nLenData);
    const View voice = view(images.m_pMemVoice, images.m_nLenVoice);
    return _FILE_BUF{.nSizeOfCod = code.size,
                     .nSizeOfOpt = option.size,
                     .nSizeOfDat = data.size,
                     .nSizeOfVoc = voice.size,
                     .pBufOfCod = code.pointer,
                     .pBufOfOpt = option.pointer,
                     .pBufOfDat = data.pointer,
                     .pBufOfVoc = voice.pointer};
}
