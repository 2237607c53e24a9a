// The two blocks this object keeps in the shared record. Its fields are packed, so
// they are read and written by value, never bound to references.
#pragma once

#include "common/GlobalInfo.h"

#include <cstring>
#include <vector>

namespace smart {

inline BYTE* NewBlockCopy(const std::vector<BYTE>& bytes) {
    if (bytes.empty())
        return nullptr;
    BYTE* fresh = new BYTE[bytes.size()];
    std::memcpy(fresh, bytes.data(), bytes.size());
    return fresh;
}

// Frees the record's old auto-command block and stores a copy of `bytes` (none when empty).
inline void ReplaceAutoCommand(_GLOBAL_INFO& g, const std::vector<BYTE>& bytes) {
    BYTE* old = g.pbyAutocommand;
    delete[] old;
    g.pbyAutocommand = NewBlockCopy(bytes);
    g.dwAutocommandLen = static_cast<DWORD>(bytes.size());
}

// The same for the user-specified-data block.
inline void ReplaceSpecialData(_GLOBAL_INFO& g, const std::vector<BYTE>& bytes) {
    BYTE* old = g.pbySpecialData;
    delete[] old;
    g.pbySpecialData = NewBlockCopy(bytes);
    g.dwSpecialDataLen = static_cast<DWORD>(bytes.size());
}

} // namespace smart
