// The handles a simulated bus has given out. Each names a device by its 1-based
// number, the device's epoch when it was opened (a handle from before an unplug
// or a reset is dead, as a device file of a vanished device is) and the
// connection that opened it.
#pragma once

#include "platform/wintypes.h"
#include "sim/common/Server.h"

#include <algorithm>
#include <map>

namespace sim::common {

class HandleTable {
public:
    struct Entry {
        int device = 0;
        unsigned epoch = 0;
        ConnectionId connection = 0;
    };

    DWORD Open(int device, unsigned epoch, ConnectionId connection = 0) {
        const DWORD h = m_next++;
        m_entries[h] = {device, epoch, connection};
        return h;
    }
    const Entry* Find(DWORD handle) const {
        auto it = m_entries.find(handle);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    void Close(DWORD handle) { m_entries.erase(handle); }
    // A connection that ends takes the handles it opened with it.
    void CloseConnection(ConnectionId connection) {
        std::erase_if(m_entries, [&](const auto& h) { return h.second.connection == connection; });
    }
    std::size_t Size() const { return m_entries.size(); }
    const std::map<DWORD, Entry>& Entries() const { return m_entries; }

    // The device behind a handle while it is the one that was opened, through
    // `deviceOf(number)`; `device` gets the handle's device number either way.
    template <class DeviceOf> auto Live(DWORD handle, int& device, DeviceOf&& deviceOf) const {
        const Entry* e = Find(handle);
        decltype(deviceOf(0)) d = nullptr;
        if (!e)
            return d;
        device = e->device;
        d = deviceOf(e->device);
        return d && d->Plugged() && d->Epoch() == e->epoch ? d : nullptr;
    }

private:
    std::map<DWORD, Entry> m_entries;
    DWORD m_next = 1;
};

} // namespace sim::common
