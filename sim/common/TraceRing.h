// The trace every simulator keeps: the newest entries of what crossed its bus,
// each numbered by the frame that caused it (a simulator's only notion of time).
// Old entries fall off the front once the ring is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace sim::common {

template <class Entry> class TraceRing {
public:
    explicit TraceRing(std::size_t capacity = 100000) : m_capacity(capacity ? capacity : 1) {}

    void Push(Entry entry) {
        m_entries.push_back(std::move(entry));
        while (m_entries.size() > m_capacity)
            m_entries.pop_front();
    }
    void Clear() { m_entries.clear(); }
    std::size_t Size() const { return m_entries.size(); }
    const std::deque<Entry>& Entries() const { return m_entries; }
    // Index of the first of the `last` newest entries (0 for all).
    std::size_t FirstOfLast(std::size_t last) const {
        return last && last < m_entries.size() ? m_entries.size() - last : 0;
    }

private:
    std::size_t m_capacity;
    std::deque<Entry> m_entries;
};

} // namespace sim::common
