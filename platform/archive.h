// A byte archive over an open stdio stream, in the role of the CArchive through
// which programming files are read and written: records are raw little-endian
// bytes, so the archive only moves bytes and remembers a failure. It never owns
// or closes the stream. Header-only: nothing in it is process state.
#pragma once

#include "platform/wintypes.h"

#include <cstdio>

namespace platform {

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    // The stream's own buffer does the buffering.
    CArchive(std::FILE* file, Mode mode) : m_file(file), m_mode(mode) {}
    ~CArchive() { Flush(); }
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    // Up to `n` bytes; fewer at the end of the stream or after a read error.
    UINT Read(void* buffer, UINT n) {
        if (!m_file || !IsLoading() || !buffer || n == 0)
            return 0;
        const std::size_t got = std::fread(buffer, 1, n, m_file);
        if (got < n && std::ferror(m_file))
            m_failed = true;
        return static_cast<UINT>(got);
    }

    // All `n` bytes or a failure.
    bool Write(const void* buffer, UINT n) {
        if (!m_file || !IsStoring() || (!buffer && n))
            return m_failed = true, false;
        if (n && std::fwrite(buffer, 1, n, m_file) != n)
            m_failed = true;
        return !m_failed;
    }

    bool Flush() {
        if (m_file && IsStoring() && std::fflush(m_file) != 0)
            m_failed = true;
        return !m_failed;
    }

    // True when no read or write has failed so far.
    bool Good() const { return !m_failed; }

private:
    std::FILE* m_file;
    Mode m_mode;
    bool m_failed = false;
};

} // namespace platform
