#include "tessaro/core/MemBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The sum is taken in 64 bits so that a large address cannot wrap it into range.
BOOL CopyAt(std::vector<BYTE>& image, DWORD length, DWORD wordAddress, const BYTE* data, DWORD n) {
    const std::uint64_t limit = std::min<std::uint64_t>(length, image.size());
    const std::uint64_t offset = 2 * static_cast<std::uint64_t>(wordAddress);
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
