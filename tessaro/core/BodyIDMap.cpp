/*
 * Keeps base records in insertion order in a vector and finds them through a hash index from the
 * upper-cased name to the record's position, so lookups ignore case and Add refuses a repeated
 * name.
 */
#include "tessaro/core/BodyIDMap.h"

#include "tessaro/core/DriverText.h"

void CBodyIDMap::BaseDeleter::operator()(_stBODYINFOBASE* base) const {
    if (base) {
        // Frees the replaceable-IC list before the record that points to it.
        std::unique_ptr<std::string[]>(base->stDriverChangeAry.pstrMCUlist);
        std::unique_ptr<_stBODYINFOBASE>{base};
    }
}

_stBODYINFOBASE* CBodyIDMap::Lookup(std::string_view name) const {
    const auto it = m_index.find(devdb::ToUpper(name));
    return it == m_index.end() ? nullptr : m_entries[it->second].base.get();
}

bool CBodyIDMap::Add(std::string key, BasePtr base) {
    auto [it, inserted] = m_index.try_emplace(devdb::ToUpper(key), m_entries.size());
    if (!inserted) {
        return false;
    }
    m_entries.push_back(Entry{std::move(key), std::move(base)});
    return true;
}

void CBodyIDMap::RemoveAll() {
    m_entries.clear();
    m_index.clear();
}
