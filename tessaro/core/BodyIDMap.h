// The IC name map: IC name -> base record, names compared without case, records
// kept in driver order (the IC-selection list and the id lookup walk them in that
// order). It owns the records and their replaceable-IC lists.
#pragma once

#include "tessaro/core/BodyInfoTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CBodyIDMap {
public:
    struct BaseDeleter {
        void operator()(_stBODYINFOBASE* base) const;
    };
    using BasePtr = std::unique_ptr<_stBODYINFOBASE, BaseDeleter>;
    struct Entry {
        std::string key;
        BasePtr base;
    };

    // The record under `name` (any case), or null.
    _stBODYINFOBASE* Lookup(std::string_view name) const;
    // Adds the record unless its name is present; false (and the record dropped) then.
    bool Add(std::string key, BasePtr base);
    void RemoveAll();
    std::size_t GetCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index; // upper-cased key -> position
};
